// The stand-in's reports as the real service gives them, from the scenario's noise settings: for each flight
// a schedule of reports with jittered values, and a record age that drifts and now and then jumps. Each
// flight's reports come from the seed and its hex id alone, and are made when the flight is first asked for.
#pragma once

#include "standins/traffic_service/scenario.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ozk::rtstandin {

// The service's ground flag of a point.
bool gf_reportedOnGround(const TrackPoint &point);

struct Report {
    TrackPoint point; // as reported; t is the report's scenario time
    bool onGround = false;
};

// How old a flight's report is in every reply without noisy reports: the exact position, 0 to 1.6 s old by
// the flight's place (its index).
double gf_cleanReportAge(std::size_t flight);

class NoisyReports {
public:
    // The scenario, with its noise set, must outlive this and keep its flights.
    explicit NoisyReports(const Scenario &scenario);

    // What a reply at scenario time t holds of the flight (its index): its latest report at most its record
    // age before t; none while that time lies outside the flight's track.
    const Report *at(std::size_t flight, double t) const;

private:
    // The tables of one flight, from its first report on, one entry a second.
    struct Reports {
        double first = 0; // the first report, at the start of the track
        double last = 0;  // the end of the track
        std::vector<Report> reports;
        std::vector<std::uint32_t> countBySecond; // reports at most k seconds after the first
        std::vector<float> ageBySecond;           // the record age k seconds after the first
    };
    const Reports &reportsOf(std::size_t flight) const;

    const Scenario &scenario_;
    mutable std::vector<std::once_flag> built_;
    mutable std::vector<Reports> flights_;
};

} // namespace ozk::rtstandin
