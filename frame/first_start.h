// The settings of a start: parameters.xml read through the settings table, then the one-time work of
// a first start (the version stored, the traffic-service key file provided) or of a version update.
#pragma once

#include <filesystem>

// The service application's own key file: InsideSystems\RealTraffic.lic in the application data folder.
std::filesystem::path gf_serviceCredentialPath();

// The settings table read from parameters.xml, lf_versionUpdate, then the lateral range applied.
void lf_readParameters();
// First start, version update or nothing. A key file copied or written here is readable by its owner only.
void lf_versionUpdate();
// Writes the template key file {"License":"fill in your license here","Name":"not relevant"} to
// RealTraffic.lic in the working folder and logs it.
void lf_createCredentialTemplate();
