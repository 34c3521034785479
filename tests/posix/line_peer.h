// The far side of a test's line, and the door's side opened on it.
#pragma once

#include "platform/serial.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace morvan {

// Everything the far side can read within a moment.
inline std::string Drain(int fd, size_t atLeast = 0) {
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, got.size() < atLeast ? 2000 : 100) <= 0 || !(p.revents & POLLIN)) break;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

inline void Put(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

inline int16_t Open(int16_t port, int16_t fossil = 0) {
    int16_t word = 0;
    ComOpen(port, word, 0, 0, 0, 2, fossil);
    ComWatchCarrier(1);
    return word;
}

}  // namespace morvan
