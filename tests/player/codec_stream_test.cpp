// FLAC, Ogg Vorbis, Opus, AAC and ALAC: files made by the real encoders (ffmpeg) from a known
// source, played by the player through the wav: device or decoded exactly as it plays them.
// Lossless formats must come out sample-exact; lossy ones within 1 LSB of what ffmpeg itself
// gives for the same file as s16le.
#include <gtest/gtest.h>

#include "player/player_fixture.h"
#include "player/sound_fixtures.h"
#include "sound_player.h"
#include "stream_reader.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/tones.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace sound_fixtures;
using testing_support::RunCapture;

namespace {

std::vector<std::int16_t> Samples(const std::string& bytes)
{
    std::vector<std::int16_t> s(bytes.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) | (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    return s;
}

// Largest difference between two sample sequences, or a large number when their lengths differ.
int MaxDifference(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return 1 << 20;
    const auto x = Samples(a), y = Samples(b);
    int worst = 0;
    for (std::size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::abs(x[i] - y[i]));
    return worst;
}

// A chord of two tones per channel (different per channel), so that a swapped or dropped channel,
// a shift or a wrong rate all show.
std::string Chord(double seconds, int rate, int channels, int bits)
{
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::string pcm;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double t = static_cast<double>(i) / rate;
            const double v = 0.3 * std::sin(2 * M_PI * (330 + 110 * c) * t) + 0.2 * std::sin(2 * M_PI * (1250 + 70 * c) * t);
            if (bits == 16) {
                pcm += Le16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
            } else {
                const auto s = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 8388607)));
                pcm += std::string{static_cast<char>(s), static_cast<char>(s >> 8), static_cast<char>(s >> 16)};
            }
        }
    }
    return pcm;
}

class CodecStreamTest : public PlayerOnWavSink {
protected:
    std::filesystem::path Path(const std::string& name) const { return m_dir / name; }

    // Runs ffmpeg quietly; true when it succeeded.
    static bool Ffmpeg(const std::string& arguments)
    {
        return std::system(("ffmpeg -nostdin -loglevel error -y " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    }

    // Encodes a source WAV with the given ffmpeg output options.
    std::string Encode(const std::string& source, const std::string& options, const std::string& name)
    {
        EXPECT_TRUE(Ffmpeg("-i '" + Path(source).string() + "' " + options + " '" + Path(name).string() + "'")) << name;
        return Path(name).string();
    }

    // What ffmpeg decodes of a file, as 16-bit little-endian samples at `rate`.
    std::string FfmpegPcm(const std::string& path, const std::string& extra = {})
    {
        const auto raw = Path("reference.raw");
        EXPECT_TRUE(Ffmpeg("-i '" + path + "' " + extra + " -f s16le '" + raw.string() + "'")) << path;
        return ReadFile(raw);
    }

    // Everything the player's reading side gives for a file.
    std::string Decode(const std::string& path, int* error, SoundInfo* info = nullptr)
    {
        std::string pcm;
        auto decoder = std::make_unique<CMpegAudioDecoder>();
        *error = DecodeSoundFile(path, *decoder, [&](const std::uint8_t* p, std::size_t n) {
            pcm.append(reinterpret_cast<const char*>(p), n);
            return true;
        }, nullptr, info);
        return pcm;
    }

    // Plays a file through the player and the wav: device; what the device received.
    WrittenWav Play(const std::string& path)
    {
        m_player->Close();
        m_player->Init();
        EXPECT_TRUE(m_player->Open(path, m_info)) << path << " error " << m_player->GetLastError();
        EXPECT_TRUE(m_player->Play()) << path << " error " << m_player->GetLastError();
        EXPECT_TRUE(m_events.WaitFor(PLAYER_EVENT_ENDED, ++m_played)) << path;
        return Out(m_played);
    }

    int m_played = 0;
};

// Lossless files play back exactly the samples of the WAV they were made from, with the stream's
// own format, through the engine and the device as the show plays them.
TEST_F(CodecStreamTest, LosslessFilesPlaySampleExactThroughTheDevice)
{
    struct Case {
        const char* name;
        int rate, channels;
        const char* options;
        int seconds;  // the duration the probe reports
    } cases[] = {
        {"a.flac", 44100, 2, "-c:a flac", 0},
        {"b.flac", 8000, 1, "-c:a flac -compression_level 12", 0},
        {"c.m4a", 48000, 2, "-c:a alac", 0},
        {"d.oga", 22050, 2, "-c:a flac", 0},  // FLAC in Ogg
    };
    for (const Case& c : cases) {
        const std::string pcm = Chord(0.35, c.rate, c.channels, 16);
        WriteFile(Path("src.wav"), PcmWav(c.channels, 16, c.rate, pcm));
        const std::string file = Encode("src.wav", c.options, c.name);
        const WrittenWav heard = Play(file);
        ASSERT_TRUE(heard.ok) << c.name;
        EXPECT_EQ(heard.rate, c.rate) << c.name;
        EXPECT_EQ(heard.channels, c.channels) << c.name;
        EXPECT_EQ(heard.bits, 16) << c.name;
        // The last block is padded with silence, as for every track.
        EXPECT_TRUE(IsPaddedCopy(heard.data, pcm, 5 * 4096, '\0')) << c.name;
        EXPECT_EQ(m_info.bitsOrKbps, 16) << c.name;
        EXPECT_EQ(m_info.sampleRate, c.rate) << c.name;
        EXPECT_EQ(m_info.channels, c.channels) << c.name;
        EXPECT_EQ(m_info.seconds, c.seconds) << c.name;
        EXPECT_EQ(m_events.Count(PLAYER_EVENT_DECODE_ERROR), 0) << c.name;
    }
}

// Lossy files decode to what ffmpeg gives for them, within 1 LSB (the dither), at the stream's
// own rate: Opus always at 48 kHz.
TEST_F(CodecStreamTest, LossyFilesMatchFfmpegsOwnDecodingWithinOneStep)
{
    struct Case {
        const char* name;
        int rate, channels;
        const char* options;
        int playedRate;
    } cases[] = {
        {"a.ogg", 44100, 2, "-c:a libvorbis -q:a 4", 44100},
        {"b.opus", 44100, 2, "-c:a libopus -b:a 96k", 48000},
        {"c.opus", 16000, 1, "-c:a libopus -b:a 24k", 48000},
        {"d.m4a", 48000, 2, "-c:a aac -b:a 128k", 48000},
        {"e.aac", 22050, 1, "-c:a aac -b:a 48k", 22050},  // ADTS
    };
    for (const Case& c : cases) {
        WriteFile(Path("src.wav"), PcmWav(c.channels, 16, c.rate, Chord(1.2, c.rate, c.channels, 16)));
        const std::string file = Encode("src.wav", c.options, c.name);
        int error = -1;
        SoundInfo info{};
        const std::string ours = Decode(file, &error, &info);
        ASSERT_EQ(error, 0) << c.name;
        EXPECT_EQ(info.sampleRate, c.playedRate) << c.name;
        EXPECT_EQ(info.channels, c.channels) << c.name;
        EXPECT_EQ(info.seconds, 1) << c.name;
        EXPECT_GT(info.bitsOrKbps, 0) << c.name << ": the bit rate";
        const std::string reference = FfmpegPcm(file);
        ASSERT_GT(reference.size(), static_cast<std::size_t>(c.playedRate)) << c.name;
        EXPECT_LE(MaxDifference(ours, reference), 1) << c.name << ": " << ours.size() << " bytes against " << reference.size();
    }
}

// More than two channels are mixed down to stereo as ffmpeg mixes them; more than 16 bits are
// reduced to 16 with triangular dither: within its two steps of ffmpeg's plain reduction, and not
// equal to it everywhere.
TEST_F(CodecStreamTest, WideAndDeepSourcesComeOutAsSixteenBitStereo)
{
    WriteFile(Path("six.wav"), PcmWav(6, 16, 48000, Chord(0.5, 48000, 6, 16)));
    const std::string six = Encode("six.wav", "-c:a flac -channel_layout 5.1", "six.flac");
    int error = -1;
    SoundInfo info{};
    std::string ours = Decode(six, &error, &info);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(info.channels, 2);
    EXPECT_LE(MaxDifference(ours, FfmpegPcm(six, "-ac 2")), 1);

    WriteFile(Path("deep.wav"), PcmWav(2, 24, 44100, Chord(0.5, 44100, 2, 24)));
    const std::string deep = Encode("deep.wav", "-c:a flac -sample_fmt s32", "deep.flac");
    ours = Decode(deep, &error, &info);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(info.bitsOrKbps, 24);
    const std::string plain = FfmpegPcm(deep);
    EXPECT_LE(MaxDifference(ours, plain), 2);
    EXPECT_NE(ours, plain) << "no dither";
}

// Files that cannot play fail at Open, with the file closed again, so the music controller ends
// the music as for any file that fails; damage inside a stream is stepped over and the rest
// plays. Nothing hangs or spins.
TEST_F(CodecStreamTest, BadFilesFailAtOpenOrPlayWhatDecodes)
{
    WriteFile(Path("src.wav"), PcmWav(2, 16, 44100, Chord(1.0, 44100, 2, 16)));
    const std::string flac = ReadFile(Encode("src.wav", "-c:a flac", "good.flac"));
    const std::string m4a = ReadFile(Encode("src.wav", "-c:a aac -b:a 96k", "good.m4a"));
    // Pages of 100 ms, so that half the file holds whole pages of audio.
    const std::string opus = ReadFile(Encode("src.wav", "-c:a libopus -page_duration 100000", "good.opus"));
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 '" + Path("video.m4a").string() + "'"));
    ASSERT_TRUE(Ffmpeg("-i '" + Path("src.wav").string() + "' -c:a aac -encryption_scheme cenc-aes-ctr "
                       "-encryption_key 00112233445566778899aabbccddeeff -encryption_kid 00112233445566778899aabbccddeeff '" +
                       Path("locked.m4a").string() + "'"));
    std::string damaged = flac;
    for (std::size_t at = flac.size() / 3; at < flac.size() / 3 + 4000; ++at) damaged[at] = static_cast<char>(at * 7);

    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
    } cases[] = {
        {"video only", ReadFile(Path("video.m4a")), false},
        {"encrypted", ReadFile(Path("locked.m4a")), false},
        {"m4a without its index (moov at the end, cut off)", m4a.substr(0, m4a.size() / 2), false},
        {"FLAC header alone", flac.substr(0, 60), false},
        {"Ogg page header alone", opus.substr(0, 30), false},
        {"ADTS sync and nothing else", std::string("\xFF\xF1\x50\x80\x00\x1F\xFC", 7), false},
        {"FLAC cut in half", flac.substr(0, flac.size() / 2), true},
        {"FLAC damaged in the middle", damaged, true},
        {"Opus cut in half", opus.substr(0, opus.size() / 2), true},
    };
    for (const Case& c : cases) {
        WriteFile(Path("bad"), c.bytes);
        m_player->Close();
        m_player->Init();
        const bool opened = m_player->Open(Path("bad").string(), m_info);
        EXPECT_EQ(opened, c.opens) << c.what << " error " << m_player->GetLastError();
        if (!opened) {
            const int error = m_player->GetLastError();
            EXPECT_TRUE(error == PLAYER_ERR_FORMAT || error == PLAYER_ERR_BAD_STREAM) << c.what << " error " << error;
            EXPECT_FALSE(m_player->Close()) << c.what << ": the file is closed again";
            continue;
        }
        ASSERT_TRUE(m_player->Play()) << c.what;
        ASSERT_TRUE(m_events.WaitFor(PLAYER_EVENT_ENDED, ++m_played)) << c.what;
        char name[16];
        std::snprintf(name, sizeof name, "%04d.wav", m_played);
        const WrittenWav heard = ReadWrittenWav(m_dir / "out" / name);
        EXPECT_GT(heard.data.size(), 44100u) << c.what << ": what decodes plays";
        EXPECT_LT(heard.data.size(), 4u * 44100 + 5 * 4096) << c.what;
    }
}

}  // namespace
