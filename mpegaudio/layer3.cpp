// Layer III front half: the main-data reservoir, side information, scale factors, the granule
// loop and the Huffman stage.

#include <algorithm>
#include <cstring>

#include "huffman_tables.h"
#include "mpeg_audio_decoder.h"
#include "tables.h"

namespace {

// Beyond this fill the reservoir is compacted before a frame's main data is appended.
constexpr int kReservoirCompactAt = 6692;

}  // namespace

// Drops all state carried between frames and derives the band tables and line limits from the
// stream's version and rate. It must run before DecodeLayer3, which takes the layout from these
// members and not from the frame's header.
int CMpegAudioDecoder::SetupLayer3(const MpegStreamInfo& info)
{
    m_ReservoirFill = 0;
    m_MainDataStart = 0;
    m_LsfGranule = 0;
    m_nStreamVersion = info.version;
    m_nChannels = info.channels;
    m_nMixedLongBands = info.version == 1 ? 8 : 6;
    m_SubbandLimit = SubbandLimit();
    // The tables hold three sample rates per version, so version 2 with index 1 uses row 4.
    const int row = (info.version - 1) * 3 + info.sampleRateIndex;
    const int* longB = kLongBoundaries[row];
    const int* shortB = kShortBoundaries[row];
    const int longTop = info.version == 1 ? longB[22] : longB[21];
    const int shortTop = 3 * (info.version == 1 ? shortB[13] : shortB[12]);
    // The 8 extra lines leave room for what alias reduction spreads past a boundary. The other cap
    // is the decoding limit at 18 lines per subband: a limit of 16 allows 288 lines.
    m_nMaxLines = std::min(longTop + 8, m_SubbandLimit * 18);
    m_nLongEnd = std::min(longTop, m_nMaxLines);
    m_nShortEnd = std::min(shortTop, m_nMaxLines);
    m_nGranulePcmSamples = 576 * m_nChannels;
    m_pfnSynth = m_nChannels == 1 ? &CMpegAudioDecoder::SynthGranuleMono : &CMpegAudioDecoder::SynthGranuleStereo;
    m_pfnGranule = m_nChannels == 1 ? &CMpegAudioDecoder::HybridGranuleMono : &CMpegAudioDecoder::HybridGranuleStereo;
    for (int j = 0; j < 22; ++j) {
        m_LongBandEnd[j] = longB[j + 1];
        m_LongBandWidth[j] = longB[j + 1] - longB[j];
    }
    for (int j = 0; j < 13; ++j) {
        // Ends count lines over all three windows, hence the factor 3, while the widths below are
        // per window.
        m_ShortBandEnd[j] = 3 * shortB[j + 1];
        m_ShortBandWidth[j] = shortB[j + 1] - shortB[j];
    }
    std::memset(m_HybridOut, 0, sizeof m_HybridOut);
    std::memset(m_SubbandSamples, 0, sizeof m_SubbandSamples);
    std::memset(m_NonZeroLines, 0, sizeof m_NonZeroLines);
    // Scale factors double as intensity positions; none may outlive a stream of another version.
    for (auto& granule : m_ScaleFactors)
        for (auto& channel : granule)
            channel = ScaleFactors{};
    return 1;
}

// A frame's main data may start in earlier frames, so the payload is first appended to the
// reservoir and decoding then starts main_data_begin bytes before the point where it was appended.
void CMpegAudioDecoder::DecodeLayer3(const MpegFrameJob& job, const uint8_t* frame, int16_t* out)
{
    const bool joint = job.mode == 1 && m_nChannels == 2;
    // Both flags must be set before the side information is read, because mid/side stereo changes
    // the gain stored there.
    m_MsStereo = joint && (job.modeExtension & 2) ? 1 : 0;
    m_IntensityStereo = joint && (job.modeExtension & 1) ? 1 : 0;
    const int headerBytes = 4 + (job.crc ? 2 : 0);
    m_Reader.Init(frame + headerBytes);
    // The stream's own version decides the side-information layout, so that a damaged header
    // cannot make a frame write more PCM than the stream's frames hold.
    const int s = m_nStreamVersion == 1 ? ReadSideInfoMpeg1() : ReadSideInfoLsf(m_LsfGranule);
    const int mainDataBegin = m_SideInfo.main_data_begin;
    // Taken before the append: with 1000 bytes held and main_data_begin 200, decoding starts at
    // byte 800. A negative result means that the needed bytes are not held.
    m_MainDataStart = m_ReservoirFill - mainDataBegin;
    // The rest of the frame after header and side information: 417 bytes of version 1 stereo
    // without CRC leave 381. The clamp covers a frame shorter than its own side information.
    const int n = std::max(0, m_nFrameBytes - headerBytes - s);
    if (m_ReservoirFill > kReservoirCompactAt || m_ReservoirFill + n > kReservoirBytes - kReservoirTail) {
        // Only the bytes the current frame can still reach back to are kept; the second test
        // keeps a damaged stream's oversized frame inside the reservoir.
        const int keep = std::min(mainDataBegin, m_ReservoirFill);
        // The ranges can overlap, hence memmove. The start is then rebased: it becomes 0 if enough
        // bytes were held and stays negative if not.
        std::memmove(m_Reservoir, m_Reservoir + m_ReservoirFill - keep, keep);
        m_MainDataStart = keep - mainDataBegin;
        m_ReservoirFill = keep;
    }
    // Appending comes before the test for a missing start, so a frame that cannot be decoded
    // itself still supplies data to later ones.
    std::memcpy(m_Reservoir + m_ReservoirFill, frame + headerBytes + s, n);
    m_ReservoirFill += n;
    // The reader may look a few bytes past the main data; keep what it sees defined.
    std::memset(m_Reservoir + m_ReservoirFill, 0, kReservoirTail);
    if (m_MainDataStart < 0) {
        // The main data begins before the oldest byte held (a stream cut between frames that
        // share main data): nothing to decode, so the frame plays as silence.
        std::memset(out, 0, static_cast<size_t>(m_nStreamVersion == 1 ? 2 : 1) * m_nGranulePcmSamples * sizeof(int16_t));
        return;
    }
    m_MainDataBitPos = m_MainDataStart * 8;
    if (m_nStreamVersion == 1) {
        DecodeGranule(job, out, 0);
        DecodeGranule(job, out + m_nGranulePcmSamples, 1);
    } else {
        // These frames hold one granule, so the slot alternates between frames. The other slot
        // then still holds the previous granule's overlap, which HybridGranuleChannel fetches with
        // 1 - g.
        DecodeGranule(job, out, m_LsfGranule);
        m_LsfGranule = 1 - m_LsfGranule;
    }
}

namespace {

// Reads one channel's fields in stream order: 59 bits for MPEG-1 and 63 otherwise, whichever way
// the window switching flag goes, since both branches take 22 bits.
void ReadGranuleInfo(CBitReader& br, GranuleInfo& gi, bool mpeg1, bool msStereo)
{
    gi.part2_3_length = static_cast<int32_t>(br.GetBits(12));
    gi.big_values = static_cast<int32_t>(br.GetBits(9));
    // The gain works in quarter powers of two, so subtracting 2 multiplies by 1/sqrt(2), the
    // normalisation of mid/side stereo.
    gi.global_gain = static_cast<int32_t>(br.GetBits(8)) - (msStereo ? 2 : 0);
    gi.scalefac_compress = static_cast<int32_t>(br.GetBits(mpeg1 ? 4 : 9));
    gi.window_switching_flag = static_cast<int32_t>(br.GetBits(1));
    if (gi.window_switching_flag) {
        gi.block_type = static_cast<int32_t>(br.GetBits(2));
        gi.mixed_block_flag = static_cast<int32_t>(br.GetBits(1));
        gi.table_select[0] = static_cast<int32_t>(br.GetBits(5));
        gi.table_select[1] = static_cast<int32_t>(br.GetBits(5));
        for (int w = 0; w < 3; ++w)
            gi.subblock_gain[w] = static_cast<int32_t>(br.GetBits(3));
        // These counts are implied, not transmitted. As an index into m_LongBandEnd, 7 ends region
        // 0 after eight long bands and 5 after six. table_select[2] is not read, because
        // DecodeGranule leaves region 2 empty when windows switch.
        if (mpeg1 || gi.block_type != 2) {
            gi.region0_count = 7;
            gi.region1_count = 13;
        } else {
            gi.region0_count = 5;
            gi.region1_count = 15;
        }
    } else {
        gi.block_type = 0;
        gi.mixed_block_flag = 0;
        for (int r = 0; r < 3; ++r)
            gi.table_select[r] = static_cast<int32_t>(br.GetBits(5));
        gi.region0_count = static_cast<int32_t>(br.GetBits(4));
        gi.region1_count = static_cast<int32_t>(br.GetBits(3));
    }
    // Outside MPEG-1 the flag is not in the side information; ReadScaleFactorsLsf derives it from
    // scalefac_compress.
    gi.preflag = mpeg1 ? static_cast<int32_t>(br.GetBits(1)) : 0;
    gi.scalefac_scale = static_cast<int32_t>(br.GetBits(1));
    gi.count1table_select = static_cast<int32_t>(br.GetBits(1));
}

}  // namespace

// Returns the size in bytes, which the bits add up to: 9 + 5 + 4 + 2 * 59 = 136 bits or 17 bytes
// for one channel, and 9 + 3 + 8 + 4 * 59 = 256 bits or 32 bytes for two.
int CMpegAudioDecoder::ReadSideInfoMpeg1()
{
    CBitReader& br = m_Reader;
    m_SideInfo.main_data_begin = static_cast<int32_t>(br.GetBits(9));
    m_SideInfo.private_bits = static_cast<int32_t>(br.GetBits(m_nChannels == 1 ? 5 : 3));
    for (int c = 0; c < m_nChannels; ++c)
        m_SideInfo.scfsi[c] = static_cast<int32_t>(br.GetBits(4));
    for (int g = 0; g < 2; ++g)
        for (int c = 0; c < m_nChannels; ++c)
            ReadGranuleInfo(br, m_SideInfo.granules[g][c], true, m_MsStereo != 0);
    return m_nChannels == 1 ? 17 : 32;
}

// Fills only slot g, leaving the previous granule's information in place. One channel takes 8 + 1
// + 63 = 72 bits or 9 bytes, two take 8 + 2 + 126 = 136 bits or 17 bytes.
int CMpegAudioDecoder::ReadSideInfoLsf(int g)
{
    CBitReader& br = m_Reader;
    m_SideInfo.main_data_begin = static_cast<int32_t>(br.GetBits(8));
    m_SideInfo.private_bits = static_cast<int32_t>(br.GetBits(m_nChannels == 1 ? 1 : 2));
    m_SideInfo.scfsi[0] = m_SideInfo.scfsi[1] = 0;
    for (int c = 0; c < m_nChannels; ++c)
        ReadGranuleInfo(br, m_SideInfo.granules[g][c], false, m_MsStereo != 0);
    return m_nChannels == 1 ? 9 : 17;
}

// Entropy decoding is finished for all channels before requantisation, because the stereo steps
// need both spectra. Then follow stereo, alias reduction and the hybrid filterbank, in that order,
// on the same spectrum buffers.
void CMpegAudioDecoder::DecodeGranule(const MpegFrameJob&, int16_t* pcm, int g)
{
    CBitReader& br = m_Reader;
    for (int c = 0; c < m_nChannels; ++c) {
        const GranuleInfo& gi = m_SideInfo.granules[g][c];
        int32_t* lines = m_Quantized[c];
        const int start = m_MainDataBitPos;
        // The position advances by the declared length, not by the bits actually used, so a
        // channel that decodes badly does not shift the start of the next one.
        m_MainDataBitPos += gi.part2_3_length;
        if (m_MainDataBitPos > m_ReservoirFill * 8) {
            // The channel's data reaches past the bytes held (damaged stream): silence.
            std::memset(lines, 0, sizeof m_Quantized[c]);
            m_ScaleFactors[g][c] = ScaleFactors{};
            m_NonZeroLines[g][c] = 0;
            continue;
        }
        br.Init(m_Reservoir + start / 8);
        // The data need not start on a byte: bit 8013 means byte 1001 with 5 bits to drop.
        const int k = start % 8;
        if (k)
            br.GetBits(k);
        // The limit is the data's end rounded up to a byte plus 4: a position of 8000 bits gives
        // byte 1004. The Huffman loops stop once the reader is past it.
        br.SetLimit(m_Reservoir + (m_MainDataBitPos + 39) / 8);
        if (m_nStreamVersion == 1)
            ReadScaleFactorsMpeg1(g, c);
        else
            ReadScaleFactorsLsf(g, c);
        // big_values counts pairs of lines. The clamp bounds all three regions and leaves a
        // non-negative remainder for the count1 part.
        const int e = std::min(2 * gi.big_values, m_nMaxLines);
        // Damaged side information can name region counts past the 22 band ends; the last end
        // (the spectrum's top) serves then.
        const int r1 = std::min(m_LongBandEnd[gi.region0_count], e);
        // With switched windows there are only two regions, so the second runs to e. Otherwise the
        // region counts are stored one below the number of bands, hence the + 1.
        const int r2 = gi.window_switching_flag
                           ? e
                           : std::min(m_LongBandEnd[std::min(gi.region0_count + gi.region1_count + 1, 21)], e);
        DecodeBigValues(lines, r1, gi.table_select[0]);
        DecodeBigValues(lines + r1, r2 - r1, gi.table_select[1]);
        DecodeBigValues(lines + r2, e - r2, gi.table_select[2]);
        // Scale factors and big values share the budget with count1. The k bits dropped before the
        // start are among those consumed, so they are added back.
        const int bitsLeft = gi.part2_3_length + k - br.BitsConsumed();
        const int q = DecodeCount1(lines + e, m_nMaxLines - e, bitsLeft, gi.count1table_select);
        m_NonZeroLines[g][c] = e + q;
        const int limit = gi.block_type == 2 ? m_nShortEnd : m_nLongEnd;
        // Clearing starts at the block type's top line even if decoding went further, so nothing
        // above the limit remains and the rest of the 576 lines is defined.
        const int clearFrom = std::min(e + q, limit);
        std::memset(lines + clearFrom, 0, static_cast<size_t>(576 - clearFrom) * sizeof(int32_t));
        // An overrun means the values cannot be relied on, so the whole channel is silenced,
        // including lines decoded before the overrun.
        if (br.PastLimit())
            std::memset(lines, 0, sizeof m_Quantized[c]);
    }
    for (int c = 0; c < m_nChannels; ++c)
        Requantize(Spectrum(c, g), g, c);
    if (m_MsStereo) {
        const GranuleBands& right = m_GranuleBands[g][1];
        // With intensity stereo on, mid/side applies only up to the right channel's last nonzero
        // band; the bands above it are left to the intensity step.
        const int n = m_IntensityStereo ? BandEnd(right.isShort, right.lastNonZeroBand)
                                        : std::max(m_NonZeroLines[g][0], m_NonZeroLines[g][1]);
        MsStereo(g, n);
    }
    if (m_IntensityStereo) {
        if (m_nStreamVersion == 1)
            IntensityStereoMpeg1(g);
        else
            IntensityStereoLsf(g);
    }
    // Stereo processing can put energy into a channel that had none at those lines. Without the
    // common extent, HybridFilter would leave out subbands that now hold data.
    if (m_MsStereo || m_IntensityStereo)
        m_NonZeroLines[g][0] = m_NonZeroLines[g][1] = std::max(m_NonZeroLines[g][0], m_NonZeroLines[g][1]);
    AliasReduction(g);
    (this->*m_pfnGranule)(pcm, g);
}

void CMpegAudioDecoder::AliasReduction(int g)
{
    for (int c = 0; c < m_nChannels; ++c) {
        const GranuleInfo& gi = m_SideInfo.granules[g][c];
        // Granules made only of short blocks get no alias reduction.
        if (m_GranuleBands[g][c].longBandCount == 0)
            continue;
        // Boundary m touches lines 18m - 8 .. 18m + 7: it is needed once the extent passes
        // 18m - 8, and afterwards up to 8 lines above the last boundary may be nonzero.
        const bool mixed = gi.block_type == 2 && gi.mixed_block_flag;
        const int b = mixed ? 1 : std::min((m_NonZeroLines[g][c] + 7) / 18, 31);
        Antialias(Spectrum(c, g), b);
        m_NonZeroLines[g][c] = std::max(m_NonZeroLines[g][c], 18 * b + 8);
    }
}

// slen1 gives the bit width for the lower bands and slen2 for the upper ones. A mixed block reads
// 8 long bands and then short bands from 3 up, since the long bands replace the lowest short ones.
void CMpegAudioDecoder::ReadScaleFactorsMpeg1(int g, int c)
{
    CBitReader& br = m_Reader;
    const GranuleInfo& gi = m_SideInfo.granules[g][c];
    ScaleFactors& sf = m_ScaleFactors[g][c];
    const int slen1 = kSlenTable[gi.scalefac_compress][0];
    const int slen2 = kSlenTable[gi.scalefac_compress][1];
    // The three windows of a band are adjacent in the stream, so the window loop must be the inner
    // one.
    auto shortBands = [&](int from, int to, int slen) {
        for (int band = from; band < to; ++band)
            for (int w = 0; w < 3; ++w)
                sf.shortBands[w][band] = static_cast<int32_t>(br.GetBits(slen));
    };
    if (gi.block_type == 2) {
        if (gi.mixed_block_flag) {
            for (int band = 0; band < 8; ++band)
                sf.longBands[band] = static_cast<int32_t>(br.GetBits(slen1));
            shortBands(3, 6, slen1);
        } else {
            shortBands(0, 6, slen1);
        }
        shortBands(6, 12, slen2);
        return;
    }
    static constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
    // Granule 0 has nothing to copy from, so its sharing bits are taken as zero.
    const int scfsi = g == 0 ? 0 : m_SideInfo.scfsi[c];
    for (int group = 0; group < 4; ++group) {
        const int slen = group < 2 ? slen1 : slen2;
        // The highest bit belongs to group 0: an scfsi of 8 copies bands 0 to 5 from granule 0.
        // Copied bands take no bits from the stream.
        const bool copy = (scfsi >> (3 - group)) & 1;
        for (int band = kGroupStart[group]; band < kGroupStart[group + 1]; ++band)
            sf.longBands[band] = copy ? m_ScaleFactors[0][c].longBands[band] : static_cast<int32_t>(br.GetBits(slen));
    }
}

// scalefac_compress packs up to four bit widths whose radices depend on the range it falls in. The
// widths are unpacked first, then applied to the band counts that kPartitionTable gives for the
// range and block type.
void CMpegAudioDecoder::ReadScaleFactorsLsf(int g, int c)
{
    CBitReader& br = m_Reader;
    GranuleInfo& gi = m_SideInfo.granules[g][c];
    ScaleFactors& sf = m_ScaleFactors[g][c];
    const int sfc = gi.scalefac_compress;
    const bool mixed = gi.block_type == 2 && gi.mixed_block_flag;
    int slen[4] = {};
    int row = 0;
    gi.preflag = 0;
    // The right channel of an intensity granule uses its own split. The low bit is the intensity
    // scale and the rest is the code: 100 unpacks to widths 2, 4 and 4.
    if (m_IntensityStereo && c == 1) {
        const int i = sfc >> 1;
        if (i < 180) {
            slen[0] = i / 36, slen[1] = i % 36 / 6, slen[2] = i % 36 % 6, row = 3;
        } else if (i < 244) {
            const int t = i - 180;
            slen[0] = t >> 4, slen[1] = (t >> 2) & 3, slen[2] = t & 3, row = 4;
        } else {
            const int t = i - 244;
            slen[0] = t / 3, slen[1] = t % 3, row = 5;
        }
        m_LsfIntensity.intensity_scale = sfc & 1;
    } else if (sfc < 400) {
        // Mixed radix 5, 5, 4, 4: the highest value, 399, gives widths 4, 4, 3 and 3.
        slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc & 15) >> 2, slen[3] = sfc & 3;
    } else if (sfc < 500) {
        const int t = sfc - 400;
        slen[0] = (t >> 2) / 5, slen[1] = (t >> 2) % 5, slen[2] = t & 3, row = 1;
    } else {
        const int t = sfc - 500;
        // Partition 0 of a mixed block is its six long bands, read separately below, so the first
        // width is repeated for the short bands that share it.
        if (mixed)
            slen[0] = t / 3, slen[1] = t / 3, slen[2] = t % 3;
        else
            slen[0] = t / 3, slen[1] = t % 3;
        row = 2;
        gi.preflag = 1;
    }
    const int kind = gi.block_type != 2 ? 0 : (mixed ? 2 : 1);
    const int* nr = kPartitionTable[row][kind];
    // Kept for the intensity step, which runs after both channels are decoded, when these locals
    // are gone.
    if (m_IntensityStereo && c == 1) {
        for (int p = 0; p < 3; ++p) {
            m_LsfIntensity.counts[p] = nr[p];
            m_LsfIntensity.slen[p] = slen[p];
        }
    }
    // A width of zero yields zero without touching the reader.
    auto value = [&br](int bits) { return bits ? static_cast<int32_t>(br.GetBits(bits)) : 0; };
    if (kind == 0) {
        int band = 0;
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < nr[p]; ++i)
                sf.longBands[band++] = value(slen[p]);
        return;
    }
    int band = 0;
    int firstPartition = 0;
    if (kind == 2) {
        for (int i = 0; i < 6; ++i)
            sf.longBands[i] = value(slen[0]);
        // The six long bands stand in for short bands 0 to 2 and use up partition 0, so reading
        // resumes at band 3 with partition 1.
        band = 3;
        firstPartition = 1;
    }
    for (int p = firstPartition; p < 4; ++p)
        for (int i = 0; i < nr[p]; ++i, ++band)
            for (int w = 0; w < 3; ++w)
                sf.shortBands[w][band] = value(slen[p]);
}

// Decodes n / 2 pairs by walking the table's tree, and does nothing for an empty region. The
// reader's position carries over between calls, so the three regions must be decoded in order.
void CMpegAudioDecoder::DecodeBigValues(int32_t* dst, int n, int tableSelect)
{
    if (n <= 0)
        return;
    const HuffmanTableDesc& table = HuffmanTables[tableSelect];
    const int pairs = n / 2;
    if (table.kind == HUFF_ZERO) {
        std::memset(dst, 0, static_cast<size_t>(pairs) * 2 * sizeof(int32_t));
        return;
    }
    // A local copy keeps the reader in registers: the int stores into dst could otherwise alias it.
    CBitReader br = m_Reader;
    const bool escape = table.kind == HUFF_ESCAPE;
    const int linbits = table.linbits;
    for (int i = 0; i < pairs; ++i) {
        const uint32_t* node = table.nodes;
        int w = static_cast<int>(node[0]);
        uint32_t entry;
        if (escape) {
            entry = node[1 + br.PeekBits(w)];
        } else {
            // One fill covers the widest node index, 9 bits, plus two sign bits. Escape tables
            // also read linbits, so they use the reader calls that do not depend on this fill.
            br.Fill(11);
            entry = node[1 + br.PeekBitsNoFill(w)];
        }
        // A zero length marks a link: all w bits are used up and the entry is the distance to the
        // next node. A code longer than its first node takes several rounds.
        while (HuffLeafLength(entry) == 0) {
            br.DropBits(w);
            node += entry;
            w = static_cast<int>(node[0]);
            if (escape) {
                entry = node[1 + br.PeekBits(w)];
            } else {
                br.Fill(11);
                entry = node[1 + br.PeekBitsNoFill(w)];
            }
        }
        // Only the code's own length is dropped; the other peeked bits belong to the signs or the
        // next code.
        br.DropBits(HuffLeafLength(entry));
        int x = HuffLeafX(entry);
        int y = HuffLeafY(entry);
        // The stream order is x's linbits, x's sign, y's linbits, y's sign. With 4 linbits holding
        // 6, a 15 becomes 21. Zero values have no sign bit.
        if (escape && x == 15)
            x += static_cast<int>(br.GetBitsAhead(linbits));
        if (x && br.TakeBit())
            x = -x;
        if (escape && y == 15)
            y += static_cast<int>(br.GetBitsAhead(linbits));
        if (y && br.TakeBit())
            y = -y;
        dst[2 * i] = x;
        dst[2 * i + 1] = y;
        // The remaining pairs stay unwritten, which is harmless because DecodeGranule clears the
        // whole channel on the same condition.
        if (br.PastLimit())
            break;
    }
    m_Reader = br;
}

// Decodes groups of four values in -1..1 until the lines or the bit budget run out, and returns
// how many lines from dst can be nonzero.
int CMpegAudioDecoder::DecodeCount1(int32_t* dst, int n, int bits, int tableSelect)
{
    CBitReader br = m_Reader;
    const int quads = n / 4;
    int last = -1;
    // Together with last = -1 this makes the final formula give 0 when no nonzero group was seen:
    // -4 + 4.
    int lastValue = 15;
    int i = 0;
    while (i < quads && (tableSelect ? bits >= 4 : bits > 0)) {
        int value;
        if (tableSelect) {
            bits -= 4;
            br.Fill(8);
            // This table's codes are the complement of the value: 1111 means four zeros. The fill
            // of 8 covers the 4 code bits and up to 4 signs.
            value = static_cast<int>(br.TakeBits(4)) ^ 15;
        } else {
            // Six bits of lookup plus up to four sign bits make 10.
            br.Fill(10);
            const uint8_t* entry = Count1TableA[br.PeekBitsNoFill(6)];
            bits -= entry[0];
            br.DropBits(entry[0]);
            value = entry[1];
        }
        if (value) {
            last = i;
            lastValue = value;
        }
        int32_t* q = dst + 4 * i;
        // Signs follow the code in line order, so the bits are taken from 3 down to 0 and bit 3
        // lands in q[0].
        for (int b = 3; b >= 0; --b) {
            int v = (value >> b) & 1;
            if (v) {
                if (br.TakeBit())
                    v = -1;
                bits -= 1;
            }
            q[3 - b] = v;
        }
        ++i;
        if (br.PastLimit())
            break;
    }
    m_Reader = br;
    // A negative budget means that the last group used bits beyond the channel's data, so its four
    // values are discarded.
    if (bits < 0 && i > 0)
        std::memset(dst + 4 * (i - 1), 0, 4 * sizeof(int32_t));
    // The extent is rounded to pairs: if the last nonzero group is number 2 and its lower two bits
    // are clear, the result is 10, otherwise 12.
    return last * 4 + ((lastValue & 3) ? 4 : 2);
}
