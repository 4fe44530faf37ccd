#pragma once
// A private headless sway for one test: two virtual outputs, the pixman renderer, a private
// configuration and runtime folder, stopped by its pid. Sway refuses to run as root, so a test
// that runs as root starts it as the unprivileged user "nobody" (override: GLIMMORA_SWAY_USER);
// the test's own clients (root) reach its socket by its absolute path in WAYLAND_DISPLAY.
//
// What a test does with it:
//   SwaySession sway;                       // started; sway.ok() or sway.error()
//   ChildProcess show({...}, sway.ClientEnv());
//   sway.Screenshot("HEADLESS-1", path);    // grim -o
//   sway.Keys({"-k", "Escape"});            // wtype arguments (a keyboard for these keys only)
//   VirtualKeyboard keyboard(sway);         // a keyboard that stays in the seat
//   VirtualPointer pointer(sway);           // zwlr_virtual_pointer_v1 (the seat has no pointer)
//   pointer.MoveTo(x, y); pointer.Move(dx, dy); pointer.Click();
//   sway.Command("output HEADLESS-2 disable");  // swaymsg
//
// With no background program an output shows sway's empty desktop, an even dark grey (never black).
//
// Readiness is the compositor's own: the configuration's last line writes the socket's name into
// a file once sway runs its startup commands, and the test waits for that file.

#include "pipewire.h"  // SpawnWithEnv, StopChild
#include "process.h"
#include "temp_dir.h"
#include "wait_until.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

struct SwayOutput {
    std::string name;  // HEADLESS-1, HEADLESS-2, ...
    int width;
    int height;
    int x;
    int y;
};

class SwaySession {
public:
    // The default layout: HEADLESS-1 (800 x 600 at 0,0) beside HEADLESS-2 (640 x 480 at 800,0).
    static std::vector<SwayOutput> DefaultOutputs()
    {
        return {{"HEADLESS-1", 800, 600, 0, 0}, {"HEADLESS-2", 640, 480, 800, 0}};
    }

    // `extraConfig`: further lines for sway's configuration.
    explicit SwaySession(std::vector<SwayOutput> outputs = DefaultOutputs(), const std::string& extraConfig = {})
        : m_outputs(std::move(outputs))
    {
        m_error = Start(extraConfig);
    }
    ~SwaySession() { Stop(); }
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    pid_t pid() const { return m_pid; }
    const std::vector<SwayOutput>& outputs() const { return m_outputs; }
    // The absolute path of sway's socket: WAYLAND_DISPLAY for clients.
    const std::string& socket() const { return m_socket; }
    const std::filesystem::path& folder() const { return m_dir.path(); }
    std::string Log() const { return ReadWholeFile(m_dir / "sway.log"); }

    // The environment a Wayland client of this sway runs with (for ChildProcess and SpawnWithEnv):
    // the socket, a runtime folder of its own and no X display, so that nothing reaches an X server.
    std::vector<std::string> ClientEnv() const
    {
        return {"WAYLAND_DISPLAY=" + m_socket, "XDG_RUNTIME_DIR=" + (m_dir / "client-runtime").string(),
                "DISPLAY=", "QT_QPA_PLATFORM=wayland", "XDG_SESSION_TYPE=wayland"};
    }

    // Ends sway (SIGTERM, then SIGKILL) and reaps it; a test may do so to see its clients cope.
    void Stop()
    {
        if (m_pid > 0) StopChild(m_pid);
        m_pid = -1;
    }

    // Kills sway at once, as a crash would.
    void Kill()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    // Runs a tool against this sway and returns its exit status (-1 when it could not run).
    int RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const
    {
        pid_t pid = SpawnWithEnv(argv, ClientEnv(), m_dir / "tools.log");
        if (pid <= 0) return -1;
        auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (std::chrono::steady_clock::now() >= until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                return -1;
            }
            ::poll(nullptr, 0, 5);
        }
    }

    // A screenshot of one output as PNG (grim -o), with the pointer's image when `withCursor`.
    // True when the file was written.
    bool Screenshot(const std::string& output, const std::filesystem::path& png, bool withCursor = false) const
    {
        std::error_code ec;
        std::filesystem::remove(png, ec);
        std::vector<std::string> argv{"grim", "-o", output};
        if (withCursor) argv.push_back("-c");
        argv.push_back(png.string());
        return RunTool(argv) == 0 && std::filesystem::exists(png);
    }

    // Keys through a virtual keyboard: wtype's own arguments ("-k", "Escape"; "-M", "alt", ...).
    bool Keys(const std::vector<std::string>& wtypeArgs) const
    {
        std::vector<std::string> argv{"wtype"};
        argv.insert(argv.end(), wtypeArgs.begin(), wtypeArgs.end());
        return RunTool(argv) == 0;
    }

    // A sway command (swaymsg); true when sway accepted it.
    bool Command(const std::string& command) const
    {
        return RunTool({"swaymsg", "-s", m_ipc, command}) == 0;
    }

    // What swaymsg -t TYPE answers (get_tree, get_outputs, get_seats, ...), as JSON text.
    std::string Query(const std::string& type) const
    {
        std::string cmd = "env -u DISPLAY SWAYSOCK='" + m_ipc + "' swaymsg -r -t " + type + " 2>/dev/null";
        return RunCapture(cmd);
    }

private:
    std::string Start(const std::string& extraConfig)
    {
        if (m_dir.path().empty()) return "no temporary folder";
        uid_t uid = ::geteuid();
        gid_t gid = ::getegid();
        const bool asOther = uid == 0;
        if (asOther) {
            const char* name = std::getenv("GLIMMORA_SWAY_USER");
            passwd* user = ::getpwnam(name && *name ? name : "nobody");
            if (!user) return "no unprivileged user to run sway as";
            uid = user->pw_uid;
            gid = user->pw_gid;
        }
        // The folder is passable for sway's user; its runtime folder is that user's alone, as a
        // session's is; the clients' runtime folder is ours.
        ::chmod(m_dir.path().c_str(), 0755);
        const std::filesystem::path runtime = m_dir / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(m_dir / "client-runtime");
        ::chmod((m_dir / "client-runtime").c_str(), 0700);
        if (::chown(runtime.c_str(), uid, gid) != 0) return "cannot hand the runtime folder over";
        ::chmod(runtime.c_str(), 0700);
        m_ipc = (runtime / "sway-ipc.sock").string();
        const std::filesystem::path ready = runtime / "ready";

        std::string config =
            "xwayland disable\n"
            "default_border none\n"
            "focus_follows_mouse no\n"
            "seat * hide_cursor 0\n";
        for (const SwayOutput& o : m_outputs)
            config += "output " + o.name + " mode " + std::to_string(o.width) + "x" + std::to_string(o.height) +
                      " position " + std::to_string(o.x) + " " + std::to_string(o.y) + "\n";
        config += extraConfig + "\n";
        config += "exec sh -c 'echo \"$WAYLAND_DISPLAY\" > " + ready.string() + ".tmp && mv " + ready.string() +
                  ".tmp " + ready.string() + "'\n";
        const std::filesystem::path configFile = m_dir.Write("sway.config", config);
        ::chmod(configFile.c_str(), 0644);

        std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime.string(),
                                     "HOME=" + runtime.string(),
                                     "WLR_BACKENDS=headless",
                                     "WLR_HEADLESS_OUTPUTS=" + std::to_string(m_outputs.size()),
                                     "WLR_RENDERER=pixman",
                                     "WLR_LIBINPUT_NO_DEVICES=1",
                                     "SWAYSOCK=" + m_ipc,
                                     "DISPLAY",
                                     "WAYLAND_DISPLAY",
                                     "WAYLAND_SOCKET",
                                     "DBUS_SESSION_BUS_ADDRESS"};
        m_pid = SpawnWithEnv({"sway", "-c", configFile.string()}, env, m_dir / "sway.log", -1,
                             asOther ? std::optional<DropTo>(DropTo{uid, gid}) : std::nullopt);
        if (m_pid <= 0) return "cannot start sway";
        bool up = WaitUntil(
            [&] {
                if (std::filesystem::exists(ready)) return true;
                return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid ? (m_pid = -1, true) : false;
            },
            std::chrono::seconds(20));
        if (m_pid <= 0) return "sway ended at its start: " + Log();
        if (!up) return "sway did not come up: " + Log();
        std::string name = ReadWholeFile(ready);
        while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
        if (name.empty()) return "sway gave no socket name";
        m_socket = (runtime / name).string();
        return {};
    }

    std::vector<SwayOutput> m_outputs;
    TempDir m_dir;
    pid_t m_pid = -1;
    std::string m_socket;
    std::string m_ipc;
    std::string m_error;
};

// A pointer for the headless seat: our small zwlr_virtual_pointer_v1 client
// (tests/support/wl_virtual_pointer.c), kept running so that the seat keeps one pointer for the
// whole test. Each call returns once the compositor has handled the request.
class VirtualPointer {
public:
    explicit VirtualPointer(const SwaySession& sway)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> env = sway.ClientEnv();
        const std::string tool = std::string(GLIMMORA_BIN_DIR) + "/wl_virtual_pointer";
        // SpawnWithEnv takes only stdout; the commands come in on a pipe of our own.
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) vars.push_back(*e);
        for (const std::string& v : env) vars.push_back(v);
        std::vector<char*> envp;
        for (std::string& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(tool.c_str()), nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        m_ok = Answer();
    }
    ~VirtualPointer()
    {
        if (m_in >= 0) ::close(m_in);
        if (m_out >= 0) ::close(m_out);
        if (m_pid > 0) StopChild(m_pid);
    }
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    bool ok() const { return m_ok; }
    // To (x, y) in the layout's pixels, within the box (0, 0, width, height) that covers all outputs.
    bool MoveTo(int x, int y, int width, int height)
    {
        return Send("abs " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
                    std::to_string(height));
    }
    bool Move(double dx, double dy) { return Send("rel " + std::to_string(dx) + " " + std::to_string(dy)); }
    // BTN_LEFT 0x110, BTN_RIGHT 0x111, BTN_MIDDLE 0x112, BTN_SIDE 0x113.
    bool Click(int button = 0x110) { return Send("click " + std::to_string(button)); }
    bool Scroll(double amount) { return Send("scroll " + std::to_string(amount)); }

private:
    bool Send(const std::string& line)
    {
        if (!m_ok) return false;
        std::string text = line + "\n";
        if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
        return Answer();
    }
    // The tool says "ok" after each request (and once at its start) once the compositor has it.
    bool Answer()
    {
        std::string got;
        char c;
        pollfd p{m_out, POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0 && ::read(m_out, &c, 1) == 1) {
            if (c == '\n') return got == "ok";
            got += c;
        }
        return false;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_ok = false;
};

// A keyboard that stays in the headless seat while the object lives, as a desktop's does: wtype
// pressing one unused key and then waiting. Keys sent with Keys() then reach a client that bound
// the seat's keyboard long before; without it each wtype brings a keyboard of its own, which may
// be gone again before the client has bound it. Make it before the client starts.
class VirtualKeyboard {
public:
    explicit VirtualKeyboard(const SwaySession& sway) : m_sway(sway)
    {
        m_pid = SpawnWithEnv({"wtype", "-k", "F24", "-s", "600000", "-k", "F24"}, sway.ClientEnv(),
                             sway.folder() / "tools.log");
        m_ok = m_pid > 0 && WaitUntil([&] { return sway.Query("get_inputs").find("\"keyboard\"") != std::string::npos; },
                                      std::chrono::seconds(10), std::chrono::milliseconds(20));
    }
    ~VirtualKeyboard() { StopChild(m_pid); }
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    bool ok() const { return m_ok; }
    // wtype's arguments for the keys: {"-k", "a"}.
    bool Keys(const std::vector<std::string>& wtypeArgs) const { return m_sway.Keys(wtypeArgs); }

private:
    const SwaySession& m_sway;
    pid_t m_pid = -1;
    bool m_ok = false;
};

}  // namespace testing_support
