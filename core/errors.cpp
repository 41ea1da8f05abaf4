#include "core/errors.h"

#include "core/helpers.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace ozk {

namespace {
std::string userErrorText(std::int32_t code, std::string_view message) {
    if (code == 99) return std::string(message);
    return fmt::format("{}: {}", code, message);
}
} // namespace

UserErrorException::UserErrorException(std::int32_t code, std::string_view message)
    : std::runtime_error(userErrorText(code, message)) {}

SysErrorException::SysErrorException(std::int32_t code, std::string_view message)
    : std::runtime_error(fmt::format("sys error {}: {}", code, message)) {}

std::string Version::toString() const {
    return fmt::format("{}.{}.{}", major, minor, patch);
}

} // namespace ozk

namespace {

// One JSON member as the parse takes it: integers as they are, floats cut toward zero, booleans 0 or 1.
std::int32_t lf_jsonMember(const nlohmann::json &doc, const char *key) {
    const nlohmann::json &value = doc.at(key);
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            throw std::out_of_range("version member out of range");
        return static_cast<std::int32_t>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            throw std::out_of_range("version member out of range");
        return static_cast<std::int32_t>(v);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (!(v > static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1.0 &&
              v < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0))
            throw std::out_of_range("version member out of range");
        return static_cast<std::int32_t>(v);
    }
    throw std::invalid_argument("version member is not a number");
}

// The three digit groups of a whole-text match of the ECMAScript pattern "(\d+).(\d+).(\d+)", where '.' is
// any character but a line end. Backtracking takes the first group as long as it can be, then the second;
// this finds that same split in linear time, where a regex engine takes minutes on a long line of digits.
std::optional<std::array<std::string_view, 3>> lf_matchVersionText(std::string_view text) {
    const auto isDigit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    const auto isSeparator = [&](std::size_t i) { return text[i] != '\n' && text[i] != '\r'; };
    const std::size_t n = text.size();
    std::size_t lead = 0; // the leading digits
    while (lead < n && isDigit(lead))
        ++lead;
    std::size_t tail = n; // the trailing digits start here
    while (tail > 0 && isDigit(tail - 1))
        --tail;
    if (n < 5) return std::nullopt;
    for (std::size_t first = std::min(lead, n - 4); first >= 1; --first) { // the first separator's index
        if (!isSeparator(first)) continue;
        const std::size_t middle = first + 1; // the second group runs from here to the second separator
        std::size_t middleEnd = middle;
        if (first < lead)
            middleEnd = lead;
        else
            while (middleEnd < n && isDigit(middleEnd))
                ++middleEnd;
        // The second separator: at most the end of the middle digits, leaving a digit after it, and
        // followed by digits to the end.
        const std::size_t lowest = std::max(middle + 1, tail == 0 ? std::size_t{0} : tail - 1);
        for (std::size_t second = std::min(middleEnd, n - 2); second >= lowest; --second) {
            if (isSeparator(second))
                return std::array{text.substr(0, first), text.substr(middle, second - middle), text.substr(second + 1)};
        }
    }
    return std::nullopt;
}

} // namespace

ozk::Version gf_parseVersion(std::string_view text) {
    ozk::Version version;
    if (text.empty()) return version;
    try {
        if (const auto groups = lf_matchVersionText(text)) {
            version.major = gf_stoi((*groups)[0]);
            version.minor = gf_stoi((*groups)[1]);
            version.patch = gf_stoi((*groups)[2]);
            return version;
        }
        const nlohmann::json doc = nlohmann::json::parse(text);
        version.major = lf_jsonMember(doc, "major");
        version.minor = lf_jsonMember(doc, "minor");
        version.patch = lf_jsonMember(doc, "patch");
    } catch (const std::exception &) {
        // The fields read so far stay; the rest keep 0.
    }
    return version;
}

const ozk::Version programVersion = gf_parseVersion("8.8.0");
