/*
 * Builds a Wine registry file as text in memory, then writes it in one go: a header, then for each
 * key its path in brackets and one line per value. Key paths, value names and texts pass through
 * lf_escape, told each time which character ends the field.
 */
#include "tests/support/registry_builder.h"

#include "platform/utf.h"
#include "tests/support/temp_folder.h"

#include <fmt/format.h>

namespace ozk::test {

namespace {

// Escaped as Wine escapes names and texts; the end character of the field is escaped too.
std::string lf_escape(const std::string &text, char end) {
    // A text that cannot be converted becomes a single question mark.
    const std::u16string units = win32::utf8ToUtf16(text).value_or(u"?");
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        // A hex digit after a short escape would be read as part of it, so the escape is then
        // padded to four digits: é before a gives \x00e9a, before t it gives \xe9t.
        const bool nextIsHex = i + 1 < units.size() && units[i + 1] < 128 && std::isxdigit(units[i + 1]);
        if (c > 127)
            out += nextIsHex ? fmt::format("\\x{:04x}", static_cast<unsigned>(c))
                             : fmt::format("\\x{:x}", static_cast<unsigned>(c));
        else if (c == '\\' || c == static_cast<char16_t>(end))
            out += std::string("\\") + static_cast<char>(c);
        else if (c == '\n')
            out += "\\n";
        else if (c < 32)
            out += fmt::format("\\{:o}", static_cast<unsigned>(c));
        else
            out += static_cast<char>(c);
    }
    return out;
}

} // namespace

std::string registryFileText(const std::vector<RegistryKey> &keys) {
    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
    for (const RegistryKey &key : keys) {
        text += fmt::format("\n[{}] 1700000000\n#time=1d9a0b0c0d0e0f0\n", lf_escape(key.path, ']'));
        for (const auto &[name, value] : key.texts) {
            const std::string field = name.empty() ? "@" : "\"" + lf_escape(name, '"') + "\"";
            text += fmt::format("{}=\"{}\"\n", field, lf_escape(value, '"'));
        }
    }
    return text;
}

void writeRegistryFile(const std::filesystem::path &path, const std::vector<RegistryKey> &keys) {
    writeFileText(path, registryFileText(keys));
}

} // namespace ozk::test
