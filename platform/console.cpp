// The POSIX side of the console adapter.
#include "console.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::console {

std::vector<std::string> Arguments(int argc, char** argv) { return {argv, argv + argc}; }

bool IsTerminal(int fd) { return ::isatty(fd); }

// Opening the /proc path gives a fresh file position at the start, so the descriptor needs no
// rewinding after the copy. The path works only in this process and while the descriptor stays
// open.
int SpoolStandardInput(std::string& path, std::string& reason)
{
    const int fd = ::memfd_create("mpadec-input", MFD_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    // Static to keep 64 KiB off the stack, so two calls must not run at once.
    static char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) {
            path = "/proc/self/fd/" + std::to_string(fd);
            return fd;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = std::strerror(errno);
            break;
        }
        // A write may take only part of the block; the loop carries on from `done`.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                reason = std::strerror(errno);
                ::close(fd);
                return -1;
            }
            done += w;
        }
    }
    ::close(fd);
    return -1;
}

void CloseSpooled(int fd) { ::close(fd); }

std::FILE* OpenOutput(const char* path) { return path ? std::fopen(path, "wb") : stdout; }

std::int64_t RewritableOffset(std::FILE* out)
{
    // The offset is the kernel's, so bytes still in stdio's buffer are not counted. In append mode
    // every write lands at the end, wherever the offset points.
    const int fd = ::fileno(out);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (::fcntl(fd, F_GETFL) & O_APPEND))
        return -1;
    return ::lseek(fd, 0, SEEK_CUR);
}

void RemoveRegularFile(const std::string& path)
{
    // stat follows symbolic links but remove does not: for a link to a regular file, the link goes
    // and its target stays.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        std::remove(path.c_str());
}

}  // namespace platform::console
