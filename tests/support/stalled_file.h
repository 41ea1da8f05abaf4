// A file the program writes that takes no bytes until the test lets it go, as a file on a stalled disk or
// network folder does: a named pipe, filled to the brim by the test, so that the program's open succeeds
// and its write blocks.
#pragma once

#include <filesystem>

namespace ozk::test {

class StalledFile {
public:
    explicit StalledFile(std::filesystem::path path);
    // Lets the file go first, when the program still writes it.
    ~StalledFile();
    StalledFile(const StalledFile &) = delete;
    StalledFile &operator=(const StalledFile &) = delete;

    // The program holds the file open (its write blocks).
    bool openedByProgram() const;
    // Takes the bytes until the program has closed the file.
    void release();

private:
    std::filesystem::path path_;
    int reader_ = -1;
    int writer_ = -1;
};

} // namespace ozk::test
