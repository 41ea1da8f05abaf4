// The main of the test programs. Each process works in a Wine prefix of its own: a new temporary folder,
// named in WINEPREFIX before the program's fixed paths are built from it (before main) and removed at the
// end. Test programs that run at the same time share no parameters.xml and no registry file, and none
// writes into or deletes from the user's own prefix, whatever WINEPREFIX it was started with.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

char ownPrefix[4096];

// Runs before every initializer of the program's own sources: a constructor of the first priority that a
// program may give.
__attribute__((constructor(101))) void lf_makeOwnPrefix() {
    const char *temp = std::getenv("TMPDIR");
    const int length =
        std::snprintf(ownPrefix, sizeof ownPrefix, "%s/vlmr-prefix-XXXXXX", temp && *temp ? temp : "/tmp");
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof ownPrefix || !mkdtemp(ownPrefix) ||
        setenv("WINEPREFIX", ownPrefix, 1) != 0) {
        std::perror("the test program's own Wine prefix");
        std::_Exit(1);
    }
}

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code error;
    std::filesystem::remove_all(ownPrefix, error);
    return result;
}
