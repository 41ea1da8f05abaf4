// Writes the data base (dbase.xml) and the code fixes (fixes.xml) from plain tables, scrambling the
// codes as the program expects them, so that fixtures and the demo world need no hand-scrambled data.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ozk::test {

struct DbaseTables {
    struct Wingspan {
        std::string type;
        double meters = 0;
    };
    struct Registration {
        std::string registration;
        std::string airline;
        std::string type;
        std::string operatorAirline;
        bool cargo = false;
    };

    // Plain codes; each list is written as one element's comma list.
    std::vector<std::string> knownTypes;
    std::vector<std::string> highPerformanceTypes;
    std::vector<std::string> heavyTypes;
    std::vector<std::string> largeTypes;
    std::vector<std::string> buzjetTypes;
    std::vector<std::string> rotorcraftTypes;
    std::vector<std::string> cargoTypes;
    std::vector<std::vector<std::string>> similarTypeGroups; // one element per group
    std::vector<std::string> airlines;
    std::vector<std::string> cargoOperators;
    std::vector<std::string> publisherNames; // one element per text, e.g. "MyPublisher,mypub"
    std::vector<Wingspan> wingspans;
    std::vector<Registration> registrations;
};

// A small consistent data base: common airliners, business jets, light aircraft, helicopters and
// fighters, a few airlines, publishers, spans and registrations.
DbaseTables sampleDbase();

// Generated codes for large data bases: "D-" and four letters, distinct for 0 <= i < 26^4.
std::string generatedRegistration(int i);
// A known type, in the category set of i % 6: none (Light), Large, Heavy, Buzjets, Rotorcraft, HighPerf.
void addTypeOfCategory(DbaseTables &tables, const std::string &type, int i);

// Writes every section, an empty list as a section without elements.
void writeDbase(const DbaseTables &tables, const std::filesystem::path &path);

struct FixesTables {
    std::vector<std::pair<std::string, std::string>> modelFixes; // wrong, correct
    std::vector<std::string> privateCodes;
    std::vector<std::string> governmentCodes;
};

FixesTables sampleFixes();
void writeFixes(const FixesTables &tables, const std::filesystem::path &path);

} // namespace ozk::test
