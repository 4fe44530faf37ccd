/*
 * Checks how glimmora's arguments are read, one table per test. A row holds arguments or a host
 * window text with the expected result, and a loop passes it to MatchSwitch or ParseCommandLine.
 * The window text goes in as a parameter, so the real environment plays no part. The expectations
 * are non-fatal, so a failing row does not hide the rows after it.
 */
#include "saver/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The whole argument must be one optional prefix character and one letter, with case ignored.
// "//s" fails because one prefix at most is taken, "/c:42" because nothing may follow the letter.
TEST(CommandLine, SwitchesMatchOneLetterAfterAnOptionalDashOrSlash)
{
    struct Case { const char* arg; char letter; bool match; };
    const Case cases[] = {
        {"s", 's', true},  {"/S", 's', true}, {"-s", 's', true},  {"/C", 'c', true},
        {"/c:42", 'c', false}, {"/s2", 's', false}, {"//s", 's', false}, {"", 's', false},
        {"/", 's', false}, {"x", 's', false}, {"-P", 'p', true},  {"ss", 's', false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchSwitch(c.arg, c.letter), c.match) << c.arg;
}

TEST(CommandLine, ChoosesTheRunMode)
{
    using Mode = RunRequest::Mode;
    // The args leave out the program name, which the loop puts in front. A host of 0 stands for no
    // window.
    struct Case { std::vector<const char*> args; Mode mode; unsigned long host; };
    // Numbers must be digits from end to end: "12abc", " 12" and "-5" all end in Exit. 0x1FFFFFFFF
    // needs 33 bits and is refused, even where unsigned long has 64. An explicit --window-id wins
    // over --root, and --version wins over --root too.
    const Case cases[] = {
        {{}, Mode::FullScreen, 0},
        {{"s"}, Mode::FullScreen, 0},        {{"/S"}, Mode::FullScreen, 0},
        {{"-c"}, Mode::FullScreen, 0},       {{"/C", "extra"}, Mode::FullScreen, 0},
        {{"/c:42"}, Mode::Exit, 0},          {{"x"}, Mode::Exit, 0},
        {{"/s2"}, Mode::Exit, 0},            {{"/p:42"}, Mode::Exit, 0},
        {{"p", "4194311"}, Mode::Preview, 4194311},
        {{"/P", "12"}, Mode::Preview, 12},
        {{"p"}, Mode::Exit, 0},              {{"p", "0"}, Mode::Exit, 0},
        {{"p", "abc"}, Mode::Exit, 0},       {{"p", "12abc"}, Mode::Exit, 0},
        {{"p", "-5"}, Mode::Exit, 0},        {{"p", "99999999999999999999"}, Mode::Exit, 0},
        {{"p", "0x600E22"}, Mode::Preview, 0x600E22},  {{"p", "0x"}, Mode::Exit, 0},
        {{"p", "0x1FFFFFFFF"}, Mode::Exit, 0},         {{"p", " 12"}, Mode::Exit, 0},
        {{"--root"}, Mode::Hosted, 0x600008},          {{"-root"}, Mode::Hosted, 0x600008},
        {{"--root", "--window-id", "0x600E22"}, Mode::Preview, 0x600E22},
        {{"-window-id", "4194311"}, Mode::Preview, 4194311},
        {{"--window-id", "x"}, Mode::Exit, 0},         {{"--window-id"}, Mode::Exit, 0},
        {{"--help"}, Mode::Help, 0},                   {{"-h"}, Mode::Help, 0},
        {{"--root", "--version"}, Mode::Version, 0},   {{"--bogus"}, Mode::Exit, 0},
    };
    for (const Case& c : cases) {
        // No null pointer closes this array, so the parser has to stop at argc.
        std::vector<const char*> argv{"glimmora"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunRequest r = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), "0x600008");
        std::string label = c.args.empty() ? "(none)" : std::string(c.args[0]);
        EXPECT_EQ(r.mode, c.mode) << label;
        EXPECT_EQ(r.hostWindow, c.host) << label;
        // The screen-saver letters end silently; the hosts' options say why.
        if (r.mode == Mode::Exit) {
            // Silence is expected when the first argument has no dash or has at most two
            // characters. So "p" and "/p:42" must leave the error empty, while "--bogus" must fill
            // it.
            EXPECT_EQ(r.error.empty(), label[0] != '-' || label.size() <= 2) << label;
        }
    }
}

TEST(CommandLine, TheDaemonTakesItsWaitInSecondsOrFromTheSettings)
{
    using Mode = RunRequest::Mode;
    struct Case { std::vector<const char*> args; Mode mode; int after; };
    // The accepted waits run from 1 to 86400 seconds, which is one day, and the order of the
    // options does not matter. An after of 0 means that no wait was given, so "--after 0" has to
    // be an error. --after needs --daemon, which in turn excludes --root and --window-id; --help
    // wins over --daemon.
    const Case cases[] = {
        {{"--daemon"}, Mode::Daemon, 0},                    {{"-daemon"}, Mode::Daemon, 0},
        {{"--daemon", "--after", "30"}, Mode::Daemon, 30},  {{"--after", "1", "--daemon"}, Mode::Daemon, 1},
        {{"--daemon", "--after", "86400"}, Mode::Daemon, 86400},
        {{"--daemon", "--after", "86401"}, Mode::Exit, 0},  {{"--daemon", "--after", "0"}, Mode::Exit, 0},
        {{"--daemon", "--after", "-5"}, Mode::Exit, 0},     {{"--daemon", "--after", "5s"}, Mode::Exit, 0},
        {{"--daemon", "--after", ""}, Mode::Exit, 0},       {{"--daemon", "--after"}, Mode::Exit, 0},
        {{"--after", "5"}, Mode::Exit, 0},                  {{"--daemon", "--root"}, Mode::Exit, 0},
        {{"--daemon", "--window-id", "12"}, Mode::Exit, 0}, {{"--daemon", "--help"}, Mode::Help, 0},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"glimmora"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunRequest r = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), "0x600008");
        std::string label;
        // Most rows begin with --daemon, so the label joins all arguments to tell them apart.
        for (const char* a : c.args) label += std::string(a) + " ";
        EXPECT_EQ(r.mode, c.mode) << label;
        EXPECT_EQ(r.afterSeconds, c.after) << label;
        // A wrong daemon line is a mistake of a person or a script: it says what is wrong.
        if (r.mode == Mode::Exit) {
            EXPECT_FALSE(r.error.empty()) << label;
        }
    }
}

TEST(CommandLine, TheHostedShowTakesItsWindowFromTheEnvironmentInHexOrDecimal)
{
    const char* argv[] = {"glimmora", "--root"};
    struct Case { const char* value; unsigned long window; };
    // 6291464 is 0x600008 in decimal, so both spellings give the same window. Unset, empty and
    // malformed values all give 0.
    const Case cases[] = {{"0x600008", 0x600008}, {"6291464", 6291464}, {"0X1a", 0x1a},
                          {nullptr, 0}, {"", 0}, {"junk", 0}, {"0x", 0}, {"12 ", 0}};
    for (const Case& c : cases) {
        RunRequest r = ParseCommandLine(2, argv, c.value);
        EXPECT_EQ(r.hostWindow, c.window) << (c.value ? c.value : "(unset)");
        // Window 0 marks a failed row: the mode must then be Exit and the error filled in.
        EXPECT_EQ(r.mode, c.window ? RunRequest::Mode::Hosted : RunRequest::Mode::Exit);
        EXPECT_EQ(r.error.empty(), c.window != 0);
    }
}

}  // namespace
