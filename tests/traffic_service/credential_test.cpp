// The key file, sign-in and sign-out against the stand-in service.
#include "tests/traffic_service/rt_fixture.h"

#include "core/errors.h"
#include "core/folders.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "tests/support/temp_folder.h"
#include "traffic_service/credential.h"
#include "traffic_service/rt_client.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <fmt/format.h>

#include <filesystem>
#include <optional>

namespace rt_test {
namespace {

using ozk::test::writeFileText;

// The two keys differ in their last four characters, 89ab and 3210, which are the part the masked
// log lines show.
constexpr const char *appKey = "1a2b3c4d-aaaa-bbbb-cccc-0123456789ab";
constexpr const char *workKey = "9f8e7d6c-1111-2222-3333-ba9876543210";

// Gives each test a start without the application's key file: its folder is removed before and
// after the test, so that a key written by one test is not found by the next. The second key file
// is the relative path RealTraffic.lic, which the tests write and remove themselves.
class CredentialTest : public RtTest {
protected:
    void SetUp() override {
        RtTest::SetUp();
        appCopy_ = gf_appDataFolder() / "InsideSystems" / "RealTraffic.lic";
        std::filesystem::remove_all(appCopy_.parent_path());
    }
    void TearDown() override {
        std::filesystem::remove_all(appCopy_.parent_path());
        RtTest::TearDown();
    }
    // The doubled braces are fmt's escape for single ones. The key goes in without JSON escaping,
    // so it must hold no quote or backslash.
    static std::string keyFile(std::string_view key) { return fmt::format(R"({{"License": "{}", "Name": "x"}})", key); }

    std::filesystem::path appCopy_;
};

// One combination of the two key files with the state expected after loading. The word "app" in
// loggedFrom stands for the path of the application's file, which is known only at run time.
struct KeyFileCase {
    const char *name;
    std::optional<std::string> appFile; // none: no such file
    std::optional<std::string> workFile;
    bool hasKey;
    // Checked even when hasKey is false: a lone placeholder is still stored as the credential,
    // although it does not count as a key.
    std::string key;
    std::string loggedFrom; // the path in the "taken from" line; empty: no line
};

TEST_F(CredentialTest, KeyFilesAreFoundAndChecked) {
    const std::string app = keyFile(appKey);
    const std::string work = keyFile(workKey);
    const std::string placeholder = keyFile("fill in your license here");
    // The rows fix the precedence: a placeholder in the working folder gives way to the
    // application's key, and two equal keys are no conflict and are reported as the application's.
    // A file without a License member yields "?" and still counts as a key. In the last row the
    // text after the line break is not JSON, so loading passes only if it parses the first line
    // alone.
    const std::vector<KeyFileCase> cases{
        {"only the working folder's", std::nullopt, work, true, workKey, "RealTraffic.lic"},
        {"only the application's", app, std::nullopt, true, appKey, "app"},
        {"both, the working one a placeholder", app, placeholder, true, appKey, "app"},
        {"both with the same key", app, app, true, appKey, "app"},
        {"none", std::nullopt, std::nullopt, false, "", ""},
        {"only a placeholder", std::nullopt, placeholder, false, "fill in your license here", ""},
        {"no License member", std::nullopt, R"({"Name": "x"})", true, "?", "RealTraffic.lic"},
        {"a key on the first line, more lines after", std::nullopt, work + "\r\nnot json", true, workKey,
         "RealTraffic.lic"},
    };
    for (const KeyFileCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Both files go first, because a row with nullopt means that the file does not exist, and
        // the row before may have written it.
        std::filesystem::remove(appCopy_);
        std::filesystem::remove("RealTraffic.lic");
        if (c.appFile) writeFileText(appCopy_, *c.appFile);
        if (c.workFile) writeFileText("RealTraffic.lic", *c.workFile);
        // The log grows over all the rows, so its length now marks where this row's lines begin.
        const std::size_t before = log().size();
        // Starts at the opposite of what the rows without a key expect, so a load that left the
        // flag alone would fail them. The credential is not reset: the row "none" expects it empty
        // right after a row that loaded a key.
        hasRtCredential = true;
        gf_loadRtCredential();
        EXPECT_EQ(hasRtCredential.load(), c.hasKey);
        EXPECT_EQ(rtCredential, c.key);
        const std::string lines = log().substr(before);
        if (c.loggedFrom.empty()) {
            EXPECT_EQ(lines.find("Your RealTraffic license was taken from"), std::string::npos);
        } else {
            const std::string from = c.loggedFrom == "app" ? appCopy_.string() : c.loggedFrom;
            EXPECT_NE(lines.find(fmt::format("Your RealTraffic license was taken from \"{}\"", from)),
                      std::string::npos)
                << lines;
        }
    }
    // Searches the whole log, so a key written out by any of the rows is caught.
    EXPECT_EQ(log().find(appKey), std::string::npos);
    EXPECT_EQ(log().find(workKey), std::string::npos);
}

// Two real keys that differ are an error the user must settle. The exception carries no key and
// points to the log, which names both files and shows each key by its last four characters.
TEST_F(CredentialTest, TwoDifferentKeysStopWithTheKeysMasked) {
    writeFileText(appCopy_, keyFile(appKey));
    writeFileText("RealTraffic.lic", keyFile(workKey));
    try {
        gf_loadRtCredential();
        FAIL() << "no error";
    } catch (const ozk::UserErrorException &error) {
        EXPECT_STREQ(error.what(), "900: You have two different RT licenses? One from the RealTraffic app and one "
                                   "here, see the Log.txt.");
    }
    const std::string text = log();
    EXPECT_NE(text.find("===> Two different RT licenses found:"), std::string::npos);
    EXPECT_NE(text.find(fmt::format("\"{}\" with \"********************************89ab\"", appCopy_.string())),
              std::string::npos);
    EXPECT_NE(text.find("\"RealTraffic.lic\" with \"********************************3210\""), std::string::npos);
    EXPECT_NE(text.find("Delete the one that is outdated"), std::string::npos);
    EXPECT_EQ(text.find(appKey), std::string::npos);
    EXPECT_EQ(text.find(workKey), std::string::npos);
}

TEST_F(CredentialTest, AKeyFileThatIsNotJsonNamesTheFaultButNotTheKey) {
    struct Case {
        const char *text;
        const char *description;
    };
    // The faults differ in kind. An empty file fails at byte 1. The second text is 28 bytes long
    // and ends inside the string, so the parser fails at byte 29. The third is valid JSON and
    // fails only when the number is read as a string.
    const Case cases[] = {
        {"", "[json.exception.parse_error.101] parse error at byte 1"},
        {R"({"License": "1a2b3c4d-secret)", "[json.exception.parse_error.101] parse error at byte 29"},
        {R"({"License": 12345678})", "type must be string, but is number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        writeFileText(appCopy_, c.text);
        try {
            gf_loadRtCredential();
            FAIL() << "no error";
        } catch (const ozk::UserErrorException &error) {
            const std::string text = error.what();
            EXPECT_TRUE(text.starts_with(fmt::format("901: no license found in {} ", appCopy_.string()))) << text;
            EXPECT_NE(text.find(c.description), std::string::npos) << text;
            EXPECT_TRUE(text.ends_with(", problem:")) << text;
            // The JSON library's parse error quotes the text it last read, here the unfinished
            // key. The message must keep the error's position but not that quote.
            EXPECT_EQ(text.find("secret"), std::string::npos);
        }
    }
}

TEST_F(CredentialTest, SignInSendsTheKeyEncoded) {
    rtCredential = "key with &=+ and ü";
    gf_rtAuthenticate();
    const auto requests = server_->requests();
    // ASSERT rather than EXPECT, since the next line reads the first request and would be out of
    // range without one.
    ASSERT_EQ(requests.size(), 1u);
    // A bare & would end the license field and a bare + would be read as a space, so both are
    // escaped. The ü goes out as its two UTF-8 bytes, C3 and BC.
    EXPECT_EQ(requests[0].body, "license=key%20with%20%26%3D%2B%20and%20%C3%BC&software=VLMR_P3D_8.8.0");
    EXPECT_TRUE(rtAuthenticated);
    EXPECT_EQ(server_->sessionCount(), 1u);
    EXPECT_NE(log().find("Authenticated at RT server \"stand-in\""), std::string::npos);

    // A plain key and a GUID go out exactly as they are.
    rtCredential = "9f3c2a7e-5b1d-4e8f-a0c6-1d2e3f4a5b6c";
    gf_rtAuthenticate();
    EXPECT_EQ(server_->requests().back().body, "license=9f3c2a7e-5b1d-4e8f-a0c6-1d2e3f4a5b6c&software=VLMR_P3D_8.8.0");
    EXPECT_EQ(log().find("9f3c2a7e-5b1d-4e8f-a0c6-1d2e3f4a5b6c"), std::string::npos);
}

// The key's days left, in whole days, wait for the service's time: at the sign-in nothing is counted, and
// the first traffic reply counts them for the moment of the sign-in. So a fast PC shows the days and the
// warning of a right clock.
TEST_F(CredentialTest, DaysLeftWaitForTheServicesTime) {
    struct Case {
        int days;
        const char *text;
        bool warned;
    };
    // The warning starts between 3 and 2 days. The singular "day" is expected for 1 and also for
    // -2, a key that has already expired.
    const Case cases[] = {{30, "RT professional license, 30 days left, archive: week 42", false},
                          {3, "3 days left", false},
                          {2, "2 days left", true},
                          {1, "1 day left", true},
                          {-2, "-2 day left", true}};
    // Shown as "week 42" in the text of the 30-day row.
    archiveWeek = 42;
    for (const Case &c : cases) {
        // A negative offset sets the service's clock behind the PC's. At 700 s, a count by the
        // PC's clock would fall 700 s short of the full 3 days, and the 3-day row would be at risk
        // of showing 2 and warning.
        for (const double pcFast : {0.0, 30.0, 700.0}) {
            SCOPED_TRACE(::testing::Message() << c.days << " days, the PC " << pcFast << " s fast");
            // Reader and status text start afresh in each round, so a text found later comes from
            // this round's reply and not from the one before.
            gf_resetTrafficReader();
            gui.rtStatusText.set("");
            restartServer([&](ozk::rtstandin::RtOptions &options) {
                options.expiryDays = c.days;
                options.clockOffsetSeconds = -pcFast;
            });
            // Taken before the sign-in, so the lines searched below cover both the sign-in and the
            // reader's run.
            const std::size_t mark = log().size();
            signIn();
            EXPECT_EQ(gui.rtStatusText.get(), "");
            // The buffered reply gives the service's time; the live query ends the reader.
            readerError = false;
            // The round before ended the reader, so the stop requests are cleared before its
            // thread runs again.
            trafficReader.stopRequested = false;
            weatherReader.stopRequested = false;
            server_->queueFault(Endpoint::LiveTraffic, Fault::withStatus(403));
            runThread(gf_trafficReaderThread);
            EXPECT_NE(gui.rtStatusText.get().find(c.text), std::string::npos) << gui.rtStatusText.get();
            const std::string lines = log().substr(mark);
            const std::size_t warning = lines.find("Warning: Your RT license will expire soon");
            EXPECT_EQ(warning != std::string::npos, c.warned) << lines;
            if (warning != std::string::npos) {
                // The search goes on one character after the first hit, so it finds only a second
                // warning.
                EXPECT_EQ(lines.find("Warning: Your RT license", warning + 1), std::string::npos) << "once";
            }
        }
    }
}

// The service's status decides the kind of error: 402, 404 and 405 become user errors whose text
// is also shown as a message, while 500 becomes a system error that shows none. After each of them
// there must be no session.
TEST_F(CredentialTest, RefusedSignInsEndAsTheStatusSays) {
    struct Case {
        std::int32_t status;
        const char *shown; // the message, and the error's text after "N: "
        bool userError;
    };
    const Case cases[] = {
        {402, "Your RT license is expired", true},
        {404, "RT did not recognize your license", true},
        {405, "More than one RealTraffic session is not possible, do not run the RealTraffic app", true},
        {500, "No RT database connection", false},
    };
    rtCredential = "9f3c2a7e-5b1d-4e8f-a0c6-1d2e3f4a5b6c";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // Clears the message left by the row before. The 500 row expects an empty one and would
        // otherwise find the text of 405.
        gf_showMessage("", false);
        server_->queueFault(Endpoint::Auth, Fault::withStatus(c.status));
        try {
            gf_rtAuthenticate();
            FAIL() << "no error";
        } catch (const ozk::UserErrorException &error) {
            // The handler that is reached tells the exception's type, so this line fails when a
            // status throws the wrong kind.
            EXPECT_TRUE(c.userError);
            EXPECT_EQ(error.what(), fmt::format("{}: {}", c.status, c.shown));
            EXPECT_EQ(message(), c.shown);
        } catch (const ozk::SysErrorException &error) {
            EXPECT_FALSE(c.userError);
            EXPECT_EQ(error.what(), fmt::format("sys error 500: {}", c.shown));
            EXPECT_EQ(message(), "");
        }
        EXPECT_FALSE(rtAuthenticated);
        EXPECT_TRUE(weatherReader.guid.empty());
    }
}

// Unlike the refusals above, these failures throw nothing: the call returns, and the caller can
// tell only by the empty GUIDs and the flag.
TEST_F(CredentialTest, FailedSignInsReturnWithoutASession) {
    struct Case {
        const char *name;
        Fault fault;
        const char *logged; // empty: nothing
    };
    const Case cases[] = {
        {"status 400", Fault::withStatus(400), ""},
        {"an empty reply", Fault::empty(), "===> authentication exception: "},
        {"malformed JSON", Fault::malformed(), "===> authentication exception: "},
    };
    rtCredential = "9f3c2a7e-5b1d-4e8f-a0c6-1d2e3f4a5b6c";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = log().size();
        server_->queueFault(Endpoint::Auth, c.fault);
        gf_rtAuthenticate();
        EXPECT_TRUE(weatherReader.guid.empty());
        EXPECT_TRUE(trafficReader.guid.empty());
        EXPECT_FALSE(rtAuthenticated);
        const std::string lines = log().substr(before);
        // Tests for an empty string by its first character. In that case the sign-in must have
        // logged nothing at all, not merely no exception.
        if (*c.logged)
            EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
        else
            EXPECT_EQ(lines, "");
    }
    // Comes last, because with the server gone no further reply can be queued. The failed
    // connection must return as well, leaving its code in the log.
    server_->stop();
    gf_rtAuthenticate();
    EXPECT_TRUE(weatherReader.guid.empty());
    EXPECT_NE(log().find(" Authentication code: "), std::string::npos);
}

TEST_F(CredentialTest, ASuccessWithoutTheUsualMembersUsesTheirDefaults) {
    rtCredential = "9f3c2a7e-5b1d-4e8f-a0c6-1d2e3f4a5b6c";
    // Differs from the default, so the 2000 expected below shows that a reply without wrrl sets
    // the rate rather than leaving it.
    weatherReader.wrrlMs = 700;
    // Status 201 is taken as a success like 200. With nothing else in the reply, both readers get
    // the GUID's fallback text and the server's name is logged as "?".
    server_->queueFault(Endpoint::Auth, Fault::reply(R"({"status": 201})"));
    gf_rtAuthenticate();
    EXPECT_EQ(weatherReader.guid, "empty GUID?");
    EXPECT_EQ(trafficReader.guid, "empty GUID?");
    EXPECT_EQ(weatherReader.wrrlMs, 2000);
    EXPECT_NE(log().find("Authenticated at RT server \"?\""), std::string::npos);

    // Members of the wrong types count as absent; a negative rate keeps the pace.
    server_->queueFault(Endpoint::Auth, Fault::wrongTypes());
    gf_rtAuthenticate();
    EXPECT_EQ(weatherReader.guid, "empty GUID?");
    // Set again, since the sign-ins above changed the rate. The -5 must leave the 700 in place,
    // neither stored nor replaced by 2000.
    weatherReader.wrrlMs = 700;
    server_->queueFault(Endpoint::Auth, Fault::reply(R"({"status": 200, "wrrl": -5, "GUID": "g"})"));
    gf_rtAuthenticate();
    EXPECT_EQ(weatherReader.wrrlMs, 700);
}

// A rate beyond a minute is logged and bounded: no reply can hold the readers and the sign-in for longer.
TEST_F(CredentialTest, RatesBeyondAMinuteAreBounded) {
    rtCredential = "9f3c2a7e-5b1d-4e8f-a0c6-1d2e3f4a5b6c";
    // The limit itself passes without a log line, and one more is cut. The last value is 2 to the
    // power of 32, which becomes 0 when narrowed to 32 bits, so the bound has to be applied to the
    // wider number first.
    const struct {
        // Kept as text and pasted into the reply, so a number too large for 32 bits arrives
        // unchanged.
        const char *wrrl;
        std::int32_t taken;
        const char *logged; // empty: nothing
    } cases[] = {
        {"60000", 60000, ""},
        {"60001", 60000, "===> RT rate wrrl of 60001 ms taken as 60000 ms\r\n"},
        {"4294967296", 60000, "===> RT rate wrrl of 4294967296 ms taken as 60000 ms\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wrrl);
        const std::size_t before = log().size();
        server_->queueFault(Endpoint::Auth,
                            Fault::reply(fmt::format(R"({{"status": 200, "wrrl": {}, "GUID": "g"}})", c.wrrl)));
        gf_rtAuthenticate();
        EXPECT_EQ(weatherReader.wrrlMs, c.taken);
        const std::string lines = log().substr(before);
        if (*c.logged)
            EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
        else
            EXPECT_EQ(lines.find("RT rate"), std::string::npos) << lines;
    }
}

// A successful sign-out ends the session at the server and clears the GUID and the flag here. A
// failed one keeps both and logs the reason.
TEST_F(CredentialTest, SignOut) {
    signIn();
    // Set explicitly, so that the check for false below proves that the sign-out cleared it.
    rtAuthenticated = true;
    // Copied now, because the sign-out empties the reader's GUID and the request's body is
    // compared afterwards.
    const std::string guid = trafficReader.guid;
    gf_rtDeauthenticate();
    EXPECT_EQ(server_->requests().back().body, "GUID=" + guid);
    EXPECT_EQ(server_->sessionCount(), 0u);
    EXPECT_FALSE(rtAuthenticated);
    EXPECT_TRUE(trafficReader.guid.empty());
    EXPECT_NE(log().find("signed out RT server \"stand-in\""), std::string::npos);

    struct Case {
        const char *name;
        Fault fault;
        const char *logged;
    };
    // A reply without a status is reported as 100. The logged texts differ from row to row, which
    // matters because the loop searches the whole log and not just the new lines.
    const Case cases[] = {
        {"no status", Fault::reply(R"({"message": "?"})"), "===> Deauthentication failed, status: 100"},
        {"the session is gone", Fault::withStatus(401), "===> Deauthentication failed, status: 401"},
        {"malformed JSON", Fault::malformed(), "===> deauthentication exception: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are set anew in each round, so every row shows by itself that its failure
        // leaves them as they were.
        trafficReader.guid = "g";
        rtAuthenticated = true;
        server_->queueFault(Endpoint::Deauth, c.fault);
        gf_rtDeauthenticate();
        EXPECT_TRUE(rtAuthenticated);
        EXPECT_EQ(trafficReader.guid, "g");
        EXPECT_NE(log().find(c.logged), std::string::npos) << log();
    }
    // With no server to answer, the call still returns without an exception and logs the
    // connection's code.
    server_->stop();
    gf_rtDeauthenticate();
    EXPECT_NE(log().find(" Deauthentication code: "), std::string::npos);
}

} // namespace
} // namespace rt_test
