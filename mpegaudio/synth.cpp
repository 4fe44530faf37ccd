// Polyphase synthesis: a 32-point DCT per slot into a ring of the last 16 DCT outputs per
// channel, and a 512-tap window folded onto that ring, producing 16-bit samples.

#include <cmath>
#include <cstring>

#include <emmintrin.h>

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


// The window rows re-laid out for four outputs at a time: for output block b (j = 4b .. 4b + 3
// in the first half, i = 4b .. 4b + 3 in the second) and tap k, the four window values of the
// first and of the second product. Each lane still sums its products in the order k = 0..7, as
// the scalar form does.
struct VectorWindow {
    alignas(16) float first[4][8][2][4];   // j = 0..15: W[16j + 2k], W[16j + 2k + 1]
    alignas(16) float second[4][8][2][4];  // i = 0..14 (lane 15 unused): W[255 - 16i - 2k], W[254 - 16i - 2k]
    VectorWindow()
    {
        const float* w = kSynthesisWindow;
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < 8; ++k)
                for (int lane = 0; lane < 4; ++lane) {
                    const int j = 4 * b + lane;
                    first[b][k][0][lane] = w[16 * j + 2 * k];
                    first[b][k][1][lane] = w[16 * j + 2 * k + 1];
                    const int i = 4 * b + lane;
                    second[b][k][0][lane] = i < 15 ? w[255 - 16 * i - 2 * k] : 0.0f;
                    second[b][k][1][lane] = i < 15 ? w[254 - 16 * i - 2 * k] : 0.0f;
                }
    }
};
const VectorWindow kVectorWindow;

inline __m128 Reverse(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

inline __m128i ToSamples(__m128 s)
{
    // Clamp (NaN from damaged data becomes the top value), then truncate toward zero.
    s = _mm_min_ps(s, _mm_set1_ps(32767.0f));
    s = _mm_max_ps(s, _mm_set1_ps(-32768.0f));
    return _mm_cvttps_epi32(s);
}

// The 32 samples of one slot into out[0..31], from the ring at offset o.
void Window32(const float* h, int o, int16_t* out)
{
    alignas(16) int32_t samples[32];
    for (int b = 0; b < 4; ++b) {
        // Outputs j = 4b .. 4b + 3: H[o + 16 + j + 64k] ascending, H[o + 48 - j + 64k] descending.
        __m128 acc = _mm_setzero_ps();
        for (int k = 0; k < 8; ++k) {
            const float* blockA = h + ((o + 64 * k) & 511);
            const float* blockB = h + ((o + 32 + 64 * k) & 511);
            const __m128 a = _mm_loadu_ps(blockA + 16 + 4 * b);
            const __m128 r = Reverse(_mm_loadu_ps(blockB + 16 - 4 * b - 3));
            const __m128 t = _mm_sub_ps(_mm_mul_ps(a, _mm_load_ps(kVectorWindow.first[b][k][0])),
                                        _mm_mul_ps(r, _mm_load_ps(kVectorWindow.first[b][k][1])));
            acc = _mm_add_ps(acc, t);
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(samples + 4 * b), ToSamples(acc));
    }
    {
        float s = 0.0f;
        for (int k = 0; k < 8; ++k)
            s += h[(o + 32 + 64 * k) & 511] * kSynthesisWindow[256 + k];
        samples[16] = _mm_cvtsi128_si32(ToSamples(_mm_set1_ps(s)));
    }
    alignas(16) int32_t tail[16];
    for (int b = 0; b < 4; ++b) {
        // Outputs 17 + i, i = 4b .. 4b + 3: H[o + 31 - i + 64k] descending, H[o + 33 + i + 64k]
        // ascending (lane i = 15 reads valid ring cells and is dropped).
        __m128 acc = _mm_setzero_ps();
        for (int k = 0; k < 8; ++k) {
            const float* blockA = h + ((o + 64 * k) & 511);
            const float* blockB = h + ((o + 32 + 64 * k) & 511);
            const __m128 d = Reverse(_mm_loadu_ps(blockA + 31 - 4 * b - 3));
            const __m128 u = _mm_loadu_ps(blockB + 1 + 4 * b);
            const __m128 t = _mm_add_ps(_mm_mul_ps(d, _mm_load_ps(kVectorWindow.second[b][k][0])),
                                        _mm_mul_ps(u, _mm_load_ps(kVectorWindow.second[b][k][1])));
            acc = _mm_add_ps(acc, t);
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(tail + 4 * b), ToSamples(acc));
    }
    for (int i = 0; i < 15; ++i)
        samples[17 + i] = tail[i];
    for (int j = 0; j < 32; ++j)
        out[j] = static_cast<int16_t>(samples[j]);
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

void WindowMono16(const float* ring, int o, int16_t* out) { Window32(ring, o, out); }

void WindowStereo16(const float* ring, int o, int16_t* out)
{
    int16_t samples[32];
    Window32(ring, o, samples);
    for (int j = 0; j < 32; ++j)
        out[2 * j] = samples[j];
}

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
