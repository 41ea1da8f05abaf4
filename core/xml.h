// Shared XML operations: attribute readers, the parameter elements that hold named values, saving a
// document, and the meta block that stamps a data file with its writer, version and date.
#pragma once

#include "core/file_write.h"
#include "core/settings.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <pugixml.hpp>

// The meta items read by gf_readMetaInfo (empty until then) and the copyright text the writer puts
// into the last item. Never written to parameters.xml.
extern ozk::StrParam metaAuthor;
extern ozk::StrParam metaDate;
extern ozk::StrParam metaVersion;
extern ozk::StrParam metaCopyright;

// Attribute readers; an empty node reads as a missing attribute.
// The text; empty when missing.
std::string gf_getAttrString(pugi::xml_node node, const char *name);
// strtod of the text (0 when no number starts it); 0 when missing.
double gf_getAttrDouble(pugi::xml_node node, const char *name);
// True when the text starts with 1, T, t, Y or y.
bool gf_getAttrBool(pugi::xml_node node, const char *name);
// The same test of an attribute's text.
bool gf_isYesText(std::string_view text);

// "/parameters/parameter[@name='key']".
std::string gf_parameterXPath(std::string_view key);
// Append <parameter name="key" value="..."/> to a document or element; false when nothing or only part
// of it could be appended.
bool gf_addXmlParameter(pugi::xml_node node, std::string_view key, std::string_view text);
bool gf_addXmlBoolParameter(pugi::xml_node node, std::string_view key, bool on);
bool gf_addXmlIntParameter(pugi::xml_node node, std::string_view key, std::int64_t value);

// Writes the document (XML declaration, tab indentation, UTF-8) the given way (gf_writeFile). No log
// line.
bool gf_writeXmlFile(const pugi::xml_document &doc, const std::filesystem::path &path,
                     ozk::FileWrite how = ozk::FileWrite::whole);
// gf_writeXmlFile, logging "\"path\" saved" or "could not save to \"path\"".
bool gf_saveXmlDocument(const pugi::xml_document &doc, const std::filesystem::path &path,
                        ozk::FileWrite how = ozk::FileWrite::whole);

// Appends the meta block (author, version, date, copyright) to the node; false at the first failure.
bool gf_writeMetaInfo(pugi::xml_node node);
// Reads author, date and version from the document's top-level meta block into the meta records;
// at the first missing item logs the marked line "meta data incorrect?" and returns false.
bool gf_readMetaInfo(const pugi::xml_document &doc);
