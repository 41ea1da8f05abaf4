#include "core/settings_file.h"

#include "core/file_write.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/xml.h"
#include "platform/ui/ui.h"

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Taken for every read, save and removal of parameters.xml.
std::mutex settingsFileMutex;

// The settings whose save could not write the file, by key, with the value text of that save: every write
// of the file that succeeds writes them too, so a save that failed is not undone by the next one. Under
// settingsFileMutex.
std::map<std::string, std::string, std::less<>> unsavedSettings;

pugi::xml_node lf_findParameter(const pugi::xml_document &doc, std::string_view key) {
    return doc.select_node(gf_parameterXPath(key).c_str()).node();
}

// Sets the value attribute of the key's element, or appends the element to parameters.
void lf_setParameter(pugi::xml_document &doc, pugi::xml_node parameters, std::string_view key,
                     const std::string &text) {
    if (pugi::xml_node element = lf_findParameter(doc, key)) {
        pugi::xml_attribute value = element.attribute("value");
        if (!value) value = element.append_attribute("value");
        value.set_value(text.c_str());
    } else {
        gf_addXmlParameter(parameters, key, text);
    }
}

void lf_setUnsaved(pugi::xml_document &doc, pugi::xml_node parameters) {
    for (const auto &[key, text] : unsavedSettings)
        lf_setParameter(doc, parameters, key, text);
}

// The records of the unsaved settings take their values from the document that holds them.
void lf_readUnsaved(const pugi::xml_document &doc, const ozk::ParamLists &lists) {
    const auto unsaved = [](const ozk::Param *p) { return p && unsavedSettings.contains(p->key); };
    for (ozk::BoolParam *p : lists.bools)
        if (unsaved(p)) p->readXml(doc);
    for (ozk::BoolBoxParam *p : lists.boolBoxes)
        if (unsaved(p)) p->readXml(doc);
    for (ozk::IntParam *p : lists.ints)
        if (unsaved(p)) p->readXml(doc, true);
    for (ozk::IntEditParam *p : lists.intEdits)
        if (unsaved(p)) p->readXml(doc, true);
    for (ozk::StrParam *p : lists.texts)
        if (unsaved(p)) p->readXml(doc);
    for (ozk::StrEditParam *p : lists.textEdits)
        if (unsaved(p)) p->readXml(doc);
}

// What a load of parameters.xml found.
enum class FileState {
    loaded,
    missing,
    keptAside,  // there but unreadable; its bytes are in parameters.xml.bad, so it may be replaced
    unreadable, // there but unreadable, and no copy of it: it is never written over
};

// Loads parameters.xml. A file that is there but does not parse or cannot be opened (pugixml tells the
// latter as not found) is copied whole to parameters.xml.bad before anything may replace it.
FileState lf_loadParametersFile(pugi::xml_document &doc) {
    const pugi::xml_parse_result result = doc.load_file(parametersXmlPath.c_str());
    if (result) return FileState::loaded;
    doc.reset();
    std::error_code ec;
    if (!fs::exists(parametersXmlPath, ec) && !ec) return FileState::missing;
    const std::string problem =
        result.status == pugi::status_file_not_found ? "it cannot be opened" : result.description();
    // Every broken file keeps its bytes: parameters.xml.bad, else the first free parameters.xml.bad.N.
    const std::string badPath = gf_firstFreeName([](int n) {
                                    return parametersXmlPath + (n == 1 ? ".bad" : fmt::format(".bad.{}", n));
                                }).string();
    if (!badPath.empty() && gf_replaceFile(parametersXmlPath, badPath, ec)) {
        gf_logMarked(fmt::format("\"{}\" could not be read ({}), kept as \"{}\"", parametersXmlPath, problem, badPath));
        return FileState::keptAside;
    }
    gf_logMarked(fmt::format("\"{}\" could not be read ({}) nor kept as \"{}\" ({}): it is not written over",
                             parametersXmlPath, problem, badPath.empty() ? parametersXmlPath + ".bad" : badPath,
                             badPath.empty() ? "no free name" : ec.message()));
    return FileState::unreadable;
}

// Writes the document; the unsaved settings it holds are saved then.
void lf_writeParametersFile(const pugi::xml_document &doc) {
    if (gf_writeXmlFile(doc, parametersXmlPath, ozk::FileWrite::wholeToDisk))
        unsavedSettings.clear();
    else
        gf_logText("saving xml did not work?");
}

// Sets the setting's value attribute in the file, or appends its element, and so for the settings whose
// save failed before; logs "key=text". The value is taken under the file lock, so concurrent saves
// of one setting leave the file with the value in memory.
template <class ValueText> void lf_saveSetting(std::string_view key, ValueText valueText) {
    std::lock_guard lock(settingsFileMutex);
    const std::string text = valueText();
    unsavedSettings.insert_or_assign(std::string(key), text);
    pugi::xml_document doc;
    const FileState file = lf_loadParametersFile(doc);
    if (file != FileState::unreadable) {
        pugi::xml_node parameters;
        if (file == FileState::loaded) parameters = doc.child("parameters");
        if (!parameters) parameters = doc.append_child("parameters");
        lf_setUnsaved(doc, parameters);
    }
    gf_logText(fmt::format("{}={}", key, text));
    if (file == FileState::unreadable)
        gf_logText("saving xml did not work?");
    else
        lf_writeParametersFile(doc);
}

void lf_logRemoved(std::string_view key) {
    gf_logText(fmt::format("Parameter {} removed", key));
}

// Every setting's default, written as a new file (no entry for folder settings) when asked.
void lf_takeDefaults(const ozk::ParamLists &lists, bool write) {
    gf_logText(parametersXmlPath + " not found, default values taken:");
    pugi::xml_document doc;
    pugi::xml_node parameters = doc.append_child("parameters");
    for (ozk::BoolParam *p : lists.bools)
        if (p) p->addDefaultXml(parameters);
    for (ozk::BoolBoxParam *p : lists.boolBoxes)
        if (p) p->addDefaultXml(parameters);
    for (ozk::IntParam *p : lists.ints)
        if (p) p->addDefaultXml(parameters);
    for (ozk::IntEditParam *p : lists.intEdits)
        if (p) p->addDefaultXml(parameters);
    for (ozk::StrParam *p : lists.texts)
        if (p && !lf_isFolderParameter(p->key)) p->addDefaultXml(parameters);
    for (ozk::StrEditParam *p : lists.textEdits)
        if (p) p->addDefaultXml(parameters);
    // The settings whose save failed keep the values they were given.
    lf_setUnsaved(doc, parameters);
    lf_readUnsaved(doc, lists);
    if (write && gf_saveXmlDocument(doc, parametersXmlPath, ozk::FileWrite::wholeToDisk)) unsavedSettings.clear();
}

// Reads every record; a missing entry is appended with its default, an empty folder setting removed. The
// settings whose save failed are put in first: they keep the values they were given.
void lf_readEntries(pugi::xml_document &doc, const ozk::ParamLists &lists) {
    gf_logText(fmt::format("from \"{}\"", parametersXmlPath));
    // Without a parameters element nothing is appended (the appends fail), but reading goes on.
    pugi::xml_node parameters = doc.child("parameters");
    lf_setUnsaved(doc, parameters);
    auto readBool = [&](ozk::BoolParam *p) {
        if (p && !p->readXml(doc)) gf_addXmlBoolParameter(parameters, p->key, p->get());
    };
    auto readInt = [&](ozk::IntParam *p) {
        if (p && !p->readXml(doc, true)) gf_addXmlIntParameter(parameters, p->key, p->get());
    };
    auto readText = [&](ozk::StrParam *p) {
        if (p && !p->readXml(doc)) gf_addXmlParameter(parameters, p->key, p->get());
    };
    for (ozk::BoolParam *p : lists.bools)
        readBool(p);
    for (ozk::BoolBoxParam *p : lists.boolBoxes)
        readBool(p);
    for (ozk::IntParam *p : lists.ints)
        readInt(p);
    for (ozk::IntEditParam *p : lists.intEdits)
        readInt(p);
    for (ozk::StrParam *p : lists.texts) {
        if (!p || !lf_isFolderParameter(p->key)) {
            readText(p);
            continue;
        }
        p->readFolderXml(doc);
        if (!p->get().empty()) continue;
        if (pugi::xml_node element = lf_findParameter(doc, p->key)) {
            element.parent().remove_child(element);
            lf_logRemoved(p->key);
        }
    }
    for (ozk::StrEditParam *p : lists.textEdits)
        readText(p);
    // Without a parameters element the unsaved settings are not in the file yet.
    if (gf_saveXmlDocument(doc, parametersXmlPath, ozk::FileWrite::wholeToDisk) && parameters) unsavedSettings.clear();
}

} // namespace

bool lf_isFolderParameter(std::string_view key) {
    return key.find("lfolder") != std::string_view::npos || key.find("afolder") != std::string_view::npos;
}

void gf_readParametersXml(const ozk::ParamLists &lists) {
    gf_logText(gf_bannerLine(70, 0, true, false, "parameters"));
    {
        std::lock_guard lock(settingsFileMutex);
        pugi::xml_document doc;
        const FileState file = lf_loadParametersFile(doc);
        if (file == FileState::loaded)
            lf_readEntries(doc, lists);
        else
            lf_takeDefaults(lists, file != FileState::unreadable);
    }
    // The controls are updated only after the file lock is released. Only the marks are set: writing
    // the value back could undo a click made since the read.
    for (ozk::BoolBoxParam *p : lists.boolBoxes)
        if (p) ui::setCheck(p->controlId, p->get());
    for (ozk::IntEditParam *p : lists.intEdits)
        if (p) p->showValue();
    for (ozk::StrEditParam *p : lists.textEdits)
        if (p) p->showValue();
    gf_logText(gf_bannerLine(70, 10, false, true, ""));
}

namespace ozk {

void Param::removeFromXml() const {
    std::lock_guard lock(settingsFileMutex);
    pugi::xml_document doc;
    if (!doc.load_file(parametersXmlPath.c_str())) return;
    unsavedSettings.erase(key);
    pugi::xml_node parameters = doc.child("parameters");
    if (parameters) {
        if (pugi::xml_node element = lf_findParameter(doc, key)) {
            if (element.parent() == parameters) parameters.remove_child(element);
            lf_logRemoved(key);
        }
    } else if (!unsavedSettings.empty()) {
        // As a save does: the settings whose save failed go into a parameters element of their own.
        parameters = doc.append_child("parameters");
    }
    lf_setUnsaved(doc, parameters);
    lf_writeParametersFile(doc);
}

void BoolParam::save() const {
    lf_saveSetting(key, [this] { return std::string(get() ? "true" : "false"); });
}
void IntParam::save() const {
    lf_saveSetting(key, [this] { return fmt::format("{}", get()); });
}
void StrParam::save() const {
    lf_saveSetting(key, [this] { return get(); });
}

bool BoolParam::readXml(const pugi::xml_document &doc) {
    const pugi::xml_node element = lf_findParameter(doc, key);
    set(element ? gf_getAttrBool(element, "value") : defaultValue);
    logValue();
    return static_cast<bool>(element);
}

bool IntParam::readXml(const pugi::xml_document &doc, bool log) {
    const pugi::xml_node element = lf_findParameter(doc, key);
    if (element)
        setClamped(element.attribute("value").as_int());
    else
        set(defaultValue);
    if (log) logValue();
    return static_cast<bool>(element);
}

bool StrParam::readXml(const pugi::xml_document &doc) {
    const pugi::xml_node element = lf_findParameter(doc, key);
    set(element ? gf_getAttrString(element, "value") : defaultValue);
    logValue();
    return static_cast<bool>(element);
}

bool StrParam::readFolderXml(const pugi::xml_document &doc) {
    const pugi::xml_node element = lf_findParameter(doc, key);
    set(element ? gf_getAttrString(element, "value") : defaultValue);
    if (!get().empty()) logValue();
    return static_cast<bool>(element);
}

void BoolParam::addDefaultXml(pugi::xml_node parameters) {
    if (!gf_addXmlBoolParameter(parameters, key, defaultValue))
        gf_logText(fmt::format("{}adding init xml parameter {} with {} failed!", logMarker, key, defaultValue));
    set(defaultValue);
    logValue();
}

void IntParam::addDefaultXml(pugi::xml_node parameters) {
    if (!gf_addXmlIntParameter(parameters, key, defaultValue))
        gf_logText(fmt::format("{}adding init xml parameter {} with {} failed!", logMarker, key, defaultValue));
    set(defaultValue);
    logValue();
}

void StrParam::addDefaultXml(pugi::xml_node parameters) {
    if (!gf_addXmlParameter(parameters, key, defaultValue))
        gf_logText(fmt::format("{}adding init xml parameter {} with {} failed!", logMarker, key, defaultValue));
    set(defaultValue);
    logValue();
}

} // namespace ozk
