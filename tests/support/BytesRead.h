#pragma once

// The bytes this process has read so far, as the system counts them: a test reads the count
// before and after some work to see how much of a file the work read.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

inline uint64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    ADD_FAILURE() << "the system does not count the bytes read";
    return 0;
}

} // namespace testsupport
