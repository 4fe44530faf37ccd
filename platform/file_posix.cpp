// The POSIX side of the file adapter.
#include "file.h"
#include "file_os.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::file {

int OpenRegularFile(const std::string& path, struct stat* info)
{
    if (path.empty()) return -1;
    // Without O_NONBLOCK a FIFO would wait in open() for a writer that never comes.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Regular files ignore the flag, but a network or FUSE file system may answer EAGAIN to it.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (info) *info = st;
    return fd;
}

std::int64_t ReadAt(int fd, void* buffer, std::size_t bytes, std::uint64_t offset)
{
    for (;;) {
        ssize_t n = ::pread(fd, buffer, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

std::int64_t FileStamp(const struct stat& info)
{
    return (std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec) ^
           (std::int64_t(info.st_size) << 20) ^ std::int64_t(info.st_ino);
}


namespace os {

struct Folder {
    DIR* dir;
};

Folder* OpenFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return nullptr;
    }
    return new Folder{dir};
}

bool NextEntry(Folder* folder, std::string& name, bool& plainFile)
{
    dirent* d = ::readdir(folder->dir);
    if (!d) return false;
    name = d->d_name;
    // DT_UNKNOWN (file systems that do not say), links and folders need a look.
    plainFile = d->d_type == DT_REG || d->d_type == DT_FIFO || d->d_type == DT_CHR || d->d_type == DT_BLK ||
                d->d_type == DT_SOCK;
    return true;
}

void LookUpEntry(Folder* folder, const std::string& name, EntryFacts& facts)
{
    const int fd = ::dirfd(folder->dir);
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, 0) == 0) {
        facts.time = ToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        facts.isFolder = S_ISDIR(st.st_mode);
        facts.device = static_cast<std::uint64_t>(st.st_dev);
        facts.inode = static_cast<std::uint64_t>(st.st_ino);
    } else if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // A broken link still counts as an entry, with its own time.
        facts.time = ToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
}

void CloseFolder(Folder* folder)
{
    ::closedir(folder->dir);
    delete folder;
}

bool StatPath(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

}  // namespace os

}  // namespace platform::file
