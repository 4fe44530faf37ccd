// Frame sync, header checks, frame lengths, stream information and DecodeFrame's buffer rules.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoder_access.h"

namespace {

struct SyncCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int found;
    int offset;
};

// A candidate is reported when a whole 4-byte header fits behind it. In the six-byte case 0xFF
// sits at index 3 with three bytes left, so more data is asked for; in the next sync case index 1
// of five bytes is just enough.
TEST(FindSync, ReportsFirstCandidateOrNeedData)
{
    const SyncCase cases[] = {
        {"three bytes are too few", {0xFF, 0xFB, 0x90}, 0, 0},
        {"sync after one byte", {0x00, 0xFF, 0xFB, 0x90, 0x00}, 1, 1},
        {"0xFF in the last three bytes is never reported", {0x00, 0x00, 0x00, 0xFF, 0xFB, 0x90}, 0, 0},
        {"nibble E counts (MPEG-2.5)", {0x12, 0xFF, 0xE2, 0x00, 0x00}, 1, 1},
        {"nibble D does not", {0xFF, 0xD2, 0x00, 0x00, 0x00}, 0, 0},
        {"first of two candidates", {0xFF, 0xF0, 0xFF, 0xFB, 0x00, 0x00}, 1, 0},
        {"empty buffer", {}, 0, 0},
    };
    for (const auto& c : cases) {
        auto d = MakeDecoder();
        // Starting at -1 shows that the offset is written on failure too, where 0 is expected.
        int offset = -1;
        EXPECT_EQ(d->FindSync(c.bytes.data(), static_cast<int>(c.bytes.size()), offset), c.found) << c.name;
        EXPECT_EQ(offset, c.offset) << c.name;
        // The code is checked after failures alone, since a success does not reset it.
        if (!c.found) {
            EXPECT_EQ(d->GetLastError(), MPA_ERR_NEED_DATA) << c.name;
        }
    }
}

// The second byte carries version, layer and protection. 0xFB is 1111 1011: ID 1, layer code 01
// for Layer III, and protection bit 1, which means no CRC, so `crc` is the inverted bit. 0x90
// gives bitrate index 9 and sampling index 0, and 0x44 gives mode 1 with the copy bit set.
TEST(ParseHeader, DecodesVersionLayerAndFields)
{
    struct Case {
        uint8_t b1, b2, b3;
        int version, layer, crc;
    } const cases[] = {
        {0xFB, 0x90, 0x44, 1, 3, 0},  // MPEG-1 Layer III, no CRC
        {0xFA, 0x90, 0x44, 1, 3, 1},  // protected
        {0xFD, 0x90, 0x44, 1, 2, 0},
        {0xFF, 0x90, 0x44, 1, 1, 0},
        {0xF3, 0x90, 0x44, 2, 3, 0},  // MPEG-2
        {0xE2, 0x90, 0x44, 3, 3, 1},  // MPEG-2.5 with ID bit 0
        {0xEA, 0x90, 0x44, 3, 3, 1},  // nibble E with ID bit 1 is still MPEG-2.5
    };
    for (const auto& c : cases) {
        auto d = MakeDecoder();
        const uint8_t bytes[4] = {0xFF, c.b1, c.b2, c.b3};
        MpegHeader h;
        ASSERT_EQ(d->ParseHeader(bytes, h), 1) << std::hex << int(c.b1);
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(h.layer, c.layer);
        EXPECT_EQ(h.crc, c.crc);
        EXPECT_EQ(h.bitrateIndex, 9);
        EXPECT_EQ(h.sampleRateIndex, 0);
        EXPECT_EQ(h.mode, 1);
        EXPECT_EQ(h.modeExtension, 0);
        EXPECT_EQ(h.copyBit, 1);
    }
}

// Two kinds of failure are kept apart: bytes that are no sync at all give MPA_ERR_NO_SYNC, while a
// valid sync with a reserved or unsupported field gives MPA_ERR_BAD_HEADER. In 0x9C the sampling
// bits are 11, and in 0xF9 the layer bits are 00.
TEST(ParseHeader, RejectsReservedValuesWithTheirCodes)
{
    struct Case {
        const char* name;
        uint8_t b0, b1, b2;
        int error;
    } const cases[] = {
        {"free format", 0xFF, 0xFB, 0x00, MPA_ERR_BAD_HEADER},
        {"bitrate index 15", 0xFF, 0xFB, 0xF0, MPA_ERR_BAD_HEADER},
        {"sampling index 3", 0xFF, 0xFB, 0x9C, MPA_ERR_BAD_HEADER},
        {"layer code 00", 0xFF, 0xF9, 0x90, MPA_ERR_BAD_HEADER},
        {"first byte not 0xFF", 0xFE, 0xFB, 0x90, MPA_ERR_NO_SYNC},
        {"second nibble not F or E", 0xFF, 0xDB, 0x90, MPA_ERR_NO_SYNC},
    };
    for (const auto& c : cases) {
        auto d = MakeDecoder();
        const uint8_t bytes[4] = {c.b0, c.b1, c.b2, 0x44};
        MpegHeader h;
        EXPECT_EQ(d->ParseHeader(bytes, h), 0) << c.name;
        EXPECT_EQ(d->GetLastError(), c.error) << c.name;
    }
}

TEST(FrameLength, FollowsTheLayerFormulas)
{
    struct Case {
        int layer, version, br, fs, padding, bytes;
    } const cases[] = {
        {3, 1, 128000, 44100, 0, 417}, {3, 1, 128000, 44100, 1, 418}, {1, 1, 32000, 32000, 0, 48},
        {1, 1, 32000, 44100, 1, 36},   {3, 2, 8000, 22050, 0, 26},    {3, 3, 8000, 8000, 0, 72},
        {2, 1, 192000, 48000, 0, 576}, {2, 2, 8000, 22050, 1, 53},    {3, 1, 320000, 32000, 1, 1441},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMpegAudioDecoder::FrameLength(c.layer, c.version, c.br, c.fs, c.padding), c.bytes)
            << c.layer << " " << c.version << " " << c.br << " " << c.fs;
    // The longest claim any header can make at any committed rate bounds DecodeFrame's demand.
    EXPECT_EQ(CMpegAudioDecoder::FrameLength(2, 1, 384000, 8000, 1), CMpegAudioDecoder::kMaxFrameBytes);
}

// Overwrites four bytes in place, so at + 4 must not exceed the size; nothing checks it. 1234 is
// stored as 00 00 04 D2.
void PutBigEndian(std::vector<uint8_t>& v, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Without a tag the counts stay 0, which here means unknown. The frame sizes differ by the one
// padding byte, and a frame of PCM is 1152 samples * 2 channels * 2 bytes = 4608.
TEST(ReadStreamInfo, PlainStreamDescribesFirstFrame)
{
    auto d = MakeDecoder();
    const auto frame = MakeFrameBuffer(MakeHeader(1, 3, 9, 0, 1), {}, 1000);
    MpegStreamInfo info;
    ASSERT_EQ(d->ReadStreamInfo(frame.data(), 1000, info, 1), 1);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.bitrate, 128000);
    EXPECT_EQ(info.frameCount, 0);
    EXPECT_EQ(info.tagFrameBytes, 0);
    EXPECT_EQ(info.streamBytes, 0);
    EXPECT_EQ(info.minFrameBytes, 417);
    EXPECT_EQ(info.maxFrameBytes, 418);
    EXPECT_EQ(info.pcmBytesPerFrame, 4608);
}

// The tag follows the 4-byte header and the side information, whose size depends on version and
// mode: 32 bytes for MPEG-1 stereo, 17 for MPEG-1 mono or MPEG-2 stereo, 9 for MPEG-2 mono. A CRC
// adds 2, so the protected stereo case is 4 + 2 + 32 = 38.
TEST(ReadStreamInfo, FindsVbrTagsAfterTheSideInformation)
{
    struct Case {
        const char* name;
        int version, mode;
        bool crc;
        int tagAt;
    } const cases[] = {
        {"MPEG-1 stereo", 1, 1, false, 36},
        {"MPEG-1 mono", 1, 3, false, 21},
        {"MPEG-1 stereo with CRC", 1, 0, true, 38},
        {"MPEG-2 stereo", 2, 1, false, 21},
        {"MPEG-2 mono", 2, 3, false, 13},
    };
    for (const auto& c : cases) {
        auto d = MakeDecoder();
        auto frame = MakeFrameBuffer(MakeHeader(c.version, 3, 9, 0, c.mode, 0, 1, c.crc), {}, 2000);
        std::memcpy(&frame[c.tagAt], "Xing", 4);
        // Flag bits 0 and 1 announce the frame count and the byte count, which follow in that
        // order.
        PutBigEndian(frame, c.tagAt + 4, 3);
        PutBigEndian(frame, c.tagAt + 8, 1234);
        PutBigEndian(frame, c.tagAt + 12, 567890);
        MpegStreamInfo info;
        ASSERT_EQ(d->ReadStreamInfo(frame.data(), 2000, info, 1), 1) << c.name;
        EXPECT_EQ(info.frameCount, 1234) << c.name;
        EXPECT_EQ(info.streamBytes, 567890) << c.name;
        // A tagged stream reports no fixed bitrate, so callers must treat 0 as variable.
        EXPECT_EQ(info.bitrate, 0) << c.name;
        const int fs = info.sampleRate;
        // Bitrate index 9 means 128 kbit/s for MPEG-1 but 80 kbit/s for MPEG-2. The last argument
        // is 1 because the headers of these frames have the padding bit set.
        EXPECT_EQ(info.tagFrameBytes, CMpegAudioDecoder::FrameLength(3, c.version, c.version == 1 ? 128000 : 80000, fs, 1))
            << c.name;
    }
}

TEST(ReadStreamInfo, XingTagBoundsFrameSizesByTheBitrateRow)
{
    auto d = MakeDecoder();
    auto frame = MakeFrameBuffer(MakeHeader(1, 3, 9, 0, 0, 0, 1), {}, 600);
    std::memcpy(&frame[36], "Xing", 4);
    PutBigEndian(frame, 40, 1);  // frame count only: the byte count is still read at q + 12
    PutBigEndian(frame, 44, 10);
    PutBigEndian(frame, 48, 99);
    MpegStreamInfo info;
    // The size limits come from the lowest and highest bitrate of the row, not from this frame:
    // 144 * 32000 / 44100 gives 104, and 144 * 320000 / 44100 gives 1044 plus 1 for padding.
    ASSERT_EQ(d->ReadStreamInfo(frame.data(), 600, info, 0), 1);
    EXPECT_EQ(info.streamBytes, 99);
    EXPECT_EQ(info.minFrameBytes, 104);   // 32 kbit/s
    EXPECT_EQ(info.maxFrameBytes, 1045);  // 320 kbit/s plus the padding byte
    EXPECT_EQ(info.tagFrameBytes, 418);   // the first frame's own length, padding included
}

// A tag that is found but carries neither count is an error; the reader does not fall back to
// treating the stream as untagged.
TEST(ReadStreamInfo, XingWithoutCountsFailsWithBadHeader)
{
    auto d = MakeDecoder();
    auto frame = MakeFrameBuffer(MakeHeader(1, 3, 9, 0, 0), {}, 600);
    std::memcpy(&frame[36], "Xing", 4);
    PutBigEndian(frame, 40, 0xC);  // neither frames nor bytes
    MpegStreamInfo info;
    EXPECT_EQ(d->ReadStreamInfo(frame.data(), 600, info, 1), 0);
    EXPECT_EQ(d->GetLastError(), MPA_ERR_BAD_HEADER);
}

// This tag has its byte count before its frame count, the reverse of the Xing order. With q = 36
// the two fields lie at 46 and 50.
TEST(ReadStreamInfo, VbriTagSitsAtTheSamePlace)
{
    auto d = MakeDecoder();
    auto frame = MakeFrameBuffer(MakeHeader(1, 3, 9, 0, 0), {}, 600);
    std::memcpy(&frame[36], "VBRI", 4);
    PutBigEndian(frame, 46, 777777);  // bytes at q + 10
    PutBigEndian(frame, 50, 4321);    // frames at q + 14
    MpegStreamInfo info;
    ASSERT_EQ(d->ReadStreamInfo(frame.data(), 600, info, 1), 1);
    EXPECT_EQ(info.streamBytes, 777777);
    EXPECT_EQ(info.frameCount, 4321);
    EXPECT_EQ(info.bitrate, 0);
    EXPECT_EQ(info.tagFrameBytes, 417);
}

TEST(ReadStreamInfo, NeedsAtLeast156Bytes)
{
    auto d = MakeDecoder();
    // A complete 104-byte frame (32 kbit/s) is not enough.
    const auto frame = MakeFrameBuffer(MakeHeader(1, 3, 1, 0, 0), {}, 155);
    MpegStreamInfo info;
    EXPECT_EQ(d->ReadStreamInfo(frame.data(), 155, info, 1), 0);
    EXPECT_EQ(d->GetLastError(), MPA_ERR_NEED_DATA);
    EXPECT_EQ(d->ReadStreamInfo(frame.data(), 156, info, 1), 1);
}

// The error code is sticky: FindSync and ParseHeader both succeed here and the older code remains.
// Callers must test the return value first and read the code after a failure.
TEST(LastError, SurvivesLaterSuccesses)
{
    auto d = MakeDecoder();
    const uint8_t bad[4] = {0xFF, 0xFB, 0xF0, 0x00};
    MpegHeader h;
    ASSERT_EQ(d->ParseHeader(bad, h), 0);
    const uint8_t good[6] = {0x00, 0xFF, 0xFB, 0x90, 0x00, 0x00};
    int offset = 0;
    ASSERT_EQ(d->FindSync(good, 6, offset), 1);
    ASSERT_EQ(d->ParseHeader(good + 1, h), 1);
    EXPECT_EQ(d->GetLastError(), MPA_ERR_BAD_HEADER);
}

// A silent MPEG-1 Layer III frame (all side information zero) at 128 kbit/s, 44.1 kHz.
std::vector<uint8_t> SilentLayer3Stream(int version, int mode, size_t size)
{
    // Index 9 with sampling index 0 gives a 417-byte frame for version 1 and, at 80 kbit/s and
    // 22050 Hz, a 261-byte frame for version 2.
    return MakeFrameBuffer(MakeHeader(version, 3, 9, 0, mode), {}, size);
}

// `inputBytes` goes both ways: on entry it is the readable byte count, on success the bytes
// consumed. A failed call leaves it alone, so a caller can add data and retry. The limits tried
// are a bare header, one byte short of the frame, and exactly the frame of 417 bytes.
TEST(DecodeFrame, NeedsTheWholeFrameAndConsumesNothingOtherwise)
{
    auto d = MakeDecoder();
    const auto stream = SilentLayer3Stream(1, 1, 2000);
    ASSERT_EQ(d->PrepareStream(stream.data(), 2000), 1);
    std::vector<int16_t> pcm(2304, 0x55);
    MpegFrameJob job = MakeJob(stream, 0, pcm.data());
    job.inputBytes = 4;
    EXPECT_EQ(d->DecodeFrame(job), 0);
    EXPECT_EQ(d->GetLastError(), MPA_ERR_NEED_DATA);
    job.inputBytes = 416;
    EXPECT_EQ(d->DecodeFrame(job), 0);
    EXPECT_EQ(d->GetLastError(), MPA_ERR_NEED_DATA);
    EXPECT_EQ(job.inputBytes, 416);
    EXPECT_EQ(pcm[0], 0x55) << "nothing written on failure";
    job.inputBytes = 417;
    ASSERT_EQ(d->DecodeFrame(job), 1);
    EXPECT_EQ(job.inputBytes, 417);
    EXPECT_EQ(job.outputBytes, 4608);
    EXPECT_EQ(job.bitrate, 128000);
    EXPECT_EQ(job.layer, 3);
    EXPECT_EQ(pcm[0], 0);
}

// An LSF Layer III frame has one granule: 576 samples * 2 channels * 2 bytes = 2304, half the
// MPEG-1 size, and the PCM buffer here has room for exactly that.
TEST(DecodeFrame, ReportsCommittedPcmSizeForLsfStreams)
{
    auto d = MakeDecoder();
    const auto stream = SilentLayer3Stream(2, 1, 2000);
    ASSERT_EQ(d->PrepareStream(stream.data(), 2000), 1);
    std::vector<int16_t> pcm(1152);
    MpegFrameJob job = MakeJob(stream, 2000, pcm.data());

    ASSERT_EQ(d->DecodeFrame(job), 1);
    EXPECT_EQ(job.outputBytes, 2304);
    EXPECT_EQ(job.inputBytes, 261);  // 80 kbit/s at 22050 Hz
}

TEST(DecodeFrame, RejectsNonHeadersAndRefusesBeforePrepare)
{
    auto d = MakeDecoder();
    auto stream = SilentLayer3Stream(1, 1, 2000);
    std::vector<int16_t> pcm(2304);
    MpegFrameJob job = MakeJob(stream, 2000, pcm.data());

    EXPECT_EQ(d->DecodeFrame(job), 0);
    EXPECT_EQ(d->GetLastError(), MPA_ERR_NOT_PREPARED);
    ASSERT_EQ(d->PrepareStream(stream.data(), 2000), 1);
    // The job points into this vector, so changing the byte in place is enough to spoil the header
    // for the next call.
    stream[0] = 0x00;
    EXPECT_EQ(d->DecodeFrame(job), 0);
    EXPECT_EQ(d->GetLastError(), MPA_ERR_NO_SYNC);
    EXPECT_EQ(job.inputBytes, 2000);
}

// The sampling rate is fixed by PrepareStream, and a later header that claims another rate does
// not change the frame length. Here 144 * 128000 / 44100 = 417 bytes are consumed although the
// frame's own header would give 384.
TEST(DecodeFrame, MeasuresFramesWithTheCommittedRate)
{
    auto d = MakeDecoder();
    auto stream = SilentLayer3Stream(1, 1, 2000);
    ASSERT_EQ(d->PrepareStream(stream.data(), 2000), 1);  // commits 44100 Hz
    stream[2] = static_cast<uint8_t>((9 << 4) | (1 << 2));  // this frame claims 48000 Hz
    std::vector<int16_t> pcm(2304);
    MpegFrameJob job = MakeJob(stream, 2000, pcm.data());

    ASSERT_EQ(d->DecodeFrame(job), 1);
    EXPECT_EQ(job.inputBytes, 417);  // 384 at 48000 Hz
}

// A refusal shows in the return value and leaves the decoder unprepared, so the following
// DecodeFrame reports MPA_ERR_NOT_PREPARED. An error is planted first because a fresh decoder
// could not show that PrepareStream leaves the code untouched.
TEST(PrepareStream, RefusesLayer2BitrateNotAllowedWithMode)
{
    auto d = MakeDecoder();
    const uint8_t bad[4] = {0xFF, 0xFB, 0xF0, 0x00};
    MpegHeader h;
    d->ParseHeader(bad, h);  // leaves MPA_ERR_BAD_HEADER behind
    const auto stream = MakeFrameBuffer(MakeHeader(1, 2, 1, 0, 0), {}, 1000);  // stereo, 32 kbit/s
    EXPECT_EQ(d->PrepareStream(stream.data(), 1000), 0);
    EXPECT_EQ(d->GetLastError(), MPA_ERR_BAD_HEADER) << "the error code is left as it was";
    std::vector<int16_t> pcm(2304);
    MpegFrameJob job = MakeJob(stream, 1000, pcm.data());

    EXPECT_EQ(d->DecodeFrame(job), 0);
    EXPECT_EQ(d->GetLastError(), MPA_ERR_NOT_PREPARED);
}

}  // namespace
