#pragma once
// gnome-session for one test, on the session bus of a NobodySession: run as nobody, as a GNOME
// session runs it, with a minimal session of its own (one required component that lives as long
// as the bus) found through private XDG folders only (no autostart entries of this machine's),
// without systemd (--builtin), beside a system bus of its own, since it will not start without
// one. Both are stopped by their pids.
//
//   GnomeSessionManager gnome;
//   std::string error = gnome.Start(dir, nobodySession, env);   // empty when it is up
//   gnome.Call("IsInhibited", "8");                              // "(true,)" or "(false,)"

#include "nobody_session.h"
#include "pipewire.h"  // SpawnWithEnv, StopChild
#include "process.h"
#include "temp_dir.h"
#include "wait_until.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class GnomeSessionManager {
public:
    GnomeSessionManager() = default;
    ~GnomeSessionManager() { Stop(); }
    GnomeSessionManager(const GnomeSessionManager&) = delete;
    GnomeSessionManager& operator=(const GnomeSessionManager&) = delete;

    // Starts it in `dir`, with `env` (nobody's runtime folder, home and session bus); an error text
    // with its output, or empty once the session runs.
    std::string Start(const TempDir& dir, const NobodySession& session, std::vector<std::string> env)
    {
        m_address = session.busAddress;
        m_log = dir / "gnome-session.log";
        const std::filesystem::path systemSocket = session.runtime / "system_bus";
        std::vector<std::string> systemBus = session.asNobody;
        for (const char* a : {"dbus-daemon", "--nofork", "--nopidfile"}) systemBus.push_back(a);
        systemBus.push_back("--config-file=" + session.OpenBusConfig(dir, "system", "unix:path=" + systemSocket.string()).string());
        m_systemBus = SpawnWithEnv(systemBus, env, dir / "system-bus.log");
        if (m_systemBus <= 0 || !WaitUntil([&] { return std::filesystem::exists(systemSocket); }, std::chrono::seconds(10)))
            return "the system bus did not start: " + ReadWholeFile(dir / "system-bus.log");

        const std::filesystem::path data = dir / "gnome-data";
        for (const auto& [name, text] :
             {std::pair<std::string, std::string>{"gnome-session/sessions/glimmora-test.session",
                                                  "[GNOME Session]\nName=Glimmora test\n"
                                                  "RequiredComponents=glimmora-test-keeper;\n"},
              // A long-running program that ends with the session bus.
              {"applications/glimmora-test-keeper.desktop",
               "[Desktop Entry]\nType=Application\nName=Keeper\n"
               "Exec=gdbus monitor --session --dest org.gnome.SessionManager\nX-GNOME-AutoRestart=false\n"}}) {
            dir.Write("gnome-data/" + name, text);
            ::chmod((data / name).c_str(), 0644);
        }
        std::filesystem::create_directories(dir / "gnome-config");
        env.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + systemSocket.string());
        env.push_back("XDG_DATA_DIRS=" + data.string() + ":/usr/share");
        env.push_back("XDG_CONFIG_DIRS=" + (dir / "gnome-config").string());
        std::vector<std::string> argv = session.asNobody;
        for (const char* a : {"/usr/libexec/gnome-session-binary", "--builtin", "--session=glimmora-test"}) argv.push_back(a);
        m_pid = SpawnWithEnv(argv, env, m_log);
        if (m_pid <= 0) return "cannot start gnome-session";
        bool up = WaitUntil(
            [&] {
                if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) return m_pid = -1, true;
                return Call("IsSessionRunning") == "(true,)";
            },
            std::chrono::seconds(30), std::chrono::milliseconds(100));
        if (m_pid <= 0) return "gnome-session ended at its start: " + Log();
        if (!up) return "gnome-session did not come up: " + Log();
        return {};
    }

    // Ends the session (it ends its component) and its system bus.
    void Stop()
    {
        StopChild(m_pid);
        StopChild(m_systemBus);
        m_pid = m_systemBus = -1;
    }

    std::string Log() const { return ReadWholeFile(m_log); }

    // Calls a method of org.gnome.SessionManager with gdbus; its answer, or empty when it failed.
    std::string Call(const std::string& method, const std::string& arguments = {}) const
    {
        return RunCapture("DBUS_SESSION_BUS_ADDRESS='" + m_address +
                          "' gdbus call --session -d org.gnome.SessionManager -o /org/gnome/SessionManager"
                          " -m org.gnome.SessionManager." + method + " " + arguments + " 2>/dev/null");
    }

private:
    std::string m_address;
    std::filesystem::path m_log;
    pid_t m_pid = -1;
    pid_t m_systemBus = -1;
};

}  // namespace testing_support
