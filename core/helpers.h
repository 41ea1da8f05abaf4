// Small text, time and file helpers shared by every subsystem.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// Texts. Blanks are space, tab, LF and CR.
std::string gf_trim(std::string_view text);
// The trimmed fields between the separators: an empty text gives none, a separator at the end adds no
// empty last field, two adjacent separators give an empty field.
std::vector<std::string> gf_splitAtCommas(std::string_view text);
std::vector<std::string> gf_splitAtSemicolons(std::string_view text);
// A non-empty text holding a blank becomes its comma fields joined with "," and no blanks around them.
void gf_normalizeCommaList(std::string &text);
// The part before the first ':' (the whole text when there is none, and rest emptied). With exactly
// one ':', rest becomes the part after it; with a second ':', rest keeps its value.
std::string gf_splitAtColon(std::string_view text, std::string &rest);
// The text between the first "<Path>" and the first "</Path>"; empty when either is missing; the rest
// of the line after "<Path>" when "</Path>" comes first.
std::string gf_pathElementText(std::string_view line);
// True when text equals other with its letters a-z upper-cased.
bool gf_matchesUpperCase(std::string_view text, std::string_view other);
// "{:.0f}" of a whole value, else "{:.1F}".
std::string gf_numberText(float value);
// A row of '*' with the text in the middle, or stars alone for an empty text (w = width + pad, made
// even); a text too long for the row stands alone. Optional line breaks before and after.
std::string gf_bannerLine(int width, int pad, bool leadingBreak, bool trailingBreak, std::string_view text);

// A decimal int read the way the standard library's stoi does (leading blanks and a sign allowed,
// trailing characters ignored). Throws std::invalid_argument "invalid stoi argument" when no number
// starts the text, std::out_of_range "stoi argument out of range" outside the int range.
int gf_stoi(std::string_view text);
// A float read the way the standard library's stof does, but in every locale with '.' as the decimal
// point: leading blanks and a sign allowed, decimal, exponent, "0x" hexadecimal, inf and nan forms,
// trailing characters ignored. Throws std::invalid_argument "invalid stof argument" when no number
// starts the text, std::out_of_range "stof argument out of range" beyond the float range.
float gf_stof(std::string_view text);

// The element at index n/2 of the values sorted (the upper middle for an even n); the values must not be
// empty.
double gf_median(std::vector<double> values);

// Time texts, in UTC. "Www Mmm dd hh:mm:ss yyyy" of a time in seconds since 1970, or of now.
std::string gf_utcTimeText(std::int64_t t);
std::string gf_utcTimeText();
// hh:mm:ss of the system's UTC time now (never the program clock).
std::string gf_utcClockText();
// "Mmm dd, yyyy" of the system's UTC date now.
std::string gf_utcDateText();

// Half-hour sets: bit i is the half hour from i x 30 minutes after midnight (slots 0..47).
// Reads a comma list of slot numbers; a piece that is no number or no slot, or a 49th piece, ends the
// parsing with a marked log line, and the bits set before it are returned.
std::uint64_t lf_hours2bitset(std::string_view text);
// The comma list of the set bits 0..47 in rising order.
std::string gf_bitset2hours(std::uint64_t set);

// Files. The file opened for reading its bytes as they are, without a stream buffer: a read takes exactly
// the bytes asked for, where a buffer would read ahead of them at every open.
std::ifstream gf_openUnbuffered(const std::filesystem::path &path);
