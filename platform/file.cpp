#include "file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace platform::file {

std::uint64_t ToFileTime(std::int64_t seconds, std::int64_t nanoseconds)
{
    constexpr std::int64_t kEpochDifference = 11644473600;  // seconds from 1601 to 1970
    std::int64_t s = seconds + kEpochDifference;
    if (s < 0) return 0;
    return static_cast<std::uint64_t>(s) * 10000000u + static_cast<std::uint64_t>(nanoseconds / 100);
}

bool ReadFolder(const std::string& folder, std::vector<DirEntry>& entries)
{
    entries.clear();
    if (folder.empty()) return false;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        DirEntry entry;
        entry.name = std::string(name);
        struct stat st {};
        // A broken link still counts as an entry, with no time.
        if (::fstatat(fd, d->d_name, &st, 0) == 0 || ::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            entry.lastWriteTime = ToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return true;
}

namespace {

unsigned char Fold(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

}  // namespace

bool MatchPattern(std::string_view pattern, std::string_view name)
{
    // Greedy matcher with one back-track point for the last star: linear in practice.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path.append(name);
    return path;
}

namespace {

struct StalledPaths {
    std::mutex lock;
    std::multiset<std::string> paths;
};

// Never destroyed: a reader left behind may return while the process is ending.
StalledPaths& Stalled()
{
    static auto* stalled = new StalledPaths;
    return *stalled;
}

// Whatever a helper thread of OpenResponsive reports, shared with the caller that may have left.
struct OpenJob {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    int fd = -1;
    struct stat info {};
};

}  // namespace

std::int64_t SteadyNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

void MarkStalled(const std::string& path)
{
    std::lock_guard guard(Stalled().lock);
    Stalled().paths.insert(path);
}

void ClearStalled(const std::string& path)
{
    std::lock_guard guard(Stalled().lock);
    auto found = Stalled().paths.find(path);
    if (found != Stalled().paths.end()) Stalled().paths.erase(found);
}

bool IsStalled(const std::string& path)
{
    std::lock_guard guard(Stalled().lock);
    return Stalled().paths.count(path) != 0;
}

bool AnyStalled()
{
    std::lock_guard guard(Stalled().lock);
    return !Stalled().paths.empty();
}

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

bool ReadWholeFile(const std::string& path, std::int64_t maxBytes, std::string& bytes,
                   std::atomic<std::int64_t>* progress)
{
    bytes.clear();
    if (IsStalled(path)) return false;
    struct stat st {};
    int fd = OpenRegularFile(path, &st);
    if (fd < 0) return false;
    if (progress) progress->store(SteadyNow());
    bool ok = st.st_size > 0 && st.st_size <= maxBytes;
    if (ok) {
        constexpr std::size_t kChunk = std::size_t(1) << 20;
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + done, std::min(kChunk, bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
            if (progress) progress->store(SteadyNow());
        }
        // A file that shrank while we read it is judged by what we got.
        bytes.resize(done);
    }
    ::close(fd);
    return ok && !bytes.empty();
}

int OpenResponsive(const std::string& path, std::chrono::milliseconds deadline, struct stat* info)
{
    if (path.empty() || IsStalled(path)) return -1;
    auto job = std::make_shared<OpenJob>();
    try {
        std::thread([job, path] {
            struct stat st {};
            int fd = OpenRegularFile(path, &st);
            if (fd >= 0) {
                char first;
                while (::pread(fd, &first, 1, 0) < 0 && errno == EINTR) {
                }
            }
            std::lock_guard guard(job->lock);
            if (job->abandoned) {
                // The caller gave up on us long ago: the file may be tried again.
                if (fd >= 0) ::close(fd);
                ClearStalled(path);
                return;
            }
            job->fd = fd;
            job->info = st;
            job->done = true;
            job->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return -1;
    }
    std::unique_lock guard(job->lock);
    if (!job->finished.wait_for(guard, deadline, [&] { return job->done; })) {
        job->abandoned = true;
        MarkStalled(path);
        return -1;
    }
    if (info && job->fd >= 0) *info = job->info;
    return job->fd;
}

}  // namespace platform::file
