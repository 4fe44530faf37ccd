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

class KWinSession {
public:
    KWinSession() { m_error = Start(); }
    ~KWinSession()
    {
        if (m_kwin > 0) StopChild(m_kwin);
        StopChild(m_session.bus);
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

    // Runs a KWin script (JavaScript, its `workspace` object) through KWin's scripting service on
    // the session bus and returns the lines it printed (print() goes to kwin's log), without their
    // prefix; empty when it could not run. KWin is the only witness of its own stacking order.
    std::string RunScript(const std::string& body)
    {
        const std::string name = "glimmora" + std::to_string(++m_scripts);
        const std::string marker = "GLIMMORA-" + name + " ";
        const std::string js = "function say(text) { print(\"" + marker + "\" + text); }\n" + body + "\nsay(\"done\");\n";
        const std::filesystem::path file = m_dir.Write(name + ".js", js);
        ::chmod(file.c_str(), 0644);
        std::string bus = "env -i PATH=/usr/bin:/bin DBUS_SESSION_BUS_ADDRESS=" + m_session.busAddress;
        for (const std::string& a : m_session.asNobody) bus += " " + a;
        bus += " dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.";
        RunCapture(bus + "loadScript string:" + file.string() + " string:" + name + " 2>&1");
        RunCapture(bus + "start 2>&1");
        std::string printed;
        WaitUntil([&] {
            printed.clear();
            const std::string log = Log();
            for (std::size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
                const std::size_t from = at + marker.size();
                printed += log.substr(from, log.find('\n', from) - from) + "\n";
            }
            return printed.find("done\n") != std::string::npos;
        });
        RunCapture(bus + "unloadScript string:" + name + " 2>&1");
        return printed;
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
        if (std::string error = m_session.Prepare(m_dir); !error.empty()) return error;
        const std::filesystem::path runtime = m_session.runtime;
        const std::filesystem::path kwin = m_dir / "kwin_wayland";
        std::error_code ec;
        std::filesystem::copy_file("/usr/bin/kwin_wayland", kwin, ec);
        if (ec) return "cannot copy kwin_wayland: " + ec.message();
        ::chmod(kwin.c_str(), 0755);
        const std::vector<std::string>& asNobody = m_session.asNobody;
        // QT_LOGGING_RULES: what scripts print reaches the log (RunScript).
        const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + runtime.string(),
                                           "DBUS_SESSION_BUS_ADDRESS=" + m_session.busAddress, "DISPLAY",
                                           "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE=wayland",
                                           "QT_LOGGING_RULES=js.debug=true"};
        if (std::string error = m_session.StartBus(m_dir, {"--session", "--address=" + m_session.busAddress}, env);
            !error.empty())
            return error;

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
    NobodySession m_session;
    pid_t m_kwin = -1;
    std::string m_socket;
    std::string m_error;
    int m_scripts = 0;
};

}  // namespace testing_support
