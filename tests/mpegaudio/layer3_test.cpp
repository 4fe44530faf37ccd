// Layer III: Huffman stage, side information, scale factors, reservoir, requantisation, stereo
// and alias reduction.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "decoder_access.h"

namespace {

// A decoder set up for an MPEG-1 (or LSF) Layer III stream at 44.1 (22.05) kHz.
std::unique_ptr<CMpegAudioDecoder> Layer3Decoder(int version = 1, int mode = 0)
{
    // Version 1 selects MPEG-1 and 2 the half-rate LSF form. Modes 0, 1 and 3 are stereo, joint
    // stereo and mono, and they decide the side information length the tests below expect.
    auto d = MakeDecoder();
    const auto stream = MakeFrameBuffer(MakeHeader(version, 3, 9, 0, mode), {}, 1000);
    // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
    // function that returns the decoder. A failed preparation is reported and the test carries on.
    EXPECT_EQ(d->PrepareStream(stream.data(), 1000), 1);
    return d;
}

// Points the reader at `bytes` with its limit far away.
void ReadFrom(MpegAudioDecoderTestAccess& a, const std::vector<uint8_t>& bytes)
{
    a.Reader().Init(bytes.data());
    // The last 8 bytes lie beyond the limit, so `bytes` must hold at least 8 and callers pad their
    // streams. The reader gets raw pointers into the vector, which therefore has to outlive the
    // reads.
    a.Reader().SetLimit(bytes.data() + bytes.size() - 8);
}

// One row of the code file: the magnitudes x and y before linbits and signs are applied, and the
// code word as text of 0s and 1s, ready for PutCode.
struct PairCode {
    int x, y;
    std::string bits;
};

// The code tables huffgen reads, by table number.
std::vector<PairCode> CodesOf(int table)
{
    // If the file cannot be opened, the first getline fails and the result is empty. The caller's
    // ASSERT_FALSE on an empty list turns that into a test failure instead of a loop over nothing.
    std::ifstream in(HUFFMAN_CODES_PATH);
    std::string line;
    std::vector<PairCode> codes;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream f(line);
        std::string first;
        f >> first;
        if (first == "table" || first == "quad") {
            // A quad heading keeps the number at -1, which matches no requested table, so the rows
            // below it are skipped and not parsed as pairs.
            int number = -1;
            if (first == "table")
                f >> number;
            inTable = number == table;
            continue;
        }
        if (!inTable)
            continue;
        PairCode c;
        int length = 0;
        // The row's first word was already taken as a possible heading, so x comes from there. The
        // length is read just to step over it, since the text of the code carries it.
        c.x = std::stoi(first);
        f >> c.y >> length >> c.bits;
        codes.push_back(c);
    }
    return codes;
}

// Writes all codes of a table, with their linbits and signs, into one stream and decodes them in a
// single call. One code of the wrong length would shift the pairs after it and the final bit
// count.
TEST(Huffman, EveryCodeOfEveryTableDecodesToItsPair)
{
    auto d = Layer3Decoder();
    MpegAudioDecoderTestAccess a{*d};
    // Indexed by table number. Tables 16 to 23 share the codes of table 16 and tables 24 to 31
    // those of table 24, so within a group the linbits alone tell them apart.
    const int linbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
    for (int t = 1; t < 32; ++t) {
        // Tables 4 and 14 have no codes; ZeroTableWritesZerosAndReadsNothing covers them.
        if (t == 4 || t == 14)
            continue;
        const auto codes = CodesOf(t >= 24 ? 24 : t >= 16 ? 16 : t);
        ASSERT_FALSE(codes.empty()) << t;
        BitWriter w;
        std::vector<std::pair<int, int>> expected;
        for (size_t i = 0; i < codes.size(); ++i) {
            const auto& c = codes[i];
            w.PutCode(c.bits.c_str());
            int x = c.x, y = c.y;
            // The largest value the linbits can hold. Table 17 has 2 linbits, so this is 3 and an
            // escaped 15 becomes 18. Without linbits, 15 is an ordinary value and nothing is
            // added.
            const int escapeValue = (1 << linbits[t]) - 1;
            if (linbits[t] && x == 15) {
                w.Put(static_cast<uint32_t>(escapeValue), linbits[t]);
                x += escapeValue;
            }
            if (x) {
                // Zero has no sign bit. x takes its sign from bit 0 of the index and y from bit 1,
                // so four successive codes with two nonzero values run through all sign
                // combinations. The order written here, x linbits, x sign, y linbits, y sign, is
                // the order the decoder reads.
                w.Put(i & 1, 1);
                x = (i & 1) ? -x : x;
            }
            if (linbits[t] && y == 15) {
                w.Put(static_cast<uint32_t>(escapeValue), linbits[t]);
                y += escapeValue;
            }
            if (y) {
                w.Put((i >> 1) & 1, 1);
                y = ((i >> 1) & 1) ? -y : y;
            }
            expected.emplace_back(x, y);
        }
        // ReadFrom puts the limit 8 bytes before the end, so 16 spare bytes keep it beyond the
        // last code.
        const auto bytes = w.Bytes(w.BitCount() / 8 + 16);
        ReadFrom(a, bytes);
        // The filler is larger than any decodable value (15 + 8191 = 8206 with 13 linbits), so a
        // line left unwritten cannot match by accident.
        std::vector<int32_t> lines(2 * codes.size(), 12345);
        a.DecodeBigValues(lines.data(), static_cast<int>(lines.size()), t);
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(lines[2 * i], expected[i].first) << "table " << t << " code " << codes[i].bits;
            ASSERT_EQ(lines[2 * i + 1], expected[i].second) << "table " << t << " code " << codes[i].bits;
        }
        EXPECT_EQ(a.Reader().BitsConsumed(), static_cast<int>(w.BitCount())) << "table " << t;
    }
}

TEST(Huffman, ZeroTableWritesZerosAndReadsNothing)
{
    auto d = Layer3Decoder();
    MpegAudioDecoderTestAccess a{*d};
    // With all bits set and lines prefilled with 7, the zeros have to be written by the decoder
    // and cannot come from the stream or the buffer.
    const std::vector<uint8_t> bytes(64, 0xFF);
    for (int t : {0, 4, 14}) {
        ReadFrom(a, bytes);
        std::vector<int32_t> lines(40, 7);
        a.DecodeBigValues(lines.data(), 40, t);
        for (int v : lines)
            ASSERT_EQ(v, 0);
        EXPECT_EQ(a.Reader().BitsConsumed(), 0);
    }
}

TEST(Huffman, SignAndEscapeBitsFollowTheirValues)
{
    auto d = Layer3Decoder();
    MpegAudioDecoderTestAccess a{*d};
    struct Case {
        const char* name;
        int table;
        const char* bits;
        // `consumed` adds up the code, the linbits and the signs. For the last case that is 8 + 1
        // + 1 + 1 + 1 = 12.
        int x, y, consumed;
    } const cases[] = {
        // Table 7: (0, 5) is 000001010; only y has a sign bit.
        {"pair (0,5) reads one sign bit", 7, "000001010" "1", 0, -5, 10},
        // Table 16 (linbits 1): (15, 0) is 000001100; x's linbit then sign.
        {"escape 15 plus linbit 0", 16, "000001100" "0" "1", -15, 0, 11},
        {"escape 15 plus linbit 1", 16, "000001100" "1" "0", 16, 0, 11},
        // (15, 15) is 00000011: x linbits, x sign, y linbits, y sign.
        {"escape pair order", 16, "00000011" "1" "0" "0" "1", 16, -15, 12},
    };
    for (const auto& c : cases) {
        BitWriter w;
        w.PutCode(c.bits);
        const auto bytes = w.Bytes(32);
        ReadFrom(a, bytes);
        int32_t lines[2] = {99, 99};
        a.DecodeBigValues(lines, 2, c.table);
        EXPECT_EQ(lines[0], c.x) << c.name;
        EXPECT_EQ(lines[1], c.y) << c.name;
        EXPECT_EQ(a.Reader().BitsConsumed(), c.consumed) << c.name;
    }
}

TEST(Huffman, Count1RespectsTheBitsLeft)
{
    auto d = Layer3Decoder();
    MpegAudioDecoderTestAccess a{*d};
    struct Case {
        const char* name;
        int table;
        const char* bits;
        // The bit budget for the count1 region. It is separate from the reader's own limit, which
        // ReadFrom sets well past the data, so a code can be read beyond the budget and has to be
        // undone afterwards.
        int bitsLeft;
        // An extent, not a count of decoded lines: it ends after the pair holding the last nonzero
        // value. An all-zero quadruple therefore gives 0, one with only v set gives 2, and one
        // with y set gives 4.
        int lines;       // result
        int consumed;
        int values[4];   // first quadruple
    } const cases[] = {
        {"table B with 3 bits left decodes nothing", 1, "0000", 3, 0, 0, {0, 0, 0, 0}},
        {"table A code 1 uses exactly the one bit left", 0, "1", 1, 0, 1, {0, 0, 0, 0}},
        // Table B: 1110 inverted is 0001 (y only), sign 1.
        {"table B y only", 1, "1110" "1", 5, 4, 5, {0, 0, 0, -1}},
        // Table A: 0111 is 1000 (v only): extent ends two lines short of the quadruple.
        {"only v set reports last x 4 + 2", 0, "0111" "0", 5, 2, 5, {1, 0, 0, 0}},
        // A quadruple that ends past the bits left is cleared but still counted.
        {"overrun clears the last quadruple", 0, "0111" "0", 4, 2, 5, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        BitWriter w;
        w.PutCode(c.bits);
        const auto bytes = w.Bytes(32);
        ReadFrom(a, bytes);
        int32_t lines[8] = {5, 5, 5, 5, 5, 5, 5, 5};
        EXPECT_EQ(a.DecodeCount1(lines, 8, c.bitsLeft, c.table), c.lines) << c.name;
        EXPECT_EQ(a.Reader().BitsConsumed(), c.consumed) << c.name;
        // When no bits are consumed no quadruple was decoded, so the contents of the lines are
        // left unchecked.
        if (c.consumed > 0) {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(lines[i], c.values[i]) << c.name << " " << i;
        }
    }
}

// One granule/channel's long-block side information (MPEG-1 widths).
void PutGranule(BitWriter& w, int part23, int bigValues, int globalGain, int tableSelect, int region0, int region1,
                bool windowSwitching = false, int blockType = 0)
{
    // Both forms below take 22 bits, so a granule is 12 + 9 + 8 + 4 + 1 + 22 + 3 = 59 bits either
    // way. The fields must stay in this order, as the reader has nothing but position to tell them
    // apart.
    w.Put(part23, 12);
    w.Put(bigValues, 9);
    w.Put(globalGain, 8);
    w.Put(0, 4);  // scalefac_compress
    w.Put(windowSwitching, 1);
    if (windowSwitching) {
        // With window switching the stream holds block type, mixed flag, two table numbers and
        // three subblock gains of 3 bits. The region counts are absent and the decoder has to
        // supply them.
        w.Put(blockType, 2);
        w.Put(0, 1);
        w.Put(tableSelect, 5);
        w.Put(tableSelect, 5);
        w.Put(0, 9);
    } else {
        for (int r = 0; r < 3; ++r)
            w.Put(tableSelect, 5);
        w.Put(region0, 4);
        w.Put(region1, 3);
    }
    w.Put(0, 3);  // preflag, scalefac_scale, count1table_select
}

// First checks the byte length returned for each version and channel count, then the fields the
// decoder derives instead of reading.
TEST(SideInfo, LengthsAndImplicitFields)
{
    struct Case {
        int version, mode, length;
    } const cases[] = {{1, 0, 32}, {1, 3, 17}, {2, 0, 17}, {2, 3, 9}};
    for (const auto& c : cases) {
        auto d = Layer3Decoder(c.version, c.mode);
        MpegAudioDecoderTestAccess a{*d};
        const std::vector<uint8_t> zeros(64, 0);
        ReadFrom(a, zeros);
        EXPECT_EQ(c.version == 1 ? a.ReadSideInfoMpeg1() : a.ReadSideInfoLsf(0), c.length);
    }
    auto d = Layer3Decoder(1, 1);
    MpegAudioDecoderTestAccess a{*d};
    // Set by hand because the side information reader is called directly here, without a frame
    // header being decoded first.
    a.MsStereo() = 1;
    BitWriter w;
    // main_data_begin, private bits and the selection flags of two channels: 20 bits. With four
    // granules of 59 bits this makes 256 bits, the 32 bytes expected for MPEG-1 stereo.
    w.Put(0, 9 + 3 + 8);
    // The stream order is granule 0 left, granule 0 right, granule 1 left, granule 1 right, so the
    // third call fills Granule(1, 0).
    PutGranule(w, 0, 0, 150, 0, 0, 0);
    PutGranule(w, 0, 0, 150, 0, 0, 0);
    PutGranule(w, 0, 0, 150, 0, 0, 0, true, 0);  // window switching with block type 0
    PutGranule(w, 0, 0, 150, 0, 0, 0);
    const auto bytes = w.Bytes(64);
    ReadFrom(a, bytes);
    a.ReadSideInfoMpeg1();
    // Two gain steps are a factor of 2^(-2/4), or 1/sqrt(2). Applying it here lets the middle/side
    // step work with plain sums and differences.
    EXPECT_EQ(a.Granule(0, 0).global_gain, 148) << "middle/side lowers the gain by 2";
    EXPECT_EQ(a.Granule(0, 1).global_gain, 148);
    EXPECT_EQ(a.Granule(1, 0).block_type, 0);
    // The counts are stored minus one: 7 + 1 and 13 + 1 bands cover all 22 long bands, so region 2
    // is empty.
    EXPECT_EQ(a.Granule(1, 0).region0_count, 7);
    EXPECT_EQ(a.Granule(1, 0).region1_count, 13);
}

TEST(ScaleFactors, Mpeg1SelectionInformationCopiesLongBandsOnly)
{
    auto d = Layer3Decoder();
    MpegAudioDecoderTestAccess a{*d};
    // Granule 0 gets varying values, while the all-ones stream could yield only 15 or 7, so copied
    // scale factors can be told from freshly read ones.
    for (int b = 0; b < 21; ++b)
        a.Scale(0, 0).longBands[b] = b % 8;
    // All four selection bits are set, one for each group of long bands, so granule 1 has nothing
    // to read despite its nonzero slens.
    a.SideInfo().scfsi[0] = 15;
    GranuleInfo& gi = a.Granule(1, 0);
    gi.scalefac_compress = 15;  // slen 4 and 3
    gi.block_type = 0;
    const std::vector<uint8_t> ones(64, 0xFF);
    ReadFrom(a, ones);
    a.ReadScaleFactorsMpeg1(1, 0);
    EXPECT_EQ(a.Reader().BitsConsumed(), 0);
    for (int b = 0; b < 21; ++b)
        EXPECT_EQ(a.Scale(1, 0).longBands[b], b % 8);
    // The selection bits stay set, but short blocks ignore them: 6 bands of 3 windows at 4 bits
    // and 6 at 3 bits give 72 + 54 = 126 bits.
    gi.block_type = 2;
    ReadFrom(a, ones);
    a.ReadScaleFactorsMpeg1(1, 0);
    EXPECT_EQ(a.Reader().BitsConsumed(), 6 * 3 * 4 + 6 * 3 * 3) << "a short block reads all 36 values";
    EXPECT_EQ(a.Scale(1, 0).shortBands[2][11], 7);
}

TEST(ScaleFactors, LsfPartitions)
{
    auto d = Layer3Decoder(2, 0);
    MpegAudioDecoderTestAccess a{*d};
    const std::vector<uint8_t> ones(64, 0xFF);
    GranuleInfo& gi = a.Granule(0, 0);
    gi.scalefac_compress = 0;
    gi.block_type = 0;
    // A leftover value. A slen of 0 reads no bits but must still store 0, or scale factors from an
    // earlier granule would remain in use.
    a.Scale(0, 0).longBands[5] = 9;
    ReadFrom(a, ones);
    a.ReadScaleFactorsLsf(0, 0);
    EXPECT_EQ(a.Reader().BitsConsumed(), 0);
    for (int b = 0; b < 21; ++b)
        EXPECT_EQ(a.Scale(0, 0).longBands[b], 0);
    // Mixed block, scalefac_compress 505: slens 1, 1, 2 over 6 long, 3 short and 6 short bands.
    gi.scalefac_compress = 505;
    gi.window_switching_flag = 1;
    gi.block_type = 2;
    gi.mixed_block_flag = 1;
    ReadFrom(a, ones);
    a.ReadScaleFactorsLsf(0, 0);
    // Six long values and nine short ones of 1 bit, then eighteen short ones of 2 bits: 6 + 9 + 36
    // = 51. From an all-ones stream these read as 1 and 3.
    EXPECT_EQ(a.Reader().BitsConsumed(), 6 + 3 * 3 + 6 * 3 * 2);
    EXPECT_EQ(a.Scale(0, 0).longBands[5], 1);
    EXPECT_EQ(a.Scale(0, 0).shortBands[0][3], 1);
    EXPECT_EQ(a.Scale(0, 0).shortBands[2][5], 1);
    EXPECT_EQ(a.Scale(0, 0).shortBands[1][6], 3);
    EXPECT_EQ(a.Scale(0, 0).shortBands[2][11], 3);
    // LSF side information has no preflag bit; the flag follows from scalefac_compress being 500
    // or more.
    EXPECT_EQ(gi.preflag, 1);
}

// Starts each test with granule 0 of the left channel cleared and at neutral gain, so a test sets
// just the quantised lines and fields it is about.
class RequantizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        d = Layer3Decoder();
        a = std::make_unique<MpegAudioDecoderTestAccess>(MpegAudioDecoderTestAccess{*d});
        GranuleInfo& gi = a->Granule(0, 0);
        gi = GranuleInfo{};
        // Gain 210 is the neutral point, 2^((210 - 210) / 4) = 1, so a quantised 1 comes out as
        // 32768, the full scale of 16-bit samples.
        gi.global_gain = 210;
        a->Scale(0, 0) = ScaleFactors{};
        std::fill(a->Quantized(0), a->Quantized(0) + 576, 0);
        // The extent covers the whole granule, so no line a test sets is passed over as lying
        // beyond it.
        a->NonZeroLines(0, 0) = 576;
    }
    float Line(int i) { return a->Spectrum(0, 0)[i]; }
    // Declared before the accessor, which is built on this decoder, so that the accessor is
    // destroyed first.
    std::unique_ptr<CMpegAudioDecoder> d;
    std::unique_ptr<MpegAudioDecoderTestAccess> a;
};

TEST_F(RequantizeTest, GainScaleFactorsAndPretab)
{
    // Magnitudes are raised to the power 4/3, with the sign kept: 8 becomes 16 and 64 becomes 256.
    // The same quantised lines serve all three Requantize calls below.
    int32_t* q = a->Quantized(0);
    q[0] = 1;
    q[1] = -8;
    q[2] = 64;  // beyond the small table: computed with the power function
    q[4] = 1;   // band 1
    q[62] = 1;  // band 11, pretab 1
    q[196] = 1; // band 17, pretab 3
    a->Scale(0, 0).longBands[1] = 1;
    a->Requantize(0, 0);
    EXPECT_FLOAT_EQ(Line(0), 32768.0f);
    EXPECT_FLOAT_EQ(Line(1), -32768.0f * 16);
    EXPECT_FLOAT_EQ(Line(2), 32768.0f * 256);
    // With scalefac_scale 0 a scale factor step is 2^(-1/2); with 1 it is 2^(-1).
    EXPECT_FLOAT_EQ(Line(4), 32768.0f * std::pow(2.0f, -0.5f));
    // Band 11 has a pretab value, but it has no effect until preflag is set further down.
    EXPECT_FLOAT_EQ(Line(62), 32768.0f);
    EXPECT_EQ(a->Bands(0, 0).lastNonZeroBand, 17);
    EXPECT_EQ(a->Bands(0, 0).isShort, 0);
    a->Granule(0, 0).scalefac_scale = 1;
    a->Granule(0, 0).preflag = 1;
    a->Requantize(0, 0);
    EXPECT_FLOAT_EQ(Line(4), 16384.0f) << "scalefac_scale 1 halves per step";
    EXPECT_FLOAT_EQ(Line(62), 16384.0f);
    // Pretab 3 acts like a scale factor of 3: 2^(-3) = 1/8 here, and 2^(-1.5) once scalefac_scale
    // is back to 0.
    EXPECT_FLOAT_EQ(Line(196), 32768.0f / 8);
    a->Granule(0, 0).scalefac_scale = 0;
    a->Requantize(0, 0);
    EXPECT_FLOAT_EQ(Line(62), 32768.0f * std::pow(2.0f, -0.5f));
    EXPECT_FLOAT_EQ(Line(196), 32768.0f * std::pow(2.0f, -1.5f));
}

TEST_F(RequantizeTest, ShortBlocksReorderAndApplySubblockGain)
{
    GranuleInfo& gi = a->Granule(0, 0);
    gi.window_switching_flag = 1;
    gi.block_type = 2;
    // A step of subblock gain divides by 4, so 2 divides window 1 by 16 and leaves the other
    // windows alone.
    gi.subblock_gain[1] = 2;
    int32_t* q = a->Quantized(0);
    q[1] = 1;  // window 0, position 1 of band 0
    q[4] = 1;  // window 1, position 0 (band 0 is 4 lines wide at 44.1 kHz)
    a->Requantize(0, 0);
    EXPECT_FLOAT_EQ(Line(3), 32768.0f);
    EXPECT_FLOAT_EQ(Line(1), 32768.0f / 16);
    EXPECT_EQ(Line(4), 0.0f);
    EXPECT_EQ(a->Bands(0, 0).isShort, 1);
    EXPECT_EQ(a->Bands(0, 0).longBandCount, 0);
    EXPECT_EQ(a->Bands(0, 0).lastNonZeroShort[0], 0);
    // Window 2 holds nothing but zeros and still reports band 0, the same as a window whose last
    // nonzero line is in band 0.
    EXPECT_EQ(a->Bands(0, 0).lastNonZeroShort[2], 0);
}

TEST_F(RequantizeTest, StopsAtTheBandHoldingTheExtent)
{
    int32_t* q = a->Quantized(0);
    q[5] = 3;
    a->NonZeroLines(0, 0) = 6;
    a->Requantize(0, 0);
    EXPECT_NE(Line(5), 0.0f);
    EXPECT_EQ(a->NonZeroLines(0, 0), 6) << "long blocks leave the extent as it was";
    EXPECT_EQ(Line(8), 0.0f);
}

TEST(Stereo, MiddleSideSumsAndDifferences)
{
    auto d = Layer3Decoder(1, 1);
    MpegAudioDecoderTestAccess a{*d};
    a.Spectrum(0, 0)[0] = 3.0f;
    a.Spectrum(1, 0)[0] = 1.0f;
    a.Spectrum(0, 0)[1] = 5.0f;
    a.Spectrum(1, 0)[1] = 5.0f;
    a.MsStereoStep(0, 1);
    EXPECT_EQ(a.Spectrum(0, 0)[0], 4.0f);
    EXPECT_EQ(a.Spectrum(1, 0)[0], 2.0f);
    EXPECT_EQ(a.Spectrum(0, 0)[1], 5.0f) << "lines from n on are left alone";
}

// A long-block granule: left lines all 1.0, the right channel silent (its last nonzero band
// counts as 0) with every scale factor, that is every intensity position, set to `position`.
void IntensityFixture(MpegAudioDecoderTestAccess& a, int ms, int position)
{
    a.MsStereo() = ms;
    a.Bands(0, 1) = GranuleBands{};
    a.Granule(0, 1) = GranuleInfo{};
    a.NonZeroLines(0, 0) = 576;
    for (int i = 0; i < 576; ++i) {
        a.Spectrum(0, 0)[i] = 1.0f;
        a.Spectrum(1, 0)[i] = 0.0f;
    }
    for (int b = 0; b < 21; ++b)
        a.Scale(0, 1).longBands[b] = position;
}

TEST(Stereo, Mpeg1IntensityPositions)
{
    // Position 3 splits the signal evenly, 0.5 to each side. With middle/side on, the result is
    // scaled by sqrt(2) to offset the lowered gain, giving 0.7071.
    const float r = std::sqrt(0.5f);
    struct Case {
        int ms, position;
        float left, right;
    } const cases[] = {
        {0, 3, 0.5f, 0.5f},       {1, 3, r, r},          {0, 0, 0.0f, 1.0f},  {0, 6, 1.0f, 0.0f},
        {0, 7, 1.0f, 0.0f},       {1, 7, 1.0f, 1.0f},
        // Positions 8..15 (4-bit scale factors) act as the illegal position.
        {0, 12, 1.0f, 0.0f},      {1, 15, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        auto d = Layer3Decoder(1, 1);
        MpegAudioDecoderTestAccess a{*d};
        IntensityFixture(a, c.ms, c.position);
        a.IntensityMpeg1(0);
        EXPECT_NEAR(a.Spectrum(0, 0)[5], c.left, 1e-6) << c.ms << " " << c.position;
        EXPECT_NEAR(a.Spectrum(1, 0)[5], c.right, 1e-6) << c.ms << " " << c.position;
        // The illegal position 7 leaves a band to ordinary stereo: unchanged as 1 and 0, or with
        // middle/side on 1 + 0 and 1 - 0, hence 1 and 1.
        EXPECT_EQ(a.Spectrum(0, 0)[2], 1.0f) << "band 0 (the right channel's last band) is not intensity-coded";
        EXPECT_EQ(a.Spectrum(1, 0)[575], 0.0f) << "band 21 is never intensity-coded";
    }
}

TEST(Stereo, LsfIntensityPositions)
{
    struct Case {
        int position;
        float left, right;
    } const cases[] = {{1, 0.8409f, 1.0f}, {2, 1.0f, 0.8409f}, {3, 1.0f, 0.0f}, {0, 1.0f, 1.0f}};
    for (const auto& c : cases) {
        auto d = Layer3Decoder(2, 1);
        MpegAudioDecoderTestAccess a{*d};
        IntensityFixture(a, 0, c.position);
        // Three partitions of 7 bands cover the 21 positions, with 2 bits each. The largest 2-bit
        // value, 3, is thus the illegal position, which leaves the right channel silent.
        a.LsfIntensity() = LsfIntensityInfo{{7, 7, 7}, {2, 2, 2}, 0};
        a.IntensityLsf(0);
        EXPECT_NEAR(a.Spectrum(0, 0)[20], c.left, 1e-4) << c.position;
        EXPECT_NEAR(a.Spectrum(1, 0)[20], c.right, 1e-4) << c.position;
    }
}

TEST(AliasReduction, ExtentDecidesTheBoundaries)
{
    struct Case {
        const char* name;
        int blockType, mixed, extent;
        int newExtent, lastChangedLine;
    } const cases[] = {
        {"extent 11: one boundary", 0, 0, 11, 26, 25},
        {"extent 0: none, but the extent becomes 8", 0, 0, 0, 8, -1},
        {"extent 576: 31 boundaries", 0, 0, 576, 576, 565},
        {"mixed block: boundary 1 only", 2, 1, 300, 300, 25},
        {"pure short block: none", 2, 0, 300, 300, -1},
    };
    for (const auto& c : cases) {
        auto d = Layer3Decoder(1, 3);
        MpegAudioDecoderTestAccess a{*d};
        a.Granule(0, 0).block_type = c.blockType;
        a.Granule(0, 0).mixed_block_flag = c.mixed;
        a.Bands(0, 0).longBandCount = c.blockType != 2 ? 22 : (c.mixed ? 8 : 0);
        a.NonZeroLines(0, 0) = c.extent;
        // A varying pattern without zeros, so that a butterfly visibly alters even the outermost
        // lines it reaches.
        for (int i = 0; i < 576; ++i)
            a.Spectrum(0, 0)[i] = static_cast<float>(i % 7 + 1);
        a.AliasReduction(0);
        EXPECT_EQ(a.NonZeroLines(0, 0), c.newExtent) << c.name;
        int last = -1;
        for (int i = 0; i < 576; ++i)
            if (a.Spectrum(0, 0)[i] != static_cast<float>(i % 7 + 1))
                last = i;
        EXPECT_EQ(last, c.lastChangedLine) << c.name;
    }
}

// An MPEG-1 stereo Layer III frame at 128 kbit/s, 44.1 kHz: header, 32 bytes of side
// information, main data, zeros up to 417 bytes.
std::vector<uint8_t> Layer3Frame(const BitWriter& side, const std::vector<uint8_t>& mainData)
{
    auto frame = MakeHeader(1, 3, 9, 0, 0);
    const auto sideBytes = side.Bytes();
    frame.insert(frame.end(), sideBytes.begin(), sideBytes.end());
    frame.insert(frame.end(), mainData.begin(), mainData.end());
    // 144 x 128000 / 44100 gives 417 whole bytes without padding. Resizing would also cut main
    // data longer than 381 bytes.
    frame.resize(417, 0);
    return frame;
}

BitWriter StereoSideInfo(int mainDataBegin, int part23Left, int bigLeft, int part23Right, int bigRight)
{
    BitWriter w;
    // How far before this frame its main data starts, in bytes. Values above 0 need data kept from
    // earlier frames.
    w.Put(mainDataBegin, 9);
    w.Put(0, 3 + 8);
    for (int g = 0; g < 2; ++g) {
        PutGranule(w, part23Left, bigLeft, 210, 1, 15, 7);  // region counts past band 21
        PutGranule(w, part23Right, bigRight, 210, 1, 0, 0);
    }
    return w;
}

TEST(Layer3Frame, ChannelRunningPastItsBitsIsSilentAndTheOtherUnaffected)
{
    auto d = Layer3Decoder();
    MpegAudioDecoderTestAccess a{*d};
    // Left: no bits but 50 pairs in table 1. Right: one pair (1, 0) = "01" and a + sign.
    BitWriter main;
    main.PutCode("010");  // granule 0, right
    main.PutCode("010");  // granule 1, right
    const auto frame = Layer3Frame(StereoSideInfo(0, 0, 50, 3, 1), main.Bytes());
    std::vector<int16_t> pcm(2304);
    MpegFrameJob job = MakeJob(frame, static_cast<int>(frame.size()), pcm.data());

    ASSERT_EQ(d->DecodeFrame(job), 1);
    for (int i = 0; i < 576; ++i)
        ASSERT_EQ(a.Quantized(0)[i], 0) << i;
    EXPECT_EQ(a.Quantized(1)[0], 1);
    EXPECT_EQ(a.Quantized(1)[1], 0);
    bool rightSounds = false;
    // Output is interleaved, left sample first: 1152 pairs make up the 2304 values.
    for (int i = 0; i < 1152; ++i) {
        ASSERT_EQ(pcm[2 * i], 0);
        rightSounds |= pcm[2 * i + 1] != 0;
    }
    EXPECT_TRUE(rightSounds);
}

TEST(Reservoir, FrameReachingBeforeTheDataHeldPlaysSilence)
{
    auto d = Layer3Decoder();
    MpegAudioDecoderTestAccess a{*d};
    // Asks for 100 bytes of earlier main data when the reservoir is still empty. The call must
    // succeed all the same and produce a full frame of 2304 x 2 = 4608 bytes; the buffer's filler
    // shows that the silence is really written.
    const auto first = Layer3Frame(StereoSideInfo(100, 0, 0, 0, 0), {});
    std::vector<int16_t> pcm(2304, 0x55);
    MpegFrameJob job = MakeJob(first, 417, pcm.data());

    ASSERT_EQ(d->DecodeFrame(job), 1);
    EXPECT_EQ(job.outputBytes, 4608);
    for (int16_t v : pcm)
        ASSERT_EQ(v, 0);
    EXPECT_EQ(a.MainDataStart(), -100);
    EXPECT_EQ(a.ReservoirFill(), 417 - 4 - 32) << "its main data is kept for the next frames";
    ASSERT_EQ(d->DecodeFrame(job), 1);
    // The second frame starts 100 bytes before the 381 now held, at 281, so this time its data is
    // there.
    EXPECT_EQ(a.MainDataStart(), 381 - 100);
}

TEST(Reservoir, CompactsOnceMoreThan6692BytesAreHeld)
{
    auto d = Layer3Decoder();
    MpegAudioDecoderTestAccess a{*d};
    const auto frame = Layer3Frame(StereoSideInfo(0, 0, 0, 0, 0), {});
    std::vector<int16_t> pcm(2304);
    MpegFrameJob job;
    job.output = pcm.data();
    for (int i = 1; i <= 19; ++i) {
        job.input = frame.data();
        job.inputBytes = 417;
        ASSERT_EQ(d->DecodeFrame(job), 1);
        // The check comes before a frame is added. Frame 18 finds 17 x 381 = 6477 bytes and
        // appends, making 6858; frame 19 finds more than 6692 and drops the old data, since
        // main_data_begin 0 needs none of it, leaving its own 381.
        EXPECT_EQ(a.ReservoirFill(), i <= 18 ? 381 * i : 381) << "frame " << i;
    }
}

TEST(Reservoir, ProtectedFrameMainDataStartsAfterTheCrc)
{
    // Layer3Decoder prepares from an unprotected header, so this test builds a protected stream
    // and prepares the decoder itself.
    auto d = MakeDecoder();
    auto frame = MakeHeader(1, 3, 9, 0, 0, 0, 0, true);
    // Two bytes in the place of the CRC, not computed from the frame; what matters here is the
    // position of the data behind them.
    frame.insert(frame.end(), {0x12, 0x34});
    const auto side = StereoSideInfo(0, 0, 0, 0, 0).Bytes();
    frame.insert(frame.end(), side.begin(), side.end());
    frame.resize(417, 0);
    // The first main data byte, after 4 header, 2 CRC and 32 side information bytes. Reading
    // without the CRC offset would put a different byte at the front of the reservoir.
    frame[4 + 2 + 32] = 0xAB;
    // PrepareStream gets 1000 bytes as elsewhere, while the job below is limited to the 417 of the
    // frame.
    frame.resize(1000, 0);
    ASSERT_EQ(d->PrepareStream(frame.data(), 1000), 1);
    std::vector<int16_t> pcm(2304);
    MpegFrameJob job = MakeJob(frame, 417, pcm.data());

    ASSERT_EQ(d->DecodeFrame(job), 1);
    MpegAudioDecoderTestAccess a{*d};
    EXPECT_EQ(a.Reservoir()[0], 0xAB);
    EXPECT_EQ(a.ReservoirFill(), 417 - 6 - 32);
}

}  // namespace
