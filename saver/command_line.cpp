/*
 * Turns the argument list into a RunRequest and starts nothing itself. ParseCommandLine looks at
 * the first argument to choose between two grammars: the single letters, which are decided on the
 * spot, and the host options, which ParseHostOptions scans before checking that they go together.
 * Errors on the option side pass through Failure and carry a message; on the letter side they
 * leave the mode at Exit in silence. Window ids from arguments and from the environment go through
 * ParseWindowId.
 */
#include "command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// One leading character goes at most: "-S" and "/s" match 's', while "--s" leaves "-s" and fails
// the length test.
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
    // strtoull reports overflow through errno but does not clear it on success, so an old error
    // would spoil a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long id = std::strtoull(text, &end, base);
    // The whole text must be used up: "12ab" stops at 'a' and gives 0, as does 4294967296, one
    // past 32 bits. "0x1A00007" gives 27262983.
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

// Lets the one-dash spellings reach the option parser; without it "-root" would fall through to
// the letters and end silently. A word added here must be known to ParseHostOptions too, or it is
// refused there as unknown.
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
    // The digit test keeps out the sign and leading blanks that strtol would accept. "86400"
    // passes; "86401", "0" and "10s" give 0.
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
        // Help and version end the scan at once, so what follows them is not checked, but an
        // unknown option in front of them still fails.
        if (IsOption(arg, "help") || IsOption(arg, "h")) return RunRequest{RunRequest::Mode::Help, 0, {}, false};
        if (IsOption(arg, "version")) return RunRequest{RunRequest::Mode::Version, 0, {}, false};
        if (IsOption(arg, "root")) {
            root = true;
        } else if (IsOption(arg, "daemon")) {
            daemon = true;
        } else if (IsOption(arg, "after")) {
            if (i + 1 >= argc) return Failure("--after needs a number of seconds");
            // The next argument is the value whatever it looks like, so "--daemon --after --help"
            // fails as a bad number and shows no help. A null entry becomes "" because a null
            // pointer in after means that the option was not given.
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
    // Combinations are judged after the scan, so the order of the options does not matter.
    if (after && !daemon) return Failure("--after goes with --daemon");
    if (daemon) {
        if (root || hasWindowId) return Failure("--daemon runs the full-screen show; it takes no host window");
        if (after) {
            request.afterSeconds = ParseSeconds(after);
            // The 0 must be refused here: passed on in the request it would mean the stored
            // minutes.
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
        // A missing or bad id ends in silence, since error stays empty and quiet stays true;
        // arguments behind the id are not looked at.
        request.hostWindow = ParseWindowId(argc > 2 ? argv[2] : nullptr);
        request.mode = request.hostWindow ? RunRequest::Mode::Preview : RunRequest::Mode::Exit;
    }
    return request;
}

// Nothing ties this text to the parser: an option added to ParseHostOptions needs its row here as
// well. The columns are aligned by hand with each kana or kanji counted as two cells.
std::string UsageText()
{
    return "使い方: glimmora [s | c | p ウィンドウ | --root | --window-id ウィンドウ | --daemon [--after 秒]\n"
           "                | --help | --version]\n"
           "BGM 付きの画像スライドショーのスクリーンセーバーです。\n"
           "\n"
           "  (なし), s, c          自前の全画面: 主モニターにショー、ほかのモニターは黒、BGM を\n"
           "                        演奏。入力やフォーカスを失うと、Tavindo の設定どおりに終了\n"
           "  p ウィンドウ          X11 のウィンドウ (10 進か 0x の 16 進) の中にプレビュー、BGM なし\n"
           "  --root                ホスト内: XSCREENSAVER_WINDOW が示すウィンドウの中に BGM も含めて\n"
           "                        ショー全体 (xscreensaver、xsecurelock)。入力はホストが受け取り、\n"
           "                        ショーを終わらせるのもホスト\n"
           "  --window-id ウィンドウ  xscreensaver の設定画面が求める、ウィンドウの中のプレビュー\n"
           "  --daemon              Tavindo で決めた時間 (IdleMinutes、既定 10 分) デスクトップが\n"
           "                        操作されないと全画面のショーを始め、終わるとまた待つ。\n"
           "                        デスクトップのセッションごとに 1 つ\n"
           "  --after 秒            --daemon で、設定の時間の代わりにこの秒数だけ待つ\n"
           "  --help, --version     この説明、バージョン\n"
           "文字の前の - や / も使えます。SIGTERM、SIGINT、SIGHUP でどのショーも終わります。\n"
           "\n"
           "環境変数:\n"
           "  XSCREENSAVER_WINDOW   --root のときのホストのウィンドウ\n"
           "  XDG_CONFIG_HOME       設定は $XDG_CONFIG_HOME/Kesmaro/Tavindo.reg (既定は ~/.config)、\n"
           "                        Tavindo が書き込む\n"
           "  XDG_RUNTIME_DIR       同じデスクトップのどのインスタンスが BGM を演奏するかを決める場所\n"
           "  GLIMMORA_AUDIO        音の出力: alsa (既定)、alsa:デバイス、null、wav:フォルダ\n"
           "  GLIMMORA_TRACE=1      出来事ごとに 1 行を標準エラーに書く\n"
           "  DISPLAY               X サーバー\n"
           "  WAYLAND_DISPLAY       Wayland コンポジター\n";
}
