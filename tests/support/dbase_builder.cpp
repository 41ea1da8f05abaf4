/*
 * Fills tables with sample aircraft data and writes them out as two XML files. The tables hold
 * plain codes and can be extended, as addTypeOfCategory does, until they are written. writeDbase
 * scrambles aircraft types, airlines and registrations on their way into the attributes, while
 * publisher names and spans go in plain, as do the codes of writeFixes. Both documents have
 * several top-level elements side by side instead of a single root.
 */
#include "tests/support/dbase_builder.h"

#include "core/scrambler.h"
#include "tests/support/scrambler_encode.h"

#include <stdexcept>

#include <fmt/format.h>
#include <pugixml.hpp>

namespace ozk::test {

namespace {

// Each code is scrambled by itself before joining, so the separators stay plain: two codes give
// encode(first), a comma and a blank, then encode(second).
std::string lf_joined(const std::vector<std::string> &codes, std::string (*encode)(std::string_view)) {
    std::string text;
    for (const auto &code : codes) {
        if (!text.empty()) {
            text += ", ";
        }
        text += encode(code);
    }
    return text;
}

std::string lf_scrambledType(std::string_view type) {
    return encryptType(type);
}
std::string lf_scrambledAirline(std::string_view airline) {
    // A registration may have no airline, as D-EFGH in the sample; it stays an empty attribute and
    // skips the scrambler.
    return airline.empty() ? std::string{} : encryptAirline(airline);
}

void lf_addList(pugi::xml_document &doc, const char *section, const char *element, const char *attribute,
                const std::vector<std::string> &codes, std::string (*encode)(std::string_view)) {
    auto node = doc.append_child(section);
    if (!codes.empty()) {
        node.append_child(element).append_attribute(attribute) = lf_joined(codes, encode).c_str();
    }
}

void lf_save(const pugi::xml_document &doc, const std::filesystem::path &path) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    // pugixml reports a failed save only by its return value; the exception keeps a caller from
    // going on without the file.
    if (!doc.save_file(path.c_str())) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace

DbaseTables sampleDbase() {
    DbaseTables t;
    // Holds every type named in the tables below. C172, PA28 and C208 are in no category list,
    // while B77L is both heavy and cargo.
    t.knownTypes = {"A319", "A320", "A321", "A332", "A388", "B738", "B744", "B77W", "B763", "E190", "CRJ9", "DH8D",
                    "AT76", "C172", "PA28", "C208", "GLF5", "C56X", "LJ45", "EC35", "H60",  "F16",  "F18",  "B77L"};
    t.highPerformanceTypes = {"F16", "F18"};
    t.heavyTypes = {"A332", "A388", "B744", "B77W", "B763", "B77L"};
    t.largeTypes = {"A319", "A320", "A321", "B738", "E190", "CRJ9", "DH8D", "AT76"};
    t.buzjetTypes = {"GLF5", "C56X", "LJ45"};
    t.rotorcraftTypes = {"EC35", "H60"};
    t.cargoTypes = {"B77L"};
    t.similarTypeGroups = {{"A320", "A319", "A321"}, {"B77W", "B77L"}};
    t.airlines = {"AAL", "BAW", "DLH", "KLM", "FDX", "EZY", "UAE"};
    t.cargoOperators = {"FDX"};
    t.publisherNames = {"ORBX,FTX", "Aerosoft", "FlyTampa"};
    t.wingspans = {{"A320", 35.8}, {"A319", 35.8}, {"A321", 35.8}, {"B738", 35.8}, {"E190", 28.7},
                   {"A388", 79.8}, {"B744", 64.4}, {"B77W", 64.8}, {"C172", 11.0}, {"PA28", 10.7},
                   {"GLF5", 28.5}, {"EC35", 10.2}, {"F16", 9.96}};
    // The order is registration, airline, type, operator, cargo. The rows include a missing
    // airline (D-EFGH), an operator apart from the airline (G-KLMA) and a cargo aircraft (N123FE).
    t.registrations = {{"D-AIBA", "DLH", "A319", "", false},   {"G-EUUA", "BAW", "A320", "", false},
                       {"PH-BXA", "KLM", "B738", "", false},   {"N123FE", "FDX", "B77L", "", true},
                       {"G-EZAA", "EZY", "A319", "", false},   {"A6-EUA", "UAE", "A388", "", false},
                       {"N901AN", "AAL", "B738", "", false},   {"D-EFGH", "", "C172", "", false},
                       {"G-KLMA", "KLM", "E190", "CFE", false}};
    return t;
}

std::string generatedRegistration(int i) {
    // The first letter is the lowest digit in base 26 and changes fastest: 0 gives D-AAAA, 1 gives
    // D-BAAA, 27 gives D-BBAA. From 456976 on the codes repeat.
    return fmt::format("D-{}{}{}{}", char('A' + i % 26), char('A' + i / 26 % 26), char('A' + i / 676 % 26),
                       char('A' + i / 17576 % 26));
}

void addTypeOfCategory(DbaseTables &t, const std::string &type, int i) {
    t.knownTypes.push_back(type);
    std::vector<std::string> *categories[] = {nullptr,        &t.largeTypes,      &t.heavyTypes,
                                              &t.buzjetTypes, &t.rotorcraftTypes, &t.highPerformanceTypes};
    // With i = 8 the remainder is 2, so the type goes to heavyTypes as well; a multiple of 6 meets
    // the null entry and leaves it in knownTypes alone. A negative i could index before the array.
    if (auto *list = categories[i % 6]) {
        list->push_back(type);
    }
}

void writeDbase(const DbaseTables &t, const std::filesystem::path &path) {
    pugi::xml_document doc;
    lf_addList(doc, "aircrafts", "aircraft", "types", t.knownTypes, lf_scrambledType);
    lf_addList(doc, "high_performance", "hpf", "types", t.highPerformanceTypes, lf_scrambledType);
    lf_addList(doc, "heavy", "hvy", "types", t.heavyTypes, lf_scrambledType);
    lf_addList(doc, "large", "lar", "types", t.largeTypes, lf_scrambledType);
    lf_addList(doc, "buzjet", "bzj", "types", t.buzjetTypes, lf_scrambledType);
    lf_addList(doc, "rotorcraft", "rot", "types", t.rotorcraftTypes, lf_scrambledType);
    lf_addList(doc, "cargo_types", "cargo_type", "types", t.cargoTypes, lf_scrambledType);
    auto similar = doc.append_child("similar_types");
    for (const auto &group : t.similarTypeGroups) {
        similar.append_child("similar").append_attribute("types") = lf_joined(group, lf_scrambledType).c_str();
    }
    lf_addList(doc, "ICAO_airlines", "ICAO", "codes", t.airlines, lf_scrambledAirline);
    lf_addList(doc, "cargo_operators", "ICAO", "codes", t.cargoOperators, lf_scrambledAirline);
    auto publishers = doc.append_child("publishers");
    for (const auto &names : t.publisherNames) {
        publishers.append_child("pub").append_attribute("names") = names.c_str();
    }
    auto wingspans = doc.append_child("wingspans");
    for (const auto &span : t.wingspans) {
        auto node = wingspans.append_child("wingspan");
        node.append_attribute("type") = lf_scrambledType(span.type).c_str();
        node.append_attribute("meters") = fmt::format("{}", span.meters).c_str();
    }
    auto dbase = doc.append_child("dbase");
    for (const auto &r : t.registrations) {
        auto node = dbase.append_child("db");
        node.append_attribute("reg") = gf_encryptRegcode(r.registration).c_str();
        node.append_attribute("airl") = lf_scrambledAirline(r.airline).c_str();
        // The check for an empty type is made here because lf_scrambledType, unlike
        // lf_scrambledAirline, has none. The temporary string lives until the end of the
        // statement, and pugixml copies its text.
        node.append_attribute("type") = r.type.empty() ? "" : lf_scrambledType(r.type).c_str();
        node.append_attribute("opr") = lf_scrambledAirline(r.operatorAirline).c_str();
        node.append_attribute("cargo") = r.cargo ? "1" : "0";
    }
    lf_save(doc, path);
}

FixesTables sampleFixes() {
    FixesTables t;
    // The correct codes are known types in sampleDbase and the wrong ones are not, so the two
    // samples fit together.
    t.modelFixes = {{"B73G", "B738"}, {"A32S", "A320"}, {"B77F", "B77L"}};
    t.privateCodes = {"PRV", "PRIVATE"};
    t.governmentCodes = {"GOV", "MIL"};
    return t;
}

void writeFixes(const FixesTables &t, const std::filesystem::path &path) {
    pugi::xml_document doc;
    auto fixes = doc.append_child("fixes");
    for (const auto &[wrong, correct] : t.modelFixes) {
        auto fix = fixes.append_child("fix");
        fix.append_attribute("wrong") = wrong.c_str();
        fix.append_attribute("correct") = correct.c_str();
    }
    // Pointers spare a copy of the lists. These entries carry a wrong code without a correct one,
    // and each code gets its own element instead of a place in a comma list.
    for (const auto &[section, codes] : {std::pair{"PVT_fixes", &t.privateCodes}, {"GOV_fixes", &t.governmentCodes}}) {
        auto node = doc.append_child(section);
        for (const auto &code : *codes) {
            node.append_child("fix").append_attribute("wrong") = code.c_str();
        }
    }
    lf_save(doc, path);
}

} // namespace ozk::test
