// The decoder's set-up and per-frame entry: tables, stream preparation and DecodeFrame.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mpeg_audio_decoder.h"
#include "tables.h"

// The layer pointer starts null, so DecodeFrame answers MPA_ERR_NOT_PREPARED until PrepareStream
// has succeeded. None of the tables built here depends on a stream.
void CMpegAudioDecoder::Init()
{
    m_pfnLayerDecoder = nullptr;
    m_pfnSynth = nullptr;
    m_pfnGranule = nullptr;
    BuildLayer12Tables();
    BuildLayer3Tables();
    BuildDspTables(m_Dsp);
}

void CMpegAudioDecoder::BuildLayer12Tables()
{
    // Entry a is 2 / (2^(a+1) - 1), the step between a + 1 bit sample codes: 2/3 for a = 1,
    // 2/65535 for a = 15. Entry 0 is zero, so scaling by it gives silence.
    m_R1[0] = 0.0f;
    for (int a = 1; a < 16; ++a)
        m_R1[a] = static_cast<float>(2.0 / ((1 << (a + 1)) - 1));
    m_Q[0] = 0.0f;
    for (int c = 1; c < 18; ++c)
        m_Q[c] = static_cast<float>(2.0 / kLayer2Steps[c]);
    // Scale factors of ISO/IEC 11172-3 (2 x 2^(-i/3)) times 32768.
    for (int i = 0; i < 64; ++i)
        m_SF[i] = static_cast<float>(65536.0L * std::pow(2.0L, -i / 3.0L));
    // Splits a grouped code into three base-3 digits, lowest first, each centred on zero: v = 5
    // gives 1, 0, -1. All 32 five-bit codes have an entry, so 27 to 31, which no valid triple
    // produces, still index inside the table and yield digits in range. The next two tables do the
    // same with bases 5 and 9.
    for (int v = 0; v < 32; ++v)
        for (int d = 0, r = v; d < 3; ++d, r /= 3)
            m_Degroup3[v][d] = static_cast<int8_t>(r % 3 - 1);
    for (int v = 0; v < 128; ++v)
        for (int d = 0, r = v; d < 3; ++d, r /= 5)
            m_Degroup5[v][d] = static_cast<int8_t>(r % 5 - 2);
    for (int v = 0; v < 1024; ++v)
        for (int d = 0, r = v; d < 3; ++d, r /= 9)
            m_Degroup9[v][d] = static_cast<int16_t>(r % 9 - 4);
}

void CMpegAudioDecoder::BuildLayer3Tables()
{
    // Four steps double the gain: entry 156 is 1 and entry 160 is 2.
    for (int i = 0; i < 262; ++i)
        m_GainTable[i] = static_cast<float>(std::pow(2.0L, (i - 156) / 4.0L));
    // s picks the step, a factor of 2^-0.5 or 2^-1, and p simply adds to f: s = 1, p = 2, f = 3
    // gives 2^-5.
    for (int s = 0; s < 2; ++s)
        for (int p = 0; p < 4; ++p)
            for (int f = 0; f < 32; ++f)
                m_ScaleFactorTable[s][p][f] = static_cast<float>(std::pow(2.0L, -0.5L * (1 + s) * (f + p)));
    for (int i = 0; i < 64; ++i) {
        // The index is biased by 32 to admit negative values, and the cube root of the magnitude
        // keeps the sign: i = 40 holds 8^(4/3) = 16, i = 24 holds -16.
        const long double v = i - 32;
        m_Pow43Small[i] = static_cast<float>(v * std::cbrt(std::fabs(v)));
    }
    for (int i = 0; i < 8; ++i)
        m_SubblockGainTable[i] = static_cast<float>(std::pow(2.0L, -2.0L * i));
    for (int i = 0; i < 8; ++i) {
        const long double c = kAntialiasCoefficients[i];
        // Dividing by the root makes the squares of each pair add up to 1, so the butterfly is a
        // rotation and keeps the energy.
        const long double root = std::sqrt(1 + c * c);
        m_AntialiasTable[i][0] = static_cast<float>(1 / root);
        m_AntialiasTable[i][1] = static_cast<float>(c / root);
    }
    const long double pi = 3.14159265358979323846264338327950288L;
    const long double sqrt2 = std::sqrt(2.0L);
    for (int m = 0; m < 2; ++m) {
        const long double scale = m ? sqrt2 : 1;
        for (int p = 0; p < 16; ++p) {
            long double kL, kR;
            if (p < 7) {
                // This is tan(a) / (1 + tan(a)) written with sine and cosine, which stays finite
                // at p = 6, where a is a right angle. p = 3 gives both sides half of scale.
                const long double a = p * pi / 12;
                kL = std::sin(a) / (std::sin(a) + std::cos(a)) * scale;
                kR = std::cos(a) / (std::sin(a) + std::cos(a)) * scale;
            } else {
                // 7 is the illegal position; 8..15 (only reachable with 4-bit scale factors)
                // lie outside the ratios as well and are decoded the same way: left as decoded,
                // right silent (left/right) or equal to left (middle/side).
                kL = 1;
                kR = m ? 1 : 0;
            }
            m_IntensityRatioTable[m][p][0] = static_cast<float>(kL);
            m_IntensityRatioTable[m][p][1] = static_cast<float>(kR);
        }
    }
    for (int s = 0; s < 2; ++s) {
        const long double io = std::pow(2.0L, -(s + 1) / 4.0L);
        for (int m = 0; m < 2; ++m) {
            const long double scale = m ? sqrt2 : 1;
            // Tables for field widths of 0 to 5 bits lie end to end: width b starts at 2^b - 1, so
            // b = 3, p = 5 is entry 12. They fill entries 0 to 62; 63 is left over and zeroed.
            float(*table)[2] = m_LsfIntensityTable[s][m];
            table[63][0] = table[63][1] = 0.0f;
            for (int b = 0; b <= 5; ++b) {
                const int positions = 1 << b;
                for (int p = 0; p < positions; ++p) {
                    long double kL = 1, kR = 1;
                    // The highest position of each width is the illegal one and carries no ratio.
                    // Otherwise odd positions attenuate the left and even ones the right: p = 5
                    // gives io^3 on the left.
                    if (p == positions - 1) {
                        kL = 1;
                        kR = m ? 1 : 0;
                    } else {
                        if (p % 2 == 1)
                            kL = std::pow(io, (p + 1) / 2);
                        else if (p >= 2)
                            kR = std::pow(io, p / 2);
                        kL *= scale;
                        kR *= scale;
                    }
                    table[positions - 1 + p][0] = static_cast<float>(kL);
                    table[positions - 1 + p][1] = static_cast<float>(kR);
                }
            }
        }
    }
}

// Rounds 24 kHz to a count of subbands, each fs / 64 wide, capped at 31; 44100 gives 35, hence 31.
// The committed rate must be nonzero by then.
int CMpegAudioDecoder::SubbandLimit() const
{
    const int fs = m_nCommittedRate;
    const int limit = (24000 * 64 + fs / 2) / fs;
    return std::min(limit, 31);
}

int CMpegAudioDecoder::PrepareStream(const uint8_t* bytes, int length)
{
    // Cleared first, so a failed preparation leaves DecodeFrame refusing frames instead of running
    // the previous stream's layer decoder.
    m_pfnLayerDecoder = nullptr;
    MpegStreamInfo info;
    if (!ReadStreamInfo(bytes, length, info, 1))
        return 0;
    SynthReset();
    switch (info.layer) {
    case 1:
        SetupLayer1(info);
        m_pfnLayerDecoder = &CMpegAudioDecoder::DecodeLayer1;
        break;
    case 2:
        if (!SetupLayer2(info))
            return 0;
        m_pfnLayerDecoder = &CMpegAudioDecoder::DecodeLayer2;
        break;
    default:
        SetupLayer3(info);
        m_pfnLayerDecoder = &CMpegAudioDecoder::DecodeLayer3;
        break;
    }
    return 1;
}

// On entry job.inputBytes is what the caller has; on success it becomes the frame's length, the
// distance to the next frame.
int CMpegAudioDecoder::DecodeFrame(MpegFrameJob& job)
{
    if (!m_pfnLayerDecoder) {
        SetError(MPA_ERR_NOT_PREPARED);
        return 0;
    }
    if (job.inputBytes <= 4) {
        SetError(MPA_ERR_NEED_DATA);
        return 0;
    }
    if (!ParseHeader(job.input, job))
        return 0;
    job.bitrate = kBitrateKbps[BitrateRow(job.version, job.layer)][job.bitrateIndex] * 1000;
    // Every frame's length uses the committed sample rate, not the frame's own index.
    m_nFrameBytes = FrameLength(job.layer, job.version, job.bitrate, m_nCommittedRate, job.padding);
    if (job.inputBytes < m_nFrameBytes) {
        SetError(MPA_ERR_NEED_DATA);
        return 0;
    }
    // The layer decoders trust the frame body. They read a private copy whose zeroed tail covers
    // every bit a damaged body can ask for, so no frame makes them read past our memory or the
    // caller's buffer.
    std::memcpy(m_FrameCopy, job.input, m_nFrameBytes);
    const int readEnd = m_pfnLayerDecoder == &CMpegAudioDecoder::DecodeLayer3 ? 64 : kLayer12ReadBytes;
    // A 417-byte layer 3 frame gets 8 zero bytes, a 24-byte one is zeroed up to byte 64. The cap
    // keeps the fill inside m_FrameCopy.
    const int tailEnd = std::min(kFrameCopyBytes, std::max(m_nFrameBytes + 8, readEnd));
    std::memset(m_FrameCopy + m_nFrameBytes, 0, tailEnd - m_nFrameBytes);
    (this->*m_pfnLayerDecoder)(job, m_FrameCopy, static_cast<int16_t*>(job.output));
    job.inputBytes = m_nFrameBytes;
    job.outputBytes = m_nCommittedPcmBytes;
    return 1;
}
