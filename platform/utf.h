// UTF-8 / UTF-16 conversion, strict: malformed input gives no result rather than a guess.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// What the system reports for a text that cannot be converted: its error code and description.
inline constexpr int noUnicodeTranslation = 1113;
inline constexpr std::string_view noUnicodeTranslationText =
    "No mapping for the Unicode character exists in the target multi-byte code page.";

// Fails on a truncated or overlong sequence, an encoded surrogate or a code point above U+10FFFF.
std::optional<std::u16string> utf8ToUtf16(std::string_view text);
// Fails on an unpaired surrogate.
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

} // namespace win32
