/*
 * Keeps the engine in thread-local storage, so draws need no lock; an index for n <= 1 consumes no
 * output.
 */
#include "core/random.h"

std::mt19937 &gf_randomEngine() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine;
}

void gf_seedRandomEngine(std::uint32_t seed) {
    gf_randomEngine().seed(seed);
}

std::size_t gf_randomIndex(std::size_t n) {
    return n <= 1 ? 0 : gf_randomEngine()() % n;
}
