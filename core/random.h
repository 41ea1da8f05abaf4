// The per-thread random generator: one MT19937 per thread, seeded from the system's random device at
// its first use in that thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>

std::mt19937 &gf_randomEngine();
// Seeds the calling thread's generator, so a test can repeat a run of draws.
void gf_seedRandomEngine(std::uint32_t seed);
// One of n entries: 0 when n is 1 (or 0), else the next output modulo n.
std::size_t gf_randomIndex(std::size_t n);
// Fisher-Yates with the calling thread's generator.
template <class List> void gf_shuffle(List &list) {
    std::shuffle(list.begin(), list.end(), gf_randomEngine());
}
