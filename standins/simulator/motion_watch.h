// What the stand-in simulator sees of the clients' live AI aircraft over a run, from samples about a
// second apart: the steps on the ground that went sideways (more than half a metre, more than 30 degrees
// off the line of the nose, forwards or backwards), the turns on the spot of rolling aircraft, and the
// creations of an aircraft (an ATC id) beyond its first. Static aircraft (ATC ids ending in '*') and the
// simulator's own objects are left out.
//
// A turn on the spot: an aircraft on the ground that has rolled (a step of more than half a metre from one
// sample to the next, forwards or backwards) stands (steps of at most half a metre), turns more than 5
// degrees in all while it stands (the heading changes from sample to sample, either way, added up), and
// then rolls again; each such standstill counts once, when the aircraft rolls on. Turns while it rolls, on
// its stand before its first roll, and at a stop it never rolls on from do not count, nor in the air.
#pragma once

#include "standins/simulator/sim_world.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ozk::simstandin {

class MotionWatch {
public:
    void sample(const std::vector<SimObject> &objects);
    std::int64_t sidewaysSteps() const { return sidewaysSteps_; }
    std::int64_t turnsOnTheSpot() const { return turnsOnTheSpot_; }
    std::int64_t repeatedCreations() const { return repeatedCreations_; }

private:
    // An aircraft as the sample before saw it, and its standstill on the ground.
    struct Seen {
        SimObject object;
        bool rolled = false;        // it rolled on the ground since it last came onto it
        double standingTurnDeg = 0; // turned since it last rolled
    };
    void watchGround(const SimObject &now, Seen &seen);

    std::map<std::uint32_t, Seen> last_; // by object id
    std::set<std::string> created_;      // the ATC ids of every live object seen
    std::int64_t sidewaysSteps_ = 0;
    std::int64_t turnsOnTheSpot_ = 0;
    std::int64_t repeatedCreations_ = 0;
};

} // namespace ozk::simstandin
