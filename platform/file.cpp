#include "file.h"
#include "file_os.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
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

bool ReadWholeFile(const std::string& path, std::int64_t maxBytes, std::string& bytes,
                   std::atomic<std::int64_t>* progress, struct stat* info)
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
        const auto size = static_cast<std::size_t>(st.st_size);
        if (size > bytes.capacity()) {
            // A caller's buffer kept for reuse is replaced at a size rounded up to whole chunks,
            // not grown: growing a string doubles it. (Assigning an empty string would keep it.)
            std::string().swap(bytes);
            bytes.reserve((size + kChunk - 1) / kChunk * kChunk);
        }
        std::size_t done = 0;
        while (done < size) {
            const std::size_t want = std::min(kChunk, size - done);
            // Grown a chunk at a time: touching fresh memory can take long on a busy machine, and
            // done whole before the first read it would look like the file standing still.
            bytes.resize(done + want);
            ssize_t n = ::read(fd, bytes.data() + done, want);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
            if (progress) progress->store(SteadyNow());
        }
        // A file that shrank while we read it is judged by what we got.
        bytes.resize(done);
    }
    ::close(fd);
    if (info) *info = st;
    return ok && !bytes.empty();
}

namespace {

// Runs `work` on a helper thread and waits at most `deadline` for what it returns. On time-out the
// helper is left behind and the path counts as stalled until it returns; `discard` then disposes of
// what it got. Nothing when no thread can be had or the deadline passed.
template <typename Result, typename Work, typename Discard>
std::optional<Result> RunWithDeadline(const std::string& path, std::chrono::milliseconds deadline, Work work,
                                      Discard discard)
{
    // Shared with the helper, which may outlive the caller.
    struct Job {
        std::mutex lock;
        std::condition_variable finished;
        std::optional<Result> result;
        bool abandoned = false;
    };
    auto job = std::make_shared<Job>();
    try {
        std::thread([job, path, work, discard] {
            Result result = work();
            std::lock_guard guard(job->lock);
            if (job->abandoned) {
                // The caller gave up on us long ago: the file may be tried again.
                discard(result);
                ClearStalled(path);
                return;
            }
            job->result = std::move(result);
            job->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock guard(job->lock);
    if (!job->finished.wait_for(guard, deadline, [&] { return job->result.has_value(); })) {
        job->abandoned = true;
        MarkStalled(path);
        return std::nullopt;
    }
    return std::move(job->result);
}

}  // namespace

int OpenResponsive(const std::string& path, std::chrono::milliseconds deadline, struct stat* info)
{
    if (path.empty() || IsStalled(path)) return -1;
    struct Opened {
        int fd = -1;
        struct stat info {};
    };
    std::optional<Opened> opened = RunWithDeadline<Opened>(
        path, deadline,
        [path] {
            Opened o;
            o.fd = OpenRegularFile(path, &o.info);
            if (o.fd >= 0) {
                char first;
                ReadAt(o.fd, &first, 1, 0);
            }
            return o;
        },
        [](Opened& o) {
            if (o.fd >= 0) ::close(o.fd);
        });
    if (!opened) return -1;
    if (info && opened->fd >= 0) *info = opened->info;
    return opened->fd;
}

bool StatResponsive(const std::string& path, std::chrono::milliseconds deadline, struct stat& info)
{
    if (path.empty() || IsStalled(path)) return false;
    struct Looked {
        bool ok = false;
        struct stat info {};
    };
    std::optional<Looked> looked = RunWithDeadline<Looked>(
        path, deadline,
        [path] {
            Looked l;
            l.ok = os::StatPath(path, l.info);
            return l;
        },
        [](Looked&) {});
    if (!looked || !looked->ok) return false;
    info = looked->info;
    return true;
}

namespace {

// One ReadFolder call, shared with its helper threads, which may outlive it. The first helper
// lists the folder; then every helper takes the next entry whose time is not yet looked up.
struct FolderJob {
    std::mutex lock;
    std::condition_variable changed;
    std::string folder;
    os::Folder* dir = nullptr;  // the folder, open for the entries' stats until the last helper has gone
    bool listed = false;
    std::vector<DirEntry> entries;
    // Entries being looked at, since when; one the caller gave up on is no longer among them.
    std::vector<std::pair<std::size_t, std::int64_t>> looking;
    std::size_t next = 0;                                        // the first entry no helper has taken
    std::atomic<std::int64_t> progress{SteadyNow()};             // when the listing or a stat last moved on
    bool over = false;                                           // the caller has returned

    FolderJob() = default;
    FolderJob(const FolderJob&) = delete;
    FolderJob& operator=(const FolderJob&) = delete;
    ~FolderJob()
    {
        if (dir) os::CloseFolder(dir);
    }
    bool Finished() const { return listed && (!dir || (next == entries.size() && looking.empty())); }
};

// Unanswered listings and stats beyond this many helpers are not waited for.
constexpr int kMaxFolderHelpers = 8;
// No stat has come back for this long: every helper may be stuck, one more takes the next entries.
constexpr std::chrono::milliseconds kHelperSlice{20};

void ListFolder(FolderJob& job)
{
    os::Folder* dir = os::OpenFolder(job.folder);
    std::vector<DirEntry> found;
    job.progress.store(SteadyNow());
    std::string name;
    while (dir && os::NextEntry(dir, name)) {
        if (name == "." || name == "..") continue;
        found.push_back(DirEntry{name, 0});
        job.progress.store(SteadyNow());
    }
    std::lock_guard guard(job.lock);
    job.dir = dir;
    job.listed = true;
    if (job.over) {
        // Given up on: the folder may be tried again.
        ClearStalled(job.folder);
        return;
    }
    job.entries = std::move(found);
    job.changed.notify_all();
}

void LookUpTimes(const std::shared_ptr<FolderJob>& job, bool list)
{
    if (list) ListFolder(*job);
    std::unique_lock guard(job->lock);
    while (!job->over && job->dir && job->next < job->entries.size()) {
        const std::size_t i = job->next++;
        job->looking.emplace_back(i, SteadyNow());
        const std::string name = job->entries[i].name;
        const std::string path = JoinPath(job->folder, name);
        os::Folder* dir = job->dir;
        guard.unlock();
        os::EntryFacts facts;
        if (!IsStalled(path)) os::LookUpEntry(dir, name, facts);
        guard.lock();
        if (std::erase_if(job->looking, [i](const auto& l) { return l.first == i; }) == 0) {
            // Left behind: the entry may be looked at again; others have taken the rest.
            ClearStalled(path);
            return;
        }
        DirEntry& entry = job->entries[i];
        entry.lastWriteTime = facts.time;
        entry.isFolder = facts.isFolder;
        entry.device = facts.device;
        entry.inode = facts.inode;
        job->progress.store(SteadyNow());
        if (job->Finished()) job->changed.notify_all();
    }
}

}  // namespace

bool ReadFolder(const std::string& folder, std::vector<DirEntry>& entries)
{
    entries.clear();
    if (folder.empty() || IsStalled(folder)) return false;
    auto job = std::make_shared<FolderJob>();
    job->folder = folder;
    int helpers = 0;
    auto startHelper = [&](bool list) {
        try {
            std::thread([job, list] { LookUpTimes(job, list); }).detach();
            ++helpers;
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    };
    if (!startHelper(true)) return false;

    using Ticks = std::chrono::steady_clock::duration;
    const std::int64_t patience = std::chrono::duration_cast<Ticks>(kOpenPatience).count();
    const std::int64_t slice = std::chrono::duration_cast<Ticks>(kHelperSlice).count();
    int givenUp = 0;
    std::unique_lock guard(job->lock);
    while (!job->Finished()) {
        const std::int64_t now = SteadyNow();
        std::int64_t wake = now + slice;
        if (!job->listed) {
            if (now - job->progress.load() >= patience) {
                job->over = true;
                MarkStalled(folder);
                return false;
            }
        } else {
            for (auto it = job->looking.begin(); it != job->looking.end();) {
                if (now - it->second < patience) {
                    wake = std::min(wake, it->second + patience);
                    ++it;
                    continue;
                }
                MarkStalled(JoinPath(folder, job->entries[it->first].name));
                ++givenUp;
                it = job->looking.erase(it);
            }
            if (job->Finished()) break;
            if (job->next < job->entries.size()) {
                const bool allStuck = helpers == givenUp;
                if (allStuck || now - job->progress.load() >= slice) {
                    // Every helper may be stuck in a stat: one more takes the next entries.
                    if (helpers >= kMaxFolderHelpers || !startHelper(false)) {
                        // The rest keep no time, unless a helper still at work takes them.
                        if (allStuck) break;
                    }
                }
            }
        }
        job->changed.wait_until(guard, std::chrono::steady_clock::time_point(Ticks(wake)),
                                [&] { return job->Finished(); });
    }
    job->over = true;
    for (const auto& [index, since] : job->looking) MarkStalled(JoinPath(folder, job->entries[index].name));
    job->looking.clear();
    if (!job->dir) return false;
    entries = job->entries;
    return true;
}

}  // namespace platform::file
