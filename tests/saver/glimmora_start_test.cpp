// Glimmora as a process: which starts end at once, which start the show, and the message for a
// folder with nothing to show, on a real X server.
#include "tests/support/process.h"
#include "tests/support/sanitizer_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// GLIMMORA_BIN_DIR is a macro holding the folder of the built program; the tests run that binary,
// not code linked into them.
const std::string kGlimmora = std::string(GLIMMORA_BIN_DIR) + "/glimmora";

// Each test gets fresh folders, but no X server: a test starts its own Xvfb and hands the
// display's name to Env(). Runs inside one test share the config folder, so what one run writes
// there is seen by the next.
class GlimmoraStart : public ::testing::Test {
protected:
    TempDir config;
    TempDir runtime;  // created 0700, as Qt wants its runtime folder
    std::vector<std::string> Env(const std::string& display) const
    {
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + config.path().string(),
                                     "XDG_RUNTIME_DIR=" + runtime.path().string(), "GLIMMORA_TRACE=1",
                                     "DISPLAY=" + display, "GLIMMORA_AUDIO=null"};
        for (std::string& e : SanitizerEnv()) env.push_back(std::move(e));
        return env;
    }
    // The values go in as they are, below the key's header: the caller supplies quoted names,
    // hexadecimal dwords and a line end after each value.
    void WriteSettings(const std::string& values)
    {
        config.Write("Kesmaro/Tavindo.reg",
                     "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n" + values);
    }
};

TEST_F(GlimmoraStart, UnknownSwitchesAndBadPreviewHostsEndAtOnceWithoutAWindow)
{
    Xvfb x;
    ASSERT_TRUE(x.ok());
    // Near misses of the accepted switches, then a preview with its host absent, zero, not a
    // number, or a number that belongs to no window.
    const std::vector<std::vector<std::string>> cases = {
        {"/c:42"}, {"x"}, {"/s2"}, {"/p:42"}, {"p"}, {"p", "0"}, {"p", "bogus"}, {"p", "123456789"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv{kGlimmora};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess p(argv, Env(x.display()));
        std::optional<int> status = p.Wait();
        ASSERT_TRUE(status) << args[0] << " did not end";
        EXPECT_EQ(*status, 0) << args[0];
        // Tracing is on, so even a start that got as far as one trace line would fail here.
        EXPECT_EQ(p.output(), "") << args[0];
        // The show never started: it would have created the settings key.
        EXPECT_FALSE(std::filesystem::exists(config / "Kesmaro")) << args[0];
    }
}

TEST_F(GlimmoraStart, AnEmptyConfigurationShowsTheMessageAndEndsOnOk)
{
    Xvfb x;
    ASSERT_TRUE(x.ok());
    ChildProcess p({kGlimmora, "s"}, Env(x.display()));
    // The message box is the program's only window; press its OK button from the keyboard.
    std::string window = RunCapture("DISPLAY=" + x.display() +
                                    " timeout 20 xdotool search --sync --onlyvisible --name '^Glimmora$' | head -n1");
    // Nothing is printed while the box is open, so the search waits for the window itself, for 20
    // seconds at most. An empty result means that it never came.
    ASSERT_FALSE(window.empty()) << p.output();
    // The focus must have arrived before Return is sent, since the key goes to the window that has
    // it.
    RunCapture("DISPLAY=" + x.display() + " xdotool windowfocus --sync " + window + " key Return");
    std::optional<int> status = p.Wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(p.output(), "end no-pictures\n");
    // The start alone writes the key, without values. The test of refused switches relies on this
    // when it takes a missing folder as proof.
    EXPECT_EQ(ReadWholeFile(config / "Kesmaro/Tavindo.reg"),
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n");
}

TEST_F(GlimmoraStart, FullScreenSwitchesStartTheShow)
{
    Xvfb x;
    ASSERT_TRUE(x.ok());
    TempDir media;
    // Two bytes are enough: the test waits only for the opening line, which counts the file before
    // any slide is shown.
    media.Write("a.bmp", "BM");
    // The dword is hexadecimal: 64 is 100, traced below as interval=100.
    WriteSettings("\"DataPath\"=\"" + media.path().string() + "\"\n\"Speed\"=dword:00000064\n");
    // The first element spells out its type because the loop cannot deduce one from bare inner
    // braces.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"/S"}, {"-s"}, {"s"}, {"/C"}}) {
        std::vector<std::string> argv{kGlimmora};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess p(argv, Env(x.display()));
        std::string label = args.empty() ? "(none)" : args[0];
        EXPECT_TRUE(p.WaitForOutput("show fullscreen slides=1 mode=pictures music=0 interval=100\n")) << label << ": " << p.output();
    }
}

}  // namespace

namespace {

// LANGUAGE outranks LC_MESSAGES, which outranks LANG. Japanese is also the text for the C locale,
// while German, which has no text of its own, gets English.
TEST(GlimmoraCommandLine, HelpNamesTheModesAndTheEnvironmentInTheUsersLanguageAndVersionTheVersion)
{
    // Neither needs a display: they end before the toolkit starts.
    struct Case {
        std::string env;
        std::vector<const char*> words;
    };
    // Names a user has to type stay the same in both languages, so every case looks for them.
    const std::vector<const char*> common = {"--root", "--window-id", "XSCREENSAVER_WINDOW", "XDG_CONFIG_HOME",
                                             "GLIMMORA_AUDIO", "GLIMMORA_TRACE"};
    const Case cases[] = {
        {"LANG=en_US.UTF-8", {"Usage: glimmora", "full screen", "preview"}},
        {"LANG=de_DE.UTF-8", {"Usage: glimmora", "full screen", "preview"}},
        {"LANG=ja_JP.UTF-8", {"使い方: glimmora", "全画面", "プレビュー"}},
        {"LANG=C.UTF-8", {"使い方: glimmora", "全画面", "プレビュー"}},
        {"LANG=ja_JP.UTF-8 LC_MESSAGES=en_US.UTF-8", {"Usage: glimmora"}},
        {"LANG=en_US.UTF-8 LANGUAGE=ja", {"使い方: glimmora"}},
    };
    for (const Case& c : cases) {
        for (const std::string& option : {std::string("--help"), std::string("-help")}) {
            // The tester's own locale variables are removed first, as they could outrank the
            // case's. The shell splits c.env at its spaces, so one case can set two variables. The
            // echo puts the exit status into the captured text.
            std::string out = RunCapture("env -u DISPLAY -u LC_ALL -u LC_MESSAGES -u LANGUAGE " + c.env + " " +
                                         kGlimmora + " " + option + "; echo status=$?");
            EXPECT_TRUE(out.ends_with("status=0")) << c.env << " " << option << ": " << out;
            std::vector<const char*> words = c.words;
            words.insert(words.end(), common.begin(), common.end());
            for (const char* word : words) EXPECT_NE(out.find(word), std::string::npos) << c.env << " lacks " << word;
        }
    }
    std::string out = RunCapture("env -u DISPLAY " + kGlimmora + " --version; echo status=$?");
    EXPECT_EQ(out, "glimmora " GLIMMORA_VERSION "\nstatus=0");
}

}  // namespace
