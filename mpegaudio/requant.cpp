// Layer III requantisation, short-block reordering, middle/side and intensity stereo, and the
// alias-reduction butterflies. Spectral values come out 32768 times the standard's, so that the
// synthesis yields 16-bit samples directly.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mpeg_audio_decoder.h"
#include "tables.h"

namespace {

// Returns sign(v) * |v|^(4/3) * factor. The table covers v = -32..31 at index v + 32, and one
// unsigned compare rejects both sides, since v = -33 wraps to a huge value. Beyond it, the cube
// root of |v| times v keeps the sign: v = -64 gives 4 * -64 = -256.
inline float Dequantize(int v, float factor, const float* pow43Small)
{
    // The table's entry for 0 is 0.0, so zeros need no test of their own.
    if (static_cast<unsigned>(v + 32) < 64u)
        return factor * pow43Small[v + 32];
    return factor * static_cast<float>(std::cbrt(static_cast<double>(std::abs(v)))) * static_cast<float>(v);
}

}  // namespace

// Turns the integers of m_Quantized[c] into spectral values in x, band by band, and zeroes the
// lines above the last band handled. It also records the band extents from which the intensity
// stereo methods start, so it must run for both channels of a granule before them.
void CMpegAudioDecoder::Requantize(float* x, int g, int c)
{
    const GranuleInfo& gi = m_SideInfo.granules[g][c];
    const ScaleFactors& sf = m_ScaleFactors[g][c];
    GranuleBands& bands = m_GranuleBands[g][c];
    const int32_t* in = m_Quantized[c];
    // The offset of 6 keeps the index at 4 when a global_gain of 0 has been lowered to -2; a gain
    // of 255 reaches the last entry, 261.
    const float gain = m_GainTable[gi.global_gain + 6];
    const int s = gi.scalefac_scale;
    const int n = m_NonZeroLines[g][c];
    const bool isShortType = gi.block_type == 2;
    const bool mixed = isShortType && gi.mixed_block_flag;
    const int longBands = !isShortType ? 22 : (mixed ? m_nMixedLongBands : 0);
    const int firstShort = !isShortType ? 12 : (mixed ? 3 : 0);
    bands.isShort = 0;
    bands.longBandCount = longBands;
    bands.lastNonZeroBand = 0;
    const int* pretab = kPretabTable[gi.preflag ? 1 : 0];
    int pos = 0;
    for (int j = 0; j < longBands; ++j) {
        const float factor = gain * m_ScaleFactorTable[s][pretab[j]][sf.longBands[j]];
        const int end = pos + m_LongBandWidth[j];
        bool nonZero = false;
        for (; pos < end; ++pos) {
            const int v = in[pos];
            nonZero |= v != 0;
            x[pos] = Dequantize(v, factor, m_Pow43Small);
        }
        if (nonZero)
            bands.lastNonZeroBand = j;
        // Tested only after a whole band, so pos stops on a band edge at or above n.
        if (pos >= n)
            break;
    }
    if (!isShortType) {
        std::memset(x + pos, 0, static_cast<size_t>(576 - pos) * sizeof(float));
        return;
    }
    const int p0 = pos;
    float factorWindow[3];
    for (int w = 0; w < 3; ++w) {
        bands.lastNonZeroShort[w] = firstShort;
        factorWindow[w] = gain * m_SubblockGainTable[gi.subblock_gain[w]];
    }
    float scratch[576];
    int out = 0;
    for (int j = firstShort; j < 13 && pos < 576; ++j) {
        const int width = m_ShortBandWidth[j];
        for (int w = 0; w < 3; ++w) {
            const float factor = factorWindow[w] * m_ScaleFactorTable[s][0][sf.shortBands[w][j]];
            bool nonZero = false;
            for (int k = 0; k < width; ++k, ++pos) {
                const int v = in[pos];
                nonZero |= v != 0;
                scratch[out + 3 * k + w] = Dequantize(v, factor, m_Pow43Small);
            }
            if (nonZero)
                bands.lastNonZeroShort[w] = j;
        }
        out += 3 * width;
        if (pos >= n)
            break;
    }
    std::memcpy(x + p0, scratch, static_cast<size_t>(out) * sizeof(float));
    std::memset(x + pos, 0, static_cast<size_t>(576 - pos) * sizeof(float));
    m_NonZeroLines[g][c] = pos;
    bands.isShort = 1;
    bands.lastNonZeroBand = std::max({bands.lastNonZeroShort[0], bands.lastNonZeroShort[1], bands.lastNonZeroShort[2]});
}

// The sum and difference stay unscaled because the lowered global_gain already carries the 1/sqrt2
// into both channels.
void CMpegAudioDecoder::MsStereo(int g, int n)
{
    float* left = Spectrum(0, g);
    float* right = Spectrum(1, g);
    for (int i = 0; i < n; ++i) {
        const float l = left[i], r = right[i];
        left[i] = l + r;
        right[i] = l - r;
    }
}

// Rebuilds the right channel above its last non-zero band from the left one. The right channel's
// scale factors in those bands act as positions that select a pair of factors, one per channel.
void CMpegAudioDecoder::IntensityStereoMpeg1(int g)
{
    float* left = Spectrum(0, g);
    float* right = Spectrum(1, g);
    const GranuleBands& R = m_GranuleBands[g][1];
    const ScaleFactors& sf = m_ScaleFactors[g][1];
    const float(*ratio)[2] = m_IntensityRatioTable[m_MsStereo];
    int t = BandEnd(R.isShort, R.lastNonZeroBand);
    // Counts the left lines above the start that may be non-zero; at zero or below, the first test
    // returns.
    int remaining = m_NonZeroLines[g][0] - t;
    if (!R.isShort) {
        for (int j = R.lastNonZeroBand + 1; j <= 20; ++j) {
            const float kL = ratio[sf.longBands[j]][0];
            const float kR = ratio[sf.longBands[j]][1];
            for (int i = 0; i < m_LongBandWidth[j]; ++i, ++t) {
                if (--remaining < 0)
                    return;
                // The right line is written first because the next statement overwrites its
                // source.
                right[t] = kR * left[t];
                left[t] = kL * left[t];
            }
        }
        return;
    }
    // All three windows start above the highest of their last non-zero bands: extents 2, 5 and 4
    // start every window at band 6.
    for (int j = R.lastNonZeroBand + 1; j <= 11; ++j) {
        const int width = m_ShortBandWidth[j];
        for (int k = 0; k < width; ++k) {
            remaining -= 3;
            if (remaining < 0)
                return;
            for (int w = 0; w < 3; ++w) {
                const int line = t + 3 * k + w;
                const int position = sf.shortBands[w][j];
                right[line] = ratio[position][1] * left[line];
                left[line] = ratio[position][0] * left[line];
            }
        }
        t += 3 * width;
    }
}

// Does the work of IntensityStereoMpeg1 with a table that also depends on the width of each
// position, and starts each window of a short block at its own band.
void CMpegAudioDecoder::IntensityStereoLsf(int g)
{
    float* left = Spectrum(0, g);
    float* right = Spectrum(1, g);
    const GranuleBands& R = m_GranuleBands[g][1];
    const GranuleBands& L = m_GranuleBands[g][0];
    const ScaleFactors& sf = m_ScaleFactors[g][1];
    const GranuleInfo& gi = m_SideInfo.granules[g][1];
    const float(*table)[2] = m_LsfIntensityTable[m_LsfIntensity.intensity_scale][m_MsStereo];
    // Base of each band's positions in the table: 2^slen - 1 of its partition. The bands of a
    // mixed block's short part count from short band 3, where its scale factors start.
    int base[22] = {};
    const bool mixed = gi.block_type == 2 && gi.mixed_block_flag;
    int band = mixed && R.isShort ? 3 : 0;
    // Widths share one table without overlap: slen 2 uses entries 3..6 and slen 3 uses 7..14, so
    // position 2 at slen 3 reads entry 9.
    for (int p = mixed && R.isShort ? 1 : 0; p < 3; ++p)
        for (int i = 0; i < m_LsfIntensity.counts[p] && band < 22; ++i)
            base[band++] = (1 << m_LsfIntensity.slen[p]) - 1;
    if (!R.isShort) {
        int t = m_LongBandEnd[R.lastNonZeroBand];
        int remaining = m_NonZeroLines[g][0] - t;
        for (int j = R.lastNonZeroBand + 1; j <= 20; ++j) {
            const float* k = table[base[j] + sf.longBands[j]];
            for (int i = 0; i < m_LongBandWidth[j]; ++i, ++t) {
                if (--remaining < 0)
                    return;
                right[t] = k[1] * left[t];
                left[t] = k[0] * left[t];
            }
        }
        return;
    }
    // When the left channel codes a long block its short-band extents are stale; every band up
    // to the last one with scale factors is processed instead (left lines above its extent are
    // zero, so the result is the same as with an exact bound).
    const bool leftShort = L.isShort != 0;
    for (int w = 0; w < 3; ++w) {
        // Short band ends count the lines of all three windows, so adding w selects the window and
        // steps of 3 stay in it: an end of 24 with w = 1 gives 25, 28, 31.
        int line = m_ShortBandEnd[R.lastNonZeroShort[w]] + w;
        const int top = leftShort ? L.lastNonZeroShort[w] : 11;
        for (int j = R.lastNonZeroShort[w] + 1; j <= top && j <= 12; ++j) {
            const int width = m_ShortBandWidth[j];
            const float* k = table[base[j] + sf.shortBands[w][j]];
            for (int i = 0; i < width; ++i) {
                const int at = line + 3 * i;
                right[at] = k[1] * left[at];
                left[at] = k[0] * left[at];
            }
            line += 3 * width;
        }
    }
}

void CMpegAudioDecoder::Antialias(float* x, int b)
{
    for (int m = 1; m <= b; ++m) {
        for (int i = 0; i < 8; ++i) {
            const float lo = x[18 * m - 1 - i];
            const float hi = x[18 * m + i];
            x[18 * m - 1 - i] = lo * m_AntialiasTable[i][0] - hi * m_AntialiasTable[i][1];
            x[18 * m + i] = hi * m_AntialiasTable[i][0] + lo * m_AntialiasTable[i][1];
        }
    }
}
