#include "command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

bool MatchSwitch(std::string_view argument, char letter)
{
    if (!argument.empty() && (argument.front() == '-' || argument.front() == '/')) argument.remove_prefix(1);
    return argument.size() == 1 &&
           std::tolower(static_cast<unsigned char>(argument[0])) == std::tolower(static_cast<unsigned char>(letter));
}

unsigned long ParseWindowId(const char* text)
{
    if (!text) return 0;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    // strtoull would take a sign or leading blanks: only digits are a window id.
    if (!std::isxdigit(static_cast<unsigned char>(*text)) || (base == 10 && !std::isdigit(static_cast<unsigned char>(*text))))
        return 0;
    errno = 0;
    char* end = nullptr;
    unsigned long long id = std::strtoull(text, &end, base);
    if (errno != 0 || *end != '\0' || id > 0xFFFFFFFFull) return 0;
    return static_cast<unsigned long>(id);
}

namespace {

// "--name" or "-name".
bool IsOption(std::string_view argument, std::string_view name)
{
    if (argument.starts_with("--")) argument.remove_prefix(2);
    else if (argument.starts_with("-")) argument.remove_prefix(1);
    else return false;
    return argument == name;
}

bool IsHostOption(std::string_view argument)
{
    return IsOption(argument, "root") || IsOption(argument, "window-id") || IsOption(argument, "help") ||
           IsOption(argument, "version") || IsOption(argument, "h") || IsOption(argument, "daemon") ||
           IsOption(argument, "after");
}

RunRequest Failure(std::string reason)
{
    RunRequest request;
    request.quiet = false;
    request.error = "glimmora: " + std::move(reason);
    return request;
}

// Whole seconds, 1 to a day; 0 for anything else.
int ParseSeconds(const char* text)
{
    if (!text || !std::isdigit(static_cast<unsigned char>(*text))) return 0;
    errno = 0;
    char* end = nullptr;
    long seconds = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || seconds < 1 || seconds > kMaxAfterSeconds) return 0;
    return static_cast<int>(seconds);
}

RunRequest ParseHostOptions(int argc, const char* const* argv, const char* hostedWindow)
{
    bool root = false;
    bool daemon = false;
    const char* after = nullptr;
    const char* windowId = nullptr;
    bool hasWindowId = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        if (IsOption(arg, "help") || IsOption(arg, "h")) return RunRequest{RunRequest::Mode::Help, 0, {}, false};
        if (IsOption(arg, "version")) return RunRequest{RunRequest::Mode::Version, 0, {}, false};
        if (IsOption(arg, "root")) {
            root = true;
        } else if (IsOption(arg, "daemon")) {
            daemon = true;
        } else if (IsOption(arg, "after")) {
            if (i + 1 >= argc) return Failure("--after needs a number of seconds");
            after = argv[++i] ? argv[i] : "";
        } else if (IsOption(arg, "window-id")) {
            if (i + 1 >= argc) return Failure("--window-id needs a window id");
            hasWindowId = true;
            windowId = argv[++i];
        } else {
            return Failure("unknown option '" + std::string(arg) + "' (see glimmora --help)");
        }
    }
    RunRequest request;
    request.quiet = false;
    if (after && !daemon) return Failure("--after goes with --daemon");
    if (daemon) {
        if (root || hasWindowId) return Failure("--daemon runs the full-screen show; it takes no host window");
        if (after) {
            request.afterSeconds = ParseSeconds(after);
            if (!request.afterSeconds)
                return Failure("--after: '" + std::string(after) + "' is not a number of seconds from 1 to " +
                               std::to_string(kMaxAfterSeconds));
        }
        request.mode = RunRequest::Mode::Daemon;
        return request;
    }
    if (hasWindowId) {
        // xscreensaver's settings preview: "--root --window-id ID"; the id wins.
        request.hostWindow = ParseWindowId(windowId);
        if (!request.hostWindow) return Failure("--window-id: '" + std::string(windowId ? windowId : "") + "' is not a window id");
        request.mode = RunRequest::Mode::Preview;
        return request;
    }
    if (root) {
        if (!hostedWindow || !*hostedWindow) return Failure("--root: XSCREENSAVER_WINDOW is not set");
        request.hostWindow = ParseWindowId(hostedWindow);
        if (!request.hostWindow)
            return Failure("--root: XSCREENSAVER_WINDOW='" + std::string(hostedWindow) + "' is not a window id");
        request.mode = RunRequest::Mode::Hosted;
    }
    return request;
}

}  // namespace

RunRequest ParseCommandLine(int argc, const char* const* argv, const char* hostedWindow)
{
    RunRequest request;
    if (argc < 2) {
        request.mode = RunRequest::Mode::FullScreen;
        return request;
    }
    std::string_view first = argv[1] ? argv[1] : "";
    // Long options are the X11 hosts' words; a lone dash before a letter is a screen-saver switch.
    if (first.starts_with("--") || IsHostOption(first)) return ParseHostOptions(argc, argv, hostedWindow);
    if (MatchSwitch(first, 'c') || MatchSwitch(first, 's')) {
        request.mode = RunRequest::Mode::FullScreen;
    } else if (MatchSwitch(first, 'p')) {
        request.hostWindow = ParseWindowId(argc > 2 ? argv[2] : nullptr);
        request.mode = request.hostWindow ? RunRequest::Mode::Preview : RunRequest::Mode::Exit;
    }
    return request;
}

std::string UsageText()
{
    return "Usage: glimmora [s | c | p WINDOW | --root | --window-id WINDOW | --daemon [--after SECONDS]\n"
           "                | --help | --version]\n"
           "A picture slideshow screen saver with background music.\n"
           "\n"
           "  (none), s, c          own full screen: the show on the primary monitor, the others\n"
           "                        black, music playing; input and losing the focus end it as\n"
           "                        set in Tavindo\n"
           "  p WINDOW              preview inside the X11 window WINDOW (decimal or 0x hex), no music\n"
           "  --root                hosted: the whole show, music included, inside the window that\n"
           "                        XSCREENSAVER_WINDOW names (xscreensaver, xsecurelock); the host\n"
           "                        owns input and ends the show\n"
           "  --window-id WINDOW    a preview inside WINDOW, as xscreensaver's settings ask\n"
           "  --daemon              wait until the desktop has been idle for the minutes set in\n"
           "                        Tavindo (IdleMinutes, default 10), run the full-screen show,\n"
           "                        and wait again when it ends; one per desktop session\n"
           "  --after SECONDS       with --daemon: wait this long instead\n"
           "  --help, --version     this text; the version\n"
           "A leading - or / before a letter is allowed. SIGTERM, SIGINT or SIGHUP end any show.\n"
           "\n"
           "Environment:\n"
           "  XSCREENSAVER_WINDOW   the host's window for --root\n"
           "  XDG_CONFIG_HOME       the settings are in $XDG_CONFIG_HOME/Kesmaro/Tavindo.reg\n"
           "                        (default ~/.config), written by Tavindo\n"
           "  XDG_RUNTIME_DIR       where instances on the same desktop agree which one plays music\n"
           "  GLIMMORA_AUDIO        sound output: alsa (default), alsa:DEVICE, null, wav:FOLDER\n"
           "  GLIMMORA_TRACE=1      one line per event on standard error\n"
           "  DISPLAY               the X server\n"
           "  WAYLAND_DISPLAY       the Wayland compositor\n";
}
