/*
 * Owns a compiled RE2 pattern and matches whole texts against it. Both matches ask ok() first, so
 * a refused pattern or a moved-from object just fails to match, and error() tells the two apart.
 */
#include "core/regex.h"

#include <re2/re2.h>

namespace ozk {

namespace {

RE2::Options lf_options(bool caseBlind) {
    RE2::Options options;
    // RE2 reads UTF-8 by default, where a stray byte above 0x7F is no valid character; Latin-1
    // makes each byte one.
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_case_sensitive(!caseBlind);
    options.set_log_errors(false); // a refused pattern is the caller's to report
    return options;
}

} // namespace

Regex::Regex(std::string_view pattern, bool caseBlind)
    : re_(std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), lf_options(caseBlind))) {}

// Defaulted here because deleting through the unique_ptr needs the complete RE2 type, which the
// header only forward-declares.
Regex::Regex(Regex &&) noexcept = default;
Regex &Regex::operator=(Regex &&) noexcept = default;
Regex::~Regex() = default;

bool Regex::ok() const {
    return re_ && re_->ok();
}

const std::string &Regex::error() const {
    static const std::string movedFrom = "moved from";
    return re_ ? re_->error() : movedFrom;
}

bool Regex::fullMatch(std::string_view text) const {
    return ok() && RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

bool Regex::fullMatch(std::string_view text, std::string_view &group) const {
    re2::StringPiece piece;
    // group keeps its old value on failure; a pattern without a capturing group fails here too.
    if (!ok() || !RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *re_, &piece)) return false;
    group = std::string_view(piece.data(), piece.size());
    return true;
}

std::string Regex::quote(std::string_view text) {
    return RE2::QuoteMeta(re2::StringPiece(text.data(), text.size()));
}

} // namespace ozk
