#pragma once
// A private KDE compositor for one test: kwin_wayland --virtual on a session bus of its own, both
// run as the unprivileged user "nobody", stopped by their pids.
//
// Debian's /usr/bin/kwin_wayland carries a file capability (cap_sys_resource) that a process in
// this kind of container may not be given, so exec fails. A copy in the test's folder has no
// capability (copies never do) and runs; kwin wants the capability only to raise its own limits.
//
//   KWinSession kwin;                              // kwin.ok() or kwin.error()
//   ChildProcess p({...}, kwin.ClientEnv());
//   kwin.Kill();                                   // as a crash would

#include "pipewire.h"  // SpawnWithEnv, StopChild
#include "process.h"
#include "temp_dir.h"
#include "wait_until.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class KWinSession {
public:
    KWinSession() { m_error = Start(); }
    ~KWinSession()
    {
        if (m_kwin > 0) StopChild(m_kwin);
        StopChild(m_bus);
    }
    KWinSession(const KWinSession&) = delete;
    KWinSession& operator=(const KWinSession&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    std::string Log() const { return ReadWholeFile(m_dir / "kwin.log"); }

    std::vector<std::string> ClientEnv() const
    {
        return {"WAYLAND_DISPLAY=" + m_socket, "XDG_RUNTIME_DIR=" + (m_dir / "client-runtime").string(), "DISPLAY=",
                "DBUS_SESSION_BUS_ADDRESS=", "QT_QPA_PLATFORM=wayland", "XDG_SESSION_TYPE=wayland"};
    }

    void Kill()
    {
        if (m_kwin <= 0) return;
        ::kill(m_kwin, SIGKILL);
        ::waitpid(m_kwin, nullptr, 0);
        m_kwin = -1;
    }

private:
    std::string Start()
    {
        if (m_dir.path().empty()) return "no temporary folder";
        passwd* user = ::getpwnam("nobody");
        if (!user) return "no user nobody";
        ::chmod(m_dir.path().c_str(), 0755);
        const std::filesystem::path runtime = m_dir / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(m_dir / "client-runtime");
        ::chmod((m_dir / "client-runtime").c_str(), 0700);
        if (::chown(runtime.c_str(), user->pw_uid, user->pw_gid) != 0) return "cannot hand the runtime folder over";
        ::chmod(runtime.c_str(), 0700);
        const std::filesystem::path kwin = m_dir / "kwin_wayland";
        std::error_code ec;
        std::filesystem::copy_file("/usr/bin/kwin_wayland", kwin, ec);
        if (ec) return "cannot copy kwin_wayland: " + ec.message();
        ::chmod(kwin.c_str(), 0755);

        const std::filesystem::path busSocket = runtime / "bus";
        const std::string address = "unix:path=" + busSocket.string();
        const std::string uid = std::to_string(user->pw_uid), gid = std::to_string(user->pw_gid);
        const std::vector<std::string> asNobody{"setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups"};
        const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + runtime.string(),
                                           "DBUS_SESSION_BUS_ADDRESS=" + address, "DISPLAY", "WAYLAND_DISPLAY",
                                           "QT_QPA_PLATFORM", "XDG_SESSION_TYPE=wayland"};
        std::vector<std::string> bus = asNobody;
        for (const char* a : {"dbus-daemon", "--session", "--nofork", "--nopidfile"}) bus.push_back(a);
        bus.push_back("--address=" + address);
        m_bus = SpawnWithEnv(bus, env, m_dir / "bus.log");
        if (m_bus <= 0 || !WaitUntil([&] { return std::filesystem::exists(busSocket); }, std::chrono::seconds(10)))
            return "the session bus did not start: " + ReadWholeFile(m_dir / "bus.log");

        std::vector<std::string> argv = asNobody;
        argv.push_back(kwin.string());
        for (const char* a : {"--virtual", "--socket", "glimmora-test-kwin", "--no-lockscreen", "--no-global-shortcuts",
                              "--no-kactivities", "--width", "1024", "--height", "768"})
            argv.push_back(a);
        m_kwin = SpawnWithEnv(argv, env, m_dir / "kwin.log");
        if (m_kwin <= 0) return "cannot start kwin_wayland";
        m_socket = (runtime / "glimmora-test-kwin").string();
        bool up = WaitUntil(
            [&] {
                if (::waitpid(m_kwin, nullptr, WNOHANG) == m_kwin) return m_kwin = -1, true;
                return std::filesystem::exists(m_socket);
            },
            std::chrono::seconds(30), std::chrono::milliseconds(50));
        if (m_kwin <= 0) return "kwin_wayland ended at its start: " + Log();
        if (!up) return "kwin_wayland did not come up: " + Log();
        return {};
    }

    TempDir m_dir;
    pid_t m_bus = -1;
    pid_t m_kwin = -1;
    std::string m_socket;
    std::string m_error;
};

}  // namespace testing_support
