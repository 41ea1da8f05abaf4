#include "platform/paths.h"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace paths {

namespace {

char lf_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool lf_equalsCaseBlind(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lf_lower(a[i]) != lf_lower(b[i])) return false;
    return true;
}

bool lf_isDriveLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The name of the entry in folder that equals name case-blind, if there is one.
std::optional<std::string> lf_findCaseBlind(const fs::path &folder, std::string_view name) {
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (lf_equalsCaseBlind(entry, name)) return entry;
    }
    return std::nullopt;
}

// The part of full below root, or nothing when full does not lie in root.
std::optional<fs::path> lf_below(const fs::path &full, const fs::path &root) {
    auto f = full.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty()) continue; // the empty last element of a root with a trailing slash
        if (f == full.end() || *f != *r) return std::nullopt;
    }
    fs::path rest;
    for (; f != full.end(); ++f)
        rest /= *f;
    return rest;
}

} // namespace

fs::path winePrefix() {
    if (const char *prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
    if (const char *home = std::getenv("HOME"); home && *home) return fs::path(home) / ".wine";
    passwd entry{};
    passwd *user = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &user) != 0 || !user) return ".wine";
    return fs::path(user->pw_dir) / ".wine";
}

fs::path localPath(std::string_view windowsPath) {
    std::string text(windowsPath);
    for (char &c : text)
        if (c == '\\') c = '/';

    fs::path result;
    std::string_view rest = text;
    if (text.size() >= 2 && lf_isDriveLetter(text[0]) && text[1] == ':') {
        const fs::path prefix = winePrefix();
        const std::string drive{lf_lower(text[0]), ':'};
        result = prefix / "dosdevices" / drive;
        std::error_code ec;
        if (!fs::exists(result, ec) && drive == "c:") result = prefix / "drive_c";
        rest.remove_prefix(2);
    } else if (!rest.empty() && rest.front() == '/') {
        result = "/";
    }

    bool lookUp = true;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (component.empty() || component == ".") continue;
        if (lookUp && component != "..") {
            std::error_code ec;
            if (!fs::exists(result / component, ec)) {
                if (const auto found = lf_findCaseBlind(result, component)) {
                    result /= *found;
                    continue;
                }
                lookUp = false;
            }
        }
        result /= component;
    }
    return result;
}

std::string windowsPath(const fs::path &local) {
    if (local.empty()) return {}; // fs::absolute throws for an empty path
    std::error_code ec;
    fs::path full = fs::weakly_canonical(fs::absolute(local), ec);
    if (ec) full = fs::absolute(local).lexically_normal();

    const fs::path prefix = winePrefix();
    char bestDrive = 'z';
    fs::path bestRest = lf_below(full, "/").value_or(full);
    std::size_t bestDepth = 0;
    auto consider = [&](char drive, const fs::path &folder) {
        std::error_code canonicalError;
        const fs::path root = fs::weakly_canonical(folder, canonicalError);
        if (canonicalError) return;
        const auto depth = static_cast<std::size_t>(std::distance(root.begin(), root.end()));
        if (depth <= bestDepth) return;
        if (auto rest = lf_below(full, root)) {
            bestDrive = drive;
            bestRest = *rest;
            bestDepth = depth;
        }
    };
    bool haveC = false;
    for (fs::directory_iterator it(prefix / "dosdevices", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == 2 && lf_isDriveLetter(name[0]) && name[1] == ':') {
            consider(lf_lower(name[0]), it->path());
            haveC = haveC || lf_lower(name[0]) == 'c';
        }
    }
    if (!haveC) consider('c', prefix / "drive_c");

    std::string text{static_cast<char>(bestDrive - 'a' + 'A'), ':', '\\'};
    bool first = true;
    for (const auto &component : bestRest) {
        if (component.empty()) continue;
        if (!first) text += '\\';
        text += component.string();
        first = false;
    }
    return text;
}

} // namespace paths
