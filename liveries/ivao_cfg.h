// The aircraft files of the IVAO model packages (...\IVAO_MTL\IVAO_<type>\aircraft.cfg): the type comes
// from the aircraft's folder name and the airline code from the livery title, right behind the type.
// At most one passenger livery per [fltsim.N] section.
#pragma once

#include "liveries/aircraft_cfg.h"
#include "liveries/livery_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The type of the file's folder IVAO_<type>, when known or fixable; else empty, with its report line.
std::string lf_ivaoModelFromPath(const ozk::AircraftCfgFile &file);
// The section's livery; the empty record (no airline) when it yields none.
ozk::LiveryData lf_procesIvaoFltSimSection(std::int32_t priority, std::span<const std::string> lines,
                                           const std::string &type, const ozk::AircraftCfgFile &file);
// The file task of an IVAO aircraft file. A failure is thrown on.
std::vector<ozk::LiveryData> lf_searchLiveriesInIvaoFile(std::int32_t priority, const ozk::AircraftCfgFile &file);
