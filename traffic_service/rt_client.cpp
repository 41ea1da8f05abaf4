/*
 * Carries one form at a time to the traffic service and reads single members out of its parsed
 * replies. A request sets up its own libcurl handle, then blocks in the transfer while libcurl
 * calls back to append the reply text and, when a stop test was given, to ask whether to go on.
 * The limits are shared atomics that any thread may read. The session id is shared under
 * rtSessionMutex. The member readers put a default in place of an absent or mistyped member
 * instead of throwing.
 */
#include "traffic_service/rt_client.h"

#include "core/log.h"
#include "core/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

// Each transfer reads the time limits when it is set up, so a changed value holds from the next
// request on. The size limit is read again at each piece of data that arrives.
std::atomic<long> rtConnectSeconds{rtConnectLimitSeconds};
std::atomic<long> rtStallSeconds{rtStallLimitSeconds};
std::atomic<long> rtRequestSeconds{rtRequestLimitSeconds};
std::atomic<long> rtParkedRequestSeconds{rtParkedRequestLimitSeconds};
std::atomic<std::size_t> rtReplyMaxBytes{rtReplyLimitBytes};
std::mutex rtSessionMutex;

namespace {

// libcurl calls this while the name lookup runs, as data arrives and at least once a second; non-zero
// ends the transfer.
int lf_stopProgress(void *stopped, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // The pointer is the address of post's stopped parameter, which outlives the transfer because
    // post returns only after it.
    return (*static_cast<const std::function<bool()> *>(stopped))() ? 1 : 0;
}

} // namespace

namespace ozk {

RtApiClient::RtApiClient() = default;

RtApiClient::~RtApiClient() = default;

void RtApiClient::reset() {
    {
        std::lock_guard lock(rtSessionMutex);
        guid.clear();
    }
    stopRequested = false;
    timeOffsetMin = 0;
    // The value is emptied but keeps its type: an object becomes an empty object, 7 becomes 0,
    // true becomes false. A null has nothing to empty.
    switch (json.type()) {
    case Json::value_t::object:
    case Json::value_t::array:
    case Json::value_t::string:
        json.clear();
        break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        json = 0;
        break;
    case Json::value_t::boolean:
        json = false;
        break;
    default:
        break;
    }
}

std::string RtApiClient::sessionId() const {
    std::lock_guard lock(rtSessionMutex);
    return guid;
}

// libcurl may give no handle. post uses the handle without testing it, so created() has to be
// looked at first.
RtTransfer::RtTransfer() : handle_(gf_curlEasyInit()) {}

RtTransfer::~RtTransfer() = default;

CURLcode RtTransfer::post(std::string_view path, const std::string &form, std::string &reply, long totalSeconds,
                          const std::function<bool()> &stopped) {
    prepare(path, form, reply, totalSeconds);
    CURL *handle = handle_.get();
    if (stopped) {
        // libcurl leaves its progress calls off by default; without this option the stop test
        // would never run.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, lf_stopProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &stopped);
    }
    return curl_easy_perform(handle);
}

void RtTransfer::prepare(std::string_view path, const std::string &form, std::string &reply, long totalSeconds) {
    reply.clear();
    CURL *handle = handle_.get();
    const std::string url = RT_API_URL.get() + std::string(path);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "deflate,gzip");
    // libcurl keeps only the pointer to the form, so the caller's string must stay unchanged until
    // the transfer ends. The URL above is copied, so the local string may go.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, lf_curlWriteToString);
    // A hung or trickling connection must not hold a reader for ever; the waits of several threads share
    // libcurl, so its time-outs must not use signals. A whole limit of 0 is none.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, rtConnectSeconds.load());
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, rtStallSeconds.load());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, totalSeconds);
}

} // namespace ozk

std::size_t lf_curlWriteToString(char *data, std::size_t size, std::size_t count, std::string *text) {
    if (text == nullptr) return 0;
    const std::size_t bytes = size * count;
    const std::size_t limit = rtReplyMaxBytes;
    // Compares with the room left instead of adding, so nothing can overflow. With a limit of 1000
    // and 900 bytes held, a piece of 101 is refused and one of 100 fits. The min keeps the room at
    // 0 if the limit was lowered below the text's size.
    if (bytes > limit - std::min(text->size(), limit)) return 0;
    text->append(data, bytes);
    return bytes;
}

std::string gf_formValue(std::string_view value) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char c : value) {
        // A plain char may be negative for bytes above 127 and would then index hex out of range.
        // Byte 0xC3 becomes "%C3", a space "%20".
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[u >> 4];
            encoded += hex[u & 0x0F];
        }
    }
    return encoded;
}

std::int32_t gf_replyStatus(const ozk::Json &reply) {
    const std::optional<std::int64_t> status = gf_integerMember(reply, "status");
    if (!status) return 100;
    // Bounded before the cast, since a plain cast could wrap into a valid status: 4294967496 would
    // turn into 200.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(*status, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::string gf_replyText(const ozk::Json &reply, std::string_view key) {
    if (!reply.is_object()) return {};
    const auto it = reply.find(key);
    if (it == reply.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

std::int32_t gf_replyRate(const ozk::Json &reply, std::string_view key, std::int32_t previous) {
    const std::optional<std::int64_t> rate = gf_integerMember(reply, key);
    // Three cases differ: no integer gives 2000, -1 keeps the previous rate, and 75000 becomes
    // 60000. A rate of 0 passes as it is.
    if (!rate) return 2000;
    if (*rate < 0) return previous;
    if (*rate > rtRateLimitMs) {
        gf_logMarked(fmt::format("RT rate {} of {} ms taken as {} ms", key, *rate, rtRateLimitMs));
        return rtRateLimitMs;
    }
    return static_cast<std::int32_t>(*rate);
}

std::optional<std::int64_t> gf_integerMember(const ozk::Json &object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    // True for signed and unsigned integers but not for floats, so 200.0 counts as no integer.
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(value);
    }
    return it->get<std::int64_t>();
}

std::string gf_maskedKey(std::string_view key) {
    std::string masked(key.size(), '*');
    // Without this test a shorter key would wrap the subtraction below zero, and one of exactly
    // four characters would be shown whole.
    if (key.size() > 4)
        for (std::size_t k = key.size() - 4; k < key.size(); ++k)
            masked[k] = key[k];
    return masked;
}
