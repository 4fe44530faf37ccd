#include "exif_date.h"

#include "platform/file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kDateBufferSize = 1024;
constexpr std::uint16_t kTagExifPointer = 0x8769;
constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;

// Reads at a position that may lie anywhere, also past the end (which delivers nothing).
class MemorySource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t n)
    {
        if (offset >= m_size) return 0;
        std::size_t take = std::min<std::uint64_t>(n, m_size - offset);
        std::memcpy(out, m_data + offset, take);
        return take;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// A file read through a small window, so that walking a directory of many entries costs a few
// system calls rather than two per entry.
class FileSource {
public:
    explicit FileSource(const std::string& path) : m_fd(platform::file::OpenRegularFile(path)) {}
    ~FileSource()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    bool ok() const { return m_fd >= 0; }

    std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t n)
    {
        auto* dst = static_cast<std::uint8_t*>(out);
        std::size_t done = 0;
        while (done < n) {
            std::uint64_t at = offset + done;
            if (at < m_windowStart || at >= m_windowStart + m_windowLength) {
                if (!Fill(at)) break;
            }
            std::size_t inWindow = static_cast<std::size_t>(at - m_windowStart);
            std::size_t take = std::min(n - done, m_windowLength - inWindow);
            std::memcpy(dst + done, m_window + inWindow, take);
            done += take;
        }
        return done;
    }

private:
    bool Fill(std::uint64_t at)
    {
        if (at > static_cast<std::uint64_t>(INT64_MAX)) return false;
        const std::int64_t got = platform::file::ReadAt(m_fd, m_window, sizeof m_window, at);
        if (got <= 0) return false;
        m_windowStart = at;
        m_windowLength = static_cast<std::size_t>(got);
        return true;
    }

    int m_fd;
    std::uint8_t m_window[4096];
    std::uint64_t m_windowStart = 0;
    std::size_t m_windowLength = 0;
};

template <typename Source>
class ExifWalker {
public:
    explicit ExifWalker(Source& source) : m_source(source) {}

    std::string Run()
    {
        char magic[4];
        if (!Skip(6) || !Read(magic, 4)) return {};
        std::uint64_t base;
        if (std::memcmp(magic, "Exif", 4) == 0) {
            base = 12;
        } else if (std::memcmp(magic, "JFIF", 4) == 0) {
            // The rest of a JFIF header of the standard length, then the next segment's marker
            // and length: the Exif segment must come right after.
            base = 30;
            if (!Skip(14) || !Read(magic, 4) || std::memcmp(magic, "Exif", 4) != 0) return {};
        } else {
            return {};
        }
        char order[2];
        if (!Skip(2) || !Read(order, 2)) return {};
        m_bigEndian = order[0] == 'M' && order[1] == 'M';
        // The number 42 and the first directory's offset, which is not looked at.
        if (!Skip(6)) return {};
        return FromFirstDirectory(base);
    }

    // A TIFF structure at the start of the source: here the first directory is where its offset says.
    std::string RunTiff()
    {
        char order[2];
        if (!Read(order, 2)) return {};
        m_bigEndian = order[0] == 'M' && order[1] == 'M';
        std::uint32_t first;
        if (!Skip(2) || !Read32(first)) return {};
        m_position = first;
        return FromFirstDirectory(0);
    }

private:
    // From the first directory at the position, through the Exif pointer to the date.
    std::string FromFirstDirectory(std::uint64_t base)
    {
        std::uint16_t count;
        if (!Read16(count)) return {};
        if (!FindTag(count, kTagExifPointer, false)) return {};
        std::uint32_t exifOffset;
        if (!Skip(2 + 4) || !Read32(exifOffset)) return {};
        m_position = base + exifOffset;

        if (!Read16(count) || count == 0) return {};
        if (!FindTag(count, kTagDateTimeOriginal, true)) return {};
        std::uint32_t length, dateOffset;
        if (!Skip(2) || !Read32(length) || !Read32(dateOffset)) return {};
        m_position = base + dateOffset;
        char date[kDateBufferSize] = {};
        Read(date, std::min<std::size_t>(length, kDateBufferSize - 1));
        return std::string(date);
    }

    // Walks at most `count` entries for `wanted`, leaving the position after its tag field.
    // A directory that runs past the end of the file ends the walk: no further tag is found there.
    bool FindTag(std::uint16_t count, std::uint16_t wanted, bool zeroEnds)
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint16_t tag;
            if (!Read16(tag)) return false;
            if (tag == wanted) return true;
            if (zeroEnds && tag == 0) return false;
            if (!Skip(10)) return false;
        }
        return false;
    }

    bool Read(void* out, std::size_t n)
    {
        std::size_t got = m_source.ReadAt(m_position, out, n);
        m_position += got;
        return got == n;
    }
    bool Skip(std::uint64_t n)
    {
        m_position += n;
        return true;
    }
    bool Read16(std::uint16_t& value)
    {
        std::uint8_t b[2];
        if (!Read(b, 2)) return false;
        value = m_bigEndian ? static_cast<std::uint16_t>(b[0] << 8 | b[1]) : static_cast<std::uint16_t>(b[1] << 8 | b[0]);
        return true;
    }
    bool Read32(std::uint32_t& value)
    {
        std::uint8_t b[4];
        if (!Read(b, 4)) return false;
        value = m_bigEndian ? (std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3])
                            : (std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0]);
        return true;
    }

    Source& m_source;
    std::uint64_t m_position = 0;
    bool m_bigEndian = false;
};

}  // namespace

std::string ReadExifDate(const std::string& path)
{
    FileSource source(path);
    if (!source.ok()) return {};
    return ExifWalker<FileSource>(source).Run();
}

std::string ReadExifDateFromMemory(const std::uint8_t* data, std::size_t size)
{
    MemorySource source(data, size);
    return ExifWalker<MemorySource>(source).Run();
}

std::string ReadExifDateFromTiff(const std::uint8_t* data, std::size_t size)
{
    MemorySource source(data, size);
    return ExifWalker<MemorySource>(source).RunTiff();
}
