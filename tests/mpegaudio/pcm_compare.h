#pragma once
// Comparison of decoded PCM with a reference: best alignment within a shift window, then the
// RMS and the largest difference over the common length.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct PcmComparison {
    long shift = 0;     // ours[i + shift] is compared with reference[i] (in samples)
    long compared = 0;  // samples compared
    double rms = 0;
    int maxDiff = 0;
};

// `negate` compares -ours with the reference. Shifts are whole sample frames (channels samples).
inline PcmComparison ComparePcm(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, int channels,
                                long maxShiftFrames, bool negate)
{
    const double sign = negate ? -1.0 : 1.0;
    auto range = [&](long shift, long& lo, long& hi) {
        lo = shift < 0 ? -shift : 0;
        hi = std::min<long>(static_cast<long>(reference.size()), static_cast<long>(ours.size()) - shift);
    };
    PcmComparison best;
    double bestScore = -1;
    for (long f = -maxShiftFrames; f <= maxShiftFrames; ++f) {
        const long shift = f * channels;
        long lo, hi;
        range(shift, lo, hi);
        if (hi - lo < 1024)
            continue;
        // A sparse pass picks the alignment; the exact figures follow for the chosen one.
        double sum = 0;
        long count = 0;
        for (long i = lo; i < hi; i += 61) {
            const double d = sign * ours[i + shift] - reference[i];
            sum += d * d;
            ++count;
        }
        const double score = sum / count;
        if (bestScore < 0 || score < bestScore) {
            bestScore = score;
            best.shift = shift;
        }
    }
    long lo, hi;
    range(best.shift, lo, hi);
    double sum = 0;
    for (long i = lo; i < hi; ++i) {
        const double d = sign * ours[i + best.shift] - reference[i];
        sum += d * d;
        best.maxDiff = std::max(best.maxDiff, static_cast<int>(std::abs(d)));
    }
    best.compared = hi - lo;
    best.rms = best.compared > 0 ? std::sqrt(sum / best.compared) : 0;
    return best;
}

// Low-passes each channel of interleaved PCM with a windowed-sinc FIR (cutoff as a fraction of
// the sampling frequency), keeping the length; used to compare band-limited decodes below
// their limit.
inline std::vector<int16_t> LowPass(const std::vector<int16_t>& pcm, int channels, double cutoff)
{
    const int taps = 255, half = taps / 2;
    std::vector<double> h(taps);
    const double pi = 3.14159265358979323846;
    double sum = 0;
    for (int i = 0; i < taps; ++i) {
        const int n = i - half;
        const double sinc = n == 0 ? 2 * cutoff : std::sin(2 * pi * cutoff * n) / (pi * n);
        const double window = 0.42 - 0.5 * std::cos(2 * pi * i / (taps - 1)) + 0.08 * std::cos(4 * pi * i / (taps - 1));
        h[i] = sinc * window;
        sum += h[i];
    }
    for (auto& v : h)
        v /= sum;
    const long frames = static_cast<long>(pcm.size()) / channels;
    std::vector<int16_t> out(pcm.size());
    for (int c = 0; c < channels; ++c) {
        for (long t = 0; t < frames; ++t) {
            double acc = 0;
            for (int i = 0; i < taps; ++i) {
                const long s = t + i - half;
                if (s >= 0 && s < frames)
                    acc += h[i] * pcm[s * channels + c];
            }
            out[t * channels + c] = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, acc))));
        }
    }
    return out;
}

// Compares below `cutoff` (a fraction of fs): both signals are cut to their common aligned span,
// low-passed, and compared away from the filter's edges.
inline PcmComparison CompareBelow(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, int channels,
                                  long shift, double cutoff)
{
    const long lo = shift < 0 ? -shift : 0;
    const long hi = std::min<long>(static_cast<long>(reference.size()), static_cast<long>(ours.size()) - shift);
    std::vector<int16_t> a(ours.begin() + lo + shift, ours.begin() + hi + shift);
    std::vector<int16_t> b(reference.begin() + lo, reference.begin() + hi);
    a = LowPass(a, channels, cutoff);
    b = LowPass(b, channels, cutoff);
    const long edge = 256L * channels;
    PcmComparison result;
    if (static_cast<long>(a.size()) <= 2 * edge)
        return result;
    double sum = 0;
    for (long i = edge; i < static_cast<long>(a.size()) - edge; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
        result.maxDiff = std::max(result.maxDiff, static_cast<int>(std::abs(d)));
    }
    result.shift = shift;
    result.compared = static_cast<long>(a.size()) - 2 * edge;
    result.rms = std::sqrt(sum / result.compared);
    return result;
}
