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
//
// With MutterOptions().WithGnomeSession(), gnome-session runs first on that bus, as in a GNOME
// session (gnome_session.h).

#include "gnome_session.h"
#include "nobody_session.h"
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

struct MutterOptions {
    bool gnomeSession = false;
    // Lines for mutter's [org/gnome/desktop/wm/preferences] (GSettings' keyfile backend), such as
    // "focus-new-windows='strict'"; none: mutter's defaults.
    std::vector<std::string> wmPreferences;

    MutterOptions& WithGnomeSession() { return gnomeSession = true, *this; }
    MutterOptions& WithWmPreference(std::string line) { return wmPreferences.push_back(std::move(line)), *this; }
};

class MutterSession {
public:
    explicit MutterSession(MutterOptions options = MutterOptions()) : m_options(std::move(options)) { m_error = Start(); }
    ~MutterSession()
    {
        Kill();
        m_gnome.Stop();
        StopChild(m_session.bus);
    }
    MutterSession(const MutterSession&) = delete;
    MutterSession& operator=(const MutterSession&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    pid_t pid() const { return m_mutter; }
    std::string Log() const { return ReadWholeFile(m_dir / "mutter.log"); }
    std::string GnomeSessionLog() const { return m_gnome.Log(); }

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

    // Calls a method of gnome-session's org.gnome.SessionManager; its answer, or empty.
    std::string CallSessionManager(const std::string& method, const std::string& arguments = {}) const
    {
        return m_gnome.Call(method, arguments);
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
        if (std::string error = m_session.Prepare(m_dir); !error.empty()) return error;
        const std::filesystem::path runtime = m_session.runtime;
        const std::filesystem::path config = m_session.OpenBusConfig(m_dir, "session", m_session.busAddress);
        m_address = m_session.busAddress;
        const std::vector<std::string>& asNobody = m_session.asNobody;
        const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + runtime.string(),
                                           "DBUS_SESSION_BUS_ADDRESS=" + m_address, "DISPLAY", "WAYLAND_DISPLAY",
                                           "XDG_SESSION_TYPE=wayland",
                                           // ResetIdletime stands in for the input devices a headless mutter lacks.
                                           "MUTTER_DEBUG_RESET_IDLETIME=1"};
        if (std::string error = m_session.StartBus(m_dir, {"--config-file=" + config.string()}, env); !error.empty())
            return error;
        if (m_options.gnomeSession)
            if (std::string error = m_gnome.Start(m_dir, m_session, env); !error.empty()) return error;

        std::vector<std::string> mutterEnv = env;
        if (!m_options.wmPreferences.empty()) {
            std::string keyfile = "[org/gnome/desktop/wm/preferences]\n";
            for (const std::string& line : m_options.wmPreferences) keyfile += line + "\n";
            m_dir.Write("config/glib-2.0/settings/keyfile", keyfile);
            ::chmod((m_dir / "config/glib-2.0/settings/keyfile").c_str(), 0644);
            mutterEnv.push_back("GSETTINGS_BACKEND=keyfile");
            mutterEnv.push_back("XDG_CONFIG_HOME=" + (m_dir / "config").string());
        }
        std::vector<std::string> mutter = asNobody;
        for (const char* a : {"mutter", "--headless", "--virtual-monitor", "1024x768", "--wayland", "--no-x11",
                              "--wayland-display", "glimmora-test-wayland"})
            mutter.push_back(a);
        m_mutter = SpawnWithEnv(mutter, mutterEnv, m_dir / "mutter.log");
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

    MutterOptions m_options;
    TempDir m_dir;
    NobodySession m_session;
    GnomeSessionManager m_gnome;
    pid_t m_mutter = -1;
    std::string m_address;
    std::string m_socket;
    std::string m_error;
};

}  // namespace testing_support
