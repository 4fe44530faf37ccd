// The fast transforms and the synthesis against the plain formulas they stand for.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "decoder_access.h"
#include "tables.h"

namespace {

const double kPi = 3.14159265358979323846;

// The fixed seed makes a failing case repeat with the same values on the same standard library.
// Callers pass different seeds so that spectrum and overlap are not equal by accident.
std::vector<float> RandomValues(int n, unsigned seed, float scale = 1000.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-scale, scale);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

MpegDspTables Tables()
{
    MpegDspTables t;
    BuildDspTables(t);
    return t;
}

// The transform is unscaled: y[m] is the sum of x[k * stride] cos((2k + 1) m pi / 64), with no
// special factor for m = 0. Stride 1 reads the first 32 inputs and stride 2 every second one of
// the 64, which is how one channel of interleaved stereo samples is picked out.
TEST(Dct32, MatchesThePlainDctForBothStrides)
{
    const MpegDspTables t = Tables();
    for (int stride : {1, 2}) {
        const auto x = RandomValues(64, 7 + stride);
        float y[32];
        Dct32(x.data(), stride, y, t);
        for (int m = 0; m < 32; ++m) {
            double ref = 0;
            for (int k = 0; k < 32; ++k)
                ref += x[k * stride] * std::cos((2 * k + 1) * m * kPi / 64);
            EXPECT_NEAR(y[m], ref, 0.05) << "stride " << stride << " m " << m;
        }
    }
}

// The 36-point IMDCT outputs x[i] = sum X[k] cos(pi/72 (2i + 19)(2k + 1)).
double Imdct36Plain(const float* X, int i)
{
    double s = 0;
    for (int k = 0; k < 18; ++k)
        s += X[k] * std::cos(kPi / 72 * (2 * i + 19) * (2 * k + 1));
    return s;
}

// Imdct36 works in place and returns 18 values for 36 outputs. That loses nothing, since the
// formula gives x[17 - i] = -x[i] and x[35 - i] = x[18 + i]. Cells 9..17 hold outputs 0..8, and
// cells 8 down to 0 hold outputs 18..26 negated; a change of this order or sign must be matched by
// the windowing that reads it.
TEST(Imdct36, FoldedOutputsAreTheTransformHalves)
{
    const MpegDspTables t = Tables();
    const auto X = RandomValues(18, 3);
    std::vector<float> c = X;
    Imdct36(c.data(), t);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(c[9 + i], Imdct36Plain(X.data(), i), 0.02) << i;
        EXPECT_NEAR(c[8 - i], -Imdct36Plain(X.data(), 18 + i), 0.02) << i;
    }
}

// The three windows are interleaved on input, coefficient k of window w being at 3k + w, but come
// out as separate runs of six cells. Here y(5 - m) = -y(m) and y(11 - m) = y(6 + m), so six values
// stand for twelve outputs. For window 1, cell 9 is y(0) and cell 6 is -y(8).
TEST(Imdct12x3, FoldedOutputsPerWindow)
{
    const MpegDspTables t = Tables();
    const auto X = RandomValues(18, 4);
    std::vector<float> c = X;
    Imdct12x3(c.data(), t);
    for (int w = 0; w < 3; ++w) {
        auto y = [&](int i) {
            double s = 0;
            for (int k = 0; k < 6; ++k)
                s += X[3 * k + w] * std::cos(kPi / 24 * (2 * i + 7) * (2 * k + 1));
            return s;
        };
        for (int m = 0; m < 3; ++m) {
            EXPECT_NEAR(c[6 * w + 3 + m], y(m), 0.01) << w << " " << m;
            EXPECT_NEAR(c[6 * w + m], -y(8 - m), 0.01) << w << " " << m;
        }
    }
}

// The windows of ISO/IEC 11172-3 by block type, unfolded.
double Window(int type, int i)
{
    auto sinLong = [](int k) { return std::sin(kPi / 36 * (k + 0.5)); };
    auto sinShort = [](int k) { return std::sin(kPi / 12 * (k + 0.5)); };
    switch (type) {
    case 0:
        return sinLong(i);
    case 1:
        // The start window rises like the long one, stays at 1 for six samples, then falls along
        // the second half of the short sine: i = 24 gives sinShort(6). The last six samples are
        // zero.
        return i < 18 ? sinLong(i) : i < 24 ? 1 : i < 30 ? sinShort(i - 18) : 0;
    case 3:
        // The stop window is the start window reversed in time: its value at i equals type 1 at 35
        // - i.
        return i < 6 ? 0 : i < 12 ? sinShort(i - 6) : i < 18 ? 1 : sinLong(i);
    default:
        return i < 12 ? sinShort(i) : 0;
    }
}

// The hybrid synthesis of one subband: 36 windowed outputs (long or three overlapped shorts).
std::vector<double> HybridPlain(const float* X, int type)
{
    std::vector<double> z(36, 0.0);
    if (type != 2) {
        for (int i = 0; i < 36; ++i)
            z[i] = Imdct36Plain(X, i) * Window(type, i);
        return z;
    }
    // Short windows start at 6, 12 and 18, so neighbours overlap by six samples and the sum is
    // needed. The last one ends at 6 + 12 + 11 = 29, which leaves outputs 0..5 and 30..35 zero.
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 12; ++i) {
            double y = 0;
            for (int k = 0; k < 6; ++k)
                y += X[3 * k + w] * std::cos(kPi / 24 * (2 * i + 7) * (2 * k + 1));
            z[6 + 6 * w + i] += y * Window(2, i);
        }
    return z;
}

// Runs the filter on a decoder prepared for MPEG-1 Layer III stereo, because the subband limit
// comes from the prepared stream. The buffers hold 576 = 32 * 18 values; `out` starts at -99 so
// that a cell the filter skipped can be told from one it cleared.
class HybridFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        decoder = MakeDecoder();
        const auto stream = MakeFrameBuffer(MakeHeader(1, 3, 9, 0, 0), {}, 1000);
        ASSERT_EQ(decoder->PrepareStream(stream.data(), 1000), 1);
    }
    std::unique_ptr<CMpegAudioDecoder> decoder;
    std::vector<float> cur = std::vector<float>(576, 0.0f);
    std::vector<float> prev = std::vector<float>(576, 0.0f);
    std::vector<float> out = std::vector<float>(576, -99.0f);
};

TEST_F(HybridFilterTest, EveryBlockTypeMatchesThePlainHybridSynthesis)
{
    MpegAudioDecoderTestAccess a{*decoder};
    for (int type = 0; type < 4; ++type) {
        const auto spectrum = RandomValues(576, 10 + type);
        const auto overlap = RandomValues(576, 20 + type);
        // Copies are passed in because the filter overwrites `cur`; the originals are needed for
        // the expected values.
        cur = spectrum;
        prev = overlap;
        // 558 = 31 * 18, the full extent below the subband limit of 31.
        const int lines = 558;
        // Pure short blocks have no long part, so the long extent is 0 for type 2 and the whole
        // extent otherwise.
        const int longLines = type == 2 ? 0 : lines;
        const int extent = a.HybridFilter(cur.data(), prev.data(), out.data(), type, 0, longLines, lines, 558);
        EXPECT_EQ(extent, 558);
        for (int s = 0; s < 31; ++s) {
            const auto z = HybridPlain(spectrum.data() + 18 * s, type);
            for (int t = 0; t < 18; ++t) {
                // The two buffers are laid out differently: the spectrum and overlap by subband
                // (18 * s + t), the output by time slot (32 * t + s). Outputs 0..17 are added to
                // the old overlap, and outputs 18..35 replace the spectrum in `cur` to serve as
                // the overlap of the next granule.
                ASSERT_NEAR(out[32 * t + s], overlap[18 * s + t] + z[t], 0.05) << type << " " << s << " " << t;
                ASSERT_NEAR(cur[18 * s + t], z[18 + t], 0.05) << type << " " << s << " " << t;
            }
        }
    }
}

TEST_F(HybridFilterTest, MixedBlockTransformsTwoLongSubbandsWithTheNormalWindow)
{
    MpegAudioDecoderTestAccess a{*decoder};
    const auto spectrum = RandomValues(576, 31);
    cur = spectrum;
    // The long extent 36 covers subbands 0 and 1. The 200 lines end inside subband 11, which is
    // still transformed whole, so twelve subbands are compared, including the lines past 200.
    a.HybridFilter(cur.data(), prev.data(), out.data(), 2, 1, 36, 200, 0);
    for (int s = 0; s < 12; ++s) {
        const auto z = HybridPlain(spectrum.data() + 18 * s, s < 2 ? 0 : 2);
        for (int t = 0; t < 18; ++t)
            ASSERT_NEAR(out[32 * t + s], z[t], 0.05) << s << " " << t;
    }
}

// Three zones are told apart by the two extents: subbands with spectrum are transformed, those
// with old overlap alone are copied, and the rest are cleared. The clearing matters because the
// output buffer is not zeroed beforehand.
TEST_F(HybridFilterTest, ExtentsDecideWhatIsTransformedCopiedOrCleared)
{
    MpegAudioDecoderTestAccess a{*decoder};
    // Nothing anywhere: no transform, zeros in every subband below the limit.
    EXPECT_EQ(a.HybridFilter(cur.data(), prev.data(), out.data(), 0, 0, 0, 0, 0), 0);
    for (int t = 0; t < 18; ++t)
        for (int s = 0; s < 31; ++s)
            ASSERT_EQ(out[32 * t + s], 0.0f);
    EXPECT_EQ(out[31], -99.0f) << "subbands at the limit and above are never touched";
    // Spectrum extent 90 over an overlap of extent 200.
    prev = RandomValues(576, 5);
    for (int i = 200; i < 576; ++i)
        prev[i] = 0.0f;
    const auto spectrum = RandomValues(90, 6);
    std::copy(spectrum.begin(), spectrum.end(), cur.begin());
    std::fill(out.begin(), out.end(), -99.0f);
    // 90 lines fill subbands 0..4 and the overlap of 200 reaches into subband 11. The result is
    // the larger extent rounded up to whole subbands, 12 * 18 = 216.
    EXPECT_EQ(a.HybridFilter(cur.data(), prev.data(), out.data(), 0, 0, 90, 90, 200), 216);
    for (int t = 0; t < 18; ++t) {
        for (int s = 5; s < 12; ++s)
            ASSERT_EQ(out[32 * t + s], prev[18 * s + t]) << "overlap only in subband " << s;
        for (int s = 12; s < 31; ++s)
            ASSERT_EQ(out[32 * t + s], 0.0f);
    }
    const auto z = HybridPlain(spectrum.data() + 18 * 4, 0);
    EXPECT_NEAR(out[32 * 3 + 4], prev[18 * 4 + 3] + z[3], 0.05) << "subband 4 transformed";
}

// With X[0] = 1 the sum has the single term k = 0, so the output is window times cosine. An extent
// of one line must still transform the whole subband. Values stay within 1 in size, which allows
// the tight tolerance.
TEST_F(HybridFilterTest, SingleLowestCoefficientGivesTheWindowedCosine)
{
    MpegAudioDecoderTestAccess a{*decoder};
    cur[0] = 1.0f;
    a.HybridFilter(cur.data(), prev.data(), out.data(), 0, 0, 1, 1, 0);
    for (int t = 0; t < 18; ++t) {
        EXPECT_NEAR(out[32 * t], std::sin(kPi / 36 * (t + 0.5)) * std::cos(kPi / 72 * (2 * t + 19)), 1e-6) << t;
        EXPECT_NEAR(cur[t], std::sin(kPi / 36 * (18 + t + 0.5)) * std::cos(kPi / 72 * (2 * (18 + t) + 19)), 1e-6) << t;
    }
}

// Follows from the window positions: the first short window begins at output 6 and the last ends
// at output 29, which is overlap cell 11. The zeros are compared exactly, so these cells may not
// hold even rounding residue.
TEST_F(HybridFilterTest, ShortBlockWithoutOverlapIsSilentForSixSlots)
{
    MpegAudioDecoderTestAccess a{*decoder};
    const auto spectrum = RandomValues(576, 8);
    cur = spectrum;
    a.HybridFilter(cur.data(), prev.data(), out.data(), 2, 0, 0, 558, 0);
    for (int s = 0; s < 31; ++s) {
        for (int t = 0; t < 6; ++t)
            ASSERT_EQ(out[32 * t + s], 0.0f);
        for (int t = 12; t < 18; ++t)
            ASSERT_EQ(cur[18 * s + t], 0.0f) << "overlap cells 12..17";
    }
}

// Extent 36 covers two subbands, of which subband 1 is the odd one. The sign flips where slot and
// subband are both odd, so index 33 (slot 1, subband 1) changes and index 65 (slot 2, subband 1)
// does not.
TEST(FrequencyInversion, NegatesOddSlotsOfOddSubbands)
{
    std::vector<float> out(576, 1.0f);
    MpegAudioDecoderTestAccess::FrequencyInversion(out.data(), 36);
    EXPECT_EQ(out[32 * 1 + 1], -1.0f);
    EXPECT_EQ(out[32 * 17 + 1], -1.0f);
    EXPECT_EQ(out[32 * 0 + 1], 1.0f);
    EXPECT_EQ(out[32 * 2 + 1], 1.0f);
    EXPECT_EQ(out[32 * 1 + 0], 1.0f);
}

// D of ISO/IEC 11172-3, unfolded from the window table by the relations that define it.
std::vector<double> SynthesisD()
{
    // The stored table has the entries for offsets 0..15, 32..47 and 48 of each block of 64; the
    // others follow from D[n] = -D[512 - n].
    std::vector<double> D(512, 0.0);
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 16; ++j) {
            D[64 * k + j] = -kSynthesisWindow[16 * j + 2 * k];
            D[64 * k + 32 + j] = -kSynthesisWindow[16 * j + 2 * k + 1];
        }
        D[64 * k + 48] = kSynthesisWindow[256 + k];
    }
    // This must be a second pass: the mirror of block k lies in block 7 - k, which the first loop
    // has to have filled. For example D[16] comes from D[496] and D[511] from D[1].
    for (int k = 0; k < 8; ++k) {
        for (int n = 64 * k + 16; n < 64 * k + 32; ++n)
            D[n] = -D[512 - n];
        for (int n = 64 * k + 49; n < 64 * k + 64; ++n)
            D[n] = -D[512 - n];
    }
    return D;
}

// Compares the decoder with the direct form of the synthesis: a vector V of 1024 values, shifted
// by 64 per slot, and the window D. The decoder's result has the opposite sign, so the check adds
// the two instead of subtracting them.
TEST(Synthesis, IsTheNegatedReferenceMatrixingAndWindow)
{
    const auto D = SynthesisD();
    EXPECT_NEAR(D[1], -0.000015259, 1e-9);
    EXPECT_NEAR(D[256], 1.144989014, 1e-9);
    EXPECT_NEAR(D[511], 0.000015259, 1e-9);
    auto d = MakeDecoder();
    const auto stream = MakeFrameBuffer(MakeHeader(1, 1, 14, 0, 3), {}, 1000);
    ASSERT_EQ(d->PrepareStream(stream.data(), 1000), 1);
    MpegAudioDecoderTestAccess a{*d};
    // Slots of 64 entries; a mono stream reads entries 0..31.
    const int slots = 24;
    // A slot takes 64 entries even in mono, which leaves the upper 32 unused.
    std::vector<float> samples(64 * slots, 0.0f);
    // Impulses in three slots and subbands test both matrixing and time order. V remembers 16
    // slots, so the last impulse is gone from slot 18 on, and 24 slots cover the whole response
    // and the silence after it.
    samples[64 * 0 + 3] = 20000.0f;
    samples[64 * 1 + 17] = -12000.0f;
    samples[64 * 2 + 30] = 9000.0f;
    std::vector<int16_t> pcm(32 * slots);
    a.SynthSlotsMono(samples.data(), pcm.data(), slots);
    std::vector<double> V(1024, 0.0);
    for (int slot = 0; slot < slots; ++slot) {
        // Runs downwards because the shift is done in place; upwards, the first 64 values would be
        // copied over the whole vector.
        for (int i = 1023; i >= 64; --i)
            V[i] = V[i - 64];
        for (int i = 0; i < 64; ++i) {
            double v = 0;
            for (int k = 0; k < 32; ++k)
                v += std::cos((16 + i) * (2 * k + 1) * kPi / 64) * samples[64 * slot + k];
            V[i] = v;
        }
        for (int j = 0; j < 32; ++j) {
            double s = 0;
            for (int i = 0; i < 8; ++i)
                s += V[128 * i + j] * D[64 * i + j] + V[128 * i + 96 + j] * D[64 * i + 32 + j];
            // A full unit is allowed because the PCM value is truncated, not rounded.
            ASSERT_LE(std::fabs(pcm[32 * slot + j] + s), 1.0) << "slot " << slot << " sample " << j;
        }
    }
}

// The ring holds 512 values and a slot uses 32, so the offset moves from 0 to 512 - 32 = 480 and
// on down. The twelve-slot call must end where twelve single calls would.
TEST(Synthesis, OffsetsStepBackOneSlotAtATime)
{
    auto d = MakeDecoder();
    const auto stream = MakeFrameBuffer(MakeHeader(1, 1, 14, 0, 0), {}, 1000);
    ASSERT_EQ(d->PrepareStream(stream.data(), 1000), 1);
    MpegAudioDecoderTestAccess a{*d};
    std::vector<float> samples(64 * 12, 0.0f);
    // The non-zero fill makes the final check for zeros prove that the full twelve stereo slots
    // were written.
    std::vector<int16_t> pcm(64 * 12, 0x55);
    const int expected[] = {480, 448, 416};
    for (int step : expected) {
        a.SynthSlotsStereo(samples.data(), pcm.data(), 1);
        EXPECT_EQ(a.SynthOffset(0), step);
    }
    a.SynthSlotsStereo(samples.data(), pcm.data(), 12);
    // 416 - 384 = 32; adding 512 keeps the operand of % from going negative for larger steps.
    EXPECT_EQ(a.SynthOffset(0), (416 - 12 * 32 + 512) % 512);
    EXPECT_EQ(a.SynthOffset(1), 0) << "Layers I and II drive both rings with offset 0";
    for (int16_t v : pcm)
        EXPECT_EQ(v, 0);
}

// Conversion cuts the fraction off, so 1.9 gives 1 and -1.9 gives -1, and then limits to the
// 16-bit range. 32767.6 lies between the two rules: it must end at 32767 and not wrap.
TEST(Synthesis, TruncatesTowardZeroAndClips)
{
    struct Case {
        double sum;
        int sample;
    } const cases[] = {{1.9, 1}, {-1.9, -1}, {40000.0, 32767}, {-40000.0, -32768}, {32767.6, 32767}};
    // A single ring value at o + 32 reaches output 16 only, through W[256].
    for (const auto& c : cases) {
        std::vector<float> ring(512, 0.0f);
        // Dividing by the window value makes the one non-zero product equal the wanted sum.
        ring[32] = static_cast<float>(c.sum / kSynthesisWindow[256]);
        int16_t out[32];
        WindowMono16(ring.data(), 0, out);
        EXPECT_EQ(out[16], c.sample) << c.sum;
    }
}

}  // namespace
