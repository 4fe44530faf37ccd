// How fast the show turns 24-megapixel photos: the time from timer 1 to the painted picture on a
// 1920 x 1080 window, in sequential order with prefetch and with prefetch switched off, beside
// the time djpeg needs to decode the same file (whole, and at the 1/2 scale the show decodes at).
//
// Each benchmark iteration is one slide at the fastest pace (100 ms). Manual time is the tick-to-
// paint latency; the counter "interval_ms" is the mean time between two painted slides, which
// must stay at 100 ms for the show to keep its pace.
#include "platform/registry.h"
#include "saver/settings/settings.h"
#include "saver/slide_wnd.h"
#include "slideshow/picture_loader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QTimerEvent>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

constexpr int kPhotos = 12;

// A photo-like 6000 x 4000 JPEG (smooth shapes with fine grain), made once and kept beside the bench.
std::string PhotoFile()
{
    std::string path = std::string(GLIMMORA_BENCH_DATA) + "/photo24.jpg";
    if (std::filesystem::exists(path)) return path;
    QImage image(6000, 4000, QImage::Format_RGB32);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            double u = x / 6000.0, v = y / 4000.0;
            int r = static_cast<int>(120 + 100 * std::sin(6 * u + 2 * v)) + grain(rng);
            int g = static_cast<int>(110 + 90 * std::sin(4 * v - 3 * u * u)) + grain(rng);
            int b = static_cast<int>(140 + 80 * std::cos(9 * u * v + 1)) + grain(rng);
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    image.save(QString::fromStdString(path), "jpeg", 90);
    return path;
}

// The slide window with a stopwatch on timer 1 and on the paint of each new picture.
class TimedSlideWnd : public CSaverWnd {
public:
    bool prefetch = true;
    QElapsedTimer clock;
    qint64 tickAt = -1;
    std::vector<double> latencies;   // ms, tick to paint
    std::vector<qint64> paintedAt;   // ms
    double busiestTickMs = 0;        // the longest the window thread spent in one tick
    double busiestPaintMs = 0;       // ... and in one paint
    int paintedSlides = 0;
    int expectedSlides = 0;
    QEventLoop* waiting = nullptr;

protected:
    void PrefetchPicture(const std::string& path) override
    {
        if (prefetch) CSaverWnd::PrefetchPicture(path);
    }
    void timerEvent(QTimerEvent* event) override
    {
        // Only a tick that starts a slide counts; one that arrives while a picture loads is dropped.
        bool starts = !m_scheduler.Loading();
        qint64 now = clock.elapsed();
        QElapsedTimer busy;
        busy.start();
        CSaverWnd::timerEvent(event);
        busiestTickMs = std::max(busiestTickMs, busy.nsecsElapsed() / 1e6);
        if (starts) tickAt = now;
    }
    void ShowCaption(const std::string&) override {}
    void paintEvent(QPaintEvent* event) override
    {
        QElapsedTimer busy;
        busy.start();
        CSaverWnd::paintEvent(event);
        if (paintedSlides > 0) busiestPaintMs = std::max(busiestPaintMs, busy.nsecsElapsed() / 1e6);
        if (!m_picture.IsLoaded() || m_shownSeen == m_nIndex) return;
        m_shownSeen = m_nIndex;
        qint64 now = clock.elapsed();
        if (tickAt >= 0) latencies.push_back(static_cast<double>(now - tickAt));
        paintedAt.push_back(now);
        ++paintedSlides;
        if (waiting && paintedSlides >= expectedSlides) waiting->quit();
    }

private:
    std::int32_t m_shownSeen = -1;
};

class Show {
public:
    Show()
    {
        std::string photo = PhotoFile();
        for (int i = 0; i < kPhotos; ++i)
            std::filesystem::copy_file(photo, media / ("photo" + std::to_string(10 + i) + ".jpg"));
        platform::registry::SetString(kSettingsKey, "DataPath", media.path().string());
        platform::registry::SetDword(kSettingsKey, "Speed", 100);  // 100 ms
        platform::registry::SetDword(kSettingsKey, "Sequence1", 1);
        platform::registry::SetDword(kSettingsKey, "Stop", 0);
        platform::registry::SetDword(kSettingsKey, "Panel", 0);
    }
    testing_support::TempDir media;
};

void RunSlides(benchmark::State& state, bool prefetch)
{
    Show show;
    TimedSlideWnd wnd;
    wnd.prefetch = prefetch;
    wnd.clock.start();
    if (!wnd.CreateFullScreen() || !wnd.ShowNextSlide()) {
        state.SkipWithError("the show did not start");
        return;
    }
    QEventLoop loop;
    wnd.waiting = &loop;
    std::size_t measured = 0;
    for (auto _ : state) {
        wnd.expectedSlides = wnd.paintedSlides + 1;
        loop.exec();
        // The first slide has no tick before it.
        double latency = wnd.latencies.size() > measured ? wnd.latencies.back() : 0.0;
        measured = wnd.latencies.size();
        state.SetIterationTime(latency / 1000.0);
    }
    if (wnd.paintedAt.size() > 2) {
        double span = static_cast<double>(wnd.paintedAt.back() - wnd.paintedAt[1]);
        state.counters["interval_ms"] = span / static_cast<double>(wnd.paintedAt.size() - 2);
    }
    double worst = 0;
    for (double l : wnd.latencies) worst = std::max(worst, l);
    state.counters["worst_ms"] = worst;
    // The window thread's longest stretches (the first paint, which sets up the window, aside).
    state.counters["tick_max_ms"] = wnd.busiestTickMs;
    state.counters["paint_max_ms"] = wnd.busiestPaintMs;
}

void BM_TickToPaint_Prefetch(benchmark::State& state) { RunSlides(state, true); }
void BM_TickToPaint_NoPrefetch(benchmark::State& state) { RunSlides(state, false); }

double ProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Between slides the show should cost nothing: no polling, no repaint without a cause. The slow
// pace (10 s) leaves a long quiet stretch after the first photo and its prefetches are done.
void BM_IdleBetweenSlides(benchmark::State& state)
{
    Show show;
    platform::registry::SetDword(kSettingsKey, "Speed", 0);
    TimedSlideWnd wnd;
    wnd.clock.start();
    if (!wnd.CreateFullScreen() || !wnd.ShowNextSlide()) {
        state.SkipWithError("the show did not start");
        return;
    }
    // The first photo and the two prefetched after it: three decodes, well within two seconds.
    QEventLoop settle;
    QTimer::singleShot(2000, &settle, &QEventLoop::quit);
    settle.exec();
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        QEventLoop quiet;
        QTimer::singleShot(2000, &quiet, &QEventLoop::quit);
        double before = ProcessCpuMs();
        QElapsedTimer t;
        t.start();
        quiet.exec();
        cpu += ProcessCpuMs() - before;
        wall += static_cast<double>(t.elapsed());
    }
    state.counters["cpu_ms_per_s"] = cpu / wall * 1000.0;
}

// The loader's whole job for one picture (read, Exif, header, decode at 1/2, scale once), on this thread.
void BM_PrepareSlide(benchmark::State& state)
{
    PictureRequest request{PhotoFile(), QSize(1920, 1080), 96};
    for (auto _ : state) {
        auto slide = PrepareSlide(request);
        if (!slide->ok) state.SkipWithError("the photo did not load");
    }
}

void Djpeg(benchmark::State& state, const char* scale)
{
    std::string command = std::string("djpeg ") + scale + " -outfile /dev/null '" + PhotoFile() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("djpeg failed");
    }
}
void BM_Djpeg_Whole(benchmark::State& state) { Djpeg(state, ""); }
void BM_Djpeg_Half(benchmark::State& state) { Djpeg(state, "-scale 1/2"); }

}  // namespace

BENCHMARK(BM_TickToPaint_Prefetch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_TickToPaint_NoPrefetch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_IdleBetweenSlides)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrepareSlide)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Djpeg_Whole)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Djpeg_Half)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    testing_support::TempConfigHome home;
    testing_support::TempDir runtime;
    testing_support::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().string());
    testing_support::Xvfb x("1920x1080x24");
    if (!x.ok()) return 1;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
