/*
 * Builds and reads XML elements that hold a name and a value as attributes, and saves documents.
 * Named values are appended as parameter elements or, for the stamp of a data file, as info
 * elements in a meta block, and the XPath helpers find them again by name. Failures travel as
 * empty pugixml handles, which turn the chained results false instead of needing a test at each
 * step.
 */
#include "core/xml.h"

#include "core/errors.h"
#include "core/helpers.h"
#include "core/log.h"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

ozk::StrParam metaAuthor{"author", ""};
ozk::StrParam metaDate{"date", ""};
ozk::StrParam metaVersion{"version", ""};
ozk::StrParam metaCopyright{"copyright", "Copyright (c) the Velmora developers"};

namespace {

constexpr const char *metaAuthorText = "VLMR_P3D";

// The item goes in as it is, so it must not hold a single quote, which would end the XPath string
// early.
std::string lf_metaInfoXPath(std::string_view item) {
    return fmt::format("/meta/info[@name='{}']", item);
}

bool lf_addXmlInfo(pugi::xml_node meta, std::string_view item, std::string_view text) {
    pugi::xml_node info = meta.append_child("info");
    // An empty node or attribute makes the chain stop with false. The copies into std::string
    // supply the terminating zero that a string_view need not have.
    return info && info.append_attribute("name").set_value(std::string(item).c_str()) &&
           info.append_attribute("value").set_value(std::string(text).c_str());
}

bool lf_readMetaItem(const pugi::xml_document &doc, ozk::StrParam &record) {
    const pugi::xml_node info = doc.select_node(lf_metaInfoXPath(record.key).c_str()).node();
    // Set even when no element was found, so the record becomes empty rather than keeping the
    // value of an earlier document.
    record.set(gf_getAttrString(info, "value"));
    return static_cast<bool>(info);
}

} // namespace

std::string gf_getAttrString(pugi::xml_node node, const char *name) {
    return node.attribute(name).value();
}

double gf_getAttrDouble(pugi::xml_node node, const char *name) {
    return std::strtod(node.attribute(name).value(), nullptr);
}

bool gf_getAttrBool(pugi::xml_node node, const char *name) {
    return gf_isYesText(node.attribute(name).value());
}

// Only the first character counts: "yes" and "10" are true, while "on" and a text with a leading
// space are false.
bool gf_isYesText(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
    case '1':
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return true;
    default:
        return false;
    }
}

std::string gf_parameterXPath(std::string_view key) {
    return fmt::format("/parameters/parameter[@name='{}']", key);
}

bool gf_addXmlParameter(pugi::xml_node node, std::string_view key, std::string_view text) {
    // Only a document or an element takes a child; anything else gives an empty node.
    pugi::xml_node parameter = node.append_child("parameter");
    return parameter && parameter.append_attribute("name").set_value(std::string(key).c_str()) &&
           parameter.append_attribute("value").set_value(std::string(text).c_str());
}

bool gf_addXmlBoolParameter(pugi::xml_node node, std::string_view key, bool on) {
    return gf_addXmlParameter(node, key, on ? "true" : "false");
}

bool gf_addXmlIntParameter(pugi::xml_node node, std::string_view key, std::int64_t value) {
    return gf_addXmlParameter(node, key, fmt::format("{}", value));
}

bool gf_writeXmlFile(const pugi::xml_document &doc, const fs::path &path, ozk::FileWrite how) {
    return gf_writeFile(path, how, [&](const fs::path &target) {
        std::ofstream out(target, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out.is_open()) return false;
        doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
        out.close();
        // save returns no result, so the stream is asked, after the close has written out what was
        // still buffered.
        return !out.fail();
    });
}

bool gf_saveXmlDocument(const pugi::xml_document &doc, const fs::path &path, ozk::FileWrite how) {
    const bool saved = gf_writeXmlFile(doc, path, how);
    gf_logText(saved ? fmt::format("\"{}\" saved", path.string())
                     : fmt::format("could not save to \"{}\"", path.string()));
    return saved;
}

// The author comes from the constant, not from metaAuthor, which a read overwrites. After a
// failure the items already appended stay in the node.
bool gf_writeMetaInfo(pugi::xml_node node) {
    pugi::xml_node meta = node.append_child("meta");
    return meta && lf_addXmlInfo(meta, "author", metaAuthorText) &&
           lf_addXmlInfo(meta, "version", programVersion.toString()) && lf_addXmlInfo(meta, "date", gf_utcDateText()) &&
           lf_addXmlInfo(meta, metaCopyright.key, metaCopyright.get());
}

bool gf_readMetaInfo(const pugi::xml_document &doc) {
    for (ozk::StrParam *record : {&metaAuthor, &metaDate, &metaVersion}) {
        if (!lf_readMetaItem(doc, *record)) {
            gf_logMarked("meta data incorrect?");
            return false;
        }
    }
    return true;
}
