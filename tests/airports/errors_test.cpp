// The errors of the airports list and of broken parking files, one row each.
#include "airports/airports_list.h"
#include "airports/parking_file.h"

#include "core/errors.h"
#include "core/folders.h"
#include "tests/airports/work_folder.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using ozk::test::writeFileText;

// Picks the reader that errorOf runs for a row, and with it the global the test inspects
// afterwards.
enum class Reader { AirportsList, ParkPositions };

struct ErrorCase {
    const char *name;
    Reader reader;
    std::optional<std::string> content; // none: no file
    std::string error;                  // the exception's text
    // Compared in ParkPositions rows only; list rows leave it at 0 and have airportListLoaded
    // checked instead.
    std::size_t standsLeft = 0;         // stands read before the error
};

class AirportDataErrors : public ozk::test::AirportsWorkFolder {
protected:
    // The text of the user error the reader throws; empty when it throws none.
    std::string errorOf(const ErrorCase &c) {
        // Only UserErrorException is turned into text. Any other exception type leaves errorOf and
        // fails the test, so a row cannot pass on the wrong kind of error.
        try {
            if (c.reader == Reader::AirportsList) {
                // A row without content writes nothing, so the reader meets a missing file. This
                // needs the test to have removed the previous row's file first.
                if (c.content) writeFileText(airportsListPath, *c.content);
                gf_readAirports();
            } else {
                pugi::xml_document doc;
                // The content is dereferenced unchecked, so every ParkPositions row must supply a
                // string. The XML goes straight into the document, and the file name is just an
                // argument here.
                doc.load_string(c.content->c_str());
                lf_readParkPositions(doc, "EGXX.xml");
            }
        } catch (const ozk::UserErrorException &e) {
            return e.what();
        }
        return "";
    }
};

std::string airport(const std::string &attributes) {
    return "<airports><airport " + attributes + "/></airports>";
}

TEST_F(AirportDataErrors, EachReadErrorHasItsText) {
    const std::string list = "88: input/airports_p3d.xml";
    // Latitude fails with a stod text and altitude with a stof text, so the overflow values
    // differ: 1e999 is too big for a double, while 1e39 would fit a double but exceeds the float
    // maximum of about 3.4e38. Two stands without an id share the empty id, so the second counts
    // as a repeat, which leaves one stand and a double space in the text.
    const ErrorCase cases[] = {
        {"no list file", Reader::AirportsList, std::nullopt, list + " not loaded File was not found"},
        {"list not XML", Reader::AirportsList, "<airports></airport>", list + " not loaded Start-end tags mismatch"},
        {"list without airports", Reader::AirportsList, "<airport code=\"EGLL\"/>", list + " not found"},
        {"airport without lat", Reader::AirportsList, airport(R"(code="EGLL" lon="1" alt="2")"),
         "88: invalid stod argument"},
        {"airport with empty lon", Reader::AirportsList, airport(R"(code="EGLL" lat="1" lon="" alt="2")"),
         "88: invalid stod argument"},
        {"airport with lat abc", Reader::AirportsList, airport(R"(code="EGLL" lat="abc" lon="1" alt="2")"),
         "88: invalid stod argument"},
        {"airport with huge lat", Reader::AirportsList, airport(R"(code="EGLL" lat="1e999" lon="1" alt="2")"),
         "88: stod argument out of range"},
        {"airport without alt", Reader::AirportsList, airport(R"(code="EGLL" lat="1" lon="1")"),
         "88: invalid stof argument"},
        {"airport with huge alt", Reader::AirportsList, airport(R"(code="EGLL" lat="1" lon="1" alt="1e39")"),
         "88: stof argument out of range"},
        {"good list", Reader::AirportsList, airport(R"(code="EGLL" lat="1" lon="1" alt="1")"), ""},
        {"repeated stand id", Reader::ParkPositions,
         R"(<parkpositions><parkpos id="A1" radius="20"/><parkpos id="A2" radius="20"/><parkpos id="A1" radius="20"/>)"
         R"(<parkpos id="A3" radius="20"/></parkpositions>)",
         "94: Parking position A1 appears more than once?", 2},
        {"two stands without id", Reader::ParkPositions,
         R"(<parkpositions><parkpos latitude="1" radius="20"/><parkpos latitude="2" radius="20"/></parkpositions>)",
         "94: Parking position  appears more than once?", 1},
        {"no parkpositions", Reader::ParkPositions, R"(<parameters/><parkpos id="A1" radius="20"/>)", "", 0},
        {"stand ids differ in case", Reader::ParkPositions,
         R"(<parkpositions><parkpos id="a1" radius="20"/><parkpos id="A1" radius="20"/></parkpositions>)", "", 2},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The readers fill globals, so every row starts from a reset; otherwise stands or the
        // loaded flag of the row before could decide the result.
        resetAirportData();
        std::filesystem::remove(airportsListPath);
        // This call also runs the reader, so it has to come before the checks of stands and
        // airportListLoaded below.
        EXPECT_EQ(errorOf(c), c.error);
        if (c.reader == Reader::ParkPositions)
            EXPECT_EQ(stands.size(), c.standsLeft);
        else
            EXPECT_EQ(airportListLoaded, c.error.empty());
    }
}

} // namespace
