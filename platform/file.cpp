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
#include <utility>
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
    // "*.jpg", the common case, is the name's ending; a tree's set-up asks it millions of times.
    bool ending = !pattern.empty() && pattern[0] == '*';
    for (std::size_t i = 1; ending && i < pattern.size(); ++i) ending = pattern[i] != '*' && pattern[i] != '?';
    if (ending) {
        const std::string_view tail = pattern.substr(1);
        if (tail.size() > name.size()) return false;
        return std::equal(tail.begin(), tail.end(), name.end() - static_cast<std::ptrdiff_t>(tail.size()),
                          [](char a, char b) { return Fold(a) == Fold(b); });
    }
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
    bool plainFile = false;
    while (dir && os::NextEntry(dir, name, plainFile)) {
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

namespace {

// One folder of a tree walk: listed once, then its entries taken in order.
struct TreeFolder {
    std::string path;
    std::string prefix;  // its path relative to the top, ending in '/'; empty for the top
    int depth = 0;
    bool listed = false;
    os::Folder* dir = nullptr;  // open while its entries are looked at
    bool lent = false;          // a walker given up on may still be looking at an entry through `dir`
    std::vector<std::pair<std::string, bool>> entries;  // name, and whether the listing says plain file
    std::size_t next = 0;                               // the entry being looked at or taken next
};

// One ReadFolderTree call, shared with its walkers, which may outlive it. One walker at a time
// owns the walk; it holds the lock except while it waits on the file system (`step`).
struct TreeJob {
    enum class Step { None, Top, Listing, LookUp };

    std::mutex lock;
    std::condition_variable changed;
    std::string top;
    int maxDepth = 0;
    bool times = false;
    int walker = 0;  // the walker at work; one given up on finds another number and leaves
    Step step = Step::None;
    std::atomic<std::int64_t> progress{SteadyNow()};  // when the step began or the listing moved on
    bool topLooked = false;
    std::vector<TreeFolder> stack;  // the folders being walked, the top first
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;  // device and inode of every folder entered
    std::vector<DirEntry> found;
    std::vector<os::Folder*> lingering;  // folders done with but perhaps still used by a stuck walker
    bool failed = false;  // the top could not be read
    bool done = false;

    TreeJob() = default;
    TreeJob(const TreeJob&) = delete;
    TreeJob& operator=(const TreeJob&) = delete;
    ~TreeJob()
    {
        for (os::Folder* dir : lingering) os::CloseFolder(dir);
        for (TreeFolder& folder : stack)
            if (folder.dir) os::CloseFolder(folder.dir);
    }
    void Finish()
    {
        done = true;
        changed.notify_all();
    }
    void Leave(TreeFolder& folder)
    {
        if (folder.dir) {
            if (folder.lent) lingering.push_back(folder.dir);
            else os::CloseFolder(folder.dir);
        }
        stack.pop_back();
    }
};

// Unanswered looks in one walk beyond this many walkers are not waited for.
constexpr int kMaxTreeWalkers = 8;

void WalkTree(const std::shared_ptr<TreeJob>& job, int me)
{
    std::unique_lock guard(job->lock);
    auto begin = [&](TreeJob::Step step) {
        job->step = step;
        job->progress.store(SteadyNow());
        guard.unlock();
    };
    // After a wait on the file system: false when the caller gave up on this walker meanwhile.
    auto resume = [&] {
        guard.lock();
        if (job->walker != me) return false;
        job->step = TreeJob::Step::None;
        return true;
    };
    while (job->walker == me && !job->done) {
        if (!job->topLooked) {
            // The top counts as entered: a link back to it is a loop too.
            struct stat info {};
            const std::string top = job->top;
            begin(TreeJob::Step::Top);
            const bool ok = os::StatPath(top, info);
            if (!resume()) {
                ClearStalled(top);
                return;
            }
            job->topLooked = true;
            if (ok) job->seen.emplace(static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino));
            continue;
        }
        if (job->stack.empty()) {
            job->Finish();
            return;
        }
        if (!job->stack.back().listed) {
            const std::string path = job->stack.back().path;
            begin(TreeJob::Step::Listing);
            os::Folder* dir = IsStalled(path) ? nullptr : os::OpenFolder(path);
            std::vector<std::pair<std::string, bool>> entries;
            std::string name;
            bool plainFile = false;
            while (dir && os::NextEntry(dir, name, plainFile)) {
                if (name == "." || name == "..") continue;
                entries.emplace_back(name, plainFile);
                // Often enough for a watcher that waits a quarter of a second.
                if (entries.size() % 16 == 0) job->progress.store(SteadyNow(), std::memory_order_relaxed);
            }
            if (!resume()) {
                // Given up on: the folder may be tried again.
                if (dir) os::CloseFolder(dir);
                ClearStalled(path);
                return;
            }
            TreeFolder& folder = job->stack.back();
            if (!dir) {
                // Unreadable: left out, the rest of the tree still counts; the top itself fails.
                if (job->stack.size() == 1) job->failed = true;
                job->Leave(folder);
                continue;
            }
            folder.dir = dir;
            folder.entries = std::move(entries);
            folder.listed = true;
            continue;
        }
        TreeFolder* folder = &job->stack.back();
        if (folder->next == folder->entries.size()) {
            job->Leave(*folder);
            continue;
        }
        os::EntryFacts facts;
        if (!folder->entries[folder->next].second || job->times) {
            const std::string name = folder->entries[folder->next].first;
            const std::string path = JoinPath(folder->path, name);
            os::Folder* dir = folder->dir;
            begin(TreeJob::Step::LookUp);
            if (!IsStalled(path)) os::LookUpEntry(dir, name, facts);
            if (!resume()) {
                ClearStalled(path);
                return;
            }
            folder = &job->stack.back();
        }
        std::string& name = folder->entries[folder->next++].first;
        if (!facts.isFolder) {
            job->found.push_back(DirEntry{folder->prefix + name, facts.time, false, facts.device, facts.inode});
            continue;
        }
        // Without an identity (0, 0) only the depth cap ends a loop.
        const bool known = facts.device != 0 || facts.inode != 0;
        if (folder->depth >= job->maxDepth || (known && !job->seen.emplace(facts.device, facts.inode).second)) continue;
        TreeFolder inner;
        inner.path = JoinPath(folder->path, name);
        inner.prefix = folder->prefix + name + "/";
        inner.depth = folder->depth + 1;
        job->stack.push_back(std::move(inner));
    }
}

}  // namespace

bool ReadFolderTree(const std::string& folder, int maxDepth, bool times, std::vector<DirEntry>& found)
{
    found.clear();
    if (folder.empty() || IsStalled(folder)) return false;
    auto job = std::make_shared<TreeJob>();
    job->top = folder;
    job->maxDepth = maxDepth;
    job->times = times;
    TreeFolder top;
    top.path = folder;
    job->stack.push_back(std::move(top));
    std::unique_lock guard(job->lock);
    int started = 0;
    auto startWalker = [&] {
        try {
            const int me = ++started;
            std::thread([job, me] { WalkTree(job, me); }).detach();
            job->walker = me;
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    };
    if (!startWalker()) return false;

    using Ticks = std::chrono::steady_clock::duration;
    const std::int64_t patience = std::chrono::duration_cast<Ticks>(kOpenPatience).count();
    while (!job->done) {
        const std::int64_t now = SteadyNow();
        if (job->step == TreeJob::Step::None || now - job->progress.load() < patience) {
            const std::int64_t wake =
                job->step == TreeJob::Step::None ? now + patience : job->progress.load() + patience;
            job->changed.wait_until(guard, std::chrono::steady_clock::time_point(Ticks(wake)),
                                    [&] { return job->done; });
            continue;
        }
        // The walker stands still in the file system: it is left there, and the walk goes on
        // without what it was looking at.
        job->walker = 0;
        TreeFolder& stuck = job->stack.back();
        switch (job->step) {
        case TreeJob::Step::Top:
            MarkStalled(folder);
            return false;
        case TreeJob::Step::Listing:
            MarkStalled(stuck.path);
            if (job->stack.size() == 1) return false;
            job->Leave(stuck);
            break;
        case TreeJob::Step::LookUp: {
            // Listed as it stands, without a time, as a folder listing keeps such an entry.
            const std::string& name = stuck.entries[stuck.next++].first;
            MarkStalled(JoinPath(stuck.path, name));
            job->found.push_back(DirEntry{stuck.prefix + name, 0});
            stuck.lent = true;
            break;
        }
        case TreeJob::Step::None:
            break;
        }
        job->step = TreeJob::Step::None;
        // Too many walkers stuck, or no thread to be had: the walk ends with what it has found.
        if (started >= kMaxTreeWalkers || !startWalker()) break;
    }
    if (job->failed) return false;
    found = std::move(job->found);
    return true;
}

}  // namespace platform::file
