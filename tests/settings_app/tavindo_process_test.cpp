// Tavindo as a program on a real X server: its dialog appears, a click on OK ends it, and the
// settings file holds what the dialog showed.
#include "tests/settings_app/settings_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace testing_support;
using namespace tavindo_test;

namespace {

const std::string kTavindo = std::string(GLIMMORA_BIN_DIR) + "/tavindo";

struct ProcessCase {
    const char* what;
    std::string stored;  // lines of the settings section before the start
};

// Runs Tavindo in `cwd`, clicks OK in the middle of the OK button and waits for the program to end.
void RunAndPressOk(const Xvfb& x, const TempConfigHome& home, const std::filesystem::path& cwd)
{
    TempDir runtime;
    std::unique_ptr<ChildProcess> tavindo;
    {
        ScopedCwd inCwd(cwd);
        tavindo = std::make_unique<ChildProcess>(
            std::vector<std::string>{kTavindo},
            std::vector<std::string>{"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb",
                                     "XDG_CONFIG_HOME=" + home.dir().path().string(),
                                     "XDG_RUNTIME_DIR=" + runtime.path().string()});
    }
    const std::string on = "DISPLAY=" + x.display() + " ";
    std::string window = RunCapture(on + "timeout 30 xdotool search --sync --onlyvisible --name '^グリモーラ設定$' | head -n1");
    ASSERT_FALSE(window.empty()) << tavindo->output();

    // OK lies at (285, 172, 54, 14) of the dialog's 355 x 258 units; aim at its middle.
    std::istringstream geometry(RunCapture(on + "xdotool getwindowgeometry --shell " + window));
    int width = 0, height = 0;
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
    }
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    int x_ok = width * (285 + 27) / 355, y_ok = height * (172 + 7) / 258;
    RunCapture(on + "xdotool mousemove --window " + window + " " + std::to_string(x_ok) + " " +
               std::to_string(y_ok) + " click 1");

    std::optional<int> status = tavindo->Wait(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "Tavindo did not end after OK: " << tavindo->output();
    EXPECT_EQ(*status, 0) << tavindo->output();
}

TEST(TavindoProgram, OkOnARealServerWritesTheSettingsFile)
{
    const std::string header = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n";
    const ProcessCase cases[] = {
        {"first start", ""},
        {"stored values", "\"DataPath\"=\"/srv/写真\"\n\"Stop\"=dword:00000005\n\"Sequence1\"=dword:00000000\n"
                          "\"Panel\"=dword:00000002\n\"Volume\"=dword:0000001e\n"},
    };
    Xvfb x;
    ASSERT_TRUE(x.ok());
    for (const ProcessCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempConfigHome home;
        TempDir start;
        if (!c.stored.empty()) home.dir().Write("Kesmaro/Tavindo.reg", header + c.stored);
        RunAndPressOk(x, home, start.path());

        std::vector<std::string> written = StoredValues(home);
        std::vector<std::string> expected =
            c.stored.empty() ? TenValues(start.path().string(), 50, 50, 1, 1, 1, 7, 0, 1, 1)
                             : TenValues("/srv/写真", 50, 30, 0, 1, 1, 5, 0, 1, 0);
        if (c.stored.empty()) {
            // A fresh file shows the order of the writes.
            EXPECT_EQ(written, expected);
        } else {
            std::sort(written.begin(), written.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(written, expected);
        }
    }
}

}  // namespace
