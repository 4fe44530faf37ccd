/*
 * Turns the running glimmora process into the daemon: the program's own path, read from /proc,
 * shows where to look for the daemon and is passed on as the show to run.
 */
#include "daemon_launch.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <vector>

std::string OwnProgramPath()
{
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return std::string(path, static_cast<std::size_t>(n));
}

std::string ExecDaemon(const std::string& show, int afterSeconds)
{
    const std::filesystem::path folder = std::filesystem::path(show).parent_path();
    // For /usr/bin/glimmora these are /usr/bin/glimmora-daemon, then
    // /usr/libexec/glimmora/glimmora-daemon.
    const std::filesystem::path candidates[] = {folder / "glimmora-daemon",
                                                folder.parent_path() / "libexec/glimmora/glimmora-daemon"};
    std::string seconds = std::to_string(afterSeconds);
    int error = ENOENT;
    for (const std::filesystem::path& daemon : candidates) {
        std::string program = daemon.string();
        std::vector<char*> argv{program.data(), const_cast<char*>(show.c_str())};
        if (afterSeconds > 0) argv.push_back(seconds.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        // A successful execv does not return. ENOENT is not recorded, so a more telling error such
        // as EACCES from either candidate reaches the message.
        if (errno != ENOENT) error = errno;
    }
    return "glimmora: cannot start " + candidates[1].string() + ": " + std::strerror(error);
}
