/*
 * Puts its own getaddrinfo in front of the C library's. A held lookup waits on the condition
 * variable until the number of releases changes; the same variable tells waitForLookup that a
 * lookup has arrived. One mutex guards the flag and both counters.
 */
#include "tests/support/unanswered_lookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace {

std::mutex lookupMutex;
std::condition_variable lookupChanged;
bool holding = false;
std::uint64_t releases = 0;  // ends of an UnansweredLookups; a held lookup waits for the next one
std::uint64_t heldCount = 0; // lookups held since the UnansweredLookups began

} // namespace

extern "C" int getaddrinfo(const char *name, const char *service, const addrinfo *hints, addrinfo **result) {
    if (name != nullptr && std::string_view(name).ends_with(".invalid")) {
        std::unique_lock lock(lookupMutex);
        if (holding) {
            ++heldCount;
            lookupChanged.notify_all();
            // A count, not the flag, ends the wait: a lookup still gets away when a new
            // UnansweredLookups has set holding again before it wakes.
            const std::uint64_t release = releases;
            lookupChanged.wait(lock, [release] { return releases != release; });
        }
        return EAI_NONAME;
    }
    using Lookup = int (*)(const char *, const char *, const addrinfo *, addrinfo **);
    // RTLD_NEXT finds the definition after this one; a plain call would come back here.
    static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(name, service, hints, result);
}

namespace ozk::test {

UnansweredLookups::UnansweredLookups() {
    std::lock_guard lock(lookupMutex);
    holding = true;
    heldCount = 0;
}

UnansweredLookups::~UnansweredLookups() {
    std::lock_guard lock(lookupMutex);
    holding = false;
    ++releases;
    lookupChanged.notify_all();
}

bool UnansweredLookups::waitForLookup(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(lookupMutex);
    return lookupChanged.wait_for(lock, timeout, [] { return heldCount > 0; });
}

} // namespace ozk::test
