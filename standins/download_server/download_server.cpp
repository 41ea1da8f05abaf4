/*
 * Runs a small HTTP server on the local machine that serves a folder and can be told to spoil the
 * reply for chosen paths. The constructor binds the port, starts the listener thread and returns
 * once the loop runs. Each request first passes through State::route, which records it, tells the
 * observer and either applies the fault set for the path or leaves the file to the mount point.
 * Caller and server threads share State under its mutex, and the destructor wakes waiting replies
 * before it joins the listener.
 */
#include "standins/download_server/download_server.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ozk::dlstandin {

namespace {

// What to do with one path: answer with an error status, or send half of the file and then hang or
// close. The status number matters only for Kind::status.
struct Fault {
    enum class Kind { status, stall, truncate };
    Kind kind = Kind::status;
    int status = 0;
};

// The file at a request path below root; none for a path that would leave it.
std::optional<std::string> lf_readServedFile(const std::filesystem::path &root, const std::string &path) {
    // Normalising first resolves inner steps: "/a/../b" becomes "b" and is served, while
    // "/a/../../b" becomes "../b" and is refused. "/" leaves an empty path and is refused too.
    const std::filesystem::path relative = std::filesystem::path(path).relative_path().lexically_normal();
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    std::ifstream in(root / relative, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

} // namespace

// Held by pointer, so its address stays fixed for the references that the handler and the listener
// thread capture. The mutex guards the fields below it; root and port are set before the listener
// starts.
struct DownloadServer::State {
    std::filesystem::path root;
    httplib::Server server;
    std::thread listener;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    int faultGeneration = 0; // counts clearFaults, which ends the stalled replies
    std::map<std::string, Fault> faults;
    std::vector<std::string> requests;
    std::function<void(const std::string &)> observer;

    // Returns Unhandled to let the server go on with its normal file handling.
    httplib::Server::HandlerResponse route(const httplib::Request &request, httplib::Response &response);
    void serveCut(const std::string &path, Fault::Kind kind, httplib::Response &response);
};

httplib::Server::HandlerResponse DownloadServer::State::route(const httplib::Request &request,
                                                              httplib::Response &response) {
    std::optional<Fault> fault;
    std::function<void(const std::string &)> notify;
    {
        // Fault and observer are copied under the lock and used after it, so an observer may call
        // failWith or requests without a deadlock. The fault is already chosen by then: one set by
        // the observer applies from the next request for that path.
        std::lock_guard lock(mutex);
        requests.push_back(request.path);
        notify = observer;
        if (const auto found = faults.find(request.path); found != faults.end()) fault = found->second;
    }
    if (notify) notify(request.path);
    if (!fault) return httplib::Server::HandlerResponse::Unhandled; // the mount point serves the file
    if (fault->kind == Fault::Kind::status) {
        response.status = fault->status;
        response.set_content("<html><body><h1>error " + std::to_string(fault->status) + "</h1></body></html>\n",
                             "text/html");
    } else {
        serveCut(request.path, fault->kind, response);
    }
    return httplib::Server::HandlerResponse::Handled;
}

// Announces the full length of the file but sends only the first half, so the client sees a broken
// download rather than a short file.
void DownloadServer::State::serveCut(const std::string &path, Fault::Kind kind, httplib::Response &response) {
    const std::optional<std::string> file = lf_readServedFile(root, path);
    // A path without a file gets 404, even though a stall or truncate fault is set for it.
    if (!file) {
        response.status = 404;
        return;
    }
    // Shared with the provider, which the server calls after this function has returned.
    auto body = std::make_shared<std::string>(*file);
    response.set_content_provider(body->size(), "application/octet-stream",
                                  [this, body, kind](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                      // Rounds down: 1001 bytes send 500, and a file of 1 byte
                                      // sends nothing.
                                      const std::size_t half = body->size() / 2;
                                      if (offset < half && !sink.write(body->data() + offset, half - offset))
                                          return false;
                                      if (kind == Fault::Kind::stall) {
                                          std::unique_lock lock(mutex);
                                          stopped.wait(lock, [this] { return stopping; });
                                      }
                                      return false; // the connection closes with the body incomplete
                                  });
}

DownloadServer::DownloadServer(std::filesystem::path root, std::uint16_t port) : state_(std::make_unique<State>()) {
    State &state = *state_;
    state.root = std::move(root);
    if (!state.server.set_mount_point("/", state.root.string()))
        throw std::runtime_error("download server: no folder " + state.root.string());
    // One request per connection, so each request of a client opens a new one.
    state.server.set_keep_alive_max_count(1);
    state.server.set_pre_routing_handler([&state](const httplib::Request &request, httplib::Response &response) {
        return state.route(request, response);
    });
    // Port 0 lets the system pick a free port. Either way a failed bind ends up as -1 and throws
    // below, before the listener thread exists.
    state.port = port == 0 ? state.server.bind_to_any_port("127.0.0.1")
                           : (state.server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (state.port <= 0)
        throw std::runtime_error("download server: cannot listen on 127.0.0.1:" + std::to_string(port));
    // The port is already bound here, so port() and baseUrl() are valid as soon as the constructor
    // returns.
    state.listener = std::thread([&state] { state.server.listen_after_bind(); });
    // A stop before the loop runs would be lost: the destructor could then wait for ever.
    while (!state.server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

DownloadServer::~DownloadServer() {
    {
        std::lock_guard lock(state_->mutex);
        // Set under the mutex before the notify, so a stalled reply cannot miss it between its
        // check and its wait. A reply still waiting would keep a server thread busy and the join
        // below from returning.
        state_->stopping = true;
    }
    state_->stopped.notify_all();
    state_->server.stop();
    state_->listener.join();
}

std::uint16_t DownloadServer::port() const {
    return static_cast<std::uint16_t>(state_->port);
}

std::string DownloadServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

// The path must equal the request path, with its leading slash. A path has one fault at a time: a
// later failWith, stall or truncate replaces the earlier one.
void DownloadServer::failWith(const std::string &path, int status) {
    std::lock_guard lock(state_->mutex);
    state_->faults[path] = Fault{Fault::Kind::status, status};
}

void DownloadServer::stall(const std::string &path) {
    std::lock_guard lock(state_->mutex);
    state_->faults[path] = Fault{Fault::Kind::stall, 0};
}

void DownloadServer::truncate(const std::string &path) {
    std::lock_guard lock(state_->mutex);
    state_->faults[path] = Fault{Fault::Kind::truncate, 0};
}

void DownloadServer::clearFaults() {
    {
        std::lock_guard lock(state_->mutex);
        state_->faults.clear();
        ++state_->faultGeneration;
    }
    state_->stopped.notify_all();
}

// Returns a copy in the order the requests were recorded, with repeats and with requests that got
// a fault.
std::vector<std::string> DownloadServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

// The observer runs on the server's threads, not the caller's. An empty function switches it off,
// though a request that has already copied the old one still calls it.
void DownloadServer::onRequest(std::function<void(const std::string &)> observer) {
    std::lock_guard lock(state_->mutex);
    state_->observer = std::move(observer);
}

} // namespace ozk::dlstandin
