#include "tests/support/scrambler_encode.h"

#include <stdexcept>

#include "core/scrambler.h"

namespace ozk::test {

std::string encryptAirline(std::string_view plain) {
    if (plain.size() != 3) {
        throw std::invalid_argument("an airline code has 3 characters: " + std::string(plain));
    }
    // The plain characters go to the even positions, the code backwards fills the odd ones.
    const std::string interleaved{plain[0], plain[2], plain[1], plain[1], plain[2], plain[0]};
    return gf_encryptRegcode(interleaved);
}

std::string encryptType(std::string_view plain) {
    switch (plain.size()) {
    case 2:
        return gf_encryptRegcode(std::string(plain) + plain[1] + plain[0] + plain[1]);
    case 3:
    case 4:
        return gf_encryptRegcode(plain);
    default:
        throw std::invalid_argument("a type code has 2 to 4 characters: " + std::string(plain));
    }
}

} // namespace ozk::test
