// The full-screen show as a native Wayland client of a real compositor (headless sway with two
// outputs, run as an unprivileged user): the picture on the primary output, black on the other,
// the caption inside the show's window, the hidden pointer, the exit triggers from the seat, the
// loss of activation, a compositor that dies; and a start without any display.
// Qt and GoogleTest before Xlib: its macros (None, Status, Bool) would break their headers.
#include <gtest/gtest.h>

#include <QImage>

#include "tests/saver/show_fixture.h"
#include "tests/support/bitmaps.h"
#include "tests/support/sway_session.h"

#include <map>
#include <regex>
#include <sstream>

using namespace testing_support;

namespace {

const std::filesystem::path kMovies = GLIMMORA_MOVIE_DATA;

QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// From a client's WAYLAND_DEBUG lines: whether at least `windows` xdg surfaces acknowledged a
// configure and each one committed its surface after its last acknowledgement. A compositor may
// hold a window back until that commit comes (sway does, for 200 ms).
bool EveryConfigureAnswered(const std::string& log, std::size_t windows)
{
    static const std::regex made(R"(-> xdg_wm_base@\d+\.get_xdg_surface\(new id (xdg_surface@\d+), (wl_surface@\d+)\))");
    static const std::regex ack(R"(-> (xdg_surface@\d+)\.ack_configure\()");
    static const std::regex commit(R"(-> (wl_surface@\d+)\.commit\(\))");
    std::map<std::string, std::string> surfaceOf;  // xdg_surface@N: its wl_surface
    std::map<std::string, bool> waiting;           // wl_surface@N: an acknowledgement awaits a commit
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, made)) surfaceOf[m[1]] = m[2];
        else if (std::regex_search(line, m, ack)) waiting[surfaceOf[m[1]]] = true;
        else if (std::regex_search(line, m, commit) && waiting.count(m[1])) waiting[m[1]] = false;
    }
    if (waiting.size() < windows) return false;
    for (const auto& [surface, open] : waiting)
        if (open) return false;
    return true;
}

class WaylandShowTest : public ShowTest {
protected:
    void SetUp() override
    {
        sway = std::make_unique<SwaySession>();
        ASSERT_TRUE(sway->ok()) << sway->error();
    }

    std::vector<std::string> WaylandEnv() const
    {
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + config.path().string(), "GLIMMORA_TRACE=1",
                                     "GLIMMORA_AUDIO=null"};
        for (std::string& e : sway->ClientEnv()) env.push_back(std::move(e));
        for (std::string& e : SanitizerEnv()) env.push_back(std::move(e));
        return env;
    }

    std::unique_ptr<ChildProcess> StartOnWayland(const ShowSettings& s)
    {
        WriteSettings(s);
        return std::make_unique<ChildProcess>(std::vector<std::string>{kGlimmora, "s"}, WaylandEnv());
    }

    QImage Shot(const std::string& output, bool withCursor = false) const
    {
        const auto png = sway->folder() / (output + ".png");
        if (!sway->Screenshot(output, png, withCursor)) return {};
        return QImage(QString::fromStdString(png.string()));
    }

    // Waits until the primary output shows the picture's red at (x, y).
    bool WaitForRed(int x, int y) const
    {
        return WaitUntil([&] {
            QImage shot = Shot("HEADLESS-1");
            return !shot.isNull() && Near(At(shot, x, y), kRed);
        }, std::chrono::seconds(20), std::chrono::milliseconds(50));
    }

    // The reason the show gave for its end, once it has ended with status 0.
    std::string EndReason(ChildProcess& show) const
    {
        std::optional<int> status = show.Wait();
        if (!status || *status != 0) return "status " + (status ? std::to_string(*status) : std::string("none"));
        const std::string& out = show.output();
        std::size_t at = out.rfind("end ");
        return at == std::string::npos ? std::string("none") : out.substr(at + 4, out.find('\n', at) - at - 4);
    }

    std::unique_ptr<SwaySession> sway;
};

TEST_F(WaylandShowTest, ThePictureGoesOnThePrimaryOutputWithTheCaptionInsideAndTheOtherOutputIsBlack)
{
    media.Write("a.bmp", SolidBmp(300, 200, kRed));
    VirtualPointer pointer(*sway);
    ASSERT_TRUE(pointer.ok());
    ASSERT_TRUE(pointer.MoveTo(400, 300, 1440, 600));
    auto show = StartOnWayland({.stop = 0, .panel = 1});
    ASSERT_TRUE(show->WaitForOutput("show fullscreen slides=1 mode=pictures music=0 interval=10000\n"
                                    "slide 0 a.bmp\ncaption a\n")) << show->output();
    // 300 x 200 at its natural size in the middle of the 800 x 600 primary output.
    ASSERT_TRUE(WaitForRed(400, 300)) << show->output() << sway->Log();
    QImage primary = Shot("HEADLESS-1", true);
    ASSERT_EQ(primary.size(), QSize(800, 600));
    for (auto [x, y] : {std::pair{250, 200}, {549, 200}, {250, 399}, {549, 399}, {400, 300}})
        EXPECT_TRUE(Near(At(primary, x, y), kRed)) << x << "," << y;
    for (auto [x, y] : {std::pair{249, 200}, {550, 300}, {400, 199}, {400, 400}, {799, 0}, {0, 0}})
        EXPECT_EQ(At(primary, x, y), 0u) << x << "," << y;
    // The pointer over the picture is not drawn: the red around (400, 300) is whole.
    for (int dx = 0; dx < 16; ++dx)
        for (int dy = 0; dy < 16; ++dy) ASSERT_TRUE(Near(At(primary, 400 + dx, 300 + dy), kRed)) << dx << "," << dy;
    // The caption: the title bar at the window's bottom-left corner, black above it.
    int titleBarAt = -1;
    for (int y = 599; y > 540 && titleBarAt < 0; --y)
        if (Near(At(primary, 5, y), kTitleBar, 40)) titleBarAt = y;
    EXPECT_GE(titleBarAt, 0) << "no title bar at the bottom-left corner";
    EXPECT_EQ(At(primary, 5, 530), 0u);

    // Every pixel of the second output is black: a window of the show covers it, and the pointer
    // is hidden over it too. (Headless sway draws that output again only once something there
    // changes: the pointer's coming does.)
    ASSERT_TRUE(pointer.MoveTo(1000, 200, 1440, 600));
    ASSERT_TRUE(WaitUntil([&] {
        QImage second = Shot("HEADLESS-2");
        return !second.isNull() && At(second, 200, 200) == 0;
    }, std::chrono::seconds(10), std::chrono::milliseconds(50)));
    QImage second = Shot("HEADLESS-2");
    ASSERT_EQ(second.size(), QSize(640, 480));
    EXPECT_EQ(second.convertToFormat(QImage::Format_RGB32), [] {
        QImage black(640, 480, QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }());
    EXPECT_EQ(show->output().find("end"), std::string::npos) << show->output();
}

// A movie folder plays in the show's own window: the movie fills the primary output (320 x 240
// fitted to 800 x 600), its pictures keep coming (the clip turns from one colour to another), and
// the caption panel stays on top of them at the bottom-left corner.
TEST_F(WaylandShowTest, AMovieFolderPlaysInTheShowsWindowUnderItsCaption)
{
    constexpr std::uint32_t kFirst = 0x2080e0;
    constexpr std::uint32_t kSecond = 0xe08020;
    std::filesystem::copy_file(kMovies / "turns.avi", media / "turns.avi");
    auto show = StartOnWayland({.stop = 0, .panel = 1});
    ASSERT_TRUE(show->WaitForOutput("show fullscreen slides=1 mode=movies music=0 interval=10000\n"
                                    "slide 0 turns.avi\ncaption turns.avi\n")) << show->output();
    for (std::uint32_t colour : {kFirst, kSecond}) {
        QImage primary;
        ASSERT_TRUE(WaitUntil([&] {
            primary = Shot("HEADLESS-1");
            return !primary.isNull() && Near(At(primary, 400, 300), colour, 16);
        }, std::chrono::seconds(20), std::chrono::milliseconds(50)))
            << std::hex << colour << " " << (primary.isNull() ? 0u : At(primary, 400, 300)) << std::dec << "\n"
            << show->output() << sway->Log();
        ASSERT_EQ(primary.size(), QSize(800, 600));
        for (auto [x, y] : {std::pair{0, 0}, {799, 0}, {799, 599}, {5, 520}})
            EXPECT_TRUE(Near(At(primary, x, y), colour, 16)) << std::hex << colour << std::dec << " at " << x << "," << y;
        int titleBarAt = -1;
        for (int y = 599; y > 540 && titleBarAt < 0; --y)
            if (Near(At(primary, 5, y), kTitleBar, 40)) titleBarAt = y;
        EXPECT_GE(titleBarAt, 0) << "no caption over the movie's " << std::hex << colour;
    }
    EXPECT_EQ(show->output().find("skip"), std::string::npos) << show->output();
    EXPECT_EQ(show->output().find("end"), std::string::npos) << show->output();
}

// Keys, clicks and motion from the seat end the show as the "Stop" bits ask, on either output.
// The pointer rests over the primary output before the show comes: its entering the show's
// window is where motion is measured from, not motion itself. Input the bits do not name is let
// through (the slides go on); then the last input of each case ends the show.
TEST_F(WaylandShowTest, KeysClicksAndMotionEndTheShowAsTheStopBitsAsk)
{
    media.Write("a.bmp", SolidBmp(300, 200, kRed));
    media.Write("b.bmp", SolidBmp(300, 200, kRed));
    struct Case {
        int stop;
        std::vector<std::string> ignored;
        std::string ending;
        std::string end;
    };
    const Case cases[] = {
        {4, {"click", "move"}, "key", "key"},
        {2, {"key", "move"}, "click", "click"},
        {2, {"key"}, "click-second", "click"},
        {1, {"key", "click"}, "move", "mouse"},
        {1, {}, "move-second", "mouse"},
    };
    for (const Case& c : cases) {
        VirtualPointer pointer(*sway);
        ASSERT_TRUE(pointer.ok());
        VirtualKeyboard keyboard(*sway);
        ASSERT_TRUE(keyboard.ok());
        ASSERT_TRUE(pointer.MoveTo(100, 100, 1440, 600));
        auto show = StartOnWayland({.pace = 100, .stop = c.stop});
        ASSERT_TRUE(show->WaitForOutput("slide 0 a.bmp\n")) << show->output();
        ASSERT_TRUE(WaitForRed(400, 300));
        auto act = [&](const std::string& input) {
            if (input == "key") {
                ASSERT_TRUE(keyboard.Keys({"-k", "a"}));
            } else if (input == "click") {
                ASSERT_TRUE(pointer.Click());
            } else if (input == "move") {
                ASSERT_TRUE(pointer.Move(1, 0));
            } else if (input == "move-second") {
                ASSERT_TRUE(pointer.MoveTo(1000, 200, 1440, 600));
            } else if (input == "click-second") {
                ASSERT_TRUE(pointer.MoveTo(1000, 200, 1440, 600));
                ASSERT_TRUE(pointer.Click());
            }
        };
        for (const std::string& input : c.ignored) act(input);
        // Two more slides come and go: nothing above ended the show.
        const std::size_t seen = show->output().size();
        ASSERT_TRUE(WaitUntil([&] {
            show->WaitForOutput("\x01", std::chrono::milliseconds(20));  // reads what has come
            const std::string later = show->output().substr(seen);
            return later.find("end ") != std::string::npos || std::count(later.begin(), later.end(), '\n') >= 2;
        }, std::chrono::seconds(10)));
        EXPECT_EQ(show->output().find("end "), std::string::npos) << "Stop " << c.stop << ": " << show->output();
        act(c.ending);
        EXPECT_EQ(EndReason(*show), c.end) << "Stop " << c.stop << ": " << show->output();
    }
}

// With every Stop bit off only a loss of the activation ends the show: keys (a new virtual
// keyboard), clicks on the black output (the show's own window there takes the activation) and
// motion end nothing; another workspace taking the output does.
TEST_F(WaylandShowTest, ADeactivatedWindowEndsTheShowAndTheShowsOwnWindowsDoNot)
{
    media.Write("a.bmp", SolidBmp(300, 200, kRed));
    VirtualPointer pointer(*sway);
    ASSERT_TRUE(pointer.ok());
    ASSERT_TRUE(pointer.MoveTo(100, 100, 1440, 600));
    auto show = StartOnWayland({.stop = 0});
    ASSERT_TRUE(show->WaitForOutput("slide 0 a.bmp\n")) << show->output();
    ASSERT_TRUE(WaitForRed(400, 300));
    // A keyboard that comes for one key and goes again.
    ASSERT_TRUE(sway->Keys({"-k", "Escape"}));
    ASSERT_TRUE(pointer.MoveTo(1000, 200, 1440, 600));
    ASSERT_TRUE(pointer.Click());
    ASSERT_TRUE(pointer.MoveTo(300, 300, 1440, 600));
    ASSERT_TRUE(pointer.Click());
    ASSERT_TRUE(sway->Keys({"-M", "alt", "-k", "Tab", "-m", "alt"}));
    // The show is still on the screen, whole.
    ASSERT_TRUE(WaitForRed(400, 300));
    EXPECT_EQ(show->output().find("end"), std::string::npos) << show->output();
    ASSERT_TRUE(sway->Command("workspace 9"));
    EXPECT_EQ(EndReason(*show), "deactivate") << show->output();
}

// Each window of the show (the picture's and the black one) commits a new picture after every
// configure it acknowledges, the full-screen one included: sway shows a window once it has. And
// the show, drawn in software, leaves the OpenGL driver unloaded.
TEST_F(WaylandShowTest, EveryConfigureIsAnsweredWithAPictureAndNoOpenGLDriverIsLoaded)
{
    media.Write("a.bmp", SolidBmp(300, 200, kRed));
    WriteSettings({.stop = 0});
    std::vector<std::string> env = WaylandEnv();
    env.push_back("WAYLAND_DEBUG=client");
    ChildProcess show({kGlimmora, "s"}, env);
    // The protocol log is read all along: a full pipe would stall the show.
    auto drain = [&] { show.WaitForOutput("\x7f", std::chrono::milliseconds(20)); };
    ASSERT_TRUE(WaitUntil([&] {
        drain();
        QImage shot = Shot("HEADLESS-1");
        return !shot.isNull() && Near(At(shot, 400, 300), kRed);
    }, std::chrono::seconds(20), std::chrono::milliseconds(1))) << sway->Log();
    EXPECT_TRUE(WaitUntil([&] {
        drain();
        return EveryConfigureAnswered(show.output(), 2);
    }, std::chrono::seconds(10), std::chrono::milliseconds(1)))
        << show.output().substr(show.output().size() - std::min<std::size_t>(show.output().size(), 6000));
    const std::string maps = ReadWholeFile("/proc/" + std::to_string(show.pid()) + "/maps");
    ASSERT_FALSE(maps.empty());
    for (const char* library : {"swrast_dri", "libLLVM", "libEGL_mesa"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
}

// A compositor that goes away ends the show: the process leaves instead of spinning.
TEST_F(WaylandShowTest, ACompositorThatDiesEndsTheShow)
{
    media.Write("a.bmp", SolidBmp(300, 200, kRed));
    auto show = StartOnWayland({.stop = 0});
    ASSERT_TRUE(show->WaitForOutput("slide 0 a.bmp\n")) << show->output();
    ASSERT_TRUE(WaitForRed(400, 300));
    sway->Kill();
    std::optional<int> status = show->Wait(std::chrono::seconds(10));
    ASSERT_TRUE(status) << "the show is still running after its compositor died";
}

// Without any display the show says so in one line and ends with status 1; a WAYLAND_DISPLAY
// that leads nowhere is no display either.
TEST(ShowWithoutDisplay, SaysSoInOneLineAndEndsWithStatusOne)
{
    TempDir config, runtime;
    const std::vector<std::vector<std::string>> cases = {
        {"WAYLAND_DISPLAY=", "DISPLAY="},
        {"WAYLAND_DISPLAY=wayland-glimmora-none", "DISPLAY="},
        {"WAYLAND_DISPLAY=", "DISPLAY=:65000"},
    };
    for (const auto& display : cases) {
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + config.path().string(),
                                     "XDG_RUNTIME_DIR=" + runtime.path().string()};
        env.insert(env.end(), display.begin(), display.end());
        ChildProcess show({std::string(GLIMMORA_BIN_DIR) + "/glimmora", "s"}, env);
        std::optional<int> status = show.Wait();
        ASSERT_TRUE(status) << display[0];
        EXPECT_EQ(*status, 1) << display[0] << " " << display[1];
        const std::string& out = show.output();
        EXPECT_TRUE(out.starts_with("glimmora: no display")) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
}

}  // namespace
