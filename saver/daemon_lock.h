#pragma once
// One daemon per desktop session. The daemon holds a write lock on a file in XDG_RUNTIME_DIR named
// after the session's display; the lock goes with the process, however it ends, and its holder's
// pid can be asked of the system (Tavindo stops the daemon by it).

#include <sys/types.h>

#include <filesystem>

namespace daemon_lock {

// The lock file of the session that WAYLAND_DISPLAY (else DISPLAY) names; empty without either.
std::filesystem::path LockPath();

// The pid of the daemon of this session, or 0 when none runs.
pid_t RunningDaemon();

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Result { Held, Taken, Failed };
    // Held: this process is the session's daemon now. Taken: another one is (`holder`, when known).
    // Failed: the file could not be made (`errno` says why).
    Result Acquire(pid_t& holder);

private:
    int m_fd = -1;
};

}  // namespace daemon_lock
