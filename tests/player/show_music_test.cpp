// The full-screen show's music end to end: Glimmora as a process on a private X server, a real
// settings file, and the wav: device, whose files are compared with the sound files' samples.
#include <gtest/gtest.h>

#include "player/sound_fixtures.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

#include <chrono>
#include <thread>

using namespace testing_support;
using namespace sound_fixtures;

namespace {

const std::string kBin = GLIMMORA_BIN_DIR;

// A 2 x 2 24-bit BMP, so the show has a picture to show.
std::string TinyBmp()
{
    std::string pixels(16, '\x40');
    return "BM" + Le32(54 + 16) + Le32(0) + Le32(54) + Le32(40) + Le32(2) + Le32(2) + Le16(1) + Le16(24) +
           Le32(0) + Le32(16) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0) + pixels;
}

class ShowMusic : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.ok());
        std::filesystem::create_directories(m_out.path());
        m_media.Write("a.bmp", TinyBmp());
        m_wav16 = Pattern(44100 * 4 / 2, 5);  // half a second, 16-bit stereo 44.1 kHz
        m_wav8 = Pattern(8000 * 3 / 10, 6);   // 0.3 s, 8-bit mono 8 kHz
        m_media.Write("01.wav", PcmWav(2, 16, 44100, m_wav16));
        m_media.Write("03.WAV", PcmWav(1, 8, 8000, m_wav8));
    }
    void WriteSettings(int repeat, int sirent, int volume)
    {
        char values[256];
        std::snprintf(values, sizeof values,
                      "\"Sequence2\"=dword:00000001\n\"Repeat\"=dword:%08x\n\"Sirent\"=dword:%08x\n\"Volume\"=dword:%08x\n",
                      repeat, sirent, volume);
        m_config.Write("Kesmaro/Tavindo.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"
                                              "\"DataPath\"=\"" + m_media.path().string() + "\"\n" + values);
    }
    std::unique_ptr<ChildProcess> Run()
    {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{kBin + "/glimmora", "s"},
            std::vector<std::string>{"XDG_CONFIG_HOME=" + m_config.path().string(),
                                     "XDG_RUNTIME_DIR=" + m_runtime.path().string(), "GLIMMORA_TRACE=1",
                                     "DISPLAY=" + m_x.display(), "GLIMMORA_AUDIO=wav:" + m_out.path().string()});
    }
    // The device writes a block as it starts to play it; waits until `name` holds `bytes` of data.
    bool WaitForData(const char* name, std::size_t bytes)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (ReadWrittenWav(m_out / name).data.size() >= bytes) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The trace's track lines alone: slide lines come in between.
    static std::string TrackLines(const std::string& trace)
    {
        std::string lines;
        for (std::size_t at = 0; at < trace.size();) {
            std::size_t end = trace.find('\n', at);
            if (end == std::string::npos) break;
            if (trace.compare(at, 6, "track ") == 0) lines += trace.substr(at, end + 1 - at);
            at = end + 1;
        }
        return lines;
    }
    static std::size_t Blocks(std::size_t bytes, std::size_t block) { return (bytes + block - 1) / block * block; }

    Xvfb m_x;
    TempDir m_config, m_runtime, m_media, m_out;
    std::string m_wav16, m_wav8;
};

TEST_F(ShowMusic, PlaysTheFoldersSoundFilesInNameOrderOnce)
{
    std::string mp3 = ReadFile(std::string(GLIMMORA_TEST_DATA) + "/player/cbr128.mp3");
    m_media.Write("02.mp3", mp3);
    // What mpadec makes of it.
    std::filesystem::path raw = m_out.path().parent_path() / (m_out.path().filename().string() + ".raw");
    ASSERT_EQ(std::system((kBin + "/mpadec --raw '" + (m_media / "02.mp3").string() + "' '" + raw.string() + "'").c_str()), 0);
    std::string decoded = ReadFile(raw);
    std::filesystem::remove(raw);
    ASSERT_GT(decoded.size(), 0u);

    WriteSettings(0, 0, 100);
    auto show = Run();
    ASSERT_TRUE(show->WaitForOutput("track 2 03.WAV\n")) << show->output();
    // The window does not wait for the music: the show is set up before the first file opens,
    // which the engine's pauses put 200 ms behind the music's start.
    EXPECT_LT(show->output().find("show fullscreen"), show->output().find("track 0 ")) << show->output();
    ASSERT_TRUE(WaitForData("0003.wav", Blocks(m_wav8.size(), 5 * 1024)));
    EXPECT_EQ(TrackLines(show->output()), "track 0 01.wav\ntrack 1 02.mp3\ntrack 2 03.WAV\n") << show->output();

    WrittenWav one = ReadWrittenWav(m_out / "0001.wav"), two = ReadWrittenWav(m_out / "0002.wav"),
               three = ReadWrittenWav(m_out / "0003.wav");
    EXPECT_EQ(one.bits, 16);
    EXPECT_EQ(one.channels, 2);
    EXPECT_EQ(one.rate, 44100);
    EXPECT_TRUE(IsPaddedCopy(one.data, m_wav16, 5 * 4096, '\0'));
    EXPECT_EQ(two.rate, 44100);
    EXPECT_TRUE(IsPaddedCopy(two.data, decoded, 16 * 4608, '\0'));
    EXPECT_EQ(three.bits, 8);
    EXPECT_EQ(three.channels, 1);
    EXPECT_TRUE(IsPaddedCopy(three.data, m_wav8, 5 * 1024, '\x80'));
    EXPECT_FALSE(std::filesystem::exists(m_out / "0004.wav"));
}

// MP3 in RIFF whose data chunk says 0 bytes, or far too few (streaming writers leave it so), plays
// whole, in the show and in mpadec alike.
TEST_F(ShowMusic, RiffWrappedMp3WithAnUnfilledDataSizePlaysWhole)
{
    const std::string mp3 = ReadFile(std::string(GLIMMORA_TEST_DATA) + "/player/cbr128.mp3");
    const std::string fmt = Chunk("fmt ", FmtBody(0x55, 2, 44100, 0));
    m_media.Write("00.mp3", mp3);
    m_media.Write("02.wav", Riff("WAVE", fmt + Chunk("data", mp3, 0)));
    m_media.Write("04.wav", Riff("WAVE", fmt + Chunk("data", mp3, 1000)));
    auto mpadec = [&](const char* name) {
        std::filesystem::path raw = m_out.path().parent_path() / (m_out.path().filename().string() + ".raw");
        EXPECT_EQ(std::system((kBin + "/mpadec --raw '" + (m_media / name).string() + "' '" + raw.string() + "'").c_str()), 0);
        std::string pcm = ReadFile(raw);
        std::filesystem::remove(raw);
        return pcm;
    };
    const std::string decoded = mpadec("00.mp3");
    ASSERT_GT(decoded.size(), 100000u);
    EXPECT_EQ(mpadec("02.wav"), decoded);
    EXPECT_EQ(mpadec("04.wav"), decoded);
    std::filesystem::remove(m_media / "00.mp3");

    WriteSettings(0, 0, 100);
    auto show = Run();
    ASSERT_TRUE(show->WaitForOutput("track 3 04.wav\n", std::chrono::seconds(30))) << show->output();
    ASSERT_TRUE(WaitForData("0004.wav", Blocks(decoded.size(), 16 * 4608)));
    EXPECT_TRUE(IsPaddedCopy(ReadWrittenWav(m_out / "0002.wav").data, decoded, 16 * 4608, '\0'));
    EXPECT_TRUE(IsPaddedCopy(ReadWrittenWav(m_out / "0004.wav").data, decoded, 16 * 4608, '\0'));
}

TEST_F(ShowMusic, RepeatStartsTheListAgain)
{
    WriteSettings(1, 0, 100);
    auto show = Run();
    const std::string twice = "track 0 01.wav\ntrack 1 03.WAV\ntrack 0 01.wav\ntrack 1 03.WAV\n";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Reads the trace as it comes until the track lines show the list's second turn.
    while (TrackLines(show->output()).find(twice) != 0 && std::chrono::steady_clock::now() < until)
        show->WaitForOutput("\n\n", std::chrono::milliseconds(100));
    EXPECT_EQ(TrackLines(show->output()).find(twice), 0u) << show->output();
}

TEST_F(ShowMusic, SilentModeOpensOneFileAndWritesNoSound)
{
    WriteSettings(1, 1, 100);
    auto show = Run();
    ASSERT_TRUE(show->WaitForOutput("track 0 01.wav\n")) << show->output();
    // Muted, the file is opened and never played: no end of a track opens a second one.
    EXPECT_FALSE(show->WaitForOutput("track 1", std::chrono::milliseconds(1500))) << show->output();
    EXPECT_TRUE(std::filesystem::is_empty(m_out.path()));
}

TEST_F(ShowMusic, VolumeFiftyScalesEverySample)
{
    WriteSettings(0, 0, 50);
    auto show = Run();
    ASSERT_TRUE(WaitForData("0001.wav", Blocks(m_wav16.size(), 5 * 4096)));
    std::string expected = m_wav16;
    for (std::size_t i = 0; i + 1 < expected.size(); i += 2) {
        auto s = static_cast<std::int16_t>(static_cast<std::uint8_t>(expected[i]) | (static_cast<std::uint8_t>(expected[i + 1]) << 8));
        std::string scaled = Le16(static_cast<std::uint16_t>(s * 0x7FFF / 0xFFFF));
        expected.replace(i, 2, scaled);
    }
    EXPECT_TRUE(IsPaddedCopy(ReadWrittenWav(m_out / "0001.wav").data, expected, 5 * 4096, '\0'));
}

}  // namespace
