#include "file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace platform::file
