// The part both clients of the traffic service share, and the one way they post a form to it.
#pragma once

#include "core/curl.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ozk {

// Replies are parsed keeping the order of their members: the order of the aircraft in a reply matters.
using Json = nlohmann::ordered_json;

class RtApiClient {
public:
    RtApiClient();
    virtual ~RtApiClient();
    RtApiClient(const RtApiClient &) = delete;
    RtApiClient &operator=(const RtApiClient &) = delete;

    // Empties the session state (session id, handle, stop flag, time offset, texts, JSON value); the
    // request rates keep their values.
    void reset();

    std::string guid;                           // session id of the sign-in, form field "GUID"
    Json json;                                  // the reply entry being decoded
    CurlHandle curl;                            // the handle of the request in progress
    std::string reply;                          // reply of the polling requests
    std::atomic<std::int32_t> timeOffsetMin{0}; // form field "toffset"; set by the time shift
    std::int32_t rrlMs = 2000;                  // wait after each traffic request
    std::int32_t wrrlMs = 2000;                 // wait after each weather request and after the sign-in
    std::atomic<bool> stopRequested{false};     // the polling loop ends at its next check
    std::string shortReply;                     // reply of the sign-in and the sign-out
};

// Holds a newly created handle in a slot for one request and frees it when the scope ends, on every
// path. created() is false when libcurl gave no handle.
class RtTransfer {
public:
    explicit RtTransfer(CurlHandle &slot);
    ~RtTransfer();
    RtTransfer(const RtTransfer &) = delete;
    RtTransfer &operator=(const RtTransfer &) = delete;

    bool created() const { return slot_ != nullptr; }
    // POSTs the form to RT_API_URL followed by path; the reply text is appended to reply (emptied
    // first). A connection that cannot be made in rtConnectSeconds, or a transfer that moves nothing
    // for rtStallSeconds, fails as a transport failure.
    CURLcode post(std::string_view path, const std::string &form, std::string &reply);

private:
    CurlHandle &slot_;
};

} // namespace ozk

// Limits of every transfer with the service, in seconds.
extern std::atomic<long> rtConnectSeconds;
extern std::atomic<long> rtStallSeconds;

// libcurl's write callback: appends size x count bytes to the text; 0 when no text is given.
std::size_t lf_curlWriteToString(char *data, std::size_t size, std::size_t count, std::string *text);

// A form value percent-encoded: letters, digits and "-._~" stay as they are.
std::string gf_formValue(std::string_view value);
// The reply's integer "status"; 100 when it has none.
std::int32_t gf_replyStatus(const ozk::Json &reply);
// An integer member of an object (an unsigned one beyond the signed range saturates); none when
// absent or not an integer.
std::optional<std::int64_t> gf_integerMember(const ozk::Json &object, std::string_view key);
// A text member of an object; empty when absent or not a text.
std::string gf_replyText(const ozk::Json &reply, std::string_view key);
// A request rate in milliseconds: 2000 when the member is absent or not an integer; a negative or
// oversized value keeps the previous rate.
std::int32_t gf_replyRate(const ozk::Json &reply, std::string_view key, std::int32_t previous);
// The key as the log may show it: every character but the last four replaced by '*' (all of them for
// a key of four characters or fewer).
std::string gf_maskedKey(std::string_view key);
