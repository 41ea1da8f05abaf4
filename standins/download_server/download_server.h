// The maker's download server played for tests and the demo: a folder served over HTTP on 127.0.0.1,
// with faults on demand for a path (an error status, a reply that stalls, a body cut short).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ozk::dlstandin {

class DownloadServer {
public:
    // Serves the files under root at their relative paths on 127.0.0.1:port (0: any free port).
    // Throws std::runtime_error when it cannot listen.
    explicit DownloadServer(std::filesystem::path root, std::uint16_t port = 0);
    // Ends stalled replies and stops listening.
    ~DownloadServer();
    DownloadServer(const DownloadServer &) = delete;
    DownloadServer &operator=(const DownloadServer &) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:PORT", the value for downloadBaseUrl.
    std::string baseUrl() const;

    // Answers the path (as "/downloads/...") with the status and a small HTML error page.
    void failWith(const std::string &path, int status);
    // Sends the headers and the first half of the file, then nothing until the faults are cleared or the
    // server stops.
    void stall(const std::string &path);
    // Announces the file's whole length, sends its first half and closes the connection.
    void truncate(const std::string &path);
    // Forgets every fault; stalled replies end with their body incomplete.
    void clearFaults();

    // The paths requested so far, in order of arrival.
    std::vector<std::string> requests() const;
    // Called with each path as it arrives, before it is answered (from the server's threads).
    void onRequest(std::function<void(const std::string &)> observer);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace ozk::dlstandin
