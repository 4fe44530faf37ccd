// Tavindo as a program on a real X server: its dialog appears, a click on OK ends it and the
// settings file holds what the dialog showed; a click on Preview starts the Glimmora installed
// beside it, never a program of the current directory.
#include "tests/settings_app/settings_file.h"
#include "tests/support/bitmaps.h"
#include "tests/support/process.h"
#include "tests/support/sanitizer_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <sstream>

using namespace testing_support;
using namespace tavindo_test;

namespace {

const std::string kTavindo = std::string(GLIMMORA_BIN_DIR) + "/tavindo";

// Tavindo started in a folder, with its window found.
class RunningTavindo {
public:
    RunningTavindo(const Xvfb& x, const TempConfigHome& home, const std::filesystem::path& cwd)
        : m_on("DISPLAY=" + x.display() + " ")
    {
        ScopedCwd inCwd(cwd);
        std::vector<std::string> env{"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb",
                                     "XDG_CONFIG_HOME=" + home.dir().path().string(),
                                     "XDG_RUNTIME_DIR=" + m_runtime.path().string(), "GLIMMORA_TRACE=1",
                                     "GLIMMORA_AUDIO=null"};
        for (std::string& e : SanitizerEnv()) env.push_back(std::move(e));
        m_process = std::make_unique<ChildProcess>(std::vector<std::string>{kTavindo}, env);
        m_window = RunCapture(m_on + "timeout 30 xdotool search --sync --onlyvisible --name '^グリモーラ設定$' | head -n1");
    }

    bool HasWindow() const { return !m_window.empty(); }
    ChildProcess& process() { return *m_process; }
    const std::string& on() const { return m_on; }

    // Clicks the middle of a control, given by its template rectangle in the 355 x 282 dialog.
    void Click(int x, int y, int cx, int cy)
    {
        std::istringstream geometry(RunCapture(m_on + "xdotool getwindowgeometry --shell " + m_window));
        int width = 0, height = 0;
        for (std::string line; std::getline(geometry, line);) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
        ASSERT_GT(width, 0);
        ASSERT_GT(height, 0);
        int px = width * (2 * x + cx) / (2 * 355), py = height * (2 * y + cy) / (2 * 282);
        RunCapture(m_on + "xdotool mousemove --window " + m_window + " " + std::to_string(px) + " " +
                   std::to_string(py) + " click 1");
    }

    void ClickOk() { Click(285, 172, 54, 14); }
    void ClickCancel() { Click(285, 190, 54, 14); }
    void ClickPreview() { Click(285, 227, 54, 14); }

private:
    TempDir m_runtime;
    std::string m_on;
    std::unique_ptr<ChildProcess> m_process;
    std::string m_window;
};

void ExpectEndsWithSuccess(ChildProcess& p)
{
    std::optional<int> status = p.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "Tavindo did not end: " << p.output();
    EXPECT_EQ(*status, 0) << p.output();
}

TEST(TavindoProgram, OkOnARealServerWritesTheSettingsFile)
{
    const std::string header = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n";
    struct Case {
        const char* what;
        std::string stored;  // lines of the settings section before the start
    };
    const Case cases[] = {
        {"first start", ""},
        {"stored values", "\"DataPath\"=\"/srv/写真\"\n\"Stop\"=dword:00000005\n\"Sequence1\"=dword:00000000\n"
                          "\"Panel\"=dword:00000002\n\"Volume\"=dword:0000001e\n"},
    };
    Xvfb x;
    ASSERT_TRUE(x.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempConfigHome home;
        TempDir start;
        if (!c.stored.empty()) home.dir().Write("Kesmaro/Tavindo.reg", header + c.stored);
        RunningTavindo tavindo(x, home, start.path());
        ASSERT_TRUE(tavindo.HasWindow()) << tavindo.process().output();
        tavindo.ClickOk();
        ExpectEndsWithSuccess(tavindo.process());

        std::vector<std::string> written = StoredValues(home);
        if (c.stored.empty()) {
            // A fresh file shows the order of the writes.
            EXPECT_EQ(written, TenValues(start.path().string(), 50, 50, 1, 1, 1, 7, 0, 1, 1));
        } else {
            std::vector<std::string> expected = TenValues("/srv/写真", 50, 30, 0, 1, 1, 5, 0, 1, 0);
            std::sort(written.begin(), written.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(written, expected);
        }
    }
}

TEST(TavindoProgram, PreviewStartsTheGlimmoraBesideItAndNotOneOfTheCurrentDirectory)
{
    if (!std::filesystem::exists(std::string(GLIMMORA_BIN_DIR) + "/glimmora"))
        GTEST_SKIP() << "glimmora is not built beside tavindo";
    Xvfb x;
    ASSERT_TRUE(x.ok());
    TempConfigHome home;
    // The folder Tavindo starts in is its default picture folder; it also holds a decoy "glimmora".
    TempDir start;
    // A real picture: the show skips one that does not decode and ends at once.
    start.Write("a.bmp", testing_support::SolidBmp(8, 8, 0x336699));
    std::filesystem::path decoy = start.Write("glimmora", "#!/bin/sh\ntouch \"$(dirname \"$0\")/decoy-ran\"\n");
    std::filesystem::permissions(decoy, std::filesystem::perms::owner_all);

    RunningTavindo tavindo(x, home, start.path());
    ASSERT_TRUE(tavindo.HasWindow()) << tavindo.process().output();
    tavindo.ClickPreview();
    // Glimmora writes its trace to the standard error it inherited from Tavindo.
    // The deadline only guards against a hang; sanitizer builds on a busy machine start slowly.
    EXPECT_TRUE(tavindo.process().WaitForOutput("show fullscreen slides=1 mode=pictures", std::chrono::seconds(90))) << tavindo.process().output();
    EXPECT_EQ(StoredValues(home), TenValues(start.path().string(), 50, 50, 1, 1, 1, 7, 0, 1, 1));

    // The show is not ours to end through its own triggers here: stop it by the id of its window's process.
    std::string show = RunCapture(tavindo.on() + "timeout 30 xdotool search --sync --onlyvisible --classname '^glimmora$' | head -n1");
    ASSERT_FALSE(show.empty());
    pid_t glimmora = static_cast<pid_t>(std::stol(RunCapture(tavindo.on() + "xdotool getwindowpid " + show)));
    ASSERT_GT(glimmora, 0);
    ::kill(glimmora, SIGKILL);
    // The server takes the dead show's window away in its own time; a click before that is lost
    // on it. The search gives up at once when nothing matches.
    WaitUntil([&] { return RunCapture(tavindo.on() + "xdotool search --onlyvisible --classname '^glimmora$'").empty(); },
              std::chrono::seconds(6), std::chrono::milliseconds(20));

    // Tavindo stayed open; Cancel ends it.
    tavindo.ClickCancel();
    ExpectEndsWithSuccess(tavindo.process());
    EXPECT_FALSE(std::filesystem::exists(start / "decoy-ran"));
}

std::string StoredDataPath()
{
    std::optional<platform::registry::Value> v = platform::registry::GetValue(kSettingsKey, "DataPath");
    if (!v) return "<none>";
    return std::string(v->bytes.begin(), v->bytes.end() - (v->bytes.empty() ? 0 : 1));
}

TEST(TavindoProgram, OkKeepsFolderNamesByteForByteAndWritesThroughASymlinkKeepingItsMode)
{
    Xvfb x;
    ASSERT_TRUE(x.ok());
    // Folder names from elsewhere: Shift-JIS (表示, whose second byte is a backslash) and Latin-1.
    const std::string names[] = {"/mnt/\x95\x5C\x8E\xA6/photos", "/home/me/caf\xE9"};
    for (const std::string& name : names) {
        TempConfigHome home;
        TempDir start, elsewhere;
        // The settings file is a link to a private file elsewhere (a dotfiles folder, say).
        const std::filesystem::path target = elsewhere.Write("Tavindo.reg", "");
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        std::filesystem::create_directories(home.SettingsFile().parent_path());
        std::filesystem::create_symlink(target, home.SettingsFile());
        ASSERT_EQ(platform::registry::SetString(kSettingsKey, "DataPath", name), platform::registry::Status::Ok);
        RunningTavindo tavindo(x, home, start.path());
        ASSERT_TRUE(tavindo.HasWindow()) << tavindo.process().output();
        tavindo.ClickOk();
        ExpectEndsWithSuccess(tavindo.process());
        EXPECT_EQ(StoredDataPath(), name);
        EXPECT_EQ(StoredValues(home).size(), TenValues("", 0, 0, 0, 0, 0, 0, 0, 0, 0).size());
        EXPECT_TRUE(std::filesystem::is_symlink(home.SettingsFile()));
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

TEST(TavindoProgram, OkReplacesAFileItCannotReadOnlyAfterKeepingItAndSaysSo)
{
    Xvfb x;
    ASSERT_TRUE(x.ok());
    TempConfigHome home;
    TempDir start;
    const std::string damaged = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para\n"
                                "\"DataPath\"=\"/written/by/hand\"\n";
    home.dir().Write("Kesmaro/Tavindo.reg", damaged);
    RunningTavindo tavindo(x, home, start.path());
    ASSERT_TRUE(tavindo.HasWindow()) << tavindo.process().output();
    tavindo.ClickOk();
    // The message names the kept file; OK on it ends the program.
    std::string box = RunCapture(tavindo.on() + "timeout 30 xdotool search --sync --onlyvisible --name '^Tavindo$' | head -n1");
    ASSERT_FALSE(box.empty());
    RunCapture(tavindo.on() + "xdotool windowfocus --sync " + box + " key Return");
    ExpectEndsWithSuccess(tavindo.process());
    EXPECT_EQ(ReadWholeFile(home.dir() / "Kesmaro/Tavindo.reg.bak"), damaged);
    EXPECT_EQ(StoredValues(home), TenValues(start.path().string(), 50, 50, 1, 1, 1, 7, 0, 1, 1));
}

}  // namespace

namespace {

// --help and --version need no display; the help speaks the locale's language.
TEST(TavindoCommandLine, HelpIsInTheUsersLanguageAndVersionIsTheVersion)
{
    struct Case {
        const char* env;
        const char* first;
    };
    const Case cases[] = {
        {"LANG=ja_JP.UTF-8", "使い方: tavindo"},
        {"LANG=C.UTF-8", "使い方: tavindo"},
        {"LANG=en_US.UTF-8", "Usage: tavindo"},
        {"LANG=de_DE.UTF-8", "Usage: tavindo"},
        {"LANG=en_US.UTF-8 LC_ALL=ja_JP.UTF-8", "使い方: tavindo"},
    };
    for (const Case& c : cases) {
        std::string out = RunCapture(std::string("env -u DISPLAY -u LC_ALL -u LC_MESSAGES -u LANGUAGE ") + c.env + " " +
                                     kTavindo + " --help; echo status=$?");
        EXPECT_TRUE(out.starts_with(c.first)) << c.env << ": " << out;
        EXPECT_NE(out.find("Kesmaro/Tavindo.reg"), std::string::npos) << c.env;
        EXPECT_TRUE(out.ends_with("status=0")) << c.env << ": " << out;
    }
    EXPECT_EQ(RunCapture("env -u DISPLAY " + kTavindo + " --version"), "tavindo " GLIMMORA_VERSION);
}

}  // namespace
