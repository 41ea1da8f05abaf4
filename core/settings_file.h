// parameters.xml in the per-user data folder: read once per start of a run, then each setting saved or
// removed on its own. Every access to the file is made under one settings-file mutex. The per-record
// operations (save, readXml, addDefaultXml, removeFromXml) are members of the records in
// core/settings.h.
#pragma once

#include "core/settings.h"

#include <string_view>

// Reads parameters.xml into the records of the six lists, or writes a new file with their defaults
// when it is missing or unreadable (an unreadable one is kept as parameters.xml.bad); ends with the
// file saved, then shows the values in the controls that exist.
void gf_readParametersXml(const ozk::ParamLists &lists);

// A folder setting: a key containing "lfolder" or "afolder".
bool lf_isFolderParameter(std::string_view key);
