// The full-screen show's music as a desktop user hears it: Glimmora as a process on a private X
// server, playing through a private PipeWire server (ALSA "default", which the pipewire plugin
// takes, or "pulse" into pipewire-pulse), recorded from the null sink's monitor. Each track is a
// tone of its own pitch, so the recording tells which track played, whole or not, and when.
#include "tests/saver/show_fixture.h"

#include "player/sound_fixtures.h"
#include "tests/support/bitmaps.h"
#include "tests/support/cpu.h"
#include "tests/support/pipewire.h"
#include "tests/support/tones.h"

#include <algorithm>
#include <cmath>

using namespace testing_support;
using namespace sound_fixtures;

namespace {

constexpr int kAmplitude = 12000;
constexpr int kRate = MonitorRecording::kRate;
// What the engine pauses between two tracks: Close, and Open's own pause and Close, and Play's
// pause and first poll (100 + 100 + 100 + 100 + 10 ms).
constexpr double kIntendedPause = 0.41;

struct Track {
    std::string name;
    double hz, seconds;
    // Silence inside the file around the tone (an encoder's delay and padding), in seconds. The
    // padding of the last output block is not heard: the track ends with its last sample.
    double lead = 0, tail = 0;
};

double Db(double ratio) { return 20 * std::log10(ratio); }

class ShowOnSoundServer : public ShowTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ShowTest::SetUp();
        ASSERT_TRUE(m_server.ok()) << m_server.error();
        media.Write("a.bmp", SolidBmp(2, 2, 0x404040));
    }

    // Writes a tone as WAV, or encodes it with the command given (IN and OUT stand for the files);
    // measures what the player will play of it.
    Track MakeTrack(const std::string& name, double hz, double seconds, int rate, int channels, int bits,
                    const std::string& encoder = {})
    {
        Track t{name, hz, seconds};
        const std::string pcm = SineTone(hz, seconds, rate, channels, bits, kAmplitude);
        const std::string wav = PcmWav(channels, bits, rate, pcm);
        if (encoder.empty()) {
            media.Write(name, wav);
            return t;
        }
        const auto source = m_work.Write(name + ".wav", wav);
        const auto encoded = media / name;
        std::string command = encoder;
        command.replace(command.find("IN"), 2, "'" + source.string() + "'");
        command.replace(command.find("OUT"), 3, "'" + encoded.string() + "'");
        EXPECT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
        const auto raw = m_work / (name + ".raw");
        EXPECT_EQ(std::system((kBin + "/mpadec --raw '" + encoded.string() + "' '" + raw.string() + "'").c_str()), 0);
        const std::string decoded = ReadFile(raw);
        // What the player plays: Opus at 48 kHz, every other format at its own rate.
        const int played = command.find("libopus") != std::string::npos ? 48000 : rate;
        std::vector<std::int16_t> left(decoded.size() / static_cast<std::size_t>(2 * channels));
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(decoded[2 * channels * i]) |
                                                (static_cast<std::uint8_t>(decoded[2 * channels * i + 1]) << 8));
        const std::vector<Tone> tones = FindTones(left, played);
        EXPECT_EQ(tones.size(), 1u) << name << "\n" << Describe(tones);
        if (tones.empty()) return t;
        t.lead = tones.front().start;
        t.tail = static_cast<double>(left.size()) / played - tones.back().end;
        return t;
    }

    void WriteVolume(int volume)
    {
        const auto reg = config / "Kesmaro/Tavindo.reg";
        char line[64];
        std::snprintf(line, sizeof line, "\"Volume\"=dword:%08x\n", static_cast<unsigned>(volume));
        config.Write("Kesmaro/Tavindo.reg", ReadWholeFile(reg) + line);
    }

    // The show's environment: the test's X server, settings and trace, and the sound server.
    std::unique_ptr<ChildProcess> StartShow(const ShowSettings& s, int volume, const std::string& audio)
    {
        WriteSettings(s);
        WriteVolume(volume);
        std::vector<std::string> env = Env();
        for (const std::string& e : m_server.Env()) env.push_back(e);
        // Unset: the desktop's default device. A bare name makes putenv remove the variable.
        env.push_back(audio.empty() ? "GLIMMORA_AUDIO" : "GLIMMORA_AUDIO=" + audio);
        // In sanitizer builds: LeakSanitizer stops every thread at exit to look for leaks, and the
        // server would play on the stream's last moments once they run again. The other show
        // tests look for leaks; these listen to the exit.
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        return std::make_unique<ChildProcess>(std::vector<std::string>{kGlimmora, "s"}, env);
    }

    // The show's trace so far, after reading what has come in the last 50 ms.
    static const std::string& ReadMore(ChildProcess& show)
    {
        show.WaitForOutput("\n\n", std::chrono::milliseconds(50));
        return show.output();
    }

    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    const std::string kBin = GLIMMORA_BIN_DIR;
    PipeWireServer m_server;
    TempDir m_work;
};

// Every kind of track, short and long, in every format, heard in order, whole, without a dropout,
// with the engine's pauses between them; "Repeat" starts the list again; "Volume" 50 is -6 dB; a key
// silences the show at once.
TEST_P(ShowOnSoundServer, TheFoldersTracksAreHeardWholeAndInOrder)
{
    const bool pulse = std::string(GetParam()) == "alsa:pulse";
    const int volume = pulse ? 50 : 100;
    const std::vector<Track> tracks = {
        MakeTrack("01.wav", 440, 0.3, 44100, 2, 16),
        MakeTrack("02.mp3", 550, 3.0, 44100, 2, 16, "lame --quiet -b 128 IN OUT"),
        MakeTrack("03.wav", 660, 0.4, 22050, 1, 8),
        MakeTrack("04.mp3", 770, 0.4, 22050, 1, 16, "lame --quiet -m m -b 48 IN OUT"),
        MakeTrack("05.mp2", 880, 2.0, 48000, 2, 16, "ffmpeg -loglevel error -y -i IN -c:a mp2 -b:a 192k OUT"),
        MakeTrack("06.flac", 990, 0.5, 44100, 2, 16, "ffmpeg -loglevel error -y -i IN -c:a flac OUT"),
        MakeTrack("07.ogg", 1100, 0.5, 22050, 1, 16, "ffmpeg -loglevel error -y -i IN -c:a libvorbis OUT"),
        MakeTrack("08.opus", 1210, 0.5, 44100, 2, 16, "ffmpeg -loglevel error -y -i IN -c:a libopus OUT"),
        MakeTrack("09.m4a", 1320, 0.5, 44100, 2, 16, "ffmpeg -loglevel error -y -i IN -c:a aac -b:a 128k OUT"),
        MakeTrack("10.m4a", 1430, 0.5, 11025, 1, 16, "ffmpeg -loglevel error -y -i IN -c:a alac OUT"),
    };
    ASSERT_FALSE(HasFailure());

    MonitorRecording recording(m_server);
    ASSERT_TRUE(recording.ok());
    auto show = StartShow({.pace = 0, .stop = 7}, volume, GetParam());
    // The second turn of the list: its first track, then 1 s into its second.
    ASSERT_TRUE(show->WaitForOutput("track 1 02.mp3\n", std::chrono::seconds(30))) << show->output();
    ASSERT_TRUE(WaitUntil([&] { return Count(ReadMore(*show), "track 1 02.mp3\n") == 2; }, std::chrono::seconds(30)))
        << show->output();
    const std::uint64_t secondTurn = recording.Now();
    ASSERT_TRUE(WaitUntil([&] { return recording.Now() >= secondTurn + kRate; }));
    const std::uint64_t keyAt = recording.Now();
    Shell("xdotool key a");
    ASSERT_TRUE(show->Wait());
    EXPECT_NE(show->output().find("\nend key\n"), std::string::npos) << show->output();
    const std::uint64_t until = recording.Now() + kRate / 4;
    ASSERT_TRUE(WaitUntil([&] { return recording.Now() >= until; }));
    const std::vector<std::int16_t> samples = recording.Stop();
    const std::vector<Tone> found = FindTones(samples, kRate);
    // Holes of a server cycle or two are this machine's, a few in a run (see docs/music.md); a
    // dropout of our making would come back in track after track.
    int holes = 0;
    const std::vector<Tone> heard = JoinHoles(found, 0.03, holes);

    // Every track, the first again, and the second cut short by the key.
    const std::string all = Describe(found);
    EXPECT_LE(static_cast<std::size_t>(holes), tracks.size() / 2) << "dropouts\n" << all;
    const std::size_t n = tracks.size();
    ASSERT_EQ(heard.size(), n + 2) << all;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const Track& t = tracks[i % tracks.size()];
        EXPECT_NEAR(heard[i].frequency, t.hz, t.hz * 0.02) << t.name << "\n" << all;
        // No moment at a wrong pitch either (a stream started at a wrong rate); a hole, a server
        // cycle missed, lengthens one period and is shown.
        const std::vector<Irregularity> found = IrregularPeriods(samples, kRate, heard[i], t.hz);
        EXPECT_TRUE(std::none_of(found.begin(), found.end(), [](const Irregularity& r) { return r.WrongPitch(); }))
            << t.name << " at a wrong pitch:\n" << DescribeIrregular(found, heard[i]) << all;
        if (!found.empty()) std::printf("%s:\n%s", t.name.c_str(), DescribeIrregular(found, heard[i]).c_str());
        if (i < n + 1) {
            // A hole joined lengthens a tone by itself.
            EXPECT_GE(heard[i].Seconds(), t.seconds - 0.02) << t.name << " is not whole\n" << all;
            EXPECT_LE(heard[i].Seconds(), t.seconds + 0.04) << t.name << " is not whole\n" << all;
        }
    }
    std::string gaps;
    for (std::size_t i = 0; i < n; ++i) {
        const Track& a = tracks[i % tracks.size()];
        const Track& b = tracks[(i + 1) % tracks.size()];
        // The silence between two tones less the silence their files hold: the engine's part.
        const double pause = heard[i + 1].start - heard[i].end - a.tail - b.lead;
        gaps += a.name + " -> " + b.name + ": " + std::to_string(pause) + " s\n";
        EXPECT_GE(pause, kIntendedPause - 0.03) << all << gaps;
        // The probing of the next file comes on top (tests/player/track_gap_test.cpp times it and
        // holds the device's part to 60 ms).
        EXPECT_LE(pause, kIntendedPause + 0.2) << all << gaps;
    }
    std::printf("pauses between tracks beyond the files' own silence (%s):\n%s", GetParam(), gaps.c_str());
    // The level of the 16-bit WAV tone, played unchanged or at half volume.
    const double expectedDb = volume == 100 ? 0.0 : Db(0x7FFF / 65535.0);
    EXPECT_NEAR(Db(heard[0].rms / (kAmplitude / std::sqrt(2.0))), expectedDb, 0.15) << all;
    EXPECT_NEAR(Db(heard[n].rms / (kAmplitude / std::sqrt(2.0))), expectedDb, 0.15) << all;
    // The key ends the sound within 100 ms.
    const double silenced = heard[n + 1].end - static_cast<double>(keyAt) / kRate;
    EXPECT_LT(silenced, 0.1) << all;
    std::printf("level %.2f dB, sound gone %.3f s after the key\n", Db(heard[0].rms / (kAmplitude / std::sqrt(2.0))), silenced);
}

INSTANTIATE_TEST_SUITE_P(Devices, ShowOnSoundServer, ::testing::Values("", "alsa:pulse"),
                         [](const auto& info) { return std::string(*info.param ? "Pulse" : "Default"); });

class ShowLosesItsSoundServer : public ShowOnSoundServer {};

// The sound server dies in the middle of a track: the music stops, the show goes on without a
// busy thread, and a key still ends it at once.
TEST_F(ShowLosesItsSoundServer, TheShowGoesOnSilentWithoutSpinningAndEndsOnAKey)
{
    MakeTrack("01.wav", 440, 6.0, 44100, 2, 16);
    MakeTrack("02.wav", 660, 0.3, 44100, 2, 16);
    auto show = StartShow({.pace = 95, .stop = 7}, 100, "");
    ASSERT_TRUE(show->WaitForOutput("track 0 01.wav\n")) << show->output();
    // Playing: the stream has reached the server.
    ASSERT_TRUE(WaitUntil([&] { return !m_server.Pactl("list short sink-inputs").empty(); })) << show->output();
    m_server.KillServer();
    // The track ends as an output failure at once; the next one cannot open the device.
    ASSERT_TRUE(show->WaitForOutput("track 1 02.wav\n", std::chrono::seconds(3))) << show->output();
    const int slides = Count(show->output(), "slide ");
    const auto cpu = CpuTime(show->pid());
    const auto from = std::chrono::steady_clock::now();
    // The show goes on: the next slides come.
    EXPECT_TRUE(WaitUntil([&] { return Count(ReadMore(*show), "slide ") >= slides + 3; })) << show->output();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const double busy = static_cast<double>((CpuTime(show->pid()) - cpu).count()) / 1000.0 / seconds;
    std::printf("processor use after the server died: %.1f %%\n", busy * 100);
    EXPECT_LT(busy, 0.15) << "a thread is busy while the show is silent";
    EXPECT_EQ(Count(show->output(), "track 2"), 0) << "the music stops once a track cannot play";

    Shell("xdotool key a");
    const auto keyed = std::chrono::steady_clock::now();
    std::optional<int> status = show->Wait(std::chrono::seconds(5));
    ASSERT_TRUE(status) << "the show hung";
    EXPECT_EQ(*status, 0) << show->output();
    EXPECT_LT(std::chrono::steady_clock::now() - keyed, std::chrono::seconds(2));
    EXPECT_NE(show->output().find("\nend key\n"), std::string::npos) << show->output();
}

// No sound server at all (a private runtime folder without one): the default device cannot open,
// the music ends with its first track, and the show runs silent and ends on a key.
class ShowWithoutSoundServer : public ShowTest {};

TEST_F(ShowWithoutSoundServer, TheDeviceCannotOpenAndTheShowGoesOnSilent)
{
    media.Write("a.bmp", SolidBmp(2, 2, 0x404040));
    media.Write("01.wav", PcmWav(2, 16, 44100, SineTone(440, 0.3, 44100, 2, 16, kAmplitude)));
    media.Write("02.wav", PcmWav(2, 16, 44100, SineTone(660, 0.3, 44100, 2, 16, kAmplitude)));
    WriteSettings({.pace = 95, .stop = 7});
    std::vector<std::string> env = Env();
    env.insert(env.end(), {"GLIMMORA_AUDIO", "PULSE_SERVER", "PIPEWIRE_REMOTE"});
    ChildProcess show({kGlimmora, "s"}, env);
    ASSERT_TRUE(show.WaitForOutput("track 0 01.wav\n")) << show.output();
    const std::size_t at = show.output().size();
    // Two slides later the show still runs, and no other track has been tried.
    ASSERT_TRUE(WaitUntil([&] {
        show.WaitForOutput("\n\n", std::chrono::milliseconds(50));
        const std::string later = show.output().substr(at);
        return later.find("slide ") != later.rfind("slide ");
    })) << show.output();
    EXPECT_EQ(show.output().find("track 1"), std::string::npos) << show.output();
    Shell("xdotool key a");
    std::optional<int> status = show.Wait(std::chrono::seconds(5));
    ASSERT_TRUE(status) << "the show hung";
    EXPECT_EQ(*status, 0);
    EXPECT_NE(show.output().find("\nend key\n"), std::string::npos) << show.output();
}

}  // namespace
