/*
 * Checks the scrambling of registrations, airline codes and aircraft types by sending plain codes
 * through an encoder and back through the program's decoder. Registrations use the program's own
 * encoder, while airlines and types are encoded by test helpers. Lengths outside the stored form
 * either pass with a log line or throw, and the tests pin down which. The log checks read the log
 * file of the fixture's working folder, and the date token is made under a manual clock.
 */
#include "core/log.h"
#include "core/scrambler.h"
#include "platform/clock.h"
#include "tests/support/scrambler_encode.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using ozk::test::encryptAirline;
using ozk::test::encryptType;

using ozk::test::logFileText;

// Runs in a fresh working folder with its own log, so a test can read the lines it caused.
class Scrambler : public ::testing::Test {
private:
    ozk::test::WorkFolder folder_;
};

TEST_F(Scrambler, RegistrationsKeepLengthAndComeBack) {
    for (std::string plain : {"D-AIBA", "N123FE", "G-ABCD", "9H-AEO", "A6-EUA", "F+GKXS", "OE.L_/", "AB+", "XX"}) {
        const std::string stored = gf_encryptRegcode(plain);
        ASSERT_EQ(stored.size(), plain.size()) << plain;
        EXPECT_EQ(gf_decryptRegcode(stored), plain);
        EXPECT_NE(stored, plain) << "not scrambled: " << plain;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            // A plus sign stays where it is, and no other character may turn into one.
            EXPECT_EQ(plain[i] == '+', stored[i] == '+') << plain << " at " << i;
        }
    }
    EXPECT_EQ(gf_encryptRegcode(""), "");
    EXPECT_EQ(gf_decryptRegcode(""), "");
}

// Every class of character far beyond the first positions, which the decoder keeps in a table.
TEST_F(Scrambler, LongCodesComeBack) {
    const std::string plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-./_+ZYXQRSTUVWXYZ987-_+";
    EXPECT_EQ(gf_decryptRegcode(gf_encryptRegcode(plain)), plain);
}

TEST_F(Scrambler, EncryptLogsOddLengthsAndRefusesLowerCase) {
    EXPECT_EQ(gf_decryptRegcode(gf_encryptRegcode("Q")), "Q");
    const std::string longCode(25, 'K');
    EXPECT_EQ(gf_decryptRegcode(gf_encryptRegcode(longCode)), longCode);
    // The limit for a quiet encryption lies at 24 characters: 25 are logged, 24 are not, and both
    // come back whole. A single character is logged too.
    EXPECT_EQ(gf_decryptRegcode(gf_encryptRegcode(std::string(24, 'K'))), std::string(24, 'K'));
    try {
        gf_encryptRegcode("D-aIBA");
        FAIL() << "lower case accepted";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "regcode encrypt error");
    }
    const std::string log = logFileText();
    EXPECT_NE(log.find("===> Q\r\n"), std::string::npos);
    EXPECT_NE(log.find("===> " + longCode + "\r\n"), std::string::npos);
    EXPECT_EQ(log.find("===> " + std::string(24, 'K') + "\r\n"), std::string::npos);
    EXPECT_NE(log.find("===> lower case in regcode encryp D-aIBA"), std::string::npos);
}

TEST_F(Scrambler, Airlines) {
    for (std::string plain : {"DLH", "KLM", "U2A", "9W-"}) {
        const std::string stored = encryptAirline(plain);
        // Three characters are stored as six, which is how the decoder tells a scrambled airline
        // from a plain one.
        ASSERT_EQ(stored.size(), 6u);
        EXPECT_EQ(gf_decryptAirline(stored), plain);
    }
    EXPECT_EQ(gf_decryptAirline(""), "");
    // A text of three characters is taken as already plain: it comes back unchanged, with a line
    // in the log.
    EXPECT_EQ(gf_decryptAirline("BAW"), "BAW");
    EXPECT_NE(logFileText().find("===> Unencrypted airline BAW in decrypt airl?"), std::string::npos);
    // Apart from 0, 3 and 6, the lengths tried here throw, and the message quotes the text.
    for (std::string bad : {"A", "AB", "ABCD", "ABCDE", "ABCDEFG"}) {
        try {
            gf_decryptAirline(bad);
            FAIL() << bad;
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(e.what(), "decrypt airl \"" + bad + "\" error");
        }
    }
}

TEST_F(Scrambler, Types) {
    for (std::string plain : {"B738", "A320", "DH8D", "C172", "E75", "A3", "C2"}) {
        const std::string stored = encryptType(plain);
        // A type of two characters is stored as five; three and four keep their length.
        EXPECT_EQ(stored.size(), plain.size() == 2 ? 5u : plain.size());
        EXPECT_EQ(gf_decryptType(stored), plain);
    }
    EXPECT_EQ(gf_decryptType(""), "");
    // Any length other than 3 or 4 gives a 2-character code.
    EXPECT_EQ(gf_decryptType(gf_encryptRegcode("C2")), "C2");
    // Six stored characters decode to the first two of the plain text.
    EXPECT_EQ(gf_decryptType(gf_encryptRegcode("H5XXXX")), "H5");
    // One character is too short even for that and throws, while the empty text above stays empty.
    EXPECT_THROW(gf_decryptType("X"), std::runtime_error);
    EXPECT_THROW(encryptType("B7377"), std::invalid_argument);
}

TEST_F(Scrambler, TodayTokenIsTheScrambledUtcDate) {
    // 2025-03-05 12:00:00 UTC
    ozk::ManualClock manual(ozk::SystemTime{std::chrono::seconds(1741176000)});
    // The token reads the time when it is made, so the clock is needed just for that call. It is a
    // local object and must be uninstalled before the test ends.
    ozk::setClock(&manual);
    const std::string token = gf_todayCheckToken();
    ozk::setClock(nullptr);
    // The plain token is the month's three letters, the day in two digits and the year.
    EXPECT_EQ(gf_decryptRegcode(token), "MAR052025");
}

} // namespace
