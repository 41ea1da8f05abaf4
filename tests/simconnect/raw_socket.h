// Bytes over a connected loopback socket, for the tests that speak the protocol by hand.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace ozk::test {

// Sends every byte at once; a short or failed send fails the test.
inline void sendRawBytes(int fd, const std::string &bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Exactly n bytes, or fewer when the peer closes or nothing comes for two seconds.
inline std::string receiveRawBytes(int fd, std::size_t n) {
    std::string bytes;
    while (bytes.size() < n) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 2000) <= 0) break;
        char buffer[1024];
        const auto got = ::recv(fd, buffer, std::min(sizeof buffer, n - bytes.size()), 0);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// A listening socket on 127.0.0.1 for one client; a receive buffer size other than 0 is set before the
// client connects, so that a server that does not read fills up soon.
class RawServer {
public:
    explicit RawServer(int receiveBuffer = 0) : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (receiveBuffer > 0) ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~RawServer() {
        if (client_ >= 0) ::close(client_);
        ::close(listener_);
    }
    RawServer(const RawServer &) = delete;
    RawServer &operator=(const RawServer &) = delete;
    std::uint16_t port() const { return port_; }
    void accept() { client_ = ::accept(listener_, nullptr, nullptr); }
    void send(const std::string &bytes) { sendRawBytes(client_, bytes); }
    std::string receive(std::size_t n) { return receiveRawBytes(client_, n); }
    // True once the client has ended the connection; what it still sent is read and dropped up to its
    // end (false when nothing comes for five seconds).
    bool clientEnded() {
        char buffer[65536];
        for (;;) {
            pollfd entry{client_, POLLIN, 0};
            if (::poll(&entry, 1, 5000) <= 0) return false;
            if (::recv(client_, buffer, sizeof buffer, 0) <= 0) return true;
        }
    }

private:
    int listener_;
    int client_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace ozk::test
