// The settings of a start: the first start with its key file, and the version update.
#include "tests/support/frame_fixture.h"

#include "core/xml.h"
#include "frame/first_start.h"
#include "traffic_service/credential.h"

#include <sys/stat.h>

namespace frame_test {
namespace {

namespace fs = std::filesystem;

// Compared as a whole with the key file in two tests, so a change to the template's wording, even
// a space, has to be made here too.
constexpr std::string_view templateText = R"({"License":"fill in your license here","Name":"not relevant"})";
// writeParameters stores each of these with the value "1". After an update storedValue must find
// none of them; without one they must all still be there.
const char *const obsoleteKeys[] = {
    "TIME_COMPRESSION_CHECK", "SECONDS_DELAY",    "FLIGHTPLANS_FOLDER", "CALLSIGN_OBJECTID",
    "DESTINATION_AIRPORT",    "DESTINATION_GATE", "MAX_FIT_WEEK"};

// The service's credential folder and the settings are shared by the whole process, so they are
// cleaned both before and after each test.
class FirstStartTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Takes away the whole folder of the service's key file, not just the file. remove_all
        // does nothing when the path does not exist, so a clean machine needs no check.
        fs::remove_all(gf_serviceCredentialPath().parent_path());
        PROGRAM_VERSION.set(PROGRAM_VERSION.defaultValue);
    }
    // lf_readParameters loads the stored values into global settings. They go back to neutral
    // values here, before the base class ends its own part.
    void TearDown() override {
        fs::remove_all(gf_serviceCredentialPath().parent_path());
        PROGRAM_VERSION.set(PROGRAM_VERSION.defaultValue);
        DATA_CHECKED_AT_DATE.set("");
        LAST_EPOCH_TIME.set(0);
        FrameTest::TearDown();
    }

    // parameters.xml with a stored version, the obsolete settings and a few values.
    static void writeParameters(const std::string &version) {
        pugi::xml_document doc;
        auto parameters = doc.append_child("parameters");
        gf_addXmlParameter(parameters, "PROGRAM_VERSION", version);
        for (const char *key : obsoleteKeys)
            gf_addXmlParameter(parameters, key, "1");
        gf_addXmlIntParameter(parameters, "LAST_EPOCH_TIME", 1700000000);
        gf_addXmlParameter(parameters, "DATA_CHECKED_AT_DATE", "XYZ");
        // ASSERT_TRUE returns from the function it stands in, which is why this helper returns
        // void.
        ASSERT_TRUE(gf_writeXmlFile(doc, parametersFilePath));
    }

    // Keeps only the nine read, write and execute bits of the mode. A file that cannot be examined
    // gives 0, so a missing key file fails the comparison with 0600.
    static unsigned permissions(const fs::path &path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
    }
};

TEST_F(FirstStartTest, KeyFileCopiedOrTemplateWrittenForTheOwnerOnly) {
    // serviceCopy and workingCopy say which key files exist before the start, keyFile what the
    // working folder holds after it. An empty logLine means that the new log text must not mention
    // RealTraffic at all.
    const struct {
        const char *name;
        bool serviceCopy;
        bool workingCopy;
        std::string keyFile; // afterwards
        std::string logLine;
    } cases[] = {
        {"service copy", true, false, R"({"License":"ABCD-1234"})", "copied your \""},
        {"no copy anywhere", false, false, std::string(templateText),
         "A RealTraffic license file \"RealTraffic.lic\" created to fill in your license"},
        {"working folder has one", true, true, R"({"License":"MINE"})", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins as a first start: no parameters file and no key file in either place.
        // fs::remove returns false for a missing file and does not throw.
        fs::remove(parametersFilePath);
        fs::remove(rtCredentialFileName);
        fs::remove_all(gf_serviceCredentialPath().parent_path());
        if (c.serviceCopy) ozk::test::writeFileText(gf_serviceCredentialPath(), R"({"License":"ABCD-1234"})");
        if (c.workingCopy) ozk::test::writeFileText(rtCredentialFileName, R"({"License":"MINE"})");
        // The case before left 8.8.0 in this global setting.
        PROGRAM_VERSION.set(PROGRAM_VERSION.defaultValue);
        // The log grows over the cases, so only the text added after this length is searched.
        const std::size_t logBefore = logFileText().size();

        lf_readParameters();

        EXPECT_EQ(PROGRAM_VERSION.get(), "8.8.0");
        EXPECT_EQ(storedValue("PROGRAM_VERSION"), "8.8.0");
        EXPECT_EQ(ozk::test::readFileText(rtCredentialFileName), c.keyFile);
        // The mode is checked only where the start itself made the file. An existing one keeps the
        // mode it got when the test wrote it.
        if (!c.workingCopy) {
            EXPECT_EQ(permissions(rtCredentialFileName), 0600u);
        }
        const std::string log = logFileText().substr(logBefore);
        if (!c.logLine.empty()) {
            EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("RealTraffic"), std::string::npos) << log;
        }
        // The table holds only the beginning of this message because the path is known at run
        // time; here the whole line is compared.
        if (c.serviceCopy && !c.workingCopy) {
            EXPECT_NE(log.find("copied your \"" + gf_serviceCredentialPath().string() + "\" to here"),
                      std::string::npos);
        }
    }
}

TEST_F(FirstStartTest, VersionUpdateDropsObsoleteSettingsAndRunsTheDailyCheck) {
    // An update is due when the stored version is lower than 8.8.0. Text that is no version counts
    // as 0.0.0 and so updates as well, while an equal or higher version does not.
    const struct {
        const char *stored;
        bool update;
    } cases[] = {{"8.7.9", true}, {"1.2", true}, {"no version", true}, {"8.8.0", false}, {"9.0.0", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        writeParameters(c.stored);
        // A dummy installer: an update deletes it, any other start leaves it in place.
        ozk::test::writeFileText(installerPath, "MZ");
        ozk::test::writeFileText(rtCredentialFileName, R"({"License":"MINE"})");
        const std::size_t logBefore = logFileText().size();

        lf_readParameters();

        const std::string log = logFileText().substr(logBefore);
        // The running version is stored in every case, so even 9.0.0 is replaced by 8.8.0.
        EXPECT_EQ(storedValue("PROGRAM_VERSION"), "8.8.0");
        EXPECT_EQ(log.find("This is a version update from ") != std::string::npos, c.update) << log;
        EXPECT_EQ(fs::exists(installerPath), !c.update);
        for (const char *key : obsoleteKeys)
            EXPECT_EQ(storedValue(key).has_value(), !c.update) << key;
        // The two values are reset in different places: LAST_EPOCH_TIME becomes 0 in the file, the
        // date is emptied only in memory and the file keeps XYZ.
        EXPECT_EQ(storedValue("LAST_EPOCH_TIME"), c.update ? "0" : "1700000000");
        EXPECT_EQ(DATA_CHECKED_AT_DATE.get(), c.update ? "" : "XYZ");
        EXPECT_EQ(storedValue("DATA_CHECKED_AT_DATE"), "XYZ") << "the daily check saves the new date";
        EXPECT_EQ(ozk::test::readFileText(rtCredentialFileName), R"({"License":"MINE"})");
    }
    EXPECT_NE(logFileText().find("This is a version update from 8.7.9 -> 8.8.0"), std::string::npos);
    EXPECT_NE(logFileText().find("This is a version update from 0.0.0 -> 8.8.0"), std::string::npos);

    // A newer program ran before and the key file is gone: the template takes its place.
    writeParameters("9.0.0");
    // SetUp removed the service's folder, so there is no copy to take.
    fs::remove(rtCredentialFileName);
    lf_readParameters();
    EXPECT_EQ(ozk::test::readFileText(rtCredentialFileName), templateText);
}

TEST_F(FirstStartTest, LateralRangeAppliedFromTheStoredValue) {
    pugi::xml_document doc;
    auto parameters = doc.append_child("parameters");
    gf_addXmlParameter(parameters, "PROGRAM_VERSION", "8.8.0");
    gf_addXmlIntParameter(parameters, "LATERAL_RANGE", 25);
    ASSERT_TRUE(gf_writeXmlFile(doc, parametersFilePath));
    lf_readParameters();
    EXPECT_EQ(lateralRangeNm, 25.0);
    // The range in metres has a margin of 10000 m on top: 25 nm give 46300 + 10000 = 56300 m.
    EXPECT_EQ(lateralRangeM, 25 * 1852 + 10000);
    // TearDown of this class does not reset the range, so the test does it.
    LATERAL_RANGE.set(LATERAL_RANGE.defaultValue);
}

} // namespace
} // namespace frame_test
