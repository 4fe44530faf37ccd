#pragma once
// A sound file opened for reading. Only regular files open: a folder or a pipe that happens to
// carry a sound file's name is refused instead of failing later or blocking the reader. With a
// patience, a file whose first read does not come back within it (a stalled share) is refused too.
// Reads never fail loudly: a short count or 0 means the file holds no more there.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

class SoundFile {
public:
    SoundFile() = default;
    ~SoundFile() { Close(); }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    bool Open(const std::string& path, std::chrono::milliseconds patience = std::chrono::milliseconds(0));
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    std::uint64_t Size() const { return m_size; }

    // Up to `bytes` bytes at `offset`; the number read.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t bytes) const;

    // Sequential reading from a position, for the decode loop.
    void Seek(std::uint64_t offset) { m_position = offset; }
    std::size_t Read(void* buffer, std::size_t bytes);

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
};
