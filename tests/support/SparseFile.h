#pragma once

// Large files that take no disk: a test writes the few pieces a file's headers hold where they
// lie, and the rest reads as zeros.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace testsupport {

/// Writes a file of `size` bytes (or as long as the pieces reach) that holds each piece's bytes
/// at its offset and zeros elsewhere, which the file system keeps without disk.
inline void WriteSparseFile(const std::filesystem::path& path, uint64_t size,
    const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& pieces)
{
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream create(path, std::ios::binary | std::ios::trunc);
    }
    std::filesystem::resize_file(path, size);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto& [offset, bytes] : pieces) {
        file.seekp(std::streamoff(offset));
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

} // namespace testsupport
