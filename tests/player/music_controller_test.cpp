// The music controller over a real player: which entries it opens, in what order, and when it stops.
#include <gtest/gtest.h>

#include "music_controller.h"
#include "player/sound_fixtures.h"
#include "support/temp_dir.h"

#include <platform/audio/wave_device.h>
#include <platform/random.h>

#include <filesystem>
#include <memory>

using namespace sound_fixtures;

namespace {

class MusicControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir / "out");
        LastRandomDraw.store(0);
        m_controller.SetTrackObserver([this](int index, const std::string&) {
            {
                std::lock_guard lock(m_mutex);
                m_opened.push_back(index);
            }
            m_changed.notify_all();
        });
    }
    void TearDown() override
    {
        LastRandomDraw.store(0);
        platform::audio::SetVolume(0xFFFFFFFF);
    }

    // Tracks of 10 ms at 48 kHz; with the padding of the last block each lasts about 0.2 s.
    void MakeTracks(std::vector<std::string> names)
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] != "missing.wav") WriteFile(m_dir / names[i], PcmWav(1, 16, 48000, Pattern(960, static_cast<unsigned>(i + 1))));
        m_list = {m_dir.path().string(), std::move(names)};
    }
    // Runs the controller with its event procedure wrapped, so the test sees the events too.
    void Run(const MusicSettings& settings)
    {
        m_controller.SetList(m_list, settings);
        m_player->SetEventProc([this](int code, int value) {
            m_events(code, value);
            m_controller.OnPlayerEvent(code, value);
        });
        m_controller.PlayNextTrack();
    }
    bool WaitForOpened(std::size_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_opened.size() >= n; });
    }
    // Ends the music: the player's destruction waits for its decode threads, and with them for
    // any track start in progress, so the list of opened entries is final afterwards.
    std::vector<int> Finish()
    {
        m_player.reset();
        std::lock_guard lock(m_mutex);
        return m_opened;
    }
    std::size_t FilesWritten() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(m_dir / "out"), {}));
    }

    testing_support::TempDir m_dir;
    testing_support::ScopedEnv m_audio{"GLIMMORA_AUDIO", "wav:" + (m_dir / "out").string()};
    std::unique_ptr<CSoundPlayer> m_player = std::make_unique<CSoundPlayer>();
    CMusicController m_controller{*m_player};
    MusicList m_list;
    EventLog m_events;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_opened;
};

TEST_F(MusicControllerTest, NameOrderWithRepeatStartsAgain)
{
    MakeTracks({"a.wav", "b.wav", "c.wav"});
    Run({1, true, false, 100});
    ASSERT_TRUE(WaitForOpened(7));
    std::vector<int> opened = Finish();
    opened.resize(7);
    EXPECT_EQ(opened, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
}

TEST_F(MusicControllerTest, NameOrderWithoutRepeatEndsAfterTheLastEntry)
{
    MakeTracks({"a.wav", "b.wav", "c.wav"});
    Run({2, false, false, 100});
    ASSERT_TRUE(m_events.WaitFor(PLAYER_EVENT_ENDED, 3));
    EXPECT_EQ(Finish(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m_controller.NextTrackIndex(), 3);
    EXPECT_EQ(FilesWritten(), 3u);
}

TEST_F(MusicControllerTest, RandomOrderTakesTheSlideSchedulersLastDraw)
{
    MakeTracks({"a.wav", "b.wav", "c.wav"});
    // Muted, so each call opens one entry and plays nothing.
    m_controller.SetList(m_list, {3, false, true, 100});
    struct Case {
        int draw, entry;
    } cases[] = {
        {0, 0},      {8191, 0},   // lowest quarter
        {8192, 1},   {16383, 1},  // second
        {24575, 2},               // third
        {24576, 0},  {32767, 0},  // top quarter gives 3, which folds to 0
    };
    for (const Case& c : cases) {
        LastRandomDraw.store(c.draw);
        m_controller.PlayNextTrack();
        ASSERT_FALSE(m_opened.empty());
        EXPECT_EQ(m_opened.back(), c.entry) << c.draw;
        EXPECT_EQ(m_controller.NextTrackIndex(), c.entry) << "random order does not advance";
    }
    // A draw held for the next track (the show's start, which opens its first track on a thread
    // of its own) serves that track alone.
    m_controller.HoldDrawForNextTrack(16000);
    LastRandomDraw.store(30000);
    m_controller.PlayNextTrack();
    m_controller.PlayNextTrack();
    EXPECT_EQ(m_opened, (std::vector<int>{0, 0, 1, 1, 2, 0, 0, 1, 0}));
    EXPECT_EQ(FilesWritten(), 0u);
}

TEST_F(MusicControllerTest, AnEntryThatFailsEndsTheMusicForTheRestOfTheShow)
{
    MakeTracks({"a.wav", "missing.wav", "c.wav"});
    Run({1, true, false, 100});
    ASSERT_TRUE(WaitForOpened(2));
    EXPECT_EQ(Finish(), (std::vector<int>{0, 1}));
    EXPECT_EQ(FilesWritten(), 1u);
}

TEST_F(MusicControllerTest, MuteOpensOneEntryAndWritesNoSound)
{
    MakeTracks({"a.wav", "b.wav"});
    m_controller.SetList(m_list, {1, true, true, 100});
    m_controller.Start();
    EXPECT_EQ(m_opened, (std::vector<int>{0}));
    EXPECT_FALSE(m_player->IsPlaying());
    EXPECT_EQ(Finish(), (std::vector<int>{0}));
    EXPECT_EQ(FilesWritten(), 0u);
}

TEST_F(MusicControllerTest, EmptyListOpensNothing)
{
    for (bool repeat : {false, true}) {
        m_list = {m_dir.path().string(), {}};
        m_controller.SetList(m_list, {1, repeat, false, 100});
        m_controller.Start();
        EXPECT_TRUE(m_opened.empty());
    }
    m_controller.SetList(m_list, {3, true, false, 100});
    m_controller.PlayNextTrack();
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(MusicControllerTest, StartSetsTheVolumeForTheWholeShow)
{
    // Volume 50: each 16-bit sample scaled by 0x7FFF / 0xFFFF.
    std::string samples = Le16(20000) + Le16(static_cast<std::uint16_t>(-20000)) + Le16(1) + Le16(32767);
    WriteFile(m_dir / "v.wav", PcmWav(2, 16, 8000, samples));
    m_list = {m_dir.path().string(), {"v.wav", "missing.wav"}};
    m_controller.SetList(m_list, {1, false, false, 50});
    m_controller.Start();
    // The second entry is opened once the first has played out.
    ASSERT_TRUE(WaitForOpened(2));
    Finish();
    std::string expected = Le16(9999) + Le16(static_cast<std::uint16_t>(-9999)) + Le16(0) + Le16(16383);
    EXPECT_TRUE(IsPaddedCopy(ReadWrittenWav(m_dir / "out" / "0001.wav").data, expected, 5 * 4096, '\0'));
}

}  // namespace
