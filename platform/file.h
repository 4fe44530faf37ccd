#pragma once
// Directory search in the manner of the Windows one: a pattern with * and ? matches the whole
// name, ignoring ASCII case; entries come in the directory's own order; sub-folders are not
// filtered out. Times are FILETIME counts: 100 ns steps since 1 January 1601 UTC.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace platform::file {

struct DirEntry {
    std::string name;
    std::uint64_t lastWriteTime = 0;
    // From the same stat as the time (links followed); false and 0 when it gave no answer.
    bool isFolder = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Reads the folder's entries (without "." and "..") in enumeration order.
// Returns false when the folder cannot be opened as a directory, or is stalled (see below): its
// listing stood still for kOpenPatience. The times are looked up on helper threads: an entry whose
// stat has not come back kOpenPatience after it began is listed without a time and marked stalled
// until that stat returns; an entry already stalled is not looked at.
bool ReadFolder(const std::string& folder, std::vector<DirEntry>& entries);

// The files of the whole tree below `folder`, folders themselves left out: each folder's entries
// in its own order, a sub-folder's files where the sub-folder stands, names as paths relative to
// `folder` ("2025/Holiday/a.jpg"). Links are followed, but no folder is entered twice (by device
// and inode where the system gives them), none more than `maxDepth` below `folder` is read, and a
// sub-folder that cannot be read is left out. Times are looked up only with `times` (else 0).
// The whole walk runs on one helper thread. Whatever it waits on for kOpenPatience (a listing
// standing still, an entry's look-up) is marked stalled and left to that thread, and a new one
// goes on with the rest: the folder is left out, the entry listed without a time. With that many
// helpers stuck, or none to be had, the walk ends with what it has found. False when `folder`
// itself cannot be read or stalls.
bool ReadFolderTree(const std::string& folder, int maxDepth, bool times, std::vector<DirEntry>& found);

bool MatchPattern(std::string_view pattern, std::string_view name);

// Seconds and nanoseconds since 1970 as a FILETIME count.
std::uint64_t ToFileTime(std::int64_t seconds, std::int64_t nanoseconds);

// folder + "/" + name, without doubling a separator at the end of the folder.
std::string JoinPath(std::string_view folder, std::string_view name);

// Media files: opening never blocks and reading never stalls the caller for ever.
//
// A folder entry may be a FIFO or a device named like a picture, or a file on a mount that stops
// answering (a network share, a stalled FUSE file system). Every media read goes through these:
// the open does not wait for a writer, only regular files are read, and a read that does not
// come back in time is left behind on a thread of its own while the caller moves on. A file whose
// reader is still stuck counts as stalled: it is not opened again until that reader returns, so
// one dead file costs one thread, not one per attempt.

// Opens for reading without blocking (O_NONBLOCK, close-on-exec), then fstat: a file descriptor
// in blocking mode when the path names a regular file, -1 otherwise. `info` receives the fstat.
int OpenRegularFile(const std::string& path, struct stat* info = nullptr);

// Up to `bytes` bytes at `offset` of an open file, without moving its position (any thread): the
// number read, 0 at the end, negative on an error.
std::int64_t ReadAt(int fd, void* buffer, std::size_t bytes, std::uint64_t offset);

// Reads a regular file whole, up to `maxBytes` (a larger file is refused), in chunks; after each
// chunk `progress` (when given) is set to the steady clock's count, so that a watcher can tell a
// slow read from a stuck one. False when the file cannot be opened, is not regular, is empty,
// too large, or stalled (see above). `info` (when given) receives the fstat of the file read.
// `bytes` is reused when it has room, so a caller that keeps it touches no fresh memory.
bool ReadWholeFile(const std::string& path, std::int64_t maxBytes, std::string& bytes,
                   std::atomic<std::int64_t>* progress = nullptr, struct stat* info = nullptr);

// Opens a regular file and reads its first bytes on a helper thread, waiting at most `deadline`:
// the file descriptor (blocking mode) when that read came back in time, -1 when the file is not
// a regular file, cannot be opened, or is stalled; then the helper is left behind, the path
// marked stalled until it returns, and the file descriptor closed by it.
int OpenResponsive(const std::string& path, std::chrono::milliseconds deadline, struct stat* info = nullptr);

// stat() of the path on a helper thread, waiting at most `deadline`: true with `info` filled when
// it came back in time and succeeded; false when it failed, the path is stalled, or the deadline
// passed (then the helper is left behind and the path marked stalled until it returns).
bool StatResponsive(const std::string& path, std::chrono::milliseconds deadline, struct stat& info);

// Changes when the file is replaced or rewritten: its time, size and inode folded together.
std::int64_t FileStamp(const struct stat& info);

// The wait for a sound file's or a movie's first bytes, on the thread that opens it: longer than
// any healthy disk or share takes, short enough that the show does not seem to hang.
inline constexpr std::chrono::milliseconds kOpenPatience{250};

// The stalled paths (any thread): marked by whoever gives up on a stuck reader, cleared by that
// reader when its read finally returns.
void MarkStalled(const std::string& path);
void ClearStalled(const std::string& path);
bool IsStalled(const std::string& path);
// True while any reader given up on has not returned: a thread of the process is stuck in the kernel.
bool AnyStalled();

// The steady clock's count, the unit of `progress` above.
std::int64_t SteadyNow();

}  // namespace platform::file
