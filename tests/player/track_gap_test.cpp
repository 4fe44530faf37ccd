// The silence between two tracks on real sound servers: a private PipeWire (ALSA "default" and
// "pulse") and a private PulseAudio (ALSA "pulse"), recorded from the null sink's monitor. The
// player runs in this process and starts each next track from its end-of-track event, as the
// music controller does, so the engine's own pauses and the probing of the next file are timed
// here; what the recording shows beyond them is the device's part, which must stay within 60 ms
// at every rate and in every format.
#include <gtest/gtest.h>

#include "player/sound_fixtures.h"
#include "sound_player.h"
#include "stream_reader.h"
#include "support/pipewire.h"
#include "support/pulseaudio.h"
#include "support/temp_dir.h"
#include "support/tones.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

using namespace sound_fixtures;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAmplitude = 12000;
constexpr double kToneSeconds = 0.3;
// Play's own pause before it starts the thread; Close and Open are timed as they run.
constexpr double kPlayPause = 0.1;

struct Track {
    std::string name;
    double hz = 0;
    double lead = 0, tail = 0;  // silence inside the file around the tone (encoder delay, padding)
    double seconds = kToneSeconds;  // the tone's length as decoded
};

struct Server {
    const char* name;
    const char* device;
    bool pulseaudio;
    // What the device may add to the silence.
    double limit;
};

class TrackGap : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        if (GetParam().pulseaudio) {
            m_pulse = std::make_unique<PulseAudioServer>();
            ASSERT_TRUE(m_pulse->ok()) << m_pulse->error();
            m_env = std::make_unique<ScopedServerEnv>(*m_pulse);
        } else {
            m_pipewire = std::make_unique<PipeWireServer>();
            ASSERT_TRUE(m_pipewire->ok()) << m_pipewire->error();
            m_env = std::make_unique<ScopedServerEnv>(*m_pipewire);
        }
        m_player->Configure(PlayerConfig{128, 16, 30, 0});
        m_player->SetEventProc([this](int code, int) {
            if (code == PLAYER_EVENT_ENDED) NextTrack();
        });
        m_player->SetVolume(100, 100);
    }

    void TearDown() override
    {
        m_player.reset();
        m_env.reset();
    }

    // A tone written as WAV, or encoded by ffmpeg with `options`; how much silence the file holds
    // around it, from what the player's reading side makes of the file.
    Track Make(const std::string& name, double hz, int rate, int channels, int bits, const std::string& options = {})
    {
        Track t{(m_dir / name).string(), hz};
        const std::string wav = PcmWav(channels, bits, rate, SineTone(hz, kToneSeconds, rate, channels, bits, kAmplitude));
        if (options.empty()) {
            WriteFile(t.name, wav);
            return t;
        }
        WriteFile(m_dir / "source.wav", wav);
        const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + (m_dir / "source.wav").string() + "' " +
                                    options + " '" + t.name + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::string pcm;
        ProbedStream stream;
        CMpegAudioDecoder decoder;
        EXPECT_EQ(DecodeSoundFile(t.name, decoder, [&](const std::uint8_t* p, std::size_t n) {
            pcm.append(reinterpret_cast<const char*>(p), n);
            return true;
        }, &stream), 0) << name;
        const std::size_t frameBytes = static_cast<std::size_t>(2 * std::max(stream.channels, 1));
        std::vector<std::int16_t> first(pcm.size() / frameBytes);
        for (std::size_t i = 0; i < first.size(); ++i)
            first[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(pcm[frameBytes * i]) |
                                                 (static_cast<std::uint8_t>(pcm[frameBytes * i + 1]) << 8));
        const std::vector<Tone> tones = FindTones(first, stream.sampleRate);
        EXPECT_EQ(tones.size(), 1u) << name << "\n" << Describe(tones);
        if (tones.size() == 1) {
            t.lead = tones[0].start;
            t.seconds = tones[0].Seconds();
            t.tail = static_cast<double>(first.size()) / stream.sampleRate - tones[0].end;
        }
        return t;
    }

    // From the end-of-track event, on the ended track's thread: the controller's calls, timed.
    void NextTrack()
    {
        std::lock_guard lock(m_mutex);
        if (m_next >= m_tracks.size()) return;
        const Clock::time_point ended = Clock::now();
        if (m_recording) m_endedAt.push_back(static_cast<double>(m_recording->Now()) / MonitorRecording::kRate);
        m_player->Close();
        m_player->Init();
        const bool opened = m_player->Open(m_tracks[m_next].name, m_info);
        m_engine.push_back(std::chrono::duration<double>(Clock::now() - ended).count() + kPlayPause);
        ++m_next;
        const Clock::time_point play = Clock::now();
        if (!opened || !m_player->Play()) m_failed = m_tracks[m_next - 1].name;
        m_playTook.push_back(std::chrono::duration<double>(Clock::now() - play).count());
        if (m_recording) m_startedAt.push_back(static_cast<double>(m_recording->Now()) / MonitorRecording::kRate);
    }

    void PlayAll(const std::vector<Track>& tracks)
    {
        ASSERT_FALSE(HasFailure());
        m_tracks = tracks;
        m_next = 0;
        m_engine.clear();
        m_endedAt.clear();
        m_startedAt.clear();
        m_playTook.clear();
        std::unique_ptr<MonitorRecording> recording =
            m_pulse ? std::make_unique<MonitorRecording>(*m_pulse) : std::make_unique<MonitorRecording>(*m_pipewire);
        ASSERT_TRUE(recording->ok());
        {
            std::lock_guard lock(m_mutex);
            m_recording = recording.get();
        }
        {
            ScopedEnv audio("GLIMMORA_AUDIO", GetParam().device);
            NextTrack();
            ASSERT_TRUE(WaitUntil([&] {
                std::lock_guard lock(m_mutex);
                return m_next == m_tracks.size() && !m_player->IsPlaying();
            }, std::chrono::seconds(60))) << "the tracks did not all play";
        }
        {
            std::lock_guard lock(m_mutex);
            m_recording = nullptr;
        }
        EXPECT_TRUE(m_failed.empty()) << m_failed << " did not play";
        const std::uint64_t until = recording->Now() + MonitorRecording::kRate / 5;
        ASSERT_TRUE(WaitUntil([&] { return recording->Now() >= until; }));
        const std::vector<std::int16_t> samples = recording->Stop();
        const std::vector<Tone> found = FindTones(samples, MonitorRecording::kRate);
        // Holes of a server cycle or two are this machine's, a few in a run (see docs/music.md);
        // a dropout of our making would come back in track after track.
        int holes = 0;
        const std::vector<Tone> heard = JoinHoles(found, 0.03, holes);
        const std::string all = Describe(found);
        EXPECT_LE(static_cast<std::size_t>(holes), tracks.size() / 2) << "dropouts\n" << all;
        ASSERT_EQ(heard.size(), tracks.size()) << all;
        // Every stretch of every track at its own pitch and heard whole (an end seen early must not
        // cut it); holes (a server cycle missed) are shown.
        std::string irregular;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            // The tone finder's windows are 5 ms.
            EXPECT_GE(heard[i].Seconds(), tracks[i].seconds - 0.011)
                << tracks[i].name << " was cut short: " << tracks[i].seconds << " s decoded\n" << all;
            EXPECT_LE(heard[i].Seconds(), tracks[i].seconds + 0.04) << tracks[i].name << ": " << tracks[i].seconds << " s decoded\n" << all;
            const std::vector<Irregularity> found = IrregularPeriods(samples, MonitorRecording::kRate, heard[i], tracks[i].hz);
            EXPECT_TRUE(std::none_of(found.begin(), found.end(), [](const Irregularity& r) { return r.WrongPitch(); }))
                << tracks[i].name << " at a wrong pitch:\n" << DescribeIrregular(found, heard[i]) << all;
            if (!found.empty()) irregular += std::filesystem::path(tracks[i].name).filename().string() + ":\n" + DescribeIrregular(found, heard[i]);
        }
        std::string table;
        for (std::size_t i = 0; i + 1 < tracks.size(); ++i) {
            const Track& a = tracks[i];
            const Track& b = tracks[i + 1];
            EXPECT_NEAR(heard[i].frequency, a.hz, a.hz * 0.03) << a.name << "\n" << all;
            const double silence = heard[i + 1].start - heard[i].end - a.tail - b.lead;
            const double beyond = silence - m_engine[i + 1];
            // Where the device's part goes: from the tone's end to the end-of-track event, and from
            // Play's return to the next tone (both as the recording saw them, 10 ms late or so).
            const double endLag = m_endedAt.size() > i + 1 ? m_endedAt[i + 1] - heard[i].end - a.tail : 0;
            const double startLag = m_startedAt.size() > i + 1 ? heard[i + 1].start - b.lead - m_startedAt[i + 1] : 0;
            char line[240];
            std::snprintf(line, sizeof line,
                          "%-6s -> %-6s silence %.3f s, engine %.3f s, beyond %+.3f s (end seen %+.3f s, Play %.3f s, "
                          "start heard %+.3f s)\n",
                          std::filesystem::path(a.name).filename().c_str(), std::filesystem::path(b.name).filename().c_str(),
                          silence, m_engine[i + 1], beyond, endLag, m_playTook.size() > i + 1 ? m_playTook[i + 1] : 0.0, startLag);
            table += line;
            EXPECT_LE(beyond, GetParam().limit) << table << all;
            // Seen early, the end cuts nothing (the tones are whole), but the device's clock would be
            // wrong. Taken from the recording alone: under load the null sink can lose a cycle of
            // its own during the engine's pause, and the silence then looks shorter than the pause.
            EXPECT_GE(endLag, -0.04) << "the end was seen long before it was heard\n" << table << all;
        }
        std::printf("gaps on %s:\n%s%s%s", GetParam().name, table.c_str(), irregular.empty() ? "" : "irregular periods:\n",
                    irregular.c_str());
        if (m_pipewire && std::string(GetParam().device) == "alsa:pulse") {
            // A stream left to play out its end is closed once it has: nothing piles up on the
            // server over an hour of tracks. (Elsewhere a stream is parked for the next track.)
            auto streams = [&] { return m_pipewire->Pactl("list short sink-inputs"); };
            EXPECT_TRUE(WaitUntil([&] { return streams().empty(); }, std::chrono::seconds(3))) << streams();
        }
    }

    // The measuring tests' run: every track in turn from the end-of-track events, recorded.
    void PlayAndRecord(const std::vector<Track>& tracks, std::chrono::seconds deadline, std::vector<std::int16_t>& samples)
    {
        auto recording = m_pulse ? std::make_unique<MonitorRecording>(*m_pulse) : std::make_unique<MonitorRecording>(*m_pipewire);
        ASSERT_TRUE(recording->ok());
        m_tracks = tracks;
        m_next = 0;
        {
            ScopedEnv audio("GLIMMORA_AUDIO", GetParam().device);
            NextTrack();
            ASSERT_TRUE(WaitUntil([&] {
                std::lock_guard lock(m_mutex);
                return m_next == m_tracks.size() && !m_player->IsPlaying();
            }, deadline));
        }
        const std::uint64_t until = recording->Now() + MonitorRecording::kRate / 5;
        ASSERT_TRUE(WaitUntil([&] { return recording->Now() >= until; }));
        samples = recording->Stop();
    }

    TempDir m_dir;
    std::unique_ptr<PipeWireServer> m_pipewire;
    std::unique_ptr<PulseAudioServer> m_pulse;
    std::unique_ptr<ScopedServerEnv> m_env;
    std::unique_ptr<CSoundPlayer> m_player = std::make_unique<CSoundPlayer>();
    std::mutex m_mutex;
    std::vector<Track> m_tracks;
    std::size_t m_next = 0;
    std::vector<double> m_engine;  // per track: the engine's pauses and the probing before it
    MonitorRecording* m_recording = nullptr;
    std::vector<double> m_endedAt, m_startedAt, m_playTook;  // recording times of each end event and Play's return
    std::string m_failed;
    SoundInfo m_info{};
};

// WAV tones at every rate from 8 to 48 kHz, mono and stereo, 8 and 16 bits: the last partial
// block's padding and the wait for the end are not heard as silence.
TEST_P(TrackGap, AtEveryRateTheSilenceIsTheEnginesPauseAndLittleMore)
{
    PlayAll({
        Make("a.wav", 440, 8000, 1, 16),
        Make("b.wav", 550, 11025, 1, 8),
        Make("c.wav", 660, 22050, 2, 16),
        Make("d.wav", 770, 44100, 2, 16),
        Make("e.wav", 880, 48000, 2, 16),
        Make("f.wav", 990, 8000, 2, 8),
    });
}

// Every format the player reads, one after another.
TEST_P(TrackGap, InEveryFormatTheSilenceIsTheEnginesPauseAndLittleMore)
{
    PlayAll({
        Make("a.mp3", 440, 44100, 2, 16, "-c:a libmp3lame -b:a 128k"),
        Make("b.flac", 550, 44100, 2, 16, "-c:a flac"),
        Make("c.ogg", 660, 22050, 1, 16, "-c:a libvorbis"),
        Make("d.opus", 770, 48000, 2, 16, "-c:a libopus"),
        Make("e.m4a", 880, 44100, 2, 16, "-c:a aac -b:a 128k"),
        Make("f.m4a", 990, 11025, 1, 16, "-c:a alac"),
        Make("g.mp2", 1100, 32000, 2, 16, "-c:a mp2"),
    });
}

// An album: tracks of one format one after another (the stream is taken over running), then a
// change of format.
TEST_P(TrackGap, BetweenTracksOfOneFormatTheSilenceIsTheEnginesPauseAndLittleMore)
{
    PlayAll({
        Make("a.flac", 440, 44100, 2, 16, "-c:a flac"),
        Make("b.mp3", 550, 44100, 2, 16, "-c:a libmp3lame -b:a 128k"),
        Make("c.wav", 660, 44100, 2, 16),
        Make("d.m4a", 770, 44100, 2, 16, "-c:a aac -b:a 128k"),
        Make("e.wav", 880, 22050, 1, 16),
        Make("f.ogg", 990, 22050, 1, 16, "-c:a libvorbis"),
    });
}

INSTANTIATE_TEST_SUITE_P(Servers, TrackGap,
                         ::testing::Values(Server{"PipeWire, ALSA default", "alsa", false, 0.06},
                                           Server{"PipeWire, ALSA pulse", "alsa:pulse", false, 0.06},
                                           Server{"PulseAudio, ALSA pulse", "alsa:pulse", true, 0.06}),
                         [](const auto& info) {
                             return std::string(info.param.pulseaudio ? "PulseAudio" : "PipeWire") +
                                    (std::string(info.param.device) == "alsa" ? "Default" : "Pulse");
                         });

}  // namespace

namespace {

// Not in the suite (a minute per server): eight tracks of 3 s, 44.1 and 48 kHz, listened to for
// dropouts in 1 ms steps, which the tone finder's 5 ms windows can miss. For measuring under load:
//   build/bin/player_gap_tests --gtest_also_run_disabled_tests --gtest_filter='*Dropout*'
TEST_P(TrackGap, DISABLED_LongTracksPlayWithoutADropout)
{
    std::vector<Track> tracks;
    for (int k = 0; k < 8; ++k) {
        const int rate = k % 3 == 2 ? 48000 : 44100;
        Track t{(m_dir / ("t" + std::to_string(k) + ".wav")).string(), 440.0 + 55 * k};
        WriteFile(t.name, PcmWav(2, 16, rate, SineTone(t.hz, 3.0, rate, 2, 16, kAmplitude)));
        tracks.push_back(t);
    }
    std::vector<std::int16_t> samples;
    ASSERT_NO_FATAL_FAILURE(PlayAndRecord(tracks, std::chrono::seconds(120), samples));
    const std::vector<Tone> heard = FindTones(samples, MonitorRecording::kRate);
    // Silent milliseconds inside each tone, its first and last 10 ms left out.
    const std::size_t ms = MonitorRecording::kRate / 1000;
    std::string quiet;
    for (const Tone& tone : heard) {
        const auto from = static_cast<std::size_t>(tone.start * MonitorRecording::kRate) + 10 * ms;
        const auto to = static_cast<std::size_t>(tone.end * MonitorRecording::kRate) - 10 * ms;
        for (std::size_t at = from; at + ms <= to; at += ms) {
            double energy = 0;
            for (std::size_t i = at; i < at + ms; ++i) energy += static_cast<double>(samples[i]) * samples[i];
            if (std::sqrt(energy / static_cast<double>(ms)) < 500) quiet += std::to_string(static_cast<double>(at) / MonitorRecording::kRate) + " s\n";
        }
    }
    EXPECT_EQ(heard.size(), tracks.size()) << Describe(heard);
    EXPECT_TRUE(quiet.empty()) << "silent milliseconds inside the tracks at:\n" << quiet << Describe(heard);
}

}  // namespace

namespace {

// Not in the suite: the show's list of tracks (every format, rates from 11.025 to 48 kHz) played
// GLIMMORA_TURNS times (default 5), every period of every tone checked against its pitch. For
// hunting a start heard at a wrong pitch:
//   GLIMMORA_TURNS=20 build/bin/player_gap_tests --gtest_also_run_disabled_tests --gtest_filter='*EveryPeriod*'
TEST_P(TrackGap, DISABLED_EveryPeriodIsAtItsPitch)
{
    std::vector<Track> list = {
        Make("01.wav", 440, 44100, 2, 16),
        Make("02.mp3", 550, 44100, 2, 16, "-c:a libmp3lame -b:a 128k"),
        Make("03.wav", 660, 22050, 1, 8),
        Make("04.mp3", 770, 22050, 1, 16, "-c:a libmp3lame -b:a 48k"),
        Make("05.mp2", 880, 48000, 2, 16, "-c:a mp2 -b:a 192k"),
        Make("06.flac", 990, 44100, 2, 16, "-c:a flac"),
        Make("07.ogg", 1100, 22050, 1, 16, "-c:a libvorbis"),
        Make("08.opus", 1210, 44100, 2, 16, "-c:a libopus"),
        Make("09.m4a", 1320, 44100, 2, 16, "-c:a aac -b:a 128k"),
        Make("10.m4a", 1430, 11025, 1, 16, "-c:a alac"),
    };
    const char* turnsText = std::getenv("GLIMMORA_TURNS");
    const int turns = turnsText ? std::atoi(turnsText) : 5;
    std::vector<Track> tracks;
    for (int k = 0; k < turns; ++k) tracks.insert(tracks.end(), list.begin(), list.end());
    std::vector<std::int16_t> samples;
    ASSERT_NO_FATAL_FAILURE(PlayAndRecord(tracks, std::chrono::seconds(30 * turns), samples));
    if (const char* keep = std::getenv("GLIMMORA_KEEP_RECORDING"))
        WriteFile(keep, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
    // A tone split by a hole is one track: the tracks are 0.4 s apart.
    int holes = 0;
    const std::vector<Tone> heard = JoinHoles(FindTones(samples, MonitorRecording::kRate), 0.1, holes);
    ASSERT_EQ(heard.size(), tracks.size()) << Describe(heard);
    std::string odd;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const std::string found = DescribeIrregular(IrregularPeriods(samples, MonitorRecording::kRate, heard[i], tracks[i].hz), heard[i]);
        if (!found.empty()) odd += std::filesystem::path(tracks[i].name).filename().string() + ":\n" + found;
    }
    EXPECT_TRUE(odd.empty()) << odd;
}

}  // namespace
