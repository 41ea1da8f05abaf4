/*
 * Loads the settings, then uses the stored program version to choose the work of this start.
 * lf_readParameters has to fill the settings table first, because lf_versionUpdate compares
 * PROGRAM_VERSION from it with the running version. A first start looks for a key file to keep,
 * copy or create. A newer program cleans up old settings instead, and other starts only replace a
 * missing key file.
 */
#include "frame/first_start.h"

#include "core/errors.h"
#include "core/folders.h"
#include "core/lateral_range.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "core/text_file.h"
#include "traffic_service/credential.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Hidden settings of earlier versions, dropped from parameters.xml at a version update.
const ozk::Param obsoleteSettings[] = {
    ozk::Param{"TIME_COMPRESSION_CHECK"}, ozk::Param{"SECONDS_DELAY"},       ozk::Param{"FLIGHTPLANS_FOLDER"},
    ozk::Param{"CALLSIGN_OBJECTID"},      ozk::Param{"DESTINATION_AIRPORT"}, ozk::Param{"DESTINATION_GATE"},
    ozk::Param{"MAX_FIT_WEEK"},
};

constexpr fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;

// The key file is the user's login to the service: nobody else may read it.
void lf_restrictToOwner(const fs::path &path) {
    std::error_code error;
    fs::permissions(path, ownerOnly, fs::perm_options::replace, error);
}

} // namespace

fs::path gf_serviceCredentialPath() {
    return gf_appDataFolder() / insideSystemsFolderName / rtCredentialFileName;
}

void lf_createCredentialTemplate() {
    // ordered_json writes the keys in the order they are added here.
    nlohmann::ordered_json keyFile;
    keyFile["License"] = rtCredentialPlaceholder;
    keyFile["Name"] = "not relevant";
    // Made empty and restricted first, so the file is never readable by others, even for a moment.
    if (std::ofstream(rtCredentialFileName)) lf_restrictToOwner(rtCredentialFileName);
    gf_writeTextFile(keyFile.dump(), rtCredentialFileName, false);
    gf_logText(fmt::format("A RealTraffic license file \"{}\" created to fill in your license",
                           rtCredentialFileName.string()));
}

void lf_versionUpdate() {
    const std::string running = programVersion.toString();
    // The default value means that no version has been stored yet, so this is a first start.
    if (PROGRAM_VERSION.get() == PROGRAM_VERSION.defaultValue) {
        PROGRAM_VERSION.setAndSave(running);
        // A key file already in the working folder is kept as it is.
        if (fs::exists(rtCredentialFileName)) return;
        const fs::path source = gf_serviceCredentialPath();
        if (!fs::exists(source)) {
            lf_createCredentialTemplate();
            return;
        }
        if (!fs::copy_file(source, rtCredentialFileName, fs::copy_options::overwrite_existing)) {
            lf_createCredentialTemplate();
            return;
        }
        lf_restrictToOwner(rtCredentialFileName);
        gf_logText(fmt::format("copied your \"{}\" to here", source.string()));
        return;
    }

    const ozk::Version stored = gf_parseVersion(PROGRAM_VERSION.get());
    // This also covers a step back: with 2.1 stored and 2.0 running, 2.0 is saved but the update
    // work below is skipped. The local copy keeps the old version for that comparison.
    if (stored != programVersion) PROGRAM_VERSION.setAndSave(running);
    if (stored < programVersion) {
        gf_logText(fmt::format("This is a version update from {} -> {}", stored.toString(), running));
        std::error_code error;
        if (fs::exists(installerPath)) {
            fs::remove(installerPath, error);
            if (error) throw fs::filesystem_error("remove", installerPath, error);
        }
        for (const ozk::Param &obsolete : obsoleteSettings)
            obsolete.removeFromXml();
        MAX_FIT.setClamped(MAX_FIT.get());
        MAX_FIT.save();
        DATA_CHECKED_AT_DATE.set("");
        LAST_EPOCH_TIME.setClamped(0);
        LAST_EPOCH_TIME.save();
        return;
    }
    // Reached when the stored version is equal or newer. A missing key file gets the template
    // here, without a search for the service application's own file as on a first start.
    if (!fs::exists(rtCredentialFileName)) lf_createCredentialTemplate();
}

void lf_readParameters() {
    gf_readParametersXml(gf_settingsTable());
    lf_versionUpdate();
    // Applied last, so that it uses the value read from parameters.xml.
    gf_setLateralRange(LATERAL_RANGE.get());
}
