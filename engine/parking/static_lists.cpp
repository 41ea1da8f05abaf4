/*
 * Holds the single definitions of the shared static parking lists and counters, empty or zero at
 * start.
 */
#include "engine/parking/static_lists.h"

std::vector<ozk::StaticCandidate> staticCandidates;
std::vector<ozk::StaticRemoval> staticRemovals;
std::vector<ozk::StayingStatic> stayingStatics;
std::vector<ozk::LiveParkedEntry> liveParkedList;
std::uint32_t staticKeyCounter = 0;
std::int32_t realFit = 0;
std::int32_t softFit = 0;
