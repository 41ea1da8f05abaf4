/*
 * Joins folder and file names into the constants that the rest of the program reads as its paths.
 * They are namespace-scope objects initialised from top to bottom, so a constant must stay below
 * those it is built from; moved above them, it would read an object not yet constructed. The order
 * against other source files is not fixed, so their own static initialisers cannot count on these
 * values. Nothing here creates a folder or checks that one exists.
 */
#include "core/folders.h"

#include "platform/folders.h"

namespace fs = std::filesystem;

fs::path gf_appDataFolder() {
    return folders::appDataFolder();
}

namespace {
// An empty answer gives the bare name, so userDataFolder is never empty and the paths joined to it
// keep their folder part.
fs::path lf_userDataFolder() {
    const fs::path appData = gf_appDataFolder();
    return appData.empty() ? fs::path("VLMR_P3D") : appData / "VLMR_P3D";
}
} // namespace

const fs::path userDataFolder = lf_userDataFolder();
const fs::path parametersFilePath = userDataFolder / "parameters.xml";
// A separate copy of the text, so it must be defined after parametersFilePath.
const std::string parametersXmlPath = parametersFilePath.string();
// Not joined to userDataFolder here; whoever uses it has to do that.
const fs::path flightPlanFolderName = "orig_dest";

const fs::path docsFolder = "docs";
const fs::path docsArchiveTxtPath = docsFolder / "P3D_archive.txt";
const fs::path docsArchiveCsvPath = docsFolder / "P3D_archive.csv";

const fs::path inputFolder = "input";
const fs::path dbaseXmlPath = inputFolder / "dbase.xml";
const fs::path fixesXmlPath = inputFolder / "fixes.xml";
const fs::path airportsListPath = inputFolder / "airports_p3d.xml";
const fs::path aigRegcodesFileName = "AIG-regcodes.xml";
const fs::path regcodesAigFolder = inputFolder / "regcodesAIG";
// Comes to "input/regcodesAIG/AIG-regcodes.xml"; the bare file name stays available for use with
// another folder.
const fs::path aigRegcodesPath = regcodesAigFolder / aigRegcodesFileName;
const fs::path myRegcodesFolder = inputFolder / "my_regcodes";

const fs::path outputFolder = "output";
const fs::path liveriesScannedPath = outputFolder / "LiveriesScanned.xml";
const fs::path outputInfoFolder = outputFolder / "info";
const fs::path airportsScanLogPath = outputInfoFolder / "AirportsScanLog.txt";
const fs::path airlineDataReportPath = outputInfoFolder / "AirlineData.txt";
const fs::path noFltsimSectionReportPath = outputInfoFolder / "AircraftCfgWithNoFltsimSection.txt";
const fs::path airlineModelConversionsReportPath = outputInfoFolder / "AirlineModelConversions.txt";
const fs::path liveriesSkippedReportPath = outputInfoFolder / "LiveriesSkippedOnPriority.txt";
const fs::path offlineRegcodesReportPath = outputInfoFolder / "OfflineRegcodes.txt";
const fs::path outputErrorsFolder = outputFolder / "errors";
const fs::path inlineRegcodesReportPath = outputErrorsFolder / "InlineRegcodes.txt";
const fs::path invalidAirlineCodesReportPath = outputErrorsFolder / "InvalidAirlineCodes.txt";
const fs::path invalidAircraftCodesReportPath = outputErrorsFolder / "InvalidAircraftCodes.txt";
const fs::path fixesReportPath = outputErrorsFolder / "Fixes.txt";
const fs::path invalidAircraftCfgReportPath = outputErrorsFolder / "InvalidAircraftCfgFiles.txt";
const fs::path incompleteFltsimReportPath = outputErrorsFolder / "IncompleFltsimSections.txt";

// Bare names, not usable as paths by themselves. Changing stockFolderName, for example, moves both
// "airports/archive/stock" and "airports/learned/stock".
const fs::path archiveFolderName = "archive";
const fs::path learnedFolderName = "learned";
const fs::path stockFolderName = "stock";
const fs::path orbxFolderName = "ORBX";
const fs::path thirdpartyFolderName = "thirdparty";
const fs::path myOrbxFolderName = "my_ORBX";
const fs::path myThirdpartyFolderName = "my_thirdparty";

const fs::path airportsFolder = "airports";
const fs::path archiveFolder = airportsFolder / archiveFolderName;
const fs::path archiveStockFolder = archiveFolder / stockFolderName;
const fs::path archiveOrbxFolder = archiveFolder / orbxFolderName;
const fs::path archiveThirdpartyFolder = archiveFolder / thirdpartyFolderName;
const fs::path learnedFolder = airportsFolder / learnedFolderName;
const fs::path learnedStockFolder = learnedFolder / stockFolderName;
const fs::path learnedOrbxFolder = learnedFolder / orbxFolderName;
const fs::path learnedThirdpartyFolder = learnedFolder / thirdpartyFolderName;
const fs::path myOrbxFolder = airportsFolder / myOrbxFolderName;
const fs::path myThirdpartyFolder = airportsFolder / myThirdpartyFolderName;
const fs::path parkAirportsPath = airportsFolder / "my_park_airports.txt";
// Sits in the working folder itself, beside "airports" and not inside it.
const fs::path toBeLearnedOfflineFolder = "TO_BE_LEARNED_OFFLINE";

const fs::path archiveZipPath = "archive.zip";
const fs::path versionJsonPath = "version.json";
const fs::path installerPath = "install_new_version.exe";
