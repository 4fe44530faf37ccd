// Polyphase synthesis: a 32-point DCT per slot into a ring of the last 16 DCT outputs per
// channel, and a 512-tap window folded onto that ring, producing 16-bit samples.

#include <cmath>
#include <cstring>

#include "mpeg_audio_decoder.h"
#include "tables.h"

namespace {

// One butterfly stage over blocks of length L: sums to the first half, scaled differences
// to the second.
inline void Butterflies(const float* src, float* dst, int length, const float* c)
{
    const int half = length / 2;
    for (int base = 0; base < 32; base += length) {
        for (int i = 0; i < half; ++i) {
            const float lo = src[base + i];
            const float hi = src[base + length - 1 - i];
            dst[base + i] = lo + hi;
            dst[base + half + i] = (lo - hi) * c[i];
        }
    }
}

// One recombination stage over blocks of length L: even outputs from the first half, odd
// outputs as sums of neighbours of the second.
inline void Recombine(const float* src, float* dst, int length)
{
    const int half = length / 2;
    for (int base = 0; base < 32; base += length) {
        for (int n = 0; n < half; ++n)
            dst[base + 2 * n] = src[base + n];
        for (int n = 0; n < half - 1; ++n)
            dst[base + 2 * n + 1] = src[base + half + n] + src[base + half + n + 1];
        dst[base + length - 1] = src[base + length - 1];
    }
}

inline int16_t ClipSample(float s)
{
    // Clamp before converting (also maps NaN from damaged data to a defined value), then drop
    // the fraction toward zero.
    float c = s < 32767.0f ? s : 32767.0f;
    c = c > -32768.0f ? c : -32768.0f;
    return static_cast<int16_t>(static_cast<int>(c));
}

template <int Step>
void Window16(const float* h, int o, int16_t* out)
{
    const float* w = kSynthesisWindow;
    for (int j = 0; j < 16; ++j) {
        float s = 0.0f;
        for (int k = 0; k < 8; ++k)
            s += h[(o + 16 + j + 64 * k) & 511] * w[16 * j + 2 * k] - h[(o + 48 - j + 64 * k) & 511] * w[16 * j + 2 * k + 1];
        out[j * Step] = ClipSample(s);
    }
    float s = 0.0f;
    for (int k = 0; k < 8; ++k)
        s += h[(o + 32 + 64 * k) & 511] * w[256 + k];
    out[16 * Step] = ClipSample(s);
    for (int i = 0; i < 15; ++i) {
        float t = 0.0f;
        for (int k = 0; k < 8; ++k)
            t += h[(o + 31 - i + 64 * k) & 511] * w[255 - 16 * i - 2 * k] + h[(o + 33 + i + 64 * k) & 511] * w[254 - 16 * i - 2 * k];
        out[(17 + i) * Step] = ClipSample(t);
    }
}

}  // namespace

void Dct32(const float* x, int stride, float* y, const MpegDspTables& t)
{
    float a[32], b[32];
    const float* c16 = t.dct;
    for (int i = 0; i < 16; ++i) {
        const float lo = x[i * stride];
        const float hi = x[(31 - i) * stride];
        a[i] = lo + hi;
        a[16 + i] = (lo - hi) * c16[i];
    }
    Butterflies(a, b, 16, t.dct + 16);
    Butterflies(b, a, 8, t.dct + 24);
    Butterflies(a, b, 4, t.dct + 28);
    Butterflies(b, a, 2, t.dct + 30);
    Recombine(a, b, 4);
    Recombine(b, a, 8);
    Recombine(a, b, 16);
    Recombine(b, y, 32);
}

void WindowMono16(const float* ring, int o, int16_t* out) { Window16<1>(ring, o, out); }
void WindowStereo16(const float* ring, int o, int16_t* out) { Window16<2>(ring, o, out); }

void CMpegAudioDecoder::SynthReset()
{
    std::memset(m_SynthHistory, 0, sizeof m_SynthHistory);
    m_SynthOffset[0] = 0;
    m_SynthOffset[1] = 0;
}

void CMpegAudioDecoder::SynthSlotsMono(const float* samples, int16_t* out, int slots)
{
    float* ring = m_SynthHistory[0];
    int o = m_SynthOffset[0];
    for (int s = 0; s < slots; ++s) {
        Dct32(samples, 1, ring + o, m_Dsp);
        WindowMono16(ring, o, out);
        o = (o - 32) & 511;
        samples += 64;
        out += 32;
    }
    m_SynthOffset[0] = o;
}

void CMpegAudioDecoder::SynthSlotsStereo(const float* samples, int16_t* out, int slots)
{
    int o = m_SynthOffset[0];
    for (int s = 0; s < slots; ++s) {
        Dct32(samples, 2, m_SynthHistory[0] + o, m_Dsp);
        Dct32(samples + 1, 2, m_SynthHistory[1] + o, m_Dsp);
        WindowStereo16(m_SynthHistory[0], o, out);
        WindowStereo16(m_SynthHistory[1], o, out + 1);
        o = (o - 32) & 511;
        samples += 64;
        out += 64;
    }
    m_SynthOffset[0] = o;
}

void CMpegAudioDecoder::SynthGranuleMono(const float* granule, int16_t* out, int)
{
    float* ring = m_SynthHistory[0];
    int o = m_SynthOffset[0];
    for (int s = 0; s < 18; ++s) {
        Dct32(granule + 32 * s, 1, ring + o, m_Dsp);
        WindowMono16(ring, o, out + 32 * s);
        o = (o - 32) & 511;
    }
    m_SynthOffset[0] = o;
}

void CMpegAudioDecoder::SynthGranuleStereo(const float* granule, int16_t* out, int channel)
{
    float* ring = m_SynthHistory[channel];
    int o = m_SynthOffset[channel];
    for (int s = 0; s < 18; ++s) {
        Dct32(granule + 32 * s, 1, ring + o, m_Dsp);
        WindowStereo16(ring, o, out + 64 * s + channel);
        o = (o - 32) & 511;
    }
    m_SynthOffset[channel] = o;
}

void BuildDspTables(MpegDspTables& t)
{
    const double pi = 3.14159265358979323846;
    int i = 0;
    for (int n = 16; n >= 1; n /= 2)
        for (int k = 0; k < n; ++k)
            t.dct[i++] = static_cast<float>(0.5 / std::cos((2 * k + 1) * pi / (4 * n)));
    for (int k = 0; k < 18; ++k)
        t.c72[k] = static_cast<float>(2 * std::cos((2 * k + 1) * pi / 72));
    for (int k = 0; k < 9; ++k)
        t.c36[k] = static_cast<float>(2 * std::cos((2 * k + 1) * pi / 36));
    for (int r = 0; r < 9; ++r)
        for (int j = 0; j < 4; ++j)
            t.c9[r][j] = static_cast<float>(std::cos(r * (2 * j + 1) * pi / 18));
    for (int k = 0; k < 6; ++k)
        t.c24[k] = static_cast<float>(std::cos((2 * k + 1) * pi / 24));
    for (int k = 0; k < 3; ++k)
        t.c12[k] = static_cast<float>(2 * std::cos((2 * k + 1) * pi / 12));
    t.r3 = static_cast<float>(2 * std::cos(pi / 6));
    // Windows of the four block types, with the signs that fold the transforms' symmetries.
    for (int k = 0; k < 36; ++k) {
        const double normal = std::sin(pi / 36 * (k + 0.5));
        double start, stop;
        if (k < 18)
            start = normal;
        else if (k < 24)
            start = 1;
        else if (k < 30)
            start = std::sin(pi / 12 * (k - 18 + 0.5));
        else
            start = 0;
        if (k < 6)
            stop = 0;
        else if (k < 12)
            stop = std::sin(pi / 12 * (k - 6 + 0.5));
        else if (k < 18)
            stop = 1;
        else
            stop = normal;
        const double shortWindow = k < 12 ? std::sin(pi / 12 * (k + 0.5)) : 0;
        const double longSign = k >= 9 ? -1 : 1;
        const double shortSign = k >= 3 && k < 12 ? -1 : 1;
        t.imdctWindow[0][k] = static_cast<float>(longSign * normal);
        t.imdctWindow[1][k] = static_cast<float>(longSign * start);
        t.imdctWindow[2][k] = static_cast<float>(shortSign * shortWindow);
        t.imdctWindow[3][k] = static_cast<float>(longSign * stop);
    }
}
