#pragma once
// Glimmora as a process on a private X server, with a media folder and a settings file of the test.

// GoogleTest before Xlib: Xlib's macros (None, Status, Bool) would break its headers.
#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/sanitizer_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_screen.h"
#include "tests/support/xvfb.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <optional>
#include <sstream>

namespace testing_support {

struct ShowSettings {
    int pace = 0;        // "Speed": 0 is 10 s per picture, 100 is 100 ms
    int sequence = 1;    // by name
    int stop = 7;
    int panel = 0;
    int mvSize = 1;      // full screen
    int sirent = 0;
};

class ShowTest : public ::testing::Test {
protected:
    const std::string kGlimmora = std::string(GLIMMORA_BIN_DIR) + "/glimmora";
    TempDir config;
    TempDir runtime;
    TempDir media;
    std::unique_ptr<Xvfb> x;
    std::string audio = "null";  // GLIMMORA_AUDIO of the show

    void SetUp() override
    {
        x = std::make_unique<Xvfb>();
        ASSERT_TRUE(x->ok());
    }

    std::vector<std::string> Env() const
    {
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + config.path().string(),
                                     "XDG_RUNTIME_DIR=" + runtime.path().string(), "GLIMMORA_TRACE=1",
                                     "DISPLAY=" + x->display(), "GLIMMORA_AUDIO=" + audio};
        for (std::string& e : SanitizerEnv()) env.push_back(std::move(e));
        return env;
    }

    void WriteSettings(const ShowSettings& s)
    {
        std::ostringstream reg;
        auto dword = [&](const char* name, int v) {
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(v));
            reg << '"' << name << "\"=dword:" << hex << "\n";
        };
        reg << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n";
        reg << "\"DataPath\"=\"" << media.path().string() << "\"\n";
        dword("Speed", s.pace);
        dword("Sequence1", s.sequence);
        dword("Sequence2", 1);
        dword("MvSize", s.mvSize);
        dword("Stop", s.stop);
        dword("Sirent", s.sirent);
        dword("Repeat", 1);
        dword("Panel", s.panel);
        config.Write("Kesmaro/Tavindo.reg", reg.str());
    }

    std::unique_ptr<ChildProcess> Start(const ShowSettings& s, std::vector<std::string> args = {"s"})
    {
        WriteSettings(s);
        std::vector<std::string> argv{kGlimmora};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<ChildProcess>(argv, Env());
    }

    // How soon after what ends the show the process must be gone. A sanitizer build checks for
    // leaks, or waits for its threads, on the way out, which takes a good part of a second itself.
    static constexpr std::chrono::milliseconds kPromptExit{GLIMMORA_SANITIZED ? 1500 : 300};

    // Presses a key on the show's window and returns the time from the key's sending to the end
    // of the process's main thread, as ExitTimed does; nothing also when it did not end with "end key".
    std::optional<std::chrono::milliseconds> EndWithKeyTimed(ChildProcess& p, const std::function<void()>& release = {})
    {
        std::string window = Shell("timeout 20 xdotool search --sync --onlyvisible --classname glimmora | head -n1");
        Shell("xdotool windowfocus --sync " + window);
        auto pressed = std::chrono::steady_clock::now();
        Shell("xdotool key a");
        std::optional<std::chrono::milliseconds> took = ExitTimed(p, pressed, release);
        if (p.output().find("\nend key\n") == std::string::npos) return std::nullopt;
        return took;
    }

    // Waits for the trace to show `end` and returns the time from then to the end of the
    // process's main thread, as ExitTimed below does.
    std::optional<std::chrono::milliseconds> ExitTimed(ChildProcess& p, const std::string& end,
                                                       const std::function<void()>& release = {})
    {
        if (!p.WaitForOutput(end)) return std::nullopt;
        return ExitTimed(p, std::chrono::steady_clock::now(), release);
    }

    // The time from `since` to the end of the process's main thread; nothing when it did not end,
    // or not with status 0. A thread stuck in the kernel on a file system that stopped answering
    // can keep an ended process from being reaped; `release` (when given) ends that file system
    // before the reaping.
    std::optional<std::chrono::milliseconds> ExitTimed(ChildProcess& p, std::chrono::steady_clock::time_point since,
                                                       const std::function<void()>& release = {})
    {
        const std::string stat = "/proc/" + std::to_string(p.pid()) + "/stat";
        auto until = since + std::chrono::seconds(20);
        // Ended: a zombie, waiting to be reaped.
        while (std::chrono::steady_clock::now() < until && ProcessState(stat) != 'Z')
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
        if (release) release();
        std::optional<int> status = p.Wait();
        if (!status || *status != 0) return std::nullopt;
        return took;
    }

    static char ProcessState(const std::string& statFile)
    {
        std::ifstream in(statFile);
        std::string line;
        std::getline(in, line);
        std::size_t close = line.rfind(')');
        return close == std::string::npos || close + 2 >= line.size() ? 'Z' : line[close + 2];
    }

    // Runs a shell command against the test's display (xdotool, convert).
    std::string Shell(const std::string& command) const
    {
        return RunCapture("DISPLAY=" + x->display() + " " + command);
    }
};

// A real window manager on the test's display, for as long as the object lives.
class Openbox {
public:
    // Its configuration and cache folders are the test's own, never the user's.
    explicit Openbox(const std::string& display)
        : m_process(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                    {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + m_home.path().string(),
                     "XDG_CACHE_HOME=" + m_home.path().string(), "HOME=" + m_home.path().string()})
    {
        X11Screen screen;
        Atom check = XInternAtom(screen.display(), "_NET_SUPPORTING_WM_CHECK", False);
        m_ready = X11Screen::WaitUntil([&] {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            bool found = XGetWindowProperty(screen.display(), screen.root(), check, 0, 1, False, AnyPropertyType,
                                            &type, &format, &items, &after, &data) == Success && data && items == 1;
            if (data) XFree(data);
            return found;
        });
    }
    bool ok() const { return m_ready; }

private:
    TempDir m_home;
    ChildProcess m_process;
    bool m_ready = false;
};

// The windows a window manager lists for task bars (_NET_CLIENT_LIST).
inline std::vector<Window> ClientList(const X11Screen& screen)
{
    std::vector<Window> found;
    Atom list = XInternAtom(screen.display(), "_NET_CLIENT_LIST", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(screen.display(), screen.root(), list, 0, 1024, False, XA_WINDOW, &type, &format, &items,
                           &after, &data) == Success && data) {
        auto* windows = reinterpret_cast<Window*>(data);
        found.assign(windows, windows + items);
    }
    if (data) XFree(data);
    return found;
}

// Those of them that belong to a process (_NET_WM_PID).
inline std::vector<Window> ManagedWindowsOf(const X11Screen& screen, long pid)
{
    std::vector<Window> found;
    Atom pidAtom = XInternAtom(screen.display(), "_NET_WM_PID", False);
    for (Window w : ClientList(screen)) {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* p = nullptr;
        if (XGetWindowProperty(screen.display(), w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                               &p) == Success && p && n == 1 && *reinterpret_cast<long*>(p) == pid)
            found.push_back(w);
        if (p) XFree(p);
    }
    return found;
}

inline bool Near(std::uint32_t pixel, std::uint32_t colour, int tolerance = 6)
{
    for (int shift : {0, 8, 16}) {
        int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((colour >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

}  // namespace testing_support
