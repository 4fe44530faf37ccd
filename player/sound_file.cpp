/*
 * Wraps one file descriptor: Read is ReadAt at a private cursor, so direct ReadAt calls leave the
 * sequential position alone.
 */
#include "sound_file.h"

#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool SoundFile::Open(const std::string& path, std::chrono::milliseconds patience)
{
    // The old file goes first, so a failed open leaves the object closed with size 0.
    Close();
    struct stat st {};
    int fd = patience.count() > 0 ? platform::file::OpenResponsive(path, patience, &st)
                                  : platform::file::OpenRegularFile(path, &st);
    if (fd < 0) return false;
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_position = 0;
    return true;
}

void SoundFile::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_position = 0;
}

std::size_t SoundFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t bytes) const
{
    if (m_fd < 0) return 0;
    std::size_t done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < bytes) {
        // A short read is not the end: 60 bytes of 100 asked for lead to another request for 40,
        // at offset + 60.
        const std::int64_t n = platform::file::ReadAt(m_fd, out + done, bytes - done, offset + done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t SoundFile::Read(void* buffer, std::size_t bytes)
{
    std::size_t n = ReadAt(m_position, buffer, bytes);
    m_position += n;
    return n;
}
