#include "platform/picture/picture.h"
#include "platform/picture/picture_formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::picture {
namespace {

// Larger than an uncompressed 24-bit bitmap at the pixel limit: nothing showable is refused.
constexpr std::int64_t kMaxFileBytes = std::int64_t(512) << 20;

bool ReadWholeFile(const std::string& path, QByteArray& bytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxFileBytes;
    if (ok) {
        bytes.resize(static_cast<qsizetype>(st.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        // A file that shrank while we read it is judged by what we got.
        bytes.truncate(done);
    }
    ::close(fd);
    return ok && !bytes.isEmpty();
}

}  // namespace

std::uint32_t ReadLe32(const QByteArray& bytes, qsizetype offset)
{
    if (offset < 0 || offset + 4 > bytes.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t ReadLe16(const QByteArray& bytes, qsizetype offset)
{
    if (offset < 0 || offset + 2 > bytes.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c)
{
    if (c == 0) return -1;
    std::int64_t product = std::int64_t(a) * b;
    std::int64_t half = std::llabs(c) / 2;
    bool negative = (product < 0) != (c < 0);
    std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
    std::int64_t result = negative ? -magnitude : magnitude;
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return static_cast<std::int32_t>(result);
}

bool SniffFormat(const QByteArray& head, Format& format)
{
    if (head.startsWith("BM")) format = Format::Bmp;
    else if (head.startsWith("\xFF\xD8\xFF")) format = Format::Jpeg;
    else if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) format = Format::Gif;
    else if (head.startsWith(QByteArray("\x00\x00\x01\x00", 4))) format = Format::Ico;
    else if (ReadLe32(head, 0) == 0x9AC6CDD7u) format = Format::Wmf;
    else if (ReadLe32(head, 0) == 1 && ReadLe32(head, 40) == 0x464D4520u) format = Format::Emf;
    else return false;
    return true;
}

std::unique_ptr<Picture> Picture::Load(const std::string& path)
{
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes)) return nullptr;
    return FromBytes(std::move(bytes));
}

std::unique_ptr<Picture> Picture::FromBytes(QByteArray bytes)
{
    Format format;
    if (!SniffFormat(bytes, format)) return nullptr;
    switch (format) {
    case Format::Wmf:
        return LoadWmf(bytes);
    case Format::Emf:
        return LoadEmf(bytes);
    default:
        return LoadRaster(std::move(bytes), format);
    }
}

}  // namespace platform::picture
