// The program's two numbered error types and the version triple.
#pragma once

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ozk {

// An error the user must put right; code 99 shows the message alone.
class UserErrorException : public std::runtime_error {
public:
    UserErrorException(std::int32_t code, std::string_view message);
};

// A fault of the system or of data.
class SysErrorException : public std::runtime_error {
public:
    SysErrorException(std::int32_t code, std::string_view message);
};

struct Version {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;

    std::string toString() const;
    friend auto operator<=>(const Version &, const Version &) = default;
};

} // namespace ozk

// Reads "8.8.0" (any single separator) or a JSON object with major, minor and patch; never throws.
ozk::Version gf_parseVersion(std::string_view text);

extern const ozk::Version programVersion;
