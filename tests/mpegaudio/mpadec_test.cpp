// The mpadec command line: a real stream, tags and damage around it, garbage, and usage.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "mpeg_audio_decoder.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class MpadecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("mpadec_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        stream = ReadFile(fs::path(GLIMMORA_TEST_DATA) / "mpegaudio" / "l3-hecommon.bit");
        ASSERT_FALSE(stream.empty());
    }
    void TearDown() override { fs::remove_all(dir); }

    ToolRun Mpadec(const std::string& args)
    {
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        const std::string command =
            std::string(GLIMMORA_BIN_DIR) + "/mpadec " + args + " >" + out.string() + " 2>" + err.string();
        ToolRun run;
        const int status = std::system(command.c_str());
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const auto o = ReadFile(out), e = ReadFile(err);
        run.out.assign(o.begin(), o.end());
        run.err.assign(e.begin(), e.end());
        return run;
    }

    // Runs a shell line in the test's folder, with $MPADEC naming the tool; stderr is captured,
    // stdout goes where the line sends it. `status` is the last command's.
    ToolRun Shell(const std::string& line)
    {
        const fs::path err = dir / "stderr.txt";
        const std::string command = "cd '" + dir.string() + "' && MPADEC='" + GLIMMORA_BIN_DIR +
                                    "/mpadec' && { " + line + " ; } 2>'" + err.string() + "'";
        ToolRun run;
        const int status = std::system(command.c_str());
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const auto e = ReadFile(err);
        run.err.assign(e.begin(), e.end());
        return run;
    }

    // Decodes `bytes` to raw PCM with mpadec and returns it; fails the test on a non-zero exit.
    std::vector<uint8_t> DecodeRaw(const std::vector<uint8_t>& bytes, const std::string& name)
    {
        WriteFile(dir / name, bytes);
        const ToolRun run = Mpadec("--raw " + (dir / name).string() + " " + (dir / (name + ".raw")).string());
        EXPECT_EQ(run.status, 0) << run.err;
        return ReadFile(dir / (name + ".raw"));
    }

    // Byte offset of frame `index` (0 = the first) of the 128 kbit/s, 44.1 kHz test stream.
    int FrameOffset(int index)
    {
        CMpegAudioDecoder d;
        int offset = 0;
        for (int i = 0; i < index; ++i) {
            MpegHeader h;
            EXPECT_EQ(d.ParseHeader(stream.data() + offset, h), 1);
            offset += CMpegAudioDecoder::FrameLength(h.layer, h.version, 128000, 44100, h.padding);
        }
        return offset;
    }

    fs::path dir;
    std::vector<uint8_t> stream;
};

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

TEST_F(MpadecTest, WritesAWavFileOfTheWholeStream)
{
    WriteFile(dir / "in.mp3", stream);
    const ToolRun run = Mpadec((dir / "in.mp3").string() + " " + (dir / "out.wav").string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty());
    const auto wav = ReadFile(dir / "out.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Le32(wav.data() + 4), wav.size() - 8);
    EXPECT_EQ(wav[20] | (wav[21] << 8), 1);   // PCM
    EXPECT_EQ(wav[22] | (wav[23] << 8), 2);   // channels
    EXPECT_EQ(Le32(wav.data() + 24), 44100u); // rate
    EXPECT_EQ(wav[34] | (wav[35] << 8), 16);  // bits
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    const uint32_t data = Le32(wav.data() + 40);
    EXPECT_EQ(data, wav.size() - 44);
    EXPECT_EQ(data % 4608, 0u);
    const auto raw = DecodeRaw(stream, "same.mp3");
    ASSERT_EQ(raw.size(), data);
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), wav.begin() + 44)) << "--raw writes the same samples";
}

TEST_F(MpadecTest, SkipsALeadingId3v2TagAndAVbrTagFrame)
{
    const auto plain = DecodeRaw(stream, "plain.mp3");
    ASSERT_FALSE(plain.empty());
    // An ID3v2 tag of 300 bytes whose body would pass for frame headers.
    std::vector<uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 44};
    for (int i = 0; i < 300; ++i)
        tagged.push_back(i % 2 ? 0xFB : 0xFF);
    // A first frame carrying an Xing tag (same header, no audio).
    std::vector<uint8_t> xing(stream.begin(), stream.begin() + FrameOffset(1));
    std::fill(xing.begin() + 4, xing.end(), 0);
    std::memcpy(&xing[36], "Xing\0\0\0\3\0\0\0\x10\0\0\x10\0", 16);
    tagged.insert(tagged.end(), xing.begin(), xing.end());
    tagged.insert(tagged.end(), stream.begin(), stream.end());
    EXPECT_EQ(DecodeRaw(tagged, "tagged.mp3"), plain);
}

TEST_F(MpadecTest, ResynchronisesAfterDamageBetweenFrames)
{
    const auto plain = DecodeRaw(stream, "plain.mp3");
    // The bytes between the third and fourth frame hold no header; the decoder state carries
    // over, so the output is the undamaged stream's, sample for sample.
    const int first = FrameOffset(3);
    std::vector<uint8_t> damaged(stream.begin(), stream.begin() + first);
    for (int i = 0; i < 700; ++i)
        damaged.push_back(static_cast<uint8_t>(i % 3 ? 0x00 : 0xFF));  // no frame header in here
    damaged.insert(damaged.end(), stream.begin() + first, stream.end());
    EXPECT_EQ(DecodeRaw(damaged, "damaged.mp3"), plain);
}

std::vector<uint8_t> Le32Bytes(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// A RIFF file of `form` with an fmt chunk of `formatTag` (none when 0) and `data` as its data chunk.
std::vector<uint8_t> Riff(const char* form, uint16_t formatTag, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> chunks;
    auto add = [&](const char* id, const std::vector<uint8_t>& body) {
        chunks.insert(chunks.end(), id, id + 4);
        const auto size = Le32Bytes(static_cast<uint32_t>(body.size()));
        chunks.insert(chunks.end(), size.begin(), size.end());
        chunks.insert(chunks.end(), body.begin(), body.end());
        if (body.size() % 2)
            chunks.push_back(0);
    };
    if (formatTag) {
        // WAVEFORMATEX of an MPEG Layer III stream: tag, 2 channels, 44100 Hz, 16000 bytes/s, align 1, 0 bits, cbSize 0.
        std::vector<uint8_t> fmt = {static_cast<uint8_t>(formatTag), static_cast<uint8_t>(formatTag >> 8), 2, 0,
                                    0x44, 0xAC, 0, 0, 0x80, 0x3E, 0, 0, 1, 0, 0, 0, 0, 0};
        add("fmt ", fmt);
    }
    add("data", data);
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    const auto size = Le32Bytes(static_cast<uint32_t>(4 + chunks.size()));
    file.insert(file.end(), size.begin(), size.end());
    file.insert(file.end(), form, form + 4);
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

TEST_F(MpadecTest, RiffWrappedStreamsAndTrailingTagsDecodeAsTheBareStream)
{
    const auto plain = DecodeRaw(stream, "plain.mp3");
    ASSERT_FALSE(plain.empty());
    // Trailing tags whose bytes would decode: a Lyrics3 block carrying a copy of a whole frame,
    // then an ID3v1 tag. Neither may reach the output.
    std::vector<uint8_t> tags = {'L', 'Y', 'R', 'I', 'C', 'S', 'B', 'E', 'G', 'I', 'N'};
    tags.insert(tags.end(), stream.begin() + FrameOffset(5), stream.begin() + FrameOffset(6));
    tags.insert(tags.end(), 40, 'l');
    const std::string size = std::to_string(1000000 + tags.size()).substr(1);  // six digits
    tags.insert(tags.end(), size.begin(), size.end());
    for (const char* text : {"LYRICS200", "TAG"})
        tags.insert(tags.end(), text, text + std::strlen(text));
    tags.resize(tags.size() + 125, ' ');
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"tagged.mp3", stream},
        {"wave55.wav", Riff("WAVE", 0x55, stream)},
        {"wave50.wav", Riff("WAVE", 0x50, stream)},
        {"rmp3.rmp", Riff("RMP3", 0, stream)},
    };
    for (Case& c : cases) {
        c.file.insert(c.file.end(), tags.begin(), tags.end());
        EXPECT_EQ(DecodeRaw(c.file, c.name), plain) << c.name;
    }
    // Chunks behind the data chunk are not audio either.
    std::vector<uint8_t> listed = Riff("WAVE", 0x55, stream);
    const std::vector<uint8_t> list = Riff("LIST", 0, std::vector<uint8_t>(stream.begin(), stream.begin() + FrameOffset(2)));
    listed.insert(listed.end(), list.begin() + 8, list.end());
    EXPECT_EQ(DecodeRaw(listed, "listed.wav"), plain);
}

TEST_F(MpadecTest, PcmWaveIsCopiedWhenItsSamplesAre16Bit)
{
    // The fmt chunk's body starts at byte 20: PCM, 2 channels, the rate made 8000 Hz, the bits set.
    auto pcmWav = [](uint8_t bits, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> file = Riff("WAVE", 1, data);
        file[20 + 4] = 0x40, file[20 + 5] = 0x1F, file[20 + 6] = 0;
        file[20 + 14] = bits;
        return file;
    };
    std::vector<uint8_t> samples(1000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(DecodeRaw(pcmWav(16, samples), "pcm16.wav"), samples);
    WriteFile(dir / "pcm8.wav", pcmWav(8, samples));
    const ToolRun run = Mpadec((dir / "pcm8.wav").string() + " " + (dir / "out.wav").string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("8-bit"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

TEST_F(MpadecTest, AStraySyncBeforeTheStreamIsNotTakenForIt)
{
    const auto plain = DecodeRaw(stream, "plain.mp3");
    // A valid header 100 bytes before the stream: its frame would reach into the stream, where
    // no header follows it.
    std::vector<uint8_t> led(100 + stream.size(), 0x11);
    std::copy_n(stream.begin(), 4, led.begin() + 20);
    std::copy(stream.begin(), stream.end(), led.begin() + 100);
    EXPECT_EQ(DecodeRaw(led, "stray.mp3"), plain);
}

TEST_F(MpadecTest, RefusesGarbageWithOneLineReason)
{
    std::mt19937 rng(12345);
    std::vector<uint8_t> garbage(20000);
    for (auto& b : garbage)
        b = static_cast<uint8_t>(rng());
    WriteFile(dir / "garbage.mp3", garbage);
    const ToolRun run = Mpadec((dir / "garbage.mp3").string() + " " + (dir / "out.wav").string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("mpadec: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.wav")) << "no partial output is left behind";
    const ToolRun missing = Mpadec((dir / "nothing.mp3").string() + " " + (dir / "out.wav").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nothing.mp3"), std::string::npos);
    WriteFile(dir / "empty.mp3", {});
    EXPECT_EQ(Mpadec((dir / "empty.mp3").string() + " " + (dir / "out.wav").string()).status, 1);
}

TEST_F(MpadecTest, DashReadsStandardInputAndWritesStandardOutput)
{
    WriteFile(dir / "in.mp3", stream);
    ASSERT_EQ(Shell("$MPADEC in.mp3 file.wav").status, 0);
    const auto file = ReadFile(dir / "file.wav");
    ASSERT_GT(file.size(), 44u);
    const std::vector<uint8_t> samples(file.begin() + 44, file.end());
    // A pipe cannot be rewound to patch the header: its lengths read "until the end".
    std::vector<uint8_t> streamed = file;
    std::fill_n(streamed.begin() + 4, 4, 0xFF);
    std::fill_n(streamed.begin() + 40, 4, 0xFF);
    const struct {
        const char* line;
        const char* result;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"cat in.mp3 | $MPADEC - out", "out", file},
        {"$MPADEC in.mp3 - > out", "out", file},  // a redirected file is rewound and patched
        {"$MPADEC in.mp3 - | cat > out", "out", streamed},
        {"cat in.mp3 | $MPADEC - - | cat > out", "out", streamed},
        {"$MPADEC --raw in.mp3 - | cat > out", "out", samples},
        // Behind other output the header is patched where it began.
        {"{ printf abc; $MPADEC in.mp3 - ; } > out", "out", [&] {
             std::vector<uint8_t> v = {'a', 'b', 'c'};
             v.insert(v.end(), file.begin(), file.end());
             return v;
         }()},
        // Readers of a WAV stream take the whole of it.
        {"$MPADEC in.mp3 - | sox -t wav - -t raw out", "out", samples},
    };
    for (const auto& c : cases) {
        fs::remove(dir / c.result);
        const ToolRun run = Shell(c.line);
        EXPECT_EQ(run.status, 0) << c.line << ": " << run.err;
        EXPECT_EQ(ReadFile(dir / c.result), c.expected) << c.line;
    }
    EXPECT_FALSE(fs::exists(dir / "-")) << "no file named - was made";
}

TEST_F(MpadecTest, AplayPlaysTheStreamFromAPipe)
{
    // alsa-lib's file plugin stands in for a sound card: it records what aplay plays.
    WriteFile(dir / "in.mp3", stream);
    ASSERT_EQ(Shell("$MPADEC --raw in.mp3 pcm.raw").status, 0);
    const auto pcm = ReadFile(dir / "pcm.raw");
    const ToolRun run = Shell("$MPADEC in.mp3 - | aplay -q -D file:FILE=" + (dir / "played.raw").string() + ",FORMAT=raw -");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto played = ReadFile(dir / "played.raw");
    // aplay pads its last period with silence.
    ASSERT_GE(played.size(), pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), played.begin()));
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(pcm.size()), played.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(MpadecTest, StandardStreamsFailWithOneLineAndNothingRemoved)
{
    WriteFile(dir / "in.mp3", stream);
    WriteFile(dir / "-", {'k', 'e', 'e', 'p'});  // a file that happens to be named -
    const struct {
        const char* line;
        const char* names;
    } cases[] = {
        {"$MPADEC - out.wav < /dev/null", "standard input"},
        {"head -c 3000 /dev/zero | $MPADEC - out.wav", "standard input"},
        {"$MPADEC in.mp3 - > /dev/full", "standard output"},
        {"$MPADEC missing.mp3 - > shell-made.wav", "missing.mp3"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Shell(c.line);
        EXPECT_EQ(run.status, 1) << c.line;
        EXPECT_EQ(run.err.rfind(std::string("mpadec: ") + c.names + ": ", 0), 0u) << c.line << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(ReadFile(dir / "-"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'})) << c.line;
    }
    EXPECT_FALSE(fs::exists(dir / "out.wav")) << "a failed file output is removed";
}

TEST_F(MpadecTest, UsageAndHelp)
{
    const ToolRun help = Mpadec("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: mpadec [--raw] INPUT OUTPUT"), std::string::npos);
    EXPECT_EQ(Mpadec("only-one-argument").status, 2);
    EXPECT_EQ(Mpadec("--bogus a b").status, 2);
}

}  // namespace
