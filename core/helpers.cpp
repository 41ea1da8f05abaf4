#include "core/helpers.h"

#include "core/clock.h"

#include <fmt/format.h>

#include <ctime>

std::string gf_utcTimeText() {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::chrono::system_clock::to_time_t(gf_systemNow());
    std::tm tm{};
    gmtime_r(&now, &tm);
    return fmt::format("{} {} {:02} {:02}:{:02}:{:02} {}", days[tm.tm_wday], months[tm.tm_mon], tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
}
