// Tags and the probing of sound files, on files made byte by byte in a temporary folder.
#include <gtest/gtest.h>

#include "player/sound_fixtures.h"
#include "player_codes.h"
#include "sound_probe.h"
#include "stream_reader.h"
#include "support/temp_dir.h"
#include "tag_readers.h"

#include <cstring>
#include <memory>

using namespace sound_fixtures;

namespace {

// Checks how sound files are recognised and measured, using byte strings whose offsets and sizes
// can be worked out by hand. File writes the bytes to a numbered file and opens it in the one
// shared SoundFile, which goes either to a single tag reader or, through Probe, to ProbeSoundFile.
// Probe leaves its results in m_stream and m_info, and the next call overwrites them, so a test
// must check them before it probes again. The last test also decodes the files, to show that the
// bounds found by probing yield the same audio.
class ProbeTest : public ::testing::Test {
protected:
    // Writes `bytes` and opens it.
    SoundFile& File(const std::string& bytes)
    {
        // The counter gives each call a new path, so a case never reads what an earlier one wrote.
        // The returned reference is to m_file, which the next call reopens on other bytes.
        std::string name = std::to_string(m_count++);
        auto path = m_dir / name.insert(0, 1, 'f');
        WriteFile(path, bytes);
        m_file.Open(path.string());
        return m_file;
    }
    int Probe(const std::string& bytes)
    {
        // Offsets and lengths from the previous case must not survive into this one, or a field
        // the probe failed to set could still pass.
        m_stream = ProbedStream{};
        // Filled with junk instead of zeros, so that an expected 0, such as the seconds of a very
        // short file, has to be written by the probe.
        std::memset(&m_info, 0x55, sizeof m_info);
        return ProbeSoundFile(File(bytes), *m_decoder, m_stream, m_info);
    }
    static std::string Mp3(const char* name) { return ReadFile(std::string(GLIMMORA_TEST_DATA) + "/player/" + name); }

    testing_support::TempDir m_dir;
    int m_count = 0;
    SoundFile m_file;
    // One decoder serves all probes of a test, including those after a refused file, so state left
    // over from one stream would show up in the next case.
    std::unique_ptr<CMpegAudioDecoder> m_decoder = std::make_unique<CMpegAudioDecoder>();
    ProbedStream m_stream;
    SoundInfo m_info;
};

TEST_F(ProbeTest, Id3v1TextFields)
{
    // Id3v1Text gets a bare pointer and no length, so each field here must be 30 bytes long:
    // "Song" is 4 and its filling 26. Trailing blanks are cut, but the first character stays even
    // when it is a blank.
    struct Case {
        const char* what;
        std::string field;
        std::string text;
    } cases[] = {
        {"blanks after four letters", "Song" + std::string(26, ' '), "Song"},
        {"NULs after four letters", "Song" + std::string(26, '\0'), "Song"},
        {"thirty blanks keep one", std::string(30, ' '), " "},
        {"thirty letters, no end", std::string(30, 'x'), std::string(30, 'x')},
        {"inner blanks stay", "A  B" + std::string(26, ' '), "A  B"},
        {"Shift-JIS bytes as they are", "\x89\xb9\x8a\x79" + std::string(26, ' '), "\x89\xb9\x8a\x79"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Id3v1Text(reinterpret_cast<const std::uint8_t*>(c.field.data())), c.text) << c.what;

    std::string title, artist;
    EXPECT_TRUE(ProbeId3v1(File(Pattern(500) + Id3v1("Title", "Artist", '\0')), title, artist));
    EXPECT_EQ(title, "Title");
    EXPECT_EQ(artist, "Artist");
    EXPECT_FALSE(ProbeId3v1(File(Id3v1("T", "A").substr(0, 127)), title, artist)) << "shorter than 128 bytes";
    EXPECT_FALSE(ProbeId3v1(File(Pattern(500)), title, artist));
}

TEST_F(ProbeTest, Lyrics3BlockIsFoundOnlyAtTheEnd)
{
    // The digits count what stands before them: 11 bytes of "LYRICSBEGIN" and 89 letters make 100.
    // The whole block adds the 6 digits and the 9 bytes of "LYRICS200", hence 115 in the cases
    // below.
    std::string lyrics = "LYRICSBEGIN" + std::string(89, 'l') + "000100LYRICS200";
    // The reported size is the number in the digits plus 15 and is not checked against the file:
    // "12x456" reads as 12 and gives 27, "999999" gives 1000014. Limiting it is left to the
    // caller.
    struct Case {
        const char* what;
        std::string bytes;
        bool present;
        std::int64_t size;
    } cases[] = {
        {"before an ID3v1 tag", Pattern(400) + lyrics + Id3v1("t", "a"), true, 115},
        {"at the very end", Pattern(400) + lyrics, true, 115},
        {"elsewhere in the file", lyrics + Pattern(400), false, 0},
        {"short file", Pattern(100), false, 0},
        {"digits end at a letter", Pattern(400) + "12x456LYRICS200", true, 27},
        {"a size bigger than the file", Pattern(400) + "999999LYRICS200", true, 1000014},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that the 0 expected for a missing block proves the probe wrote it.
        std::int64_t size = -1;
        EXPECT_EQ(ProbeLyrics3(File(c.bytes), size), c.present) << c.what;
        EXPECT_EQ(size, c.size) << c.what;
    }
}

TEST_F(ProbeTest, Id3v2SizeIsSynchsafe)
{
    // Each size byte carries seven bits: 02 01 is 2 x 128 + 1 = 257, and the 10-byte header makes
    // 267. Read as plain bytes it would be 513. The explicit lengths keep the NULs in the strings.
    std::string header = std::string("ID3\x03\x00\x00", 6) + std::string("\x00\x00\x02\x01", 4);
    std::uint64_t offset = 0;
    std::int64_t bytes = 0;
    ASSERT_TRUE(ProbeId3v2(File(header + Pattern(300)), offset, bytes));
    EXPECT_EQ(bytes, 267);
    EXPECT_EQ(offset, 267u);

    // The high bit of each size byte does not count.
    std::string high = std::string("ID3\x04\x00\x00", 6) + std::string("\x80\x81\x80\x80", 4);
    // The offset goes in as the place to look for the tag and comes out behind it. With the high
    // bits dropped, 80 81 80 80 is 1 x 128 x 128 = 16384. The file ends long before that, yet the
    // tag is accepted here; ProbeSoundFile is what reports such a size as a read error.
    offset = 12;
    ASSERT_TRUE(ProbeId3v2(File(Pattern(12) + high), offset, bytes));
    EXPECT_EQ(bytes, (1 << 14) + 10);
    EXPECT_EQ(offset, 12u + (1 << 14) + 10);

    // Four bytes cannot hold the 10-byte header, and a failed probe must leave the offset where it
    // was.
    offset = 0;
    EXPECT_FALSE(ProbeId3v2(File("ID3\x03"), offset, bytes));
    EXPECT_EQ(offset, 0u);
}

TEST_F(ProbeTest, PcmWaveFiles)
{
    // The start is 12 bytes of RIFF header, 8 + 18 of fmt and 8 of data header, so 46, or 44 with
    // a 16-byte fmt. Seconds are cut, not rounded: 12000 bytes at 8000 per second give 1. When the
    // data size is unusable the length comes from the whole file, headers included: 46 + 3000 =
    // 3046 once the 128-byte tag is off.
    struct Case {
        const char* what;
        std::string bytes;
        int channels, bits, rate, chunk;
        std::uint64_t start;
        std::int64_t length;
        int seconds;
    } cases[] = {
        {"44.1 kHz 16-bit stereo", PcmWav(2, 16, 44100, Pattern(44100 * 4 * 2 + 100)), 2, 16, 44100, 4096, 46, 44100 * 4 * 2 + 100, 2},
        {"8-bit mono", PcmWav(1, 8, 8000, Pattern(12000)), 1, 8, 8000, 1024, 46, 12000, 1},
        {"fmt of 16 bytes", Riff("WAVE", Chunk("fmt ", FmtBody(1, 2, 8000, 16, 16)) + Chunk("data", Pattern(64000))), 2, 16, 8000, 4096, 44, 64000, 2},
        {"odd chunk skipped with its pad byte",
         Riff("WAVE", Chunk("fmt ", FmtBody(1, 1, 8000, 16)) + Chunk("LIST", Pattern(7)) + Chunk("data", Pattern(1000))),
         1, 16, 8000, 4096, 12 + 26 + 16 + 8, 1000, 0},
        {"data chunk claiming more than the file: the file size less the tags",
         Riff("WAVE", Chunk("fmt ", FmtBody(1, 2, 8000, 16)) + Chunk("data", Pattern(3000), 900000)) + Id3v1("t", "a"),
         2, 16, 8000, 4096, 46, 46 + 3000 + 128 - 128, 0},
        {"no data chunk: accepted, nothing to play", Riff("WAVE", Chunk("fmt ", FmtBody(1, 2, 8000, 16))), 2, 16, 8000, 4096, 38, 38, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Probe(c.bytes), 0) << c.what;
        EXPECT_EQ(m_stream.kind, StreamKind::Pcm) << c.what;
        EXPECT_EQ(m_stream.pcmChunk, c.chunk) << c.what;
        EXPECT_EQ(m_stream.startOffset, c.start) << c.what;
        EXPECT_EQ(m_stream.dataLength, c.length) << c.what;
        // The format name fills both text fields even in the case that has an ID3v1 tag with its
        // own title and artist.
        EXPECT_STREQ(m_info.title, "WAVE_FORMAT_PCM") << c.what;
        EXPECT_STREQ(m_info.artist, "WAVE_FORMAT_PCM") << c.what;
        EXPECT_EQ(m_info.channels, c.channels) << c.what;
        EXPECT_EQ(m_info.bitsOrKbps, c.bits) << c.what;
        EXPECT_EQ(m_info.sampleRate, c.rate) << c.what;
        EXPECT_EQ(m_info.seconds, c.seconds) << c.what;
    }
}

TEST_F(ProbeTest, RefusedAndUnreadableFiles)
{
    // The error tells how far the search got: no sync pattern at all, or a pattern that never led
    // to an accepted frame. In the two-header case the first frame would end at 50 + 417 = 467,
    // where there is only filler. In the wrapping case the next chunk would be at 20 + 0xFFFFFFF0,
    // which in 32 bits is 4, back inside the RIFF header.
    struct Case {
        const char* what;
        std::string bytes;
        int error;
    } cases[] = {
        {"ADPCM", Riff("WAVE", Chunk("fmt ", FmtBody(2, 2, 44100, 4)) + Chunk("data", Pattern(100))), PLAYER_ERR_FORMAT},
        {"fmt of garbage", Riff("WAVE", Chunk("fmt ", Pattern(18, 7)) + Chunk("data", Pattern(100))), PLAYER_ERR_FORMAT},
        {"fmt cut short by the file's end", Riff("WAVE", "fmt " + Le32(18) + FmtBody(1, 2, 44100, 16).substr(0, 10)), PLAYER_ERR_FORMAT},
        {"zero bytes", "", PLAYER_ERR_READ},
        {"three bytes", "abc", PLAYER_ERR_READ},
        {"no frame sync", Pattern(20000), PLAYER_ERR_NO_SYNC},
        {"a false sync", Pattern(50) + "\xff\xf0\x00\x00" + Pattern(300), PLAYER_ERR_BAD_STREAM},
        {"valid headers, no frame followed by another",
         Pattern(50) + Mp3("cbr128.mp3").substr(0, 4) + Pattern(500) + Mp3("cbr128.mp3").substr(0, 4) + Pattern(500),
         PLAYER_ERR_BAD_STREAM},
        {"ID3v2 size beyond the file", std::string("ID3\x03\x00\x00\x7f\x7f\x7f\x7f", 10) + Pattern(300), PLAYER_ERR_READ},
        {"a chunk size that would wrap a 32-bit offset",
         Riff("WAVE", "JUNK" + Le32(0xFFFFFFF0u) + Pattern(40)), PLAYER_ERR_READ},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Probe(c.bytes), c.error) << c.what;
        // Holds on the failure paths too, whatever the point at which the probe gave up.
        EXPECT_GE(m_stream.dataLength, 0) << c.what;
    }
}

TEST_F(ProbeTest, TagsNeverDriveTheDataLengthBelowZero)
{
    // 187 bytes: ID3v1 leaves 59, a Lyrics3 size of 999999 would leave about -1000000.
    std::string bytes = PcmWav(1, 8, 8000, "") + "999999LYRICS200" + Id3v1("t", "a");
    // Tag sizes larger than the file are not an error: the probe succeeds with nothing to play.
    ASSERT_EQ(Probe(bytes), 0);
    EXPECT_EQ(m_stream.dataLength, 0);
    EXPECT_EQ(m_info.seconds, 0);
    // A negative Lyrics3 size (atoi takes the sign) cannot stretch the data past the file either.
    std::string stretched = Riff("WAVE", Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", Pattern(300), 900000)) +
                            "-99999LYRICS200";
    // The digits give -99999 + 15 = -99984, and taking that off would add 99984 bytes. The length
    // stops at the file's own size, 46 + 300 + 15 = 361.
    ASSERT_EQ(Probe(stretched), 0);
    EXPECT_EQ(m_stream.dataLength, static_cast<std::int64_t>(stretched.size()));
}

TEST_F(ProbeTest, SyncSearchStartsWhereTheTagsAndHeadersEnd)
{
    // The first byte 0 without an ID3v2 tag: the first 128 bytes are skipped, even a sync in them.
    std::string lead = std::string(1, '\0') + Pattern(20) + "\xff\xfb\x90\x44" + Pattern(103);
    // The skip is a fixed 128 bytes, so the lead must be exactly that long for the sync at byte 21
    // to fall inside it. The MP3 then begins at 128 + 40 = 168.
    ASSERT_EQ(lead.size(), 128u);
    Probe(lead + Pattern(40) + Mp3("cbr128.mp3"));
    EXPECT_EQ(m_stream.startOffset, 168u);
    // Behind an ID3v2 tag.
    std::string id3 = std::string("ID3\x03\x00\x00\x00\x00\x01\x00", 10) + std::string(128, '\0');
    // The tag's size bytes 01 00 mean 128, so with its header it ends at 138 and the five filler
    // bytes come next.
    Probe(id3 + Pattern(5) + Mp3("cbr128.mp3"));
    EXPECT_EQ(m_stream.startOffset, 138u + 5u);
    // MPEG inside RIFF: from the data chunk, whatever the form.
    for (const char* form : {"WAVE", "RMP3"}) {
        // Format tag 0x55 leads to the frame search, while 1 is played as PCM and 2 is refused in
        // the tests above.
        Probe(Riff(form, Chunk("fmt ", FmtBody(0x55, 2, 44100, 0)) + Chunk("data", Mp3("cbr128.mp3"))));
        EXPECT_EQ(m_stream.startOffset, 46u) << form;
    }
    // Without a fmt chunk the data begins at 12 + 8 = 20; the RMP3 form needs none to be taken as
    // MPEG.
    Probe(Riff("RMP3", Chunk("data", Mp3("cbr128.mp3"))));
    EXPECT_EQ(m_stream.startOffset, 20u);
    // A header whose frame is not followed by another is passed over; the search goes on behind it.
    std::string cbr = Mp3("cbr128.mp3");
    // The stray header at 20 announces a frame that would end in the middle of another, where no
    // header stands. The real stream starts at 20 + 4 + 76 = 100.
    ASSERT_EQ(Probe(Pattern(20) + cbr.substr(0, 4) + Pattern(76) + cbr), 0);
    EXPECT_EQ(m_stream.startOffset, 100u);
    // A lone frame at the end of the audio is taken, with the tags behind it.
    ASSERT_EQ(Probe(Pattern(30) + cbr.substr(0, 417) + Id3v1("t", "a")), 0);
    // The frame ends at 30 + 417 = 447, just where the ID3v1 tag begins, so the end of the audio
    // does the work of a following header.
    EXPECT_EQ(m_stream.startOffset, 30u);
    // A data chunk ahead of the fmt chunk ends the walk: the data is taken as MPEG.
    Probe(Riff("WAVE", Chunk("data", Mp3("cbr128.mp3")) + Chunk("fmt ", FmtBody(1, 2, 44100, 16))));
    // The PCM fmt chunk behind the data has no say, since the walk stops before reaching it.
    EXPECT_EQ(m_stream.kind, StreamKind::Mpeg);
    EXPECT_EQ(m_stream.startOffset, 20u);
}

TEST_F(ProbeTest, MpegDurations)
{
    // Constant bit rate: (data length / frame size) x 1152 / rate, the tags taken off first.
    std::string cbr = Mp3("cbr128.mp3");
    std::string lyrics = "LYRICSBEGIN" + std::string(89, 'l') + "000100LYRICS200";
    // Size byte 0x40 is 64, so this tag takes 74 bytes at the front; the Lyrics3 block and ID3v1
    // tag take 115 and 128 at the back.
    std::string id3v2 = std::string("ID3\x03\x00\x00\x00\x00\x00\x40", 10) + std::string(64, '\0');
    ASSERT_EQ(Probe(id3v2 + cbr + lyrics + Id3v1("Title", "Artist")), 0);
    EXPECT_EQ(m_stream.kind, StreamKind::Mpeg);
    EXPECT_EQ(m_stream.dataLength, static_cast<std::int64_t>(cbr.size()));
    // endOffset counts from the start of the file, unlike dataLength, so the leading tag is part
    // of it.
    EXPECT_EQ(m_stream.endOffset, id3v2.size() + cbr.size()) << "the trailing tags are not read as audio";
    // The order of the integer steps matters: whole frames first, then samples, then whole
    // seconds. A frame is 144 x 128000 / 44100, cut to 417 bytes.
    EXPECT_EQ(m_info.seconds, static_cast<int>(cbr.size() / 417 * 1152 / 44100));
    EXPECT_EQ(m_info.bitsOrKbps, 128);
    EXPECT_EQ(m_info.channels, 2);
    EXPECT_EQ(m_info.sampleRate, 44100);
    EXPECT_STREQ(m_info.title, "Title");
    EXPECT_STREQ(m_info.artist, "Artist");

    // A Xing tag gives the frame count; the bit rate reads 0.
    std::string xing = Mp3("xing.mp3");
    // The count is a big-endian number at 0x2c: 4 bytes of frame header, 32 of side information, 4
    // of "Xing" and 4 of flags come before it.
    std::uint32_t frames = (std::uint8_t(xing[0x2c]) << 24) | (std::uint8_t(xing[0x2d]) << 16) | (std::uint8_t(xing[0x2e]) << 8) | std::uint8_t(xing[0x2f]);
    ASSERT_EQ(Probe(xing), 0);
    EXPECT_EQ(m_info.bitsOrKbps, 0);
    EXPECT_EQ(m_info.seconds, static_cast<int>(frames * 1152 / 44100));
    // The fixed number keeps the check above from passing on a count misread in both places; 115
    // to 153 frames give 3 seconds.
    EXPECT_EQ(m_info.seconds, 3);
    EXPECT_GT(m_stream.mpeg.tagFrameBytes, 0);

    ASSERT_EQ(Probe(Mp3("layer2.mp2")), 0);
    EXPECT_EQ(m_info.channels, 1);
    EXPECT_EQ(m_info.sampleRate, 48000);
    EXPECT_EQ(m_info.bitsOrKbps, 64);
}

// MPEG in RIFF: streaming writers leave the data chunk's size 0, or too small. The audio then runs
// to the end of the file, less its tags; a size that ends where another chunk begins still holds.
TEST_F(ProbeTest, RiffMpegDataSizeBoundsTheAudioOnlyWhenItIsBelievable)
{
    const std::string mp3 = Mp3("cbr128.mp3");
    const std::string fmt = Chunk("fmt ", FmtBody(0x55, 2, 44100, 0));
    const std::string list = Chunk("LIST", "INFOISFT" + Le32(4) + "tool");
    auto decode = [&](const std::string& bytes, int* error) {
        // Shares the counter with File but leaves out the 'f', so the two never write to the same
        // path.
        auto path = m_dir / std::to_string(m_count++);
        WriteFile(path, bytes);
        std::string pcm;
        *error = DecodeSoundFile(path.string(), *m_decoder, [&](const std::uint8_t* p, std::size_t n) {
            pcm.append(reinterpret_cast<const char*>(p), n);
            return true;
        });
        return pcm;
    };
    int error = 0;
    // The bare MP3 decoded without a RIFF wrapper is the yardstick for every case below.
    const std::string whole = decode(mp3, &error);
    ASSERT_EQ(error, 0);
    // Guards the comparison: two empty results would match as well.
    ASSERT_GT(whole.size(), 100000u);
    const auto size = static_cast<std::uint32_t>(mp3.size());
    // Chunk's third argument is the size written in the header, whatever the real length of the
    // body. A tenth of the size ends inside the MP3, where no chunk begins, so it is not believed;
    // with the LIST chunk behind, the true size is, and LIST stays out of the audio.
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"size 0", Riff("WAVE", fmt + Chunk("data", mp3, 0))},
        {"size 0, ID3v1 behind", Riff("WAVE", fmt + Chunk("data", mp3, 0)) + Id3v1("t", "a")},
        {"a tenth of the size", Riff("WAVE", fmt + Chunk("data", mp3, size / 10))},
        {"the true size", Riff("WAVE", fmt + Chunk("data", mp3))},
        {"the true size, a chunk behind", Riff("WAVE", fmt + Chunk("data", mp3) + list)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Probe(c.file), 0) << c.what;
        // The data begins behind 46 bytes of headers and ends with the MP3.
        EXPECT_EQ(m_stream.endOffset, 46 + mp3.size()) << c.what;
        EXPECT_EQ(m_stream.dataLength, static_cast<std::int64_t>(mp3.size())) << c.what;
        EXPECT_EQ(m_info.seconds, static_cast<int>(mp3.size() / 417 * 1152 / 44100)) << c.what;
        // Compared byte for byte, so audio cut short or a trailing tag or chunk decoded as sound
        // would show even where the whole seconds agree.
        EXPECT_EQ(decode(c.file, &error), whole) << c.what;
        EXPECT_EQ(error, 0) << c.what;
    }
}

}  // namespace
