// Bytes over a connected loopback socket, for the tests that speak the protocol by hand.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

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

} // namespace ozk::test
