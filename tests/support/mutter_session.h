#pragma once
// A private headless GNOME compositor for one test: mutter --headless with one virtual monitor,
// Wayland only, on a session bus of its own, both run as the unprivileged user "nobody" (as a
// desktop session runs them, never as root), stopped by their pids. The bus lets the test's own
// processes in too, so that a program under test reaches mutter's idle monitor as a session
// client would.
//
//   MutterSession mutter;                          // mutter.ok() or mutter.error()
//   ChildProcess p({...}, mutter.ClientEnv());
//   mutter.Call("ResetIdletime");                  // a method of org.gnome.Mutter.IdleMonitor
//   mutter.Kill();                                 // as a crash would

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

class MutterSession {
public:
    MutterSession() { m_error = Start(); }
    ~MutterSession()
    {
        Kill();
        StopChild(m_bus);
    }
    MutterSession(const MutterSession&) = delete;
    MutterSession& operator=(const MutterSession&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    pid_t pid() const { return m_mutter; }
    std::string Log() const { return ReadWholeFile(m_dir / "mutter.log"); }

    // A client of this session: its bus, its Wayland socket by absolute path, a runtime folder of
    // its own, no X display.
    std::vector<std::string> ClientEnv() const
    {
        return {"DBUS_SESSION_BUS_ADDRESS=" + m_address, "WAYLAND_DISPLAY=" + m_socket,
                "XDG_RUNTIME_DIR=" + (m_dir / "client-runtime").string(), "DISPLAY=", "QT_QPA_PLATFORM=wayland",
                "XDG_SESSION_TYPE=wayland"};
    }

    // Calls a method of mutter's idle monitor with gdbus; its answer, or empty when it failed.
    std::string Call(const std::string& method, const std::string& arguments = {}) const
    {
        return RunCapture("DBUS_SESSION_BUS_ADDRESS='" + m_address +
                          "' gdbus call --session -d org.gnome.Mutter.IdleMonitor -o /org/gnome/Mutter/IdleMonitor/Core"
                          " -m org.gnome.Mutter.IdleMonitor." + method + " " + arguments + " 2>/dev/null");
    }

    void Kill()
    {
        if (m_mutter <= 0) return;
        ::kill(m_mutter, SIGKILL);
        ::waitpid(m_mutter, nullptr, 0);
        m_mutter = -1;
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

        // The session bus's usual rules, and any user may connect (the test runs as root).
        const std::filesystem::path busSocket = runtime / "bus";
        const std::filesystem::path config = m_dir.Write(
            "bus.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" + busSocket.string() + "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
        ::chmod(config.c_str(), 0644);
        m_address = "unix:path=" + busSocket.string();
        const std::string uid = std::to_string(user->pw_uid), gid = std::to_string(user->pw_gid);
        const std::vector<std::string> asNobody{"setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups"};
        const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + runtime.string(),
                                           "DBUS_SESSION_BUS_ADDRESS=" + m_address, "DISPLAY", "WAYLAND_DISPLAY",
                                           "XDG_SESSION_TYPE=wayland",
                                           // ResetIdletime stands in for the input devices a headless mutter lacks.
                                           "MUTTER_DEBUG_RESET_IDLETIME=1"};
        std::vector<std::string> bus = asNobody;
        for (const char* a : {"dbus-daemon", "--nofork", "--nopidfile"}) bus.push_back(a);
        bus.push_back("--config-file=" + config.string());
        m_bus = SpawnWithEnv(bus, env, m_dir / "bus.log");
        if (m_bus <= 0 || !WaitUntil([&] { return std::filesystem::exists(busSocket); }, std::chrono::seconds(10)))
            return "the session bus did not start: " + ReadWholeFile(m_dir / "bus.log");

        std::vector<std::string> mutter = asNobody;
        for (const char* a : {"mutter", "--headless", "--virtual-monitor", "1024x768", "--wayland", "--no-x11",
                              "--wayland-display", "glimmora-test-wayland"})
            mutter.push_back(a);
        m_mutter = SpawnWithEnv(mutter, env, m_dir / "mutter.log");
        if (m_mutter <= 0) return "cannot start mutter";
        m_socket = (runtime / "glimmora-test-wayland").string();
        // Up once its idle monitor answers on the bus and its socket is there.
        bool up = WaitUntil(
            [&] {
                if (::waitpid(m_mutter, nullptr, WNOHANG) == m_mutter) return m_mutter = -1, true;
                return std::filesystem::exists(m_socket) && !Call("GetIdletime").empty();
            },
            std::chrono::seconds(30), std::chrono::milliseconds(100));
        if (m_mutter <= 0) return "mutter ended at its start: " + Log();
        if (!up) return "mutter did not come up: " + Log();
        return {};
    }

    TempDir m_dir;
    pid_t m_bus = -1;
    pid_t m_mutter = -1;
    std::string m_address;
    std::string m_socket;
    std::string m_error;
};

}  // namespace testing_support
