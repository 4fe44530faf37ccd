// The ALSA back end against a real sound server: a private PipeWire with a null sink, reached as a
// desktop reaches it, through ALSA "default" (the pipewire plugin) and "pulse" (the pulse plugin
// into pipewire-pulse). What was heard is read back from the sink's monitor.
#include <gtest/gtest.h>

#include "platform/audio/wave_device.h"
#include "support/cpu.h"
#include "support/pipewire.h"
#include "support/temp_dir.h"
#include "support/tones.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using platform::audio::WaveBlock;
using platform::audio::WaveDevice;
using platform::audio::WaveFormat;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAmplitude = 12000;

struct Completions {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Clock::time_point> times;

    platform::audio::BlockDoneProc Proc()
    {
        // Notifies under the lock: a test may end, and this object with it, once WaitFor returns.
        return [this](WaveBlock&) {
            std::lock_guard lock(mutex);
            times.push_back(Clock::now());
            changed.notify_all();
        };
    }
    bool WaitFor(std::size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, deadline, [&] { return times.size() >= n; });
    }
    Clock::time_point Last()
    {
        std::lock_guard lock(mutex);
        return times.back();
    }
};

// Blocks of PCM that outlive the device.
struct Blocks {
    std::vector<std::string> pcm;
    std::vector<WaveBlock> blocks;
    explicit Blocks(std::vector<std::string> parts) : pcm(std::move(parts)), blocks(pcm.size())
    {
        for (std::size_t i = 0; i < pcm.size(); ++i) {
            blocks[i].data = reinterpret_cast<const std::uint8_t*>(pcm[i].data());
            blocks[i].bytes = pcm[i].size();
        }
    }
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class WaveDeviceOnServer : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { s_server = new PipeWireServer; }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_server->ok()) << s_server->error();
        m_env = std::make_unique<ScopedServerEnv>(*s_server);
        platform::audio::SetVolume(0xFFFFFFFF);
    }

    static PipeWireServer* s_server;
    std::unique_ptr<ScopedServerEnv> m_env;
};

PipeWireServer* WaveDeviceOnServer::s_server = nullptr;

// Each case is heard whole, in order, with its silences as written; the last block completes
// once it has been heard, and not long after, however short the stream.
TEST_P(WaveDeviceOnServer, EveryBlockIsHeardInOrderAndTheEndIsKnownForCertain)
{
    const WaveFormat format{2, 16, 44100};
    auto tone = [&](double hz, double s) { return SineTone(hz, s, 44100, 2, 16, kAmplitude); };
    auto silence = [&](double s) { return std::string(static_cast<std::size_t>(std::lround(s * 44100)) * 4, '\0'); };
    struct Case {
        const char* what;
        std::vector<std::string> blocks;
        std::vector<double> tones;  // frequencies heard, in order
        std::vector<double> lengths;
        double seconds;
    } cases[] = {
        {"one block shorter than a period", {tone(660, 0.05)}, {660}, {0.05}, 0.05},
        {"tones and silences", {tone(440, 0.2), silence(0.1), tone(880, 0.3), silence(0.15), tone(1320, 0.06)},
         {440, 880, 1320}, {0.2, 0.3, 0.06}, 0.81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorRecording recording(*s_server);
        ASSERT_TRUE(recording.ok());
        Blocks blocks(c.blocks);
        Completions done;
        auto device = WaveDevice::Open(GetParam(), format, done.Proc());
        ASSERT_TRUE(device);
        const Clock::time_point start = Clock::now();
        for (auto& b : blocks.blocks) device->Write(b);
        ASSERT_TRUE(done.WaitFor(blocks.blocks.size())) << "the last block never completed";
        const double took = Seconds(done.Last() - start);
        EXPECT_GE(took, c.seconds - 0.02);
        EXPECT_LE(took, c.seconds + 0.25);
        EXPECT_FALSE(device->Failed());
        device.reset();
        // The recording runs a little behind: wait until it has passed the stream's end.
        const std::uint64_t until = recording.Now() + MonitorRecording::kRate / 5;
        ASSERT_TRUE(WaitUntil([&] { return recording.Now() >= until; }));
        std::vector<Tone> heard = FindTones(recording.Stop(), MonitorRecording::kRate);
        ASSERT_EQ(heard.size(), c.tones.size()) << Describe(heard);
        for (std::size_t i = 0; i < heard.size(); ++i) {
            EXPECT_NEAR(heard[i].frequency, c.tones[i], c.tones[i] * 0.03) << Describe(heard);
            EXPECT_NEAR(heard[i].Seconds(), c.lengths[i], 0.012) << Describe(heard);
            EXPECT_NEAR(heard[i].rms, kAmplitude / std::sqrt(2.0), kAmplitude * 0.03) << Describe(heard);
        }
        if (heard.size() == 3) {
            EXPECT_NEAR(heard[1].start - heard[0].end, 0.1, 0.012) << Describe(heard);
            EXPECT_NEAR(heard[2].start - heard[1].end, 0.15, 0.012) << Describe(heard);
        }
    }
}

TEST_P(WaveDeviceOnServer, ResetSilencesTheStreamAtOnceAndItPlaysOnAfterwards)
{
    MonitorRecording recording(*s_server);
    ASSERT_TRUE(recording.ok());
    std::vector<std::string> parts(10, SineTone(440, 0.2, 44100, 2, 16, kAmplitude));
    parts.push_back(SineTone(880, 0.1, 44100, 2, 16, kAmplitude));
    Blocks blocks(parts);
    Completions done;
    auto device = WaveDevice::Open(GetParam(), {2, 16, 44100}, done.Proc());
    ASSERT_TRUE(device);
    for (std::size_t i = 0; i < 10; ++i) device->Write(blocks.blocks[i]);
    ASSERT_TRUE(done.WaitFor(2));
    const std::uint64_t resetAt = recording.Now();
    device->Reset();
    ASSERT_TRUE(done.WaitFor(10, std::chrono::milliseconds(0))) << "Reset returned before completing every block";
    // A moment of silence, so that what plays after the reset stands apart.
    ASSERT_TRUE(WaitUntil([&] { return recording.Now() >= resetAt + MonitorRecording::kRate / 5; }));
    device->Write(blocks.blocks[10]);
    ASSERT_TRUE(done.WaitFor(11));
    device.reset();
    const std::uint64_t until = recording.Now() + MonitorRecording::kRate / 5;
    ASSERT_TRUE(WaitUntil([&] { return recording.Now() >= until; }));
    std::vector<Tone> heard = FindTones(recording.Stop(), MonitorRecording::kRate);
    ASSERT_EQ(heard.size(), 2u) << Describe(heard) << "reset at " << static_cast<double>(resetAt) / MonitorRecording::kRate;
    EXPECT_NEAR(heard[0].frequency, 440, 15);
    EXPECT_LT(heard[0].end - static_cast<double>(resetAt) / MonitorRecording::kRate, 0.1) << Describe(heard);
    EXPECT_NEAR(heard[1].frequency, 880, 25);
    EXPECT_NEAR(heard[1].Seconds(), 0.1, 0.012) << Describe(heard);
}

// 8 kHz mono 8-bit plays at its own pace; a rate no server takes fails the open at once.
TEST_P(WaveDeviceOnServer, UnusualFormatsPlayOrFailWithoutHanging)
{
    Blocks blocks({SineTone(500, 0.3, 8000, 1, 8, kAmplitude)});
    Completions done;
    auto device = WaveDevice::Open(GetParam(), {1, 8, 8000}, done.Proc());
    ASSERT_TRUE(device);
    const Clock::time_point start = Clock::now();
    device->Write(blocks.blocks[0]);
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_NEAR(Seconds(done.Last() - start), 0.3, 0.2);
    device.reset();

    const Clock::time_point before = Clock::now();
    EXPECT_FALSE(WaveDevice::Open(GetParam(), {2, 16, 768000}, [](WaveBlock&) {}));
    EXPECT_LT(Seconds(Clock::now() - before), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Plugins, WaveDeviceOnServer, ::testing::Values("alsa", "alsa:pulse"),
                         [](const auto& info) { return std::string(info.param) == "alsa" ? std::string("Default") : std::string("Pulse"); });

// A server that dies under a playing stream: the device fails at once and rests, and once a server
// runs again a new device plays on it. With no server at all, the open fails.
TEST(WaveDeviceServerDeath, TheDeviceFailsAtOnceWithoutSpinningAndOpensAfreshLater)
{
    for (const char* plugin : {"alsa", "alsa:pulse"}) {
        SCOPED_TRACE(plugin);
        std::unique_ptr<PipeWireServer> server = std::make_unique<PipeWireServer>();
        ASSERT_TRUE(server->ok()) << server->error();
        Blocks blocks(std::vector<std::string>(20, SineTone(440, 0.2, 44100, 2, 16, kAmplitude)));
        Completions done;
        std::unique_ptr<WaveDevice> device;
        {
            ScopedServerEnv env(*server);
            device = WaveDevice::Open(plugin, {2, 16, 44100}, done.Proc());
            ASSERT_TRUE(device);
            for (auto& b : blocks.blocks) device->Write(b);
            ASSERT_TRUE(done.WaitFor(2));
            server->KillServer();
            const Clock::time_point killed = Clock::now();
            ASSERT_TRUE(done.WaitFor(20)) << "blocks still queued on a dead server";
            EXPECT_LT(Seconds(done.Last() - killed), 1.0);
            EXPECT_TRUE(device->Failed());

            // Resting, not spinning: the device thread waits for work.
            const auto cpu = CpuTime();
            const Clock::time_point from = Clock::now();
            WaitUntil([&] { return Clock::now() - from >= std::chrono::milliseconds(500); }, std::chrono::seconds(1));
            EXPECT_LT((CpuTime() - cpu).count(), 100);
            // Blocks written now complete unheard.
            device->Write(blocks.blocks[0]);
            ASSERT_TRUE(done.WaitFor(21, std::chrono::milliseconds(500)));
            device.reset();

            // No server: the open fails, and promptly.
            const Clock::time_point before = Clock::now();
            EXPECT_FALSE(WaveDevice::Open(plugin, {2, 16, 44100}, [](WaveBlock&) {}));
            EXPECT_LT(Seconds(Clock::now() - before), 2.0);
        }
        server = std::make_unique<PipeWireServer>();
        ASSERT_TRUE(server->ok()) << server->error();
        ScopedServerEnv env(*server);
        Completions again;
        device = WaveDevice::Open(plugin, {2, 16, 44100}, again.Proc());
        ASSERT_TRUE(device);
        device->Write(blocks.blocks[1]);
        ASSERT_TRUE(again.WaitFor(1));
        EXPECT_FALSE(device->Failed());
        device.reset();
    }
}

// Between two tracks the stream is kept for the next one. When the sound server is restarted
// meanwhile, the next track (here of another format, so that the kept stream would be set up
// anew) is heard on the new server, not written into the old one's stream.
TEST(WaveDeviceServerDeath, AStreamKeptFromAServerThatWasRestartedIsNotUsed)
{
    Blocks blocks({SineTone(440, 0.1, 44100, 2, 16, kAmplitude), SineTone(660, 0.3, 22050, 1, 16, kAmplitude)});
    auto first = std::make_unique<PipeWireServer>();
    ASSERT_TRUE(first->ok()) << first->error();
    {
        ScopedServerEnv env(*first);
        Completions done;
        auto device = WaveDevice::Open("alsa", {2, 16, 44100}, done.Proc());
        ASSERT_TRUE(device);
        device->Write(blocks.blocks[0]);
        ASSERT_TRUE(done.WaitFor(1));
    }
    first.reset();
    PipeWireServer second;
    ASSERT_TRUE(second.ok()) << second.error();
    ScopedServerEnv env(second);
    MonitorRecording recording(second);
    ASSERT_TRUE(recording.ok());
    Completions done;
    auto device = WaveDevice::Open("alsa", {1, 16, 22050}, done.Proc());
    ASSERT_TRUE(device);
    device->Write(blocks.blocks[1]);
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_FALSE(device->Failed());
    device.reset();
    const std::uint64_t until = recording.Now() + MonitorRecording::kRate / 5;
    ASSERT_TRUE(WaitUntil([&] { return recording.Now() >= until; }));
    const std::vector<Tone> heard = FindTones(recording.Stop(), MonitorRecording::kRate);
    ASSERT_EQ(heard.size(), 1u) << Describe(heard);
    EXPECT_NEAR(heard[0].frequency, 660, 660 * 0.02) << Describe(heard);
    EXPECT_NEAR(heard[0].Seconds(), 0.3, 0.012) << Describe(heard);
}

}  // namespace
