// What the stand-in simulator sees of the clients' live AI aircraft over a run, from samples about a
// second apart: the steps on the ground that went sideways (more than half a metre, more than 30 degrees
// off the line of the nose, forwards or backwards) and the creations of an aircraft (an ATC id) beyond its
// first. Static aircraft (ATC ids ending in '*') and the simulator's own objects are left out.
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
    std::int64_t repeatedCreations() const { return repeatedCreations_; }

private:
    std::map<std::uint32_t, SimObject> last_; // by object id, as the sample before saw them
    std::set<std::string> created_;           // the ATC ids of every live object seen
    std::int64_t sidewaysSteps_ = 0;
    std::int64_t repeatedCreations_ = 0;
};

} // namespace ozk::simstandin
