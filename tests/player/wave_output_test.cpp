// The wave output on the wav: device: block assembly, padding, playing out, reset, the header ring.
#include <gtest/gtest.h>

#include "player/sound_fixtures.h"
#include "support/temp_dir.h"
#include "wave_output.h"

using namespace sound_fixtures;

namespace {

class WaveOutputTest : public ::testing::Test {
protected:
    void SetUp() override { m_wave.Init(); }
    const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
    WrittenWav Written(const char* name = "0001.wav") { return ReadWrittenWav(m_dir / name); }

    testing_support::TempDir m_dir;
    testing_support::ScopedEnv m_audio{"GLIMMORA_AUDIO", "wav:" + m_dir.path().string()};
    CWaveOutput m_wave;
};

TEST_F(WaveOutputTest, WriteQueuesABlockWhenItFillsAndCloseFlushesThePartOfOne)
{
    ASSERT_TRUE(m_wave.Open({1, 16, 8000, 400}));
    std::string pcm = Pattern(850);
    struct Step {
        int offset, count, result, queued;
    } steps[] = {
        {0, 100, 0, 0},      // smaller than the room left: nothing queued
        {100, 300, 400, 1},  // exactly the room left: queued, the next block starts empty
        {400, 400, 400, 2},  // a whole block into an empty one
        {800, 50, 0, 2},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(m_wave.Write(Bytes(pcm) + s.offset, s.count), s.result) << s.offset;
        EXPECT_EQ(m_wave.BlocksQueued(), s.queued) << s.offset;
    }
    ASSERT_TRUE(m_wave.Close());
    WrittenWav w = Written();
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.data, pcm + std::string(350, '\0'));
}

TEST_F(WaveOutputTest, EightBitPaddingIsSilenceAt128)
{
    ASSERT_TRUE(m_wave.Open({1, 8, 8000, 1000}));
    std::string pcm = Pattern(100);
    m_wave.Write(Bytes(pcm), 100);
    ASSERT_TRUE(m_wave.Close());
    EXPECT_EQ(Written().data, pcm + std::string(900, '\x80'));
}

TEST_F(WaveOutputTest, ClosePlaysOutEveryQueuedBlock)
{
    // Ten blocks of 50 ms: Close returns only when all have been heard.
    ASSERT_TRUE(m_wave.Open({2, 16, 8000, 1600}));
    std::string pcm = Pattern(16000);
    for (int i = 0; i < 10; ++i) m_wave.Write(Bytes(pcm) + i * 1600, 1600);
    int reports = 0;
    ASSERT_TRUE(m_wave.Close([&] { ++reports; }));
    EXPECT_GT(reports, 0);
    EXPECT_EQ(Written().data, pcm);
    EXPECT_EQ(m_wave.GetPosition(), 0) << "no device after Close";
    EXPECT_FALSE(m_wave.Close());
}

TEST_F(WaveOutputTest, ResetThenCloseReturnsWithoutPlayingOut)
{
    // Five seconds queued; the reset drops them and Close has nothing left to wait for.
    ASSERT_TRUE(m_wave.Open({2, 16, 8000, 16000}));
    std::string pcm = Pattern(16000);
    for (int i = 0; i < 10; ++i) m_wave.Write(Bytes(pcm), 8000);
    ASSERT_EQ(m_wave.BlocksQueued(), 5);
    ASSERT_TRUE(m_wave.Reset());
    EXPECT_EQ(m_wave.BlocksQueued(), 0);
    EXPECT_EQ(m_wave.GetPosition(), 0);
    int reports = 0;
    ASSERT_TRUE(m_wave.Close([&] { ++reports; }));
    EXPECT_EQ(reports, 0);
    EXPECT_LT(Written().data.size(), 5u * 16000u);
}

TEST_F(WaveOutputTest, SubmitWaitsWhileAllThirtyTwoHeadersAreQueued)
{
    // Blocks of one second: the 33rd can only be queued once the device has finished the first.
    ASSERT_TRUE(m_wave.Open({1, 8, 8000, 8000}));
    std::string pcm = Pattern(8000);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(m_wave.Write(Bytes(pcm), 8000), 8000);
    EXPECT_LT(m_wave.GetPosition(), 8000);
    ASSERT_EQ(m_wave.Write(Bytes(pcm), 8000), 8000);
    EXPECT_GE(m_wave.GetPosition(), 8000);
    EXPECT_EQ(m_wave.HeaderIndex(), 1) << "the ring wrapped round";
    m_wave.Reset();
    m_wave.Close();
}

TEST_F(WaveOutputTest, WithoutADevice)
{
    EXPECT_EQ(m_wave.GetPosition(), 0);
    EXPECT_FALSE(m_wave.Reset());
    EXPECT_FALSE(m_wave.Close());
    std::string pcm = Pattern(10);
    EXPECT_EQ(m_wave.Write(Bytes(pcm), 10), 0);
    // A format the device cannot play leaves the output closed.
    EXPECT_FALSE(m_wave.Open({2, 24, 44100, 4096}));
    EXPECT_FALSE(m_wave.Reset());
    testing_support::ScopedEnv missing("GLIMMORA_AUDIO", "wav:" + (m_dir / "none").string());
    EXPECT_FALSE(m_wave.Open({2, 16, 44100, 4096}));
}

TEST(WaveOutputVolume, PercentagesToTheDeviceWord)
{
    struct Case {
        int left, right;
        std::uint32_t word;
    } cases[] = {
        {100, 100, 0xFFFFFFFF}, {50, 50, 0x7FFF7FFF}, {0, 0, 0},
        {100, 0, 0x0000FFFF},   {0, 100, 0xFFFF0000},
        // Out of range: held at the ends rather than wrapped round in 16 bits.
        {101, -5, 0x0000FFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWaveOutput::VolumeWord(c.left, c.right), c.word) << c.left << "/" << c.right;
}

}  // namespace
