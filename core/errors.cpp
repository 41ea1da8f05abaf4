#include "core/errors.h"

#include "core/helpers.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <regex>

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

} // namespace

ozk::Version gf_parseVersion(std::string_view text) {
    ozk::Version version;
    if (text.empty()) return version;
    try {
        static const std::regex pattern(R"((\d+).(\d+).(\d+))");
        const std::string owned(text);
        std::smatch match;
        if (std::regex_match(owned, match, pattern)) {
            version.major = gf_stoi(match[1].str());
            version.minor = gf_stoi(match[2].str());
            version.patch = gf_stoi(match[3].str());
            return version;
        }
        const nlohmann::json doc = nlohmann::json::parse(owned);
        version.major = lf_jsonMember(doc, "major");
        version.minor = lf_jsonMember(doc, "minor");
        version.patch = lf_jsonMember(doc, "patch");
    } catch (const std::exception &) {
        // The fields read so far stay; the rest keep 0.
    }
    return version;
}

const ozk::Version programVersion = gf_parseVersion("8.8.0");
