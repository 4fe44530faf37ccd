// The player engine with real decode threads, real files and the wav: device.
#include <gtest/gtest.h>

#include "player/player_fixture.h"
#include "player/sound_fixtures.h"
#include "sound_player.h"
#include "stream_reader.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <memory>

using namespace sound_fixtures;

namespace {

// Drives the sound player through whole tracks and checks what it leaves behind: error codes,
// events and the bytes the wav: device received. A test writes a sound file with Put, runs it
// through Start and waits on the event log for ENDED, because playing goes on in decode threads
// after Play returns. Only then does Out(n) give a finished recording to compare, n counting
// device openings within the test. MPEG tests take their reference samples from DecodeAll, which
// runs the shared decode loop without the player.
class SoundPlayerTest : public PlayerOnWavSink {
protected:
    std::string Put(const std::string& name, const std::string& bytes)
    {
        auto p = m_dir / name;
        WriteFile(p, bytes);
        return p.string();
    }
    // Close, Init, Open, Play: the per-track calling order.
    bool Start(const std::string& path)
    {
        // The result is ignored on purpose: before the first track nothing is open and Close
        // reports failure.
        m_player->Close();
        m_player->Init();
        // Open refills m_info, so it describes the latest track; Play is skipped when Open fails.
        return m_player->Open(path, m_info) && m_player->Play();
    }
    std::vector<int> Positions()
    {
        // Events() hands out a copy taken under its lock, so this may run while a decode thread is
        // still adding events.
        std::vector<int> v;
        for (auto [code, value] : m_events.Events())
            if (code == PLAYER_EVENT_POSITION) v.push_back(value);
        return v;
    }
};

TEST_F(SoundPlayerTest, ErrorCodesOfTheOperations)
{
    EXPECT_FALSE(m_player->Close());
    EXPECT_EQ(m_player->GetLastError(), PLAYER_ERR_NOT_OPEN);
    // Stopping an idle player counts as success, yet it still sets the last error, unlike Close
    // above, which returns false.
    EXPECT_TRUE(m_player->Stop());
    EXPECT_EQ(m_player->GetLastError(), PLAYER_ERR_NOT_PLAYING);

    std::filesystem::create_directories(m_dir / "folder.wav");
    // An empty path, a missing file and a directory with a sound file's name must all end in the
    // same open error.
    for (std::string path : {std::string(), (m_dir / "missing.wav").string(), (m_dir / "folder.wav").string()}) {
        EXPECT_FALSE(m_player->Open(path, m_info)) << path;
        EXPECT_EQ(m_player->GetLastError(), PLAYER_ERR_OPEN) << path;
    }
    // Each configuration breaks one field: zero in the first or second, a negative number in the
    // third or fourth.
    for (PlayerConfig bad : {PlayerConfig{0, 16, 30, 0}, PlayerConfig{128, 0, 30, 0}, PlayerConfig{128, 16, -1, 0},
                             PlayerConfig{128, 16, 30, -1}}) {
        EXPECT_FALSE(m_player->Configure(bad));
        EXPECT_EQ(m_player->GetLastError(), PLAYER_ERR_INVALID);
    }

    // 24-bit samples open, and fail when the output cannot take them.
    ASSERT_TRUE(m_player->Open(Put("deep.wav", PcmWav(2, 24, 44100, Pattern(6000))), m_info));
    EXPECT_EQ(m_player->GetLastError(), PLAYER_ERR_NOT_OPEN) << "the Close inside Open stands";
    EXPECT_FALSE(m_player->Play());
    EXPECT_EQ(m_player->GetLastError(), PLAYER_ERR_OUTPUT);

    // Two seconds at 192 kHz, more than the 32 queued blocks hold, so the stop finds the loop running.
    const std::size_t bytes = 192000 * 4 * 2;
    // 192000 frames of 4 bytes for 2 s make 1536000 bytes. 32 blocks of 5 * 4096 bytes hold
    // 655360, about 0.85 s, so the decode loop still has data to queue when Stop comes.
    ASSERT_TRUE(Start(Put("long.wav", PcmWav(2, 16, 192000, std::string(bytes, '\x11')))));
    EXPECT_TRUE(m_player->IsPlaying());
    EXPECT_FALSE(m_player->Play());
    EXPECT_EQ(m_player->GetLastError(), PLAYER_ERR_BUSY);
    EXPECT_FALSE(m_player->SetEventProc([](int, int) {}));
    EXPECT_EQ(m_player->GetLastError(), PLAYER_ERR_BUSY);
    // These are the fixture's own valid values, so the refusal comes from the playing state and
    // not from the numbers.
    EXPECT_FALSE(m_player->Configure(PlayerConfig{128, 16, 30, 0}));
    EXPECT_EQ(m_player->GetLastError(), PLAYER_ERR_BUSY);
    EXPECT_TRUE(m_player->Stop());
    EXPECT_FALSE(m_player->IsPlaying());
    // A stop that reaches the running loop is reported as STOPPED and must not also give ENDED,
    // which an event procedure may take as the cue for the next track.
    EXPECT_EQ(m_events.Count(PLAYER_EVENT_STOPPED), 1);
    EXPECT_EQ(m_events.Count(PLAYER_EVENT_ENDED), 0);
    EXPECT_LT(Out(1).data.size(), bytes);
    EXPECT_TRUE(m_player->Close());
}

TEST_F(SoundPlayerTest, PcmIsReadInChunksUpToTheDataAndNoFurther)
{
    // With chunks of 4096 bytes, 10000 is two chunks and 1808 bytes; 10 bytes is not even a whole
    // number of 4-byte frames.
    struct Case {
        const char* what;
        std::size_t dataBytes;
    } cases[] = {{"exactly two chunks", 8192}, {"two chunks and a part", 10000}, {"less than a chunk", 10}};
    int n = 0;
    for (const Case& c : cases) {
        // The seed changes with n, so a recording of an earlier case cannot pass for this one.
        std::string data = Pattern(c.dataBytes, static_cast<unsigned>(n + 3));
        // Bytes behind the data chunk must never be played.
        std::string file = Riff("WAVE", Chunk("fmt ", FmtBody(1, 2, 8000, 16)) + Chunk("data", data) +
                                            Chunk("LIST", std::string(5000, '\x55')));
        ASSERT_TRUE(Start(Put("t.wav", file))) << c.what;
        // The log keeps the events of earlier rounds, so each round waits for one more ENDED; the
        // raised n then also names this round's output file.
        ASSERT_TRUE(m_events.WaitFor(PLAYER_EVENT_ENDED, ++n)) << c.what;
        WrittenWav w = Out(n);
        EXPECT_TRUE(w.ok) << c.what;
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.rate, 8000);
        EXPECT_TRUE(IsPaddedCopy(w.data, data, 5 * 4096, '\0')) << c.what;
    }
}

TEST_F(SoundPlayerTest, EightBitShortReadIsPaddedWith128)
{
    // The data chunk claims 5000 bytes; the file ends 300 bytes into the second chunk.
    std::string data = Pattern(1324);
    ASSERT_TRUE(Start(Put("short.wav", Riff("WAVE", Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", data, 5000)))));
    ASSERT_TRUE(m_events.WaitFor(PLAYER_EVENT_ENDED));
    WrittenWav w = Out(1);
    // The first 1324 + 44 = 1368 bytes are compared exactly. The rest of the 5120-byte block must
    // be 0x80 too, since 8-bit PCM is unsigned and its silence lies at mid-range.
    EXPECT_EQ(w.bits, 8);
    // The second pass asks for 344 bytes (the data length is the file's size) and gets 300.
    EXPECT_TRUE(IsPaddedCopy(w.data, data + std::string(44, '\x80'), 5 * 1024, '\x80'));
}

TEST_F(SoundPlayerTest, PositionEventsStartAtOneAndNeverPassTheDuration)
{
    // 3.5 s at 192 kHz: the 32 queued blocks hold under a second, so the loop reports seconds
    // 1 and 2 itself before the drain takes over.
    const int rate = 192000;
    ASSERT_TRUE(Start(Put("pos.wav", PcmWav(2, 16, rate, std::string(static_cast<std::size_t>(rate) * 4 * 7 / 2, '\0')))));
    // 3.5 s is reported as 3: the duration is cut to whole seconds.
    EXPECT_EQ(m_info.seconds, 3);
    ASSERT_TRUE(m_events.WaitFor(PLAYER_EVENT_ENDED));
    std::vector<int> seconds = Positions();
    // At least three, not exactly: the drain may report the same second again, which the sorted
    // check below also allows.
    ASSERT_GE(seconds.size(), 3u);
    EXPECT_EQ(seconds[0], 1);
    EXPECT_EQ(seconds[1], 2);
    EXPECT_TRUE(std::is_sorted(seconds.begin(), seconds.end()));
    EXPECT_EQ(seconds.back(), 3) << "the drain holds at the duration";
    EXPECT_EQ(std::count(seconds.begin(), seconds.end(), 0), 0);
    EXPECT_EQ(m_events.Events().back().first, PLAYER_EVENT_ENDED);
}

TEST_F(SoundPlayerTest, EventProcedureStartsTheNextTrackFromInsideEnded)
{
    std::vector<std::string> data = {Pattern(3000, 1), Pattern(5000, 2), Pattern(700, 3)};
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < data.size(); ++i)
        paths.push_back(Put(std::string(1, static_cast<char>('a' + i)) + ".wav", PcmWav(1, 16, 8000, data[i])));
    std::atomic<int> next{1};
    std::vector<bool> started;
    // Set before Start, since a playing player refuses a new procedure. It runs on a decode
    // thread, so Close, Init, Open and Play must all work from inside the callback.
    m_player->SetEventProc([&](int code, int value) {
        m_events(code, value);
        if (code != PLAYER_EVENT_ENDED || next.load() >= 3) return;
        // next counts 1, 2, 3: the first ENDED starts paths[1], the second paths[2], and the third
        // returns above without starting anything.
        started.push_back(Start(paths[static_cast<std::size_t>(next.fetch_add(1))]));
    });
    ASSERT_TRUE(Start(paths[0]));
    ASSERT_TRUE(m_events.WaitFor(PLAYER_EVENT_ENDED, 3));
    // The log wakes the test before the callback has returned, and started has no lock, so it may
    // be read only after this join.
    m_player.reset();  // joins the decode threads
    EXPECT_EQ(started, (std::vector<bool>{true, true}));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsPaddedCopy(Out(i + 1).data, data[static_cast<std::size_t>(i)], 5 * 4096, '\0')) << i;
}

TEST_F(SoundPlayerTest, StopWhileTheLastBlocksDrainCutsThemShort)
{
    // Everything is queued at once, so the first position event comes from the drain.
    ASSERT_TRUE(Start(Put("drain.wav", PcmWav(2, 16, 8000, Pattern(8000 * 4 * 3)))));
    ASSERT_TRUE(m_events.WaitFor(PLAYER_EVENT_POSITION));
    EXPECT_TRUE(m_player->Stop());
    EXPECT_FALSE(m_player->IsPlaying());
    // Here the loop has already finished, so the stopped track reports ENDED, not STOPPED.
    ASSERT_TRUE(m_events.WaitFor(PLAYER_EVENT_ENDED));
    // The first position event comes about 1 s in. The bound of 64000 bytes leaves room for three
    // blocks (61440), not for the whole track.
    EXPECT_LT(Out(1).data.size(), 8000u * 4u * 2u);
}

// The frames of a CBR MPEG-1 Layer III stream at 128 kbit/s and 44.1 kHz: 417 bytes, 418 padded.
std::vector<std::string> Frames(const std::string& stream)
{
    std::vector<std::string> frames;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        // Bit 1 of the third header byte is the padding bit, which adds one byte. Sync is not
        // checked, so the stream must start at a frame and hold nothing but frames.
        std::size_t len = 417 + ((static_cast<std::uint8_t>(stream[at + 2]) >> 1) & 1);
        frames.push_back(stream.substr(at, len));
        at += len;
    }
    return frames;
}

std::string DecodeAll(const std::string& path, int* errors = nullptr)
{
    auto decoder = std::make_unique<CMpegAudioDecoder>();
    std::string pcm;
    // A failed decode is only recorded as a test failure; the samples gathered so far are still
    // returned.
    EXPECT_EQ(DecodeSoundFile(path, *decoder, [&](const std::uint8_t* p, std::size_t n) {
        pcm.append(reinterpret_cast<const char*>(p), n);
        return true;
    }, nullptr, nullptr, errors), 0);
    return pcm;
}

TEST_F(SoundPlayerTest, MpegFilesPlayAsTheSharedDecodeLoopReadsThem)
{
    int n = 0;
    for (const char* name : {"cbr128.mp3", "xing.mp3", "layer2.mp2"}) {
        std::string path = std::string(GLIMMORA_TEST_DATA) + "/player/" + name;
        std::string expected = DecodeAll(path);
        ASSERT_TRUE(Start(path)) << name;
        ASSERT_TRUE(m_events.WaitFor(PLAYER_EVENT_ENDED, ++n)) << name;
        WrittenWav w = Out(n);
        EXPECT_EQ(w.bits, 16);
        EXPECT_EQ(w.rate, m_info.sampleRate) << name;
        // An empty reference would match any short silent recording, so it is ruled out first.
        EXPECT_GT(expected.size(), 0u);
        // One block is 16 frames of 1152 samples at 2 bytes a channel, 73728 bytes in stereo.
        EXPECT_TRUE(IsPaddedCopy(w.data, expected, static_cast<std::size_t>(16 * 1152 * 2 * m_info.channels), '\0')) << name;
    }
    EXPECT_EQ(m_events.Count(PLAYER_EVENT_DECODE_ERROR), 0);
}

TEST_F(SoundPlayerTest, JunkBetweenFramesGivesOneDecodeErrorPerFailedAttemptThenPlaysOn)
{
    std::string clean = ReadFile(std::string(GLIMMORA_TEST_DATA) + "/player/cbr128.mp3");
    std::vector<std::string> frames = Frames(clean);
    ASSERT_GT(frames.size(), 30u);
    std::string junky;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        junky += frames[i];
        // Pattern never yields 0xFF, so the junk cannot imitate a frame sync. Both runs are longer
        // than a frame, yet each must cost exactly one error.
        if (i == 5) junky += Pattern(500, 9);
        if (i == 20) junky += Pattern(1000, 10);
    }
    std::string path = Put("junk.mp3", junky);
    ASSERT_TRUE(Start(path));
    ASSERT_TRUE(m_events.WaitFor(PLAYER_EVENT_ENDED));
    EXPECT_EQ(m_events.Count(PLAYER_EVENT_DECODE_ERROR), 2);
    std::string expected = DecodeAll(Put("clean.mp3", clean));
    // Each frame gives 1152 samples * 2 channels * 2 bytes = 4608 bytes, which also confirms that
    // Frames split the stream correctly.
    EXPECT_EQ(expected.size(), frames.size() * 4608);
    EXPECT_TRUE(IsPaddedCopy(Out(1).data, expected, 16 * 4608, '\0'));
}

TEST_F(SoundPlayerTest, AHeaderClaimingMoreThanTheBufferHoldsIsABadFrameNotTheEnd)
{
    // A buffer of one frame of the stream's size (418 bytes), and a damaged header in frame 10
    // that claims 320 kbit/s (1044 bytes): the player steps over it and plays the rest.
    m_player->Configure(PlayerConfig{1, 16, 0, 0});
    std::vector<std::string> frames = Frames(ReadFile(std::string(GLIMMORA_TEST_DATA) + "/player/cbr128.mp3"));
    ASSERT_GT(frames.size(), 30u);
    // The high four bits hold the bit rate index: 0x92 becomes 0xE2, for example. The low bits
    // keep the sample rate and padding as they were.
    frames[10][2] = static_cast<char>((frames[10][2] & 0x0F) | 0xE0);
    std::string damaged;
    for (const std::string& f : frames) damaged += f;
    ASSERT_TRUE(Start(Put("damaged.mp3", damaged)));
    ASSERT_TRUE(m_events.WaitFor(PLAYER_EVENT_ENDED));
    EXPECT_GE(m_events.Count(PLAYER_EVENT_DECODE_ERROR), 1);
    // Up to four frames may be lost around the damage, so the size is bounded from below and the
    // samples are not compared.
    EXPECT_GE(Out(1).data.size(), (frames.size() - 4) * 4608) << "the frames behind the damage play";
}

TEST_F(SoundPlayerTest, FileCutInsideAFrameEndsNormally)
{
    std::string clean = ReadFile(std::string(GLIMMORA_TEST_DATA) + "/player/cbr128.mp3");
    std::vector<std::string> frames = Frames(clean);
    std::string cut;
    for (std::size_t i = 0; i < 12; ++i) cut += frames[i];
    cut += frames[12].substr(0, 200);
    ASSERT_TRUE(Start(Put("cut.mp3", cut)));
    ASSERT_TRUE(m_events.WaitFor(PLAYER_EVENT_ENDED));
    // Running out of data inside a frame counts as the end of the file, not as a bad frame.
    EXPECT_EQ(m_events.Count(PLAYER_EVENT_DECODE_ERROR), 0);
    EXPECT_EQ(Out(1).data.size(), 16u * 4608u) << "twelve frames, padded to one block";
}


}  // namespace
