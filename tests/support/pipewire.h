#pragma once
// A private PipeWire sound server for one test, as a desktop runs it: its own session bus,
// pipewire, wireplumber and pipewire-pulse, with one null sink as the default output, all in a
// private XDG_RUNTIME_DIR, so that tests running at the same time never meet. Every step waits
// for a condition (a socket, the sink, a recording stream), never for a fixed time, and every
// process is stopped by its pid.
//
// The test's own process reaches the server through ScopedServerEnv; child processes through
// Env(). What reached the sink is recorded from its monitor with MonitorRecording.

#include "process.h"
#include "temp_dir.h"
#include "wait_until.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// The user and group a child drops to before it runs its program (root tests start servers that
// refuse root).
struct DropTo {
    uid_t uid;
    gid_t gid;
};

// A child process started with `env` applied to this process's environment (VAR=value sets, a
// bare VAR unsets); its standard output and error go to `log`, or its output to `stdoutFd`.
// Everything the child needs is made before the fork: the test process has threads.
inline pid_t SpawnWithEnv(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::filesystem::path& log, int stdoutFd = -1,
                          std::optional<DropTo> drop = std::nullopt)
{
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string var = *e;
        std::string name = var.substr(0, var.find('='));
        bool replaced = false;
        for (const std::string& change : env) replaced |= change.substr(0, change.find('=')) == name;
        if (!replaced) vars.push_back(var);
    }
    for (const std::string& change : env)
        if (change.find('=') != std::string::npos) vars.push_back(change);
    std::vector<char*> envp, args;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(devnull, 0);
        ::dup2(stdoutFd >= 0 ? stdoutFd : out, 1);
        ::dup2(out, 2);
        if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(drop->gid) != 0 || ::setuid(drop->uid) != 0))
            ::_exit(126);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(devnull);
    return pid;
}

// Stops a child by its pid: SIGTERM, then SIGKILL if it is still there after `grace`.
inline void StopChild(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(3))
{
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    auto until = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        ::poll(nullptr, 0, 10);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

class PipeWireServer {
public:
    static constexpr const char* kSink = "glimmora_test_sink";

    PipeWireServer()
    {
        m_error = Start();
        m_ok = m_error.empty();
    }

    ~PipeWireServer()
    {
        StopChild(m_pulse);
        StopChild(m_wireplumber);
        StopChild(m_pipewire);
        StopChild(m_bus);
    }
    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;

    bool ok() const { return m_ok; }
    // What went wrong, with the servers' own output.
    std::string error() const { return m_error + "\n" + ReadWholeFile(m_log); }
    // The environment that reaches this server and no other: VAR=value to set, a bare VAR to unset.
    const std::vector<std::string>& Env() const { return m_env; }
    const std::filesystem::path& RuntimeDir() const { return m_dir.path(); }

    // The server dies as if it had crashed; the session manager and the pulse server go with it.
    void KillServer()
    {
        for (pid_t* pid : {&m_pipewire, &m_pulse, &m_wireplumber}) {
            if (*pid > 0) {
                ::kill(*pid, SIGKILL);
                ::waitpid(*pid, nullptr, 0);
                *pid = -1;
            }
        }
    }

    // Runs pactl against this server; its standard output without the last newline.
    std::string Pactl(const std::string& arguments) const
    {
        std::string unset, set;
        for (const std::string& e : m_env) {
            if (e.find('=') == std::string::npos) unset += "-u " + e + " ";
            else set += "'" + e + "' ";
        }
        return RunCapture("env " + unset + set + "pactl " + arguments + " 2>/dev/null");
    }

private:
    // Starts the servers in order; what failed, or nothing.
    std::string Start()
    {
        const std::filesystem::path dir = m_dir.path();
        if (dir.empty()) return "no temporary folder";
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        m_log = dir / "servers.log";
        m_env = {"XDG_RUNTIME_DIR=" + dir.string(), "PIPEWIRE_RUNTIME_DIR=" + dir.string(),
                 "PULSE_RUNTIME_PATH=" + (dir / "pulse").string(), "PULSE_SERVER", "PIPEWIRE_REMOTE"};
        // The servers keep their settings and state in the folder too, and stay off any display.
        m_serverEnv = m_env;
        for (const char* var : {"XDG_CONFIG_HOME=config", "XDG_STATE_HOME=state", "XDG_DATA_HOME=data", "HOME="}) {
            std::string v = var;
            m_serverEnv.push_back(v.substr(0, v.find('=') + 1) + (dir / v.substr(v.find('=') + 1)).string());
        }
        m_serverEnv.insert(m_serverEnv.end(), {"DISPLAY", "WAYLAND_DISPLAY"});

        // The session bus first: wireplumber and pipewire-pulse expect one. It prints its address
        // once it listens.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return "pipe";
        m_bus = SpawnWithEnv({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                              "--address=unix:path=" + (dir / "bus").string(), "--print-address=1"},
                             m_serverEnv, m_log, fds[1]);
        ::close(fds[1]);
        std::string address = ReadLine(fds[0], std::chrono::seconds(10));
        ::close(fds[0]);
        if (address.empty()) return "dbus-daemon did not start";
        m_env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
        m_serverEnv.push_back(m_env.back());

        m_pipewire = SpawnWithEnv({"pipewire"}, m_serverEnv, m_log);
        if (!WaitUntil([&] { return std::filesystem::exists(dir / "pipewire-0"); })) return "pipewire did not start";
        m_wireplumber = SpawnWithEnv({"wireplumber"}, m_serverEnv, m_log);
        m_pulse = SpawnWithEnv({"pipewire-pulse"}, m_serverEnv, m_log);
        if (!WaitUntil([&] { return std::filesystem::exists(dir / "pulse" / "native"); }))
            return "pipewire-pulse did not start";
        if (Pactl("load-module module-null-sink sink_name=" + std::string(kSink) +
                  " rate=48000 channels=2 sink_properties=device.description=GlimmoraTest").empty())
            return "the null sink could not be made";
        // The session manager makes the only sink the default one; streams are routed by then.
        if (!WaitUntil([&] { return Pactl("get-default-sink") == kSink; })) return "wireplumber chose no default sink";
        return {};
    }

    static std::string ReadLine(int fd, std::chrono::milliseconds deadline)
    {
        std::string line;
        auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
            char c;
            if (::read(fd, &c, 1) != 1) return {};
            if (c == '\n') return line;
            line += c;
        }
    }

    TempDir m_dir;
    std::filesystem::path m_log;
    std::vector<std::string> m_env;        // for the server's clients
    std::vector<std::string> m_serverEnv;  // for the servers themselves
    pid_t m_bus = -1, m_pipewire = -1, m_wireplumber = -1, m_pulse = -1;
    bool m_ok = false;
    std::string m_error;
};

// Sets the test process's own environment to reach `server` (PipeWireServer, PulseAudioServer)
// for as long as it lives.
class ScopedServerEnv {
public:
    template <class Server>
    explicit ScopedServerEnv(const Server& server)
    {
        for (const std::string& e : server.Env()) {
            std::size_t eq = e.find('=');
            std::string name = e.substr(0, eq);
            m_vars.push_back(std::make_unique<ScopedEnv>(name.c_str(), eq == std::string::npos
                                                                           ? std::nullopt
                                                                           : std::optional<std::string>(e.substr(eq + 1))));
        }
    }

private:
    std::vector<std::unique_ptr<ScopedEnv>> m_vars;
};

// Records the test sink's monitor as 48 kHz 16-bit stereo from construction until Stop. The
// recording's length is its clock: Now() is the frame being recorded at the moment of the call,
// give or take the recording's latency of 10 ms. That latency makes the server run in small steps,
// which a heavily loaded machine may break up: the tests that record run alone.
class MonitorRecording {
public:
    static constexpr int kRate = 48000;

    // `Server`: PipeWireServer or PulseAudioServer, anything with the test sink and an Env().
    template <class Server>
    explicit MonitorRecording(const Server& server) : m_file(m_dir / "monitor.raw")
    {
        int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_pid = SpawnWithEnv({"parec", "--device=" + std::string(PipeWireServer::kSink) + ".monitor",
                              "--format=s16le", "--rate=48000", "--channels=2", "--raw", "--latency-msec=10"},
                             server.Env(), m_dir / "parec.log", fd);
        ::close(fd);
        // Recording once samples arrive: everything played from now on is in the file.
        m_ok = WaitUntil([&] { return Bytes() >= 4 * kRate / 50; });
    }
    ~MonitorRecording() { StopChild(m_pid); }
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    bool ok() const { return m_ok; }
    std::uint64_t Now() const { return Bytes() / 4; }

    // Ends the recording; the left channel's samples.
    std::vector<std::int16_t> Stop()
    {
        StopChild(m_pid);
        m_pid = -1;
        std::string raw = ReadWholeFile(m_file);
        std::vector<std::int16_t> left(raw.size() / 4);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[4 * i]) | (static_cast<std::uint8_t>(raw[4 * i + 1]) << 8));
        return left;
    }

private:
    std::uint64_t Bytes() const
    {
        std::error_code ec;
        auto size = std::filesystem::file_size(m_file, ec);
        return ec ? 0 : size;
    }

    TempDir m_dir;
    std::filesystem::path m_file;
    pid_t m_pid = -1;
    bool m_ok = false;
};

}  // namespace testing_support
