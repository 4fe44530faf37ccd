// Layers I and II: table choice, degrouping, the subband cap, joint stereo, scale-factor
// selection and the forbidden allocation.

#include <gtest/gtest.h>

#include <vector>

#include "decoder_access.h"

namespace {

// Keeps both ends of the decode, so a test can check dequantized values directly instead of
// inferring them from PCM.
struct Decoded {
    std::vector<int16_t> pcm;
    std::vector<float> samples;  // m_SubbandSamples after the frame
};

// Prepares a decoder on `frame` and decodes it once.
Decoded DecodeOne(const std::vector<uint8_t>& frame, int pcmSamples)
{
    // Each call uses a new decoder, so no synthesis history from an earlier frame can reach the
    // result.
    auto d = MakeDecoder();
    std::vector<uint8_t> buffer = frame;
    // Pads to well beyond the longest frame built here, 484 bytes, so that neither preparing nor
    // decoding runs short of input.
    buffer.resize(std::max<size_t>(buffer.size(), 2000), 0);
    EXPECT_EQ(d->PrepareStream(buffer.data(), static_cast<int>(buffer.size())), 1);
    Decoded out;
    // The non-zero fill matters to the silence checks: PCM that was not written would not pass as
    // zero.
    out.pcm.assign(pcmSamples, 0x55);
    MpegFrameJob job;
    job.input = buffer.data();
    job.inputBytes = static_cast<int>(buffer.size());
    job.output = out.pcm.data();
    EXPECT_EQ(d->DecodeFrame(job), 1);
    MpegAudioDecoderTestAccess a{*d};
    out.samples.assign(a.SubbandSamples(), a.SubbandSamples() + 2304);
    return out;
}

// The table depends on the bitrate per channel and the sampling rate. Stereo at 192 kbit/s is 96
// per channel and takes table a at 48 kHz but table b at 44.1 kHz. Some bitrates are tied to a
// mode, so 32 kbit/s stereo and 224 kbit/s mono are refused, while the LSF streams share one
// table.
TEST(Layer2Setup, ChoosesTheAllocationTableOrRefuses)
{
    struct Case {
        const char* name;
        int version, mode, rateIndex, bitrateIndex;
        int subbands;  // 0: refused
    } const cases[] = {
        {"stereo 192 kbit/s at 48 kHz: table a", 1, 0, 1, 10, 27},
        {"stereo 192 kbit/s at 44.1 kHz: table b", 1, 0, 0, 10, 30},
        {"stereo 64 kbit/s at 44.1 kHz: table c", 1, 0, 0, 4, 8},
        {"stereo 96 kbit/s at 32 kHz: table d", 1, 0, 2, 6, 12},
        {"stereo 128 kbit/s at 32 kHz: table a", 1, 0, 2, 8, 27},
        {"mono 56 kbit/s at 44.1 kHz: table a", 1, 3, 0, 3, 27},
        {"mono 32 kbit/s at 32 kHz: table d", 1, 3, 2, 1, 12},
        {"mono 160 kbit/s at 44.1 kHz: table b", 1, 3, 0, 9, 30},
        {"stereo 32 kbit/s is not allowed", 1, 0, 0, 1, 0},
        {"stereo 80 kbit/s is not allowed", 1, 1, 1, 5, 0},
        {"mono 224 kbit/s is not allowed", 1, 3, 0, 11, 0},
        {"MPEG-2 at 22.05 kHz: LSF table", 2, 0, 0, 1, 30},
        {"MPEG-2 mono at 16 kHz, 160 kbit/s: LSF table", 2, 3, 2, 14, 30},
    };
    for (const auto& c : cases) {
        auto d = MakeDecoder();
        const auto stream = MakeFrameBuffer(MakeHeader(c.version, 2, c.bitrateIndex, c.rateIndex, c.mode), {}, 3000);
        const int ok = d->PrepareStream(stream.data(), 3000);
        EXPECT_EQ(ok, c.subbands ? 1 : 0) << c.name;
        if (!ok)
            continue;
        MpegAudioDecoderTestAccess a{*d};
        // Entries are counted per channel: table b in stereo gives 30 * 2 = 60.
        const int channels = c.mode == 3 ? 1 : 2;
        EXPECT_EQ(a.Entries(), c.subbands * channels) << c.name;
        // The entry limit never cuts Layer II tables (at most 30 subbands against the cap of 31).
        EXPECT_EQ(a.SubbandLimit(), c.subbands * channels) << c.name;
    }
}

// A group code holds three digits in base 3, 5 or 9, lowest digit first, each shifted down by half
// the range to centre on zero. Code 5 with 3 levels is 2 + 1 * 3 + 0 * 9, so the digits 2, 1, 0
// become 1, 0, -1.
TEST(Layer2, DegroupingDigits)
{
    auto d = MakeDecoder();
    MpegAudioDecoderTestAccess a{*d};
    struct Case {
        int levels, code, d0, d1, d2;
    } const cases[] = {
        {3, 26, 1, 1, 1},  {3, 0, -1, -1, -1}, {3, 5, 1, 0, -1},
        {5, 124, 2, 2, 2}, {5, 7, 0, -1, -2},  {9, 728, 4, 4, 4}, {9, 0, -4, -4, -4}, {9, 10, -3, -3, -4},
    };
    for (const auto& c : cases) {
        int got[3];
        for (int i = 0; i < 3; ++i)
            got[i] = c.levels == 3 ? a.Degroup3(c.code)[i] : c.levels == 5 ? a.Degroup5(c.code)[i] : a.Degroup9(c.code)[i];
        EXPECT_EQ(got[0], c.d0) << c.levels << " " << c.code;
        EXPECT_EQ(got[1], c.d1) << c.levels << " " << c.code;
        EXPECT_EQ(got[2], c.d2) << c.levels << " " << c.code;
    }
}

// A mono Layer I frame at 448 kbit/s, 44.1 kHz, from per-subband allocation, scale factor and
// a sample code used in every slot.
struct L1Subband {
    int subband, allocation, scale, code;
};

// List the bands in ascending subband order: allocations are written by subband number, but scale
// factors and samples in list order, and the decoder reads them all by subband.
std::vector<uint8_t> Layer1MonoFrame(const std::vector<L1Subband>& bands)
{
    BitWriter w;
    for (int s = 0; s < 32; ++s) {
        int alloc = 0;
        for (const auto& b : bands)
            if (b.subband == s)
                alloc = b.allocation;
        w.Put(alloc, 4);
    }
    // Allocations 0 and 15 put neither a scale factor nor samples into the stream, so a decoder
    // that read bits for them would lose its place.
    for (const auto& b : bands)
        if (b.allocation && b.allocation != 15)
            w.Put(b.scale, 6);
    for (int slot = 0; slot < 12; ++slot)
        for (const auto& b : bands)
            if (b.allocation && b.allocation != 15)
                w.Put(b.code, b.allocation + 1);
    return MakeFrameBuffer(MakeHeader(1, 1, 14, 0, 3), w.Bytes(), 484);
}

// Subband 31 is coded here with 15-bit samples at the largest code, yet the PCM must equal that of
// the frame without it. Its bits still have to be consumed, because the samples of the next slot
// follow directly; otherwise subband 0 would go wrong from the second slot on.
TEST(Layer1, TopSubbandIsSkippedAndLeavesTheOthersUnchanged)
{
    const auto without = DecodeOne(Layer1MonoFrame({{0, 3, 4, 12}, {30, 2, 8, 1}}), 384);
    const auto with = DecodeOne(Layer1MonoFrame({{0, 3, 4, 12}, {30, 2, 8, 1}, {31, 14, 0, 0x7FFF}}), 384);
    EXPECT_EQ(with.pcm, without.pcm);
    // Guards the comparison above, which two silent outputs would pass as well.
    bool sounds = false;
    for (int16_t v : with.pcm)
        sounds |= v != 0;
    EXPECT_TRUE(sounds);
    for (int slot = 0; slot < 12; ++slot)
        EXPECT_EQ(with.samples[64 * slot + 31], 0.0f);
    const auto onlyTop = DecodeOne(Layer1MonoFrame({{31, 14, 0, 0x7FFF}}), 384);
    for (int16_t v : onlyTop.pcm)
        ASSERT_EQ(v, 0);
}

// Subband 1 shows that the reader stayed in step after the forbidden value. Its 4-bit code 12 is
// centred by subtracting 7 and scaled by 2 / 15, giving 5 * 2 / 15 times the scale factor.
TEST(Layer1, ForbiddenAllocationDecodesAsSilence)
{
    // This decoder decodes nothing; it supplies the scale factor table for the expected value.
    auto d = MakeDecoder();
    MpegAudioDecoderTestAccess a{*d};
    // Subband 0 claims allocation 15; subband 1 carries 4-bit samples.
    const auto out = DecodeOne(Layer1MonoFrame({{0, 15, 0, 0}, {1, 3, 0, 12}}), 384);
    for (int slot = 0; slot < 12; ++slot) {
        EXPECT_EQ(out.samples[64 * slot + 0], 0.0f);
        EXPECT_FLOAT_EQ(out.samples[64 * slot + 1], (12 - 7) * a.SF(0) * 2.0f / 15.0f);
    }
}

TEST(Layer1, JointStereoSharesSamplesAboveTheBound)
{
    // Mode extension 0: subbands 0..3 carry two allocations, 4..31 one.
    BitWriter w;
    // Eight bits hold the left and right allocation of one subband below the bound.
    for (int s = 0; s < 4; ++s)
        w.Put(0, 8);
    for (int s = 4; s < 32; ++s)
        w.Put(s == 5 ? 3 : 0, 4);
    w.Put(0, 6);  // left scale factor of subband 5
    w.Put(3, 6);  // right scale factor
    // One code per slot serves both channels; the two scale factors above make them differ.
    for (int slot = 0; slot < 12; ++slot)
        w.Put(12, 4);
    const auto frame = MakeFrameBuffer(MakeHeader(1, 1, 14, 0, 1, 0), w.Bytes(), 484);
    auto d = MakeDecoder();
    MpegAudioDecoderTestAccess a{*d};
    const auto out = DecodeOne(frame, 768);
    const float ratio = 2.0f / 15.0f;
    for (int slot = 0; slot < 12; ++slot) {
        // Stereo entries are interleaved, so subband 5 lies at 2 * 5 = 10 for the left channel and
        // 11 for the right. Code 12 becomes 12 - 7 = 5 in both.
        EXPECT_FLOAT_EQ(out.samples[64 * slot + 10], 5 * a.SF(0) * ratio);
        EXPECT_FLOAT_EQ(out.samples[64 * slot + 11], 5 * a.SF(3) * ratio);
    }
}

TEST(Layer2, SelectionTwoUsesOneScaleFactorForTheWholeFrame)
{
    // Mono, 128 kbit/s, 48 kHz: table a (groups 3, 8, 12, 4 with 4, 4, 3, 2 allocation bits).
    BitWriter w;
    // The allocation widths must match the table exactly, 11 * 4 + 12 * 3 + 4 * 2 = 88 bits over
    // 27 subbands, or the selection bits would be read from the wrong place.
    w.Put(1, 4);  // subband 0: class 1 (3 levels, grouped in 5 bits)
    for (int s = 1; s < 11; ++s)
        w.Put(0, 4);
    for (int s = 11; s < 23; ++s)
        w.Put(0, 3);
    for (int s = 23; s < 27; ++s)
        w.Put(0, 2);
    // Selection 2 sends a single scale factor that holds for the three parts of the frame;
    // selection bits exist just for subbands with a non-zero allocation.
    w.Put(2, 2);   // selection information 2
    w.Put(10, 6);  // the one scale factor
    // Twelve groups of three samples fill the 36 slots. Code 26 is 2 + 2 * 3 + 2 * 9, so each
    // digit is 1 after centring and the expected sample is simply the scale factor times the class
    // factor.
    for (int granule = 0; granule < 12; ++granule)
        w.Put(26, 5);  // digits 1, 1, 1
    const auto frame = MakeFrameBuffer(MakeHeader(1, 2, 8, 1, 3), w.Bytes(), 384);
    auto d = MakeDecoder();
    MpegAudioDecoderTestAccess a{*d};
    const auto out = DecodeOne(frame, 1152);
    for (int slot = 0; slot < 36; ++slot) {
        ASSERT_FLOAT_EQ(out.samples[64 * slot], a.SF(10) * a.Q(1)) << slot;
        ASSERT_EQ(out.samples[64 * slot + 1], 0.0f);
    }
}

}  // namespace
