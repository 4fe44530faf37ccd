/*
 * Keeps one daemon per session through an fcntl write lock on a file named after the display.
 * Acquire takes the lock and RunningDaemon asks who has it; both find the file through LockPath,
 * so they agree only when they see the same environment. The lock decides, not the file: one left
 * behind without a lock counts as no daemon.
 */
#include "daemon_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace daemon_lock {
namespace {

const char* Env(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The display's name as one file-name part: ":0.0" and ":0" are the same server.
std::string SessionName()
{
    std::string name;
    if (const char* wayland = Env("WAYLAND_DISPLAY")) {
        name = "wayland-";
        name += wayland;
    } else if (const char* x11 = Env("DISPLAY")) {
        std::string display = x11;
        std::size_t colon = display.rfind(':');
        // The search starts at the last colon, so dots in a host name survive: "host.lan:0.1"
        // becomes "host.lan:0".
        std::size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
        if (dot != std::string::npos) display.resize(dot);
        name = "x11-" + display;
    } else {
        return {};
    }
    // A slash would split the name into folders.
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

int OpenLockFile(int flags)
{
    std::filesystem::path path = LockPath();
    if (path.empty()) {
        // Acquire's caller reads the reason for Failed from errno, and no system call has set it
        // here.
        errno = ENOENT;
        return -1;
    }
    return ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
}

pid_t Holder(int fd)
{
    // Zero start and length cover the whole file. F_GETLK does not report the caller's own lock,
    // so the holder itself gets 0.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return 0;
    return probe.l_pid;
}

}  // namespace

std::filesystem::path LockPath()
{
    std::string session = SessionName();
    if (session.empty()) return {};
    // Without a runtime folder (a bare login), the temporary folder with the user's id in the name.
    if (const char* runtime = Env("XDG_RUNTIME_DIR")) return std::filesystem::path(runtime) / ("glimmora-daemon-" + session + ".lock");
    return std::filesystem::temp_directory_path() /
           ("glimmora-daemon-" + std::to_string(::getuid()) + "-" + session + ".lock");
}

pid_t RunningDaemon()
{
    // Without O_CREAT, asking leaves no file behind.
    int fd = OpenLockFile(O_RDWR);
    if (fd < 0) return 0;
    pid_t pid = Holder(fd);
    ::close(fd);
    return pid;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0) ::close(m_fd);
}

InstanceLock::Result InstanceLock::Acquire(pid_t& holder)
{
    holder = 0;
    int fd = OpenLockFile(O_RDWR | O_CREAT);
    if (fd < 0) return Result::Failed;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        const bool busy = errno == EACCES || errno == EAGAIN;
        // This can still yield 0 when the other daemon ends between the two calls.
        if (busy) holder = Holder(fd);
        ::close(fd);
        return busy ? Result::Taken : Result::Failed;
    }
    // The descriptor stays open as long as this object, because closing it releases the lock.
    m_fd = fd;
    return Result::Held;
}

}  // namespace daemon_lock
