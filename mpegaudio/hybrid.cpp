// Layer III hybrid filterbank: per subband a 36-point IMDCT (long blocks) or three 12-point
// IMDCTs (short blocks), the block type's window, overlap-add with the previous granule, and
// the frequency inversion of the odd subbands, then the polyphase synthesis.
//
// The transforms return folded outputs: of the 36 (or 12) outputs only the halves that the
// symmetries x[17 - i] = -x[i] and x[35 - i] = x[18 + i] do not determine are formed, and the
// negated window entries supply the signs of the other halves.

#include <algorithm>
#include <cstring>

#include "mpeg_audio_decoder.h"

void Imdct36(float* x, const MpegDspTables& t)
{
    const float* c72 = t.c72;
    const float* c36 = t.c36;
    float A[4], B[4], C[4], D[4];
    for (int k = 0; k < 4; ++k) {
        const float a = x[k] * c72[k];
        const float b = x[17 - k] * c72[17 - k];
        const float c = x[8 - k] * c72[8 - k];
        const float d = x[9 + k] * c72[9 + k];
        const float s1 = a + b, d1 = (a - b) * c36[k];
        const float s2 = c + d, d2 = (c - d) * c36[8 - k];
        A[k] = s1 + s2;
        B[k] = s1 - s2;
        C[k] = d1 + d2;
        D[k] = d1 - d2;
    }
    const float am = x[4] * c72[4];
    const float bm = x[13] * c72[13];
    const float sm = am + bm;
    const float dm = (am - bm) * c36[4];
    auto dot = [&t](int r, const float* v) {
        return t.c9[r][0] * v[0] + t.c9[r][1] * v[1] + t.c9[r][2] * v[2] + t.c9[r][3] * v[3];
    };
    float q[18];
    q[0] = 0.5f * (sm + A[0] + A[1] + A[2] + A[3]);
    q[1] = 0.5f * (dm + C[0] + C[1] + C[2] + C[3]);
    q[2] = dot(1, B);
    q[3] = dot(1, D) - q[1];
    q[4] = dot(2, A) - sm;
    q[5] = dot(2, C) - dm - q[3];
    // Row 3 of the cosine matrix is cos(pi/6) x (1, 0, -1, -1).
    q[6] = t.c9[3][0] * (B[0] - B[2] - B[3]);
    q[7] = t.c9[3][0] * (D[0] - D[2] - D[3]) - q[5];
    q[8] = dot(4, A) + sm;
    q[9] = dot(4, C) + dm - q[7];
    q[10] = dot(5, B);
    q[11] = dot(5, D) - q[9];
    // Row 6 is (0.5, -1, 0.5, 0.5).
    q[12] = 0.5f * (A[0] + A[2] + A[3]) - A[1] - sm;
    q[13] = 0.5f * (C[0] + C[2] + C[3]) - C[1] - dm - q[11];
    q[14] = dot(7, B);
    q[15] = dot(7, D) - q[13];
    q[16] = dot(8, A) + sm;
    q[17] = dot(8, C) + dm - q[15];
    x[0] = q[0];
    for (int j = 1; j < 18; ++j)
        x[j] = q[j] - x[j - 1];
}

void Imdct12x3(float* x, const MpegDspTables& t)
{
    float c[3][6];
    for (int w = 0; w < 3; ++w) {
        float s[3], d[3];
        for (int i = 0; i < 3; ++i) {
            const float a = x[3 * i + w] * t.c24[i];
            const float b = x[3 * (5 - i) + w] * t.c24[5 - i];
            s[i] = a + b;
            d[i] = (a - b) * t.c12[i];
        }
        const float q0 = s[0] + s[1] + s[2];
        const float q1 = d[0] + d[1] + d[2];
        const float q2 = t.r3 * (s[0] - s[2]);
        const float q3 = t.r3 * (d[0] - d[2]) - q1;
        const float q4 = s[0] - 2 * s[1] + s[2];
        const float q5 = d[0] - 2 * d[1] + d[2] - q3;
        c[w][0] = q0;
        c[w][1] = q1 - c[w][0];
        c[w][2] = q2 - c[w][1];
        c[w][3] = q3 - c[w][2];
        c[w][4] = q4 - c[w][3];
        c[w][5] = q5 - c[w][4];
    }
    for (int w = 0; w < 3; ++w)
        for (int m = 0; m < 6; ++m)
            x[6 * w + m] = c[w][m];
}

int CMpegAudioDecoder::HybridFilter(float* cur, float* prev, float* out, int blockType, int mixed, int longLines,
                                    int lines, int prevLines)
{
    // The long part of a mixed block uses the normal window. A start or stop block that carries
    // the mixed flag gives its two lowest subbands the normal window too (as the reference
    // decoder of ISO/IEC 11172-3 does, and its block-switching test stream expects).
    const float* normal = m_Dsp.imdctWindow[0];
    const float* windowOfType = m_Dsp.imdctWindow[blockType & 3];
    const float* S = m_Dsp.imdctWindow[2];
    const bool mixedLow = mixed && blockType != 2;
    const int nL = (longLines + 17) / 18;
    const int nA = (lines + 17) / 18;
    const int nP = (prevLines + 17) / 18;
    const int limit = (m_nMaxLines + 17) / 18;
    int s = 0;
    for (; s < nL; ++s) {
        float* c = cur + 18 * s;
        const float* p = prev + 18 * s;
        const float* W = blockType == 2 || (mixedLow && s < 2) ? normal : windowOfType;
        Imdct36(c, m_Dsp);
        float o[18];
        for (int t = 0; t < 9; ++t)
            o[t] = W[18 + t] * c[8 - t];
        for (int t = 9; t < 18; ++t)
            o[t] = W[18 + t] * c[t - 9];
        for (int t = 0; t < 9; ++t)
            out[32 * t + s] = p[t] + W[t] * c[9 + t];
        for (int t = 9; t < 18; ++t)
            out[32 * t + s] = p[t] + W[t] * c[26 - t];
        std::memcpy(c, o, sizeof o);
    }
    for (; s < nA; ++s) {
        float* c = cur + 18 * s;
        const float* p = prev + 18 * s;
        Imdct12x3(c, m_Dsp);
        for (int t = 0; t < 6; ++t)
            out[32 * t + s] = p[t];
        for (int m = 0; m < 3; ++m) {
            out[32 * (6 + m) + s] = p[6 + m] + S[m] * c[3 + m];
            out[32 * (9 + m) + s] = p[9 + m] + S[3 + m] * c[5 - m];
            out[32 * (12 + m) + s] = p[12 + m] + S[6 + m] * c[2 - m] + S[m] * c[9 + m];
            out[32 * (15 + m) + s] = p[15 + m] + S[9 + m] * c[m] + S[3 + m] * c[11 - m];
        }
        float o[18];
        for (int m = 0; m < 3; ++m) {
            o[m] = S[m] * c[15 + m] + S[6 + m] * c[8 - m];
            o[3 + m] = S[9 + m] * c[6 + m] + S[3 + m] * c[17 - m];
            o[6 + m] = S[6 + m] * c[14 - m];
            o[9 + m] = S[9 + m] * c[12 + m];
        }
        for (int m = 12; m < 18; ++m)
            o[m] = 0.0f;
        std::memcpy(c, o, sizeof o);
    }
    const int transformed = std::max(nL, nA);
    for (s = transformed; s < nP; ++s)
        for (int t = 0; t < 18; ++t)
            out[32 * t + s] = prev[18 * s + t];
    const int used = std::max(transformed, nP);
    for (s = used; s < limit; ++s)
        for (int t = 0; t < 18; ++t)
            out[32 * t + s] = 0.0f;
    return 18 * used;
}

void CMpegAudioDecoder::FrequencyInversion(float* out, int extent)
{
    const int b = (extent + 17) / 18;
    for (int s = 1; s <= b && s < 32; s += 2)
        for (int t = 1; t < 18; t += 2)
            out[32 * t + s] = -out[32 * t + s];
}

void CMpegAudioDecoder::HybridGranuleChannel(int16_t* pcm, int g, int c)
{
    const GranuleInfo& gi = m_SideInfo.granules[g][c];
    int n = m_NonZeroLines[g][c];
    int longLines = n;
    if (gi.block_type == 2)
        longLines = gi.mixed_block_flag ? m_LongBandEnd[m_nMixedLongBands - 1] : 0;
    longLines = std::min(longLines, m_nMaxLines);
    n = std::min(n, m_nMaxLines);
    const int e = HybridFilter(Spectrum(c, g), Spectrum(c, 1 - g), m_HybridOut, gi.block_type,
                               gi.window_switching_flag && gi.mixed_block_flag, longLines, n, m_NonZeroLines[1 - g][c]);
    m_NonZeroLines[g][c] = e;
    FrequencyInversion(m_HybridOut, e);
    (this->*m_pfnSynth)(m_HybridOut, pcm, c);
}

void CMpegAudioDecoder::HybridGranuleMono(int16_t* pcm, int g) { HybridGranuleChannel(pcm, g, 0); }

void CMpegAudioDecoder::HybridGranuleStereo(int16_t* pcm, int g)
{
    HybridGranuleChannel(pcm, g, 0);
    HybridGranuleChannel(pcm, g, 1);
}
