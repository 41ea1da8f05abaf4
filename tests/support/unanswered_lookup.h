// Name lookups that a name server never answers, in a test program: this program's getaddrinfo, which
// libcurl's resolver threads call, holds every host name in the reserved domain ".invalid" while an
// UnansweredLookups lives, and then fails it as unknown; every other name resolves as usual.
#pragma once

#include <chrono>
#include <string_view>

namespace ozk::test {

// A host whose lookup never ends while an UnansweredLookups lives.
inline constexpr std::string_view unansweredHost = "unanswered.invalid";

class UnansweredLookups {
public:
    UnansweredLookups();
    // Every lookup held ends, failing.
    ~UnansweredLookups();
    UnansweredLookups(const UnansweredLookups &) = delete;
    UnansweredLookups &operator=(const UnansweredLookups &) = delete;

    // Waits, at most the timeout in real time, until a lookup is held: the transfer under test has
    // reached the name lookup.
    bool waitForLookup(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
};

} // namespace ozk::test
