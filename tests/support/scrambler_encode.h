// The encoding directions of the code scrambler that only fixtures and the demo world need: the
// program itself only unscrambles airline and type codes.
#pragma once

#include <string>
#include <string_view>

namespace ozk::test {

// A 3-character airline code as its 6-character stored form.
std::string encryptAirline(std::string_view plain);
// A type code of 3 or 4 characters keeps its length; a 2-character code is stored with 5 characters.
// Other lengths cannot be stored and throw std::invalid_argument.
std::string encryptType(std::string_view plain);

} // namespace ozk::test
