#pragma once
// A FUSE file system of the test's own (tests/support/stall_fs.py on Debian's python3-fuse),
// mounted in a private folder: its files list and stat normally, and every read of them hangs
// until the file system ends. With Stats::HangOnCue, looking at them (stat, open) hangs too once
// StallStats() has been called. The destructor kills the daemon by pid, which fails every read still
// hanging (so no process of the test stays stuck), and unmounts.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testing_support {

class StallFs {
public:
    // HangOnCueListingToo: on the cue, listing the file system's folder hangs as well.
    enum class Stats { Answer, HangOnCue, HangOnCueListingToo };

    // {name, size in bytes} of each file.
    explicit StallFs(const std::vector<std::pair<std::string, std::size_t>>& files, Stats stats = Stats::Answer)
        : StallFs(Entries(files, stats), files.empty() ? std::string() : files.front().first)
    {
    }
    // A file with the bytes of `source`, of which only the first `good` can be read.
    StallFs(const std::string& name, const std::filesystem::path& source, std::size_t good,
            Stats stats = Stats::Answer)
        : StallFs(std::vector<std::string>{name + "=@" + source.string() + ":" + std::to_string(good) +
                                           (stats != Stats::Answer ? "/stat" : "")},
                  name)
    {
    }
    ~StallFs()
    {
        Release();
        std::string command = "fusermount -u -z '" + m_mount.string() + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            // Not mounted (any more): nothing to undo.
        }
    }
    StallFs(const StallFs&) = delete;
    StallFs& operator=(const StallFs&) = delete;

    bool ok() const { return m_ok; }

    // Ends the file system's daemon: every read still hanging fails, and no process stays stuck.
    void Release()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    std::filesystem::path operator/(const std::string& name) const { return m_mount / name; }

    // From now on, looking at a file made with Stats::HangOnCue never returns. True once the file
    // system has taken the cue (it answers that the cue's name does not exist).
    bool StallStats() const
    {
        struct stat st {};
        return ::stat((m_mount / ".stall-stats").c_str(), &st) != 0 && errno == ENOENT;
    }

private:
    StallFs(std::vector<std::string> entries, const std::string& first)
    {
        m_mount = m_dir.path() / "mnt";
        std::filesystem::create_directories(m_mount);
        std::vector<std::string> args{"/usr/bin/python3", std::string(GLIMMORA_TEST_SUPPORT_DIR) + "/stall_fs.py",
                                      m_mount.string()};
        args.insert(args.end(), entries.begin(), entries.end());
        m_pid = ::fork();
        if (m_pid == 0) {
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (m_pid < 0 || first.empty()) return;
        // Mounted once the first file can be looked at.
        const std::filesystem::path probe = m_mount / first;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < until) {
            struct stat st {};
            if (::stat(probe.c_str(), &st) == 0) {
                m_ok = true;
                return;
            }
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    static std::vector<std::string> Entries(const std::vector<std::pair<std::string, std::size_t>>& files, Stats stats)
    {
        std::vector<std::string> entries;
        for (const auto& [name, size] : files)
            entries.push_back(name + "=" + std::to_string(size) + (stats != Stats::Answer ? "/stat" : ""));
        if (stats == Stats::HangOnCueListingToo) entries.push_back("--hang-listing");
        return entries;
    }

    TempDir m_dir;
    std::filesystem::path m_mount;
    pid_t m_pid = -1;
    bool m_ok = false;
};

}  // namespace testing_support
