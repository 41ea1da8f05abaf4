// The code scrambler of the data base: registration, airline and type codes are stored scrambled and
// unscrambled once when the data base is read. Letters, digits and the marks "-./_" are each replaced
// within their own class by a fixed table, shifted by the character's position; every other character
// ('+' among them) stays as it is.
#pragma once

#include <string>
#include <string_view>

// Same length, character by character. Logs a code of 1 or more than 24 characters and scrambles it all
// the same; a lower-case letter is logged and throws std::runtime_error "regcode encrypt error".
std::string gf_encryptRegcode(std::string_view text);
std::string gf_decryptRegcode(std::string_view text);
// 6 characters give the 3-letter code; 3 characters are returned unchanged with a marked log line; any
// other non-empty length throws std::runtime_error "decrypt airl \"...\" error".
std::string gf_decryptAirline(std::string_view text);
// 3 or 4 characters give a code of the same length; 2 or more than 4 characters a 2-character code
// (its first two characters); a single character throws std::runtime_error "decrypt type \"...\" error".
std::string gf_decryptType(std::string_view text);
// The scrambled UTC date of today as MMMddyyyy (for instance MAR052025 before scrambling).
std::string gf_todayCheckToken();
