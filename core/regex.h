// Regular expressions over outside data (file contents, file and folder names), matched with RE2:
// linear time in the text, no recursion and bounded memory, whatever the pattern. Patterns and texts
// are taken byte by byte, every byte one character, as std::regex takes a std::string.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace ozk {

// One pattern, compiled once when it is made. A pattern that RE2 refuses (bad syntax, too large, a
// repetition over 1000) makes a Regex that is not ok(): it matches nothing, and the caller logs it.
class Regex {
public:
    explicit Regex(std::string_view pattern, bool caseBlind = false);
    Regex(Regex &&) noexcept;
    Regex &operator=(Regex &&) noexcept;
    virtual ~Regex();

    bool ok() const;
    // RE2's reason for refusing the pattern; empty when ok().
    const std::string &error() const;
    // The whole text matches; false when not ok().
    bool fullMatch(std::string_view text) const;
    // The whole text matches, and group is the text of the first capturing group (a view into text).
    bool fullMatch(std::string_view text, std::string_view &group) const;

    // The text with every character that means something in a pattern escaped, so it matches itself.
    static std::string quote(std::string_view text);

private:
    std::unique_ptr<re2::RE2> re_;
};

} // namespace ozk
