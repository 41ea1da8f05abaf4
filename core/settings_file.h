// parameters.xml in the per-user data folder: read once per start of a run, then each setting saved or
// removed on its own. Every access to the file is made under one settings-file mutex. The per-record
// operations (save, readXml, addDefaultXml, removeFromXml) are members of the records in
// core/settings.h.
#pragma once

#include "core/settings.h"

#include <string_view>

// Reads parameters.xml into the records of the six lists and saves it, or writes a new file with their
// defaults when it is missing or unreadable (an unreadable one is first copied whole to
// parameters.xml.bad, or to the first free parameters.xml.bad.N when that is taken); then shows the
// values in the controls that exist. A file that is there but can be neither read nor copied is never
// written over, by this read or by any save: the defaults are then taken in memory only. A setting whose
// save could not write the file keeps its value, and every write of the file that succeeds (a save, a
// removal, this read) writes it too.
void gf_readParametersXml(const ozk::ParamLists &lists);

// A folder setting: a key containing "lfolder" or "afolder".
bool lf_isFolderParameter(std::string_view key);
