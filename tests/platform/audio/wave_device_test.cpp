// The device contract on the back ends a test machine has: null, wav:DIR, and an ALSA open that
// fails without a sound card. Real device threads; waits are on the completions themselves.
#include <gtest/gtest.h>

#include "platform/audio/wave_device.h"
#include "player/sound_fixtures.h"
#include "support/temp_dir.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using platform::audio::WaveBlock;
using platform::audio::WaveDevice;
using platform::audio::WaveFormat;
using namespace sound_fixtures;

namespace {

// Records completions: which block, in what order, on which thread.
struct Completions {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<const WaveBlock*> order;
    std::vector<std::thread::id> threads;

    platform::audio::BlockDoneProc Proc()
    {
        return [this](WaveBlock& b) {
            {
                std::lock_guard lock(mutex);
                order.push_back(&b);
                threads.push_back(std::this_thread::get_id());
            }
            changed.notify_all();
        };
    }
    bool WaitFor(std::size_t n)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return order.size() >= n; });
    }
    std::size_t Count()
    {
        std::lock_guard lock(mutex);
        return order.size();
    }
};

struct Blocks {
    std::vector<std::string> bytes;
    std::vector<WaveBlock> blocks;
    Blocks(int count, std::size_t size) : blocks(static_cast<std::size_t>(count))
    {
        for (int i = 0; i < count; ++i) bytes.push_back(Pattern(size, static_cast<unsigned>(i + 1)));
        for (int i = 0; i < count; ++i) {
            blocks[static_cast<std::size_t>(i)].data = reinterpret_cast<const std::uint8_t*>(bytes[static_cast<std::size_t>(i)].data());
            blocks[static_cast<std::size_t>(i)].bytes = size;
        }
    }
    std::string All() const
    {
        std::string s;
        for (auto& b : bytes) s += b;
        return s;
    }
};

class WaveDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { platform::audio::SetVolume(0xFFFFFFFF); }
    void TearDown() override { platform::audio::SetVolume(0xFFFFFFFF); }
    testing_support::TempDir m_dir;
    std::string WavSpec() const { return "wav:" + m_dir.path().string(); }
};

TEST_F(WaveDeviceTest, PlaysBlocksInOrderOnItsOwnThreadAtTheStreamsRate)
{
    // 8 blocks of 25 ms at 8 kHz mono 16-bit: 200 ms of sound.
    const WaveFormat format{1, 16, 8000};
    Blocks blocks(8, 400);
    Completions done;
    auto start = std::chrono::steady_clock::now();
    {
        auto device = WaveDevice::Open(WavSpec(), format, done.Proc());
        ASSERT_TRUE(device);
        for (auto& b : blocks.blocks) device->Write(b);
        EXPECT_TRUE(blocks.blocks[7].queued.load());
        ASSERT_TRUE(done.WaitFor(8));
        EXPECT_EQ(device->PlayedFrames(), 8u * 200u);
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Never faster than a sound card would play it.
    EXPECT_GE(elapsed, std::chrono::milliseconds(195));
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(done.order[i], &blocks.blocks[i]) << i;
        EXPECT_NE(done.threads[i], std::this_thread::get_id());
        EXPECT_FALSE(blocks.blocks[i].queued.load());
    }
    WrittenWav w = ReadWrittenWav(m_dir / "0001.wav");
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.rate, 8000);
    EXPECT_EQ(w.data, blocks.All());
}

// Without a sound card, alsa-lib's own file plugin stands in for one: the ALSA back end then runs
// through the real library, and what reached the "card" can be read back.
TEST_F(WaveDeviceTest, TheAlsaBackEndHandsEveryBlockToAlsaInOrder)
{
    const std::string raw = (m_dir / "card.raw").string();
    Blocks blocks(6, 800);
    Completions done;
    {
        auto device = WaveDevice::Open("alsa:file:FILE=" + raw + ",FORMAT=raw", {2, 16, 22050}, done.Proc());
        ASSERT_TRUE(device) << "alsa-lib's file plugin could not be opened";
        for (auto& b : blocks.blocks) device->Write(b);
        ASSERT_TRUE(done.WaitFor(6));
    }
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(done.order[i], &blocks.blocks[i]) << i;
    std::string written = testing_support::ReadWholeFile(raw);
    ASSERT_GE(written.size(), blocks.All().size());
    // Every block whole and in order. Between two blocks the device may have filled an underrun
    // with silence: a writer slower than the stream, as a loaded machine makes this test's.
    const std::size_t frame = 4;
    std::size_t at = 0;
    for (std::size_t i = 0; i < blocks.bytes.size(); ++i) {
        while (i > 0 && at + frame <= written.size() && written.compare(at, frame, std::string(frame, '\0')) == 0) at += frame;
        ASSERT_EQ(written.substr(at, blocks.bytes[i].size()), blocks.bytes[i]) << "block " << i << " at byte " << at;
        at += blocks.bytes[i].size();
    }
}

TEST_F(WaveDeviceTest, ResetCompletesEveryQueuedBlockBeforeItReturns)
{
    // 10 blocks of half a second each; the reset comes after the first completion.
    const WaveFormat format{2, 16, 8000};
    Blocks blocks(10, 16000);
    Completions done;
    auto device = WaveDevice::Open(WavSpec(), format, done.Proc());
    ASSERT_TRUE(device);
    for (auto& b : blocks.blocks) device->Write(b);
    ASSERT_TRUE(done.WaitFor(1));
    device->Reset();
    EXPECT_EQ(done.Count(), 10u);
    for (auto& b : blocks.blocks) EXPECT_FALSE(b.queued.load());
    EXPECT_EQ(device->PlayedFrames(), 0u);
    // Only what was heard reached the file: far from all ten blocks.
    EXPECT_LE(ReadWrittenWav(m_dir / "0001.wav").data.size(), 3u * 16000u);

    // The device plays on after a reset, counting from zero.
    Blocks more(1, 400);
    device->Write(more.blocks[0]);
    ASSERT_TRUE(done.WaitFor(11));
    EXPECT_EQ(device->PlayedFrames(), 100u);
}

TEST_F(WaveDeviceTest, EachOpeningWritesTheNextNumberedFile)
{
    const WaveFormat format{1, 8, 11025};
    Blocks blocks(1, 100);
    for (int i = 0; i < 3; ++i) {
        Completions done;
        auto device = WaveDevice::Open(WavSpec(), format, done.Proc());
        ASSERT_TRUE(device);
        device->Write(blocks.blocks[0]);
        ASSERT_TRUE(done.WaitFor(1));
    }
    for (const char* name : {"0001.wav", "0002.wav", "0003.wav"}) {
        WrittenWav w = ReadWrittenWav(m_dir / name);
        EXPECT_TRUE(w.ok) << name;
        EXPECT_EQ(w.bits, 8) << name;
        EXPECT_EQ(w.data, blocks.bytes[0]) << name;
    }
}

TEST_F(WaveDeviceTest, OpenFailsWhereNothingCanPlay)
{
    testing_support::ScopedEnv noCard("GLIMMORA_AUDIO", std::nullopt);
    struct Case {
        const char* what;
        std::string backend;
        WaveFormat format;
    } cases[] = {
        {"24-bit samples", "null", {2, 24, 44100}},
        {"no channels", "null", {0, 16, 44100}},
        {"three channels", "null", {3, 16, 44100}},
        {"no sample rate", "null", {2, 16, 0}},
        {"missing folder", "wav:" + (m_dir / "missing").string(), {2, 16, 44100}},
        {"unknown back end", "speaker", {2, 16, 44100}},
        {"empty folder name", "wav:", {2, 16, 44100}},
    };
    for (const Case& c : cases) EXPECT_FALSE(WaveDevice::Open(c.backend, c.format, [](WaveBlock&) {})) << c.what;
    EXPECT_TRUE(WaveDevice::Open("null", {2, 16, 44100}, [](WaveBlock&) {}));
    if (!std::filesystem::exists("/dev/snd")) {
        // No sound card: the default device (GLIMMORA_AUDIO unset) cannot open.
        EXPECT_FALSE(WaveDevice::Open({2, 16, 44100}, [](WaveBlock&) {}));
        EXPECT_FALSE(WaveDevice::Open("alsa", {2, 16, 44100}, [](WaveBlock&) {}));
    }
}

TEST_F(WaveDeviceTest, VolumeScalesEachChannelByItsWord)
{
    struct Case {
        const char* what;
        WaveFormat format;
        std::uint32_t word;
        std::vector<int> in, out;
    } cases[] = {
        {"full volume leaves samples alone", {2, 16, 8000}, 0xFFFFFFFF, {32767, -32768, 1000, -1}, {32767, -32768, 1000, -1}},
        {"half: x * 0x7FFF / 0xFFFF", {2, 16, 8000}, 0x7FFF7FFF, {32767, -32768, 1000, -1}, {16383, -16383, 499, 0}},
        {"left and right apart", {2, 16, 8000}, 0x0000FFFF, {1000, 1000, -5, -5}, {1000, 0, -5, 0}},
        {"mono takes the left word", {1, 16, 8000}, 0xFFFF0000, {1000, -1000}, {0, 0}},
        {"8-bit scales around 128", {1, 8, 8000}, 0x7FFF7FFF, {255, 0, 128, 132}, {191, 65, 128, 129}},
        {"silence", {2, 8, 8000}, 0, {255, 0}, {128, 128}},
    };
    for (const Case& c : cases) {
        std::string bytes;
        for (int v : c.in) bytes += c.format.bitsPerSample == 16 ? Le16(static_cast<std::uint16_t>(v)) : std::string(1, static_cast<char>(v));
        platform::audio::ApplyVolume(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), c.format, c.word);
        std::vector<int> got;
        for (std::size_t i = 0; i < c.in.size(); ++i) {
            if (c.format.bitsPerSample == 16) got.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) | (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8)));
            else got.push_back(static_cast<std::uint8_t>(bytes[i]));
        }
        EXPECT_EQ(got, c.out) << c.what;
    }

    // The process-wide word reaches what a device writes.
    platform::audio::SetVolume(0x7FFF7FFF);
    std::string samples = Le16(20000) + Le16(static_cast<std::uint16_t>(-20000));
    WaveBlock block;
    block.data = reinterpret_cast<const std::uint8_t*>(samples.data());
    block.bytes = samples.size();
    Completions done;
    {
        auto device = WaveDevice::Open(WavSpec(), {2, 16, 8000}, done.Proc());
        ASSERT_TRUE(device);
        device->Write(block);
        ASSERT_TRUE(done.WaitFor(1));
    }
    EXPECT_EQ(ReadWrittenWav(m_dir / "0001.wav").data, Le16(9999) + Le16(static_cast<std::uint16_t>(-9999)));
}

}  // namespace
