// The status line: messages age out, errors stay and block messages, and what reaches the log.
#include "tests/support/frame_fixture.h"

#include "run_state/status_line.h"

namespace run_state_test {
namespace {

using namespace frame_test;

using StatusLineTest = FrameTest;

TEST_F(StatusLineTest, MessageAgesOutAfter25Rounds) {
    openWindow();
    // Moves the clock to 10 first, so that the message's age differs from the clock's reading.
    for (int round = 0; round < 10; ++round)
        gf_ageStatusMessage();
    gf_showMessage("hello", true);
    auto ops = paint();
    EXPECT_EQ(lastFill(ops, statusLineRect), greenColor);
    EXPECT_EQ(textAt(ops, 3, 427)->text, "hello");
    EXPECT_EQ(textAt(ops, 3, 427)->color, yellowColor);

    // These 24 rounds bring the clock to 34; the next makes it 35, which is 25 past the 10 at
    // which the message was shown.
    for (int round = 10; round < 34; ++round)
        gf_ageStatusMessage();
    EXPECT_EQ(message(), "hello") << "still shown at clock 34";
    gf_ageStatusMessage();
    EXPECT_EQ(message(), "");
    ui::headless::pump();
    EXPECT_FALSE(textAt(ui::headless::lastPaint(), 3, 427)) << "the band was repainted empty";
    EXPECT_NE(logFileText().find("hello\r\n"), std::string::npos);
}

// Shown at clock 0, the message goes on round 26 instead of 25. Zero is also what messageShownAt
// holds after an empty message.
TEST_F(StatusLineTest, FirstMessageBeforeAnyRoundStaysOneRoundLonger) {
    gf_showMessage("early", false);
    for (int round = 0; round < 25; ++round)
        gf_ageStatusMessage();
    EXPECT_EQ(message(), "early");
    gf_ageStatusMessage();
    EXPECT_EQ(message(), "");
    EXPECT_EQ(logFileText().find("early"), std::string::npos) << "not logged when not asked";
}

TEST_F(StatusLineTest, ErrorStaysAndBlocksMessagesUntilCleared) {
    openWindow();
    gf_showMessage("before", false);
    gf_showError("first fault");
    gf_showError("second fault");
    gf_showMessage("ignored", true);
    // Clears messages but not errors; gf_clearStatusLine below is what ends the error and lets
    // messages through again.
    gf_clearMessage();
    for (int round = 0; round < 100; ++round)
        gf_ageStatusMessage();
    auto ops = paint();
    EXPECT_EQ(lastFill(ops, statusLineRect), redColor);
    EXPECT_EQ(textAt(ops, 3, 427)->text, "second fault");
    // The error is drawn while the message text is empty, so the two are held apart.
    EXPECT_EQ(message(), "");
    const std::string log = logFileText();
    EXPECT_NE(log.find("Error first fault\r\n"), std::string::npos);
    EXPECT_NE(log.find("Error second fault\r\n"), std::string::npos);
    // A blocked message is not logged either, although logging was asked for.
    EXPECT_EQ(log.find("ignored"), std::string::npos);

    gf_clearStatusLine();
    gf_showMessage("after", false);
    ops = paint();
    EXPECT_EQ(lastFill(ops, statusLineRect), greenColor);
    EXPECT_EQ(textAt(ops, 3, 427)->text, "after");
}

TEST_F(StatusLineTest, EmptyMessageClearsWithoutLogLine) {
    gf_showMessage("x", true);
    const std::string before = logFileText();
    gf_showMessage("", true);
    EXPECT_EQ(message(), "");
    // An empty text also resets the time the message was shown.
    EXPECT_EQ(gui.messageShownAt, 0);
    EXPECT_EQ(logFileText(), before);
}

TEST_F(StatusLineTest, TextThatIsNotUtf8IsLoggedNotDrawn) {
    openWindow();
    // The byte 0xFF cannot occur in UTF-8. Logging is not asked for here, yet the failed
    // conversion is logged.
    gf_showMessage("bad \xff text", false);
    EXPECT_FALSE(textAt(paint(), 3, 427));
    EXPECT_NE(logFileText().find("bad \xff text conversion exception"), std::string::npos);
}

} // namespace
} // namespace run_state_test
