// Scoped folders and variables for tests: a fresh temporary folder, a current-folder switch, an
// environment variable set for a scope (WINEPREFIX, for one), and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ozk::test {

// A new empty folder under the system's temporary folder, removed with its contents at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Makes a folder the process's current folder, and the previous one current again at the end.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path &folder);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder &) = delete;
    CurrentFolder &operator=(const CurrentFolder &) = delete;

private:
    std::filesystem::path previous_;
};

// Sets an environment variable, and its previous value (or its absence) again at the end.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// The whole file as bytes; empty when it cannot be opened.
std::string readFileText(const std::filesystem::path &path);

// Writes the text as the whole file, making its parent folders first when the path has any.
void writeFileText(const std::filesystem::path &path, std::string_view text);

} // namespace ozk::test
