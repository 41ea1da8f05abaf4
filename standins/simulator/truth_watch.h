// What the stand-in simulator sees of the clients' live AI aircraft against the truth: the scenario the
// traffic service plays. An aircraft is its scenario flight by the ATC id its creation carried (the
// flight's callsign, else its registration). From samples about a second apart, minute by minute:
//
// - The time each aircraft is behind its reports. The program shows a report a live delay after it was
//   made: a record at the middle of its batch is due liveTrafficDelaySeconds after the batch arrives, so
//   the delay is that plus the median age of the reports a reply holds (taken over every reported
//   flight). A flight whose reports come older than that is shown as they come: its own delay is its
//   reports' steady age, the least age of its reports over the last minute (gaps and age jumps only add
//   to it). At a sample the aircraft is due at the scenario time u_due = now - delay; u is the time at
//   which the flight's true path comes nearest to the aircraft (level distance), searched from 240 s
//   before u_due to 60 s after it; where the truth stands at most 5 m farther away than that (the jitter
//   of a standing aircraft), the time of its standing nearest u_due. The aircraft is u_due - u behind
//   (below 0: ahead). Measured while the flight is reported and u_due lies within its track. Each
//   aircraft's time behind in a minute is the median of its samples; the minute gives the median and the
//   worst of those over the aircraft.
// - The worst bank on straight legs: of the aircraft in the air while its truth at u keeps its track
//   within 2 degrees from 20 s before u to 20 s after.
// - The worst vertical rate in level flight: the aircraft's altitude change since its sample before, in
//   feet a minute, in the air while its truth at u keeps its altitude within 10 ft over the same 40 s.
#pragma once

#include "standins/simulator/sim_world.h"
#include "standins/traffic_service/report_noise.h"
#include "standins/traffic_service/scenario.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ozk::simstandin {

struct TruthMinute {
    int aircraft = 0;         // with a time behind in the minute
    double behindMedianS = 0; // over those aircraft
    double behindWorstS = 0;
    std::optional<double> straightBankDeg;  // none: no aircraft flew a straight leg in the minute
    std::optional<double> levelVerticalFpm; // none: none flew level
};

class TruthWatch {
public:
    // Throws std::invalid_argument for a scenario without its start: the service's time of it is unknown.
    explicit TruthWatch(rtstandin::Scenario scenario);
    TruthWatch(const TruthWatch &) = delete;
    TruthWatch &operator=(const TruthWatch &) = delete;

    // The objects at the time, in epoch seconds.
    void sample(const std::vector<SimObject> &objects, double epochSeconds);
    // The figures since the minute began; the next minute begins.
    TruthMinute takeMinute();

private:
    struct Aircraft {
        std::deque<std::pair<double, double>> ages;      // epoch seconds and the age of its report, the last minute
        std::optional<std::pair<double, double>> before; // epoch seconds and altitude at the sample before
    };
    void sampleAircraft(const SimObject &object, std::size_t flight, double epochSeconds, double now, double delay,
                        std::optional<double> reportAge, Aircraft &aircraft);

    rtstandin::Scenario scenario_;
    std::unique_ptr<rtstandin::NoisyReports> reports_;    // of scenario_; none for clean tracks
    std::map<std::string, std::size_t> flightOf_;         // by ATC id
    std::map<std::uint32_t, Aircraft> aircraft_;          // by object id
    std::map<std::uint32_t, std::vector<double>> behind_; // the minute's times behind, by object id
    std::optional<double> straightBankDeg_;
    std::optional<double> levelVerticalFpm_;
};

} // namespace ozk::simstandin
