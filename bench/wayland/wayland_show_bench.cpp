// The full-screen show as a Wayland client of headless sway (two outputs, pixman, as the tests
// run it): the time from the process's start to the first picture on the primary output, and
// from a key's sending to the process being gone; mpv showing the same picture full screen
// (--vo=wlshm, its software output) side by side as the peer. Usage: wayland_show_bench [RUNS]
//
// The picture is seen in grim screenshots taken one after another, so a time is good to about
// one screenshot (tens of milliseconds, printed as the "step"); the key's time is the wait for
// the process's exit after wtype has returned.
#include "tests/support/bitmaps.h"
#include "tests/support/sway_session.h"

#include <QImage>

#include <algorithm>
#include <cstdio>

using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Run {
    double slideTraced = -1;   // the show's "slide 0" line: the picture is ready and asked to be painted
    double firstPicture = -1;  // the picture seen in a screenshot
    double keyToGone = -1;     // from starting wtype
    double sentToGone = -1;    // from wtype's return, the key having reached the compositor
    double step = 0;
};

bool RedAtCentre(const SwaySession& sway, double& step)
{
    auto t = Clock::now();
    const auto png = sway.folder() / "bench.png";
    bool red = false;
    if (sway.Screenshot("HEADLESS-1", png)) {
        QImage shot(QString::fromStdString(png.string()));
        red = !shot.isNull() && (shot.pixel(400, 300) & 0xFFFFFF) == 0xFF0000;
    }
    step = std::max(step, Ms(Clock::now() - t));
    return red;
}

Run Measure(const SwaySession& sway, const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::vector<std::string>& quitKey)
{
    Run run;
    auto started = Clock::now();
    ChildProcess process(argv, env);
    if (argv[1] == "s" && process.WaitForOutput("slide 0 ")) run.slideTraced = Ms(Clock::now() - started);
    if (!WaitUntil([&] { return RedAtCentre(sway, run.step); }, std::chrono::seconds(20), std::chrono::milliseconds(1)))
        return run;
    run.firstPicture = Ms(Clock::now() - started);
    auto pressed = Clock::now();
    sway.Keys(quitKey);
    auto sent = Clock::now();
    if (process.Wait(std::chrono::seconds(10))) {
        run.keyToGone = Ms(Clock::now() - pressed);
        run.sentToGone = Ms(Clock::now() - sent);
    }
    return run;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    SwaySession sway;
    if (!sway.ok()) {
        std::fprintf(stderr, "wayland_show_bench: %s\n", sway.error().c_str());
        return 1;
    }
    VirtualKeyboard keyboard(sway);
    TempDir media, config;
    media.Write("a.bmp", SolidBmp(300, 200, 0xFF0000));
    config.Write("Kesmaro/Tavindo.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"
                                        "\"DataPath\"=\"" + media.path().string() + "\"\n\"Stop\"=dword:00000004\n");
    std::vector<std::string> env = sway.ClientEnv();
    env.push_back("XDG_CONFIG_HOME=" + config.path().string());
    env.push_back("GLIMMORA_AUDIO=null");

    const std::string glimmora = std::string(GLIMMORA_BIN_DIR) + "/glimmora";
    const std::string picture = (media / "a.bmp").string();
    struct Program {
        const char* name;
        std::vector<std::string> argv;
        std::vector<std::string> key;
    } programs[] = {
        {"glimmora s", {glimmora, "s"}, {"-k", "a"}},
        {"mpv --fs --vo=wlshm", {"/usr/bin/mpv", "--no-config", "--fs", "--vo=wlshm", "--ao=null",
                                 "--image-display-duration=inf", "--no-osc", "--osd-level=0", picture},
         {"-k", "q"}},
    };
    env.push_back("GLIMMORA_TRACE=1");
    std::printf("medians of %d runs, in ms\n%-22s %14s %14s %10s %14s %14s\n", runs, "", "slide traced", "picture seen",
                "(step)", "key to gone", "sent to gone");
    for (const Program& p : programs) {
        std::vector<double> traced, first, gone, sentGone;
        double step = 0;
        for (int i = 0; i < runs; ++i) {
            Run r = Measure(sway, p.argv, env, p.key);
            if (r.slideTraced >= 0) traced.push_back(r.slideTraced);
            if (r.firstPicture >= 0) first.push_back(r.firstPicture);
            if (r.keyToGone >= 0) gone.push_back(r.keyToGone);
            if (r.sentToGone >= 0) sentGone.push_back(r.sentToGone);
            step = std::max(step, r.step);
        }
        std::printf("%-22s %14.0f %14.0f %10.0f %14.0f %14.0f\n", p.name, Median(traced), Median(first), step,
                    Median(gone), Median(sentGone));
    }
    return 0;
}
