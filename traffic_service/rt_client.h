// The part both clients of the traffic service share, and the one way they post a form to it.
#pragma once

#include "core/curl.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// Limits of every transfer with the service, in seconds: making the connection (name lookup included),
// moving nothing, and the whole request. A request ends before the exit stops waiting for the readers;
// the parked-traffic query, which the engine's aircraft wait for, ends sooner, and the sign-out, which the
// exit waits for, sooner still; the buffered traffic, whose size no fixed time fits, has no whole limit
// and ends at its reader's stop instead. Then the longest reply text a request takes, after
// decompression. The program runs with these values; tests lower the variables that follow them.
inline constexpr long rtConnectLimitSeconds = 10;
inline constexpr long rtStallLimitSeconds = 30;
inline constexpr long rtRequestLimitSeconds = 8;
inline constexpr long rtParkedRequestLimitSeconds = 4;
inline constexpr long rtSignOutLimitSeconds = 2;
inline constexpr std::size_t rtReplyLimitBytes = 32 * 1024 * 1024;
extern std::atomic<long> rtConnectSeconds;
extern std::atomic<long> rtStallSeconds;
extern std::atomic<long> rtRequestSeconds;
extern std::atomic<long> rtParkedRequestSeconds;
extern std::atomic<std::size_t> rtReplyMaxBytes;
// The deepest nesting of arrays and objects a reply may have: the deepest reply form (a buffered traffic
// entry) has four levels; the rest leaves room for members the program does not read.
inline constexpr int rtReplyMaxDepth = 16;

// Guards both clients' session ids: the sign-in sets them, the sign-out and the restart reset clear them,
// and every request copies its client's, on different threads.
extern std::mutex rtSessionMutex;

namespace ozk {

// Replies are parsed keeping the order of their members: the order of the aircraft in a reply matters.
using Json = nlohmann::ordered_json;

class RtApiClient {
public:
    RtApiClient();
    virtual ~RtApiClient();
    RtApiClient(const RtApiClient &) = delete;
    RtApiClient &operator=(const RtApiClient &) = delete;

    // Empties the session state (session id, stop flag, time offset, JSON value); the request rates
    // keep their values. Touches nothing a reader's transfer uses.
    void reset();
    // A copy of the session id, taken under rtSessionMutex.
    std::string sessionId() const;

    std::string guid;                           // session id of the sign-in, form field "GUID"; rtSessionMutex
    Json json;                                  // the reply entry being decoded
    std::atomic<std::int32_t> timeOffsetMin{0}; // form field "toffset"; set by the time shift
    std::int32_t rrlMs = 2000;                  // wait after each traffic request
    std::int32_t wrrlMs = 2000;                 // wait after each weather request and after the sign-in
    std::atomic<bool> stopRequested{false};     // the polling loop ends at its next check
};

// One request's handle, created with the transfer and freed by it when its scope ends, on every path:
// a handle belongs to the thread that performs the request. created() is false when libcurl gave none.
class RtTransfer {
public:
    RtTransfer();
    ~RtTransfer();
    RtTransfer(const RtTransfer &) = delete;
    RtTransfer &operator=(const RtTransfer &) = delete;

    bool created() const { return handle_ != nullptr; }
    // POSTs the form to RT_API_URL followed by path; the reply text is appended to reply (emptied
    // first). A connection that cannot be made in rtConnectSeconds, a transfer that moves nothing for
    // rtStallSeconds, a request that takes longer than totalSeconds (0: no whole limit, for a large reply
    // that goes on however long it takes while it moves) and a reply longer than rtReplyMaxBytes fail as
    // transport failures. A transfer that stopped, when given, asks to end ends within about a second
    // with CURLE_ABORTED_BY_CALLBACK.
    CURLcode post(std::string_view path, const std::string &form, std::string &reply,
                  long totalSeconds = rtRequestSeconds.load(), const std::function<bool()> &stopped = {});

private:
    void prepare(std::string_view path, const std::string &form, std::string &reply, long totalSeconds);

    CurlHandle handle_;
};

} // namespace ozk

// libcurl's write callback: appends size x count bytes to the text; 0, which fails the transfer, when no
// text is given or the text would grow beyond rtReplyMaxBytes.
std::size_t lf_curlWriteToString(char *data, std::size_t size, std::size_t count, std::string *text);

// A reply text parsed; throws std::invalid_argument for a text nested deeper than rtReplyMaxDepth
// (refused before anything recurses over it) and the parser's error for one that is no JSON.
ozk::Json gf_parseReply(std::string_view text);

// A form value percent-encoded: letters, digits and "-._~" stay as they are.
std::string gf_formValue(std::string_view value);
// The reply's integer "status"; 100 when it has none.
std::int32_t gf_replyStatus(const ozk::Json &reply);
// An integer member of an object (an unsigned one beyond the signed range saturates); none when
// absent or not an integer.
std::optional<std::int64_t> gf_integerMember(const ozk::Json &object, std::string_view key);
// A text member of an object; empty when absent or not a text.
std::string gf_replyText(const ozk::Json &reply, std::string_view key);
// The longest wait between two requests a reply may ask for, in milliseconds.
inline constexpr std::int32_t rtRateLimitMs = 60000;
// A request rate in milliseconds: 2000 when the member is absent or not an integer; a negative value keeps
// the previous rate; one beyond rtRateLimitMs is logged and bounded to it.
std::int32_t gf_replyRate(const ozk::Json &reply, std::string_view key, std::int32_t previous);
// The key as the log may show it: every character but the last four replaced by '*' (all of them for
// a key of four characters or fewer).
std::string gf_maskedKey(std::string_view key);
