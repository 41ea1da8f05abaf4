// The program's data folders and every fixed file path, built once before main runs. Paths in the
// working folder are relative and resolve against the process's current folder.
#pragma once

#include <filesystem>
#include <string>

// The user's application data folder as the system reports it; empty when it reports none.
std::filesystem::path gf_appDataFolder();

// Per-user data folder: "VLMR_P3D" in the application data folder (relative when there is none).
extern const std::filesystem::path userDataFolder;
extern const std::filesystem::path parametersFilePath;
// The settings file path in its 8-bit text form, which the settings file code opens and saves.
extern const std::string parametersXmlPath;
// The flight plan folder's name under userDataFolder.
extern const std::filesystem::path flightPlanFolderName;

// Working folder tree.
extern const std::filesystem::path docsFolder;
extern const std::filesystem::path docsArchiveTxtPath;
extern const std::filesystem::path docsArchiveCsvPath;

extern const std::filesystem::path inputFolder;
extern const std::filesystem::path dbaseXmlPath;
extern const std::filesystem::path fixesXmlPath;
extern const std::filesystem::path airportsListPath;
extern const std::filesystem::path aigRegcodesFileName;
extern const std::filesystem::path regcodesAigFolder;
extern const std::filesystem::path aigRegcodesPath;
extern const std::filesystem::path myRegcodesFolder;

extern const std::filesystem::path outputFolder;
extern const std::filesystem::path liveriesScannedPath;
extern const std::filesystem::path outputInfoFolder;
extern const std::filesystem::path airportsScanLogPath;
extern const std::filesystem::path airlineDataReportPath;
extern const std::filesystem::path noFltsimSectionReportPath;
extern const std::filesystem::path airlineModelConversionsReportPath;
extern const std::filesystem::path liveriesSkippedReportPath;
extern const std::filesystem::path offlineRegcodesReportPath;
extern const std::filesystem::path outputErrorsFolder;
extern const std::filesystem::path inlineRegcodesReportPath;
extern const std::filesystem::path invalidAirlineCodesReportPath;
extern const std::filesystem::path invalidAircraftCodesReportPath;
extern const std::filesystem::path fixesReportPath;
extern const std::filesystem::path invalidAircraftCfgReportPath;
extern const std::filesystem::path incompleteFltsimReportPath;

// Airport data: the archived and the learned tree share the publisher folder names.
extern const std::filesystem::path archiveFolderName;
extern const std::filesystem::path learnedFolderName;
extern const std::filesystem::path stockFolderName;
extern const std::filesystem::path orbxFolderName;
extern const std::filesystem::path thirdpartyFolderName;
extern const std::filesystem::path myOrbxFolderName;
extern const std::filesystem::path myThirdpartyFolderName;

extern const std::filesystem::path airportsFolder;
extern const std::filesystem::path archiveFolder;
extern const std::filesystem::path archiveStockFolder;
extern const std::filesystem::path archiveOrbxFolder;
extern const std::filesystem::path archiveThirdpartyFolder;
extern const std::filesystem::path learnedFolder;
extern const std::filesystem::path learnedStockFolder;
extern const std::filesystem::path learnedOrbxFolder;
extern const std::filesystem::path learnedThirdpartyFolder;
extern const std::filesystem::path myOrbxFolder;
extern const std::filesystem::path myThirdpartyFolder;
extern const std::filesystem::path parkAirportsPath;
extern const std::filesystem::path toBeLearnedOfflineFolder;

// Downloads, landing in the working folder.
extern const std::filesystem::path archiveZipPath;
extern const std::filesystem::path versionJsonPath;
extern const std::filesystem::path installerPath;
