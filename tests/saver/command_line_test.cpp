#include "saver/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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
    struct Case { std::vector<const char*> args; Mode mode; unsigned long host; };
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
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"glimmora"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunRequest r = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        std::string label = c.args.empty() ? "(none)" : std::string(c.args[0]);
        EXPECT_EQ(r.mode, c.mode) << label;
        EXPECT_EQ(r.hostWindow, c.host) << label;
    }
}

}  // namespace
