#pragma once
// Sine tones for sound tests, and the reading of a recording back into tones: where each one
// starts and ends, its pitch and its level. Distinct pitches tell tracks apart in a recording.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Interleaved PCM of a sine: 16-bit signed little-endian, or 8-bit unsigned around 128 (the
// amplitude is then scaled to 8 bits); every channel carries the same samples.
inline std::string SineTone(double frequency, double seconds, int rate, int channels, int bits, int amplitude)
{
    const auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
    std::string pcm;
    pcm.reserve(frames * static_cast<std::size_t>(channels * bits / 8));
    for (std::size_t i = 0; i < frames; ++i) {
        double v = amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c) {
            if (bits == 16) {
                auto s = static_cast<std::int16_t>(std::lround(v));
                pcm += static_cast<char>(s & 0xFF);
                pcm += static_cast<char>((s >> 8) & 0xFF);
            } else {
                pcm += static_cast<char>(128 + std::lround(v / 256));
            }
        }
    }
    return pcm;
}

struct Tone {
    double start = 0, end = 0;  // seconds into the recording
    double frequency = 0;       // Hz, from the zero crossings
    double rms = 0;             // level over the whole tone
    double Seconds() const { return end - start; }
};

// The tones in mono 16-bit samples: runs of 5 ms windows whose level is above `threshold`. A
// silent window inside a tone (a dropout) splits it in two.
inline std::vector<Tone> FindTones(const std::vector<std::int16_t>& samples, int rate, double threshold = 500)
{
    const std::size_t window = static_cast<std::size_t>(rate) / 200;
    std::vector<Tone> tones;
    bool inTone = false;
    std::size_t from = 0;
    auto close = [&](std::size_t to) {
        Tone t;
        t.start = static_cast<double>(from) / rate;
        t.end = static_cast<double>(to) / rate;
        double energy = 0;
        int crossings = 0, sign = 0;
        std::size_t first = 0, last = 0;
        // Pitch and level from the tone's middle: its edges fall into windows half silent.
        const std::size_t inner = to - from > 6 * window ? 2 * window : 0;
        for (std::size_t i = from + inner; i < to - inner; ++i) {
            energy += static_cast<double>(samples[i]) * samples[i];
            // With hysteresis, so that dither around zero counts no extra crossings.
            const int now = samples[i] > threshold / 4 ? 1 : samples[i] < -threshold / 4 ? -1 : sign;
            if (sign != 0 && now != sign) {
                if (crossings++ == 0) first = i;
                last = i;
            }
            sign = now;
        }
        t.rms = std::sqrt(energy / static_cast<double>(to - from - 2 * inner));
        // Half a period from one crossing to the next.
        if (crossings > 1) t.frequency = (crossings - 1) / 2.0 * rate / static_cast<double>(last - first);
        tones.push_back(t);
    };
    for (std::size_t at = 0; at + window <= samples.size(); at += window) {
        double energy = 0;
        for (std::size_t i = at; i < at + window; ++i) energy += static_cast<double>(samples[i]) * samples[i];
        const bool loud = std::sqrt(energy / static_cast<double>(window)) > threshold;
        if (loud && !inTone) {
            inTone = true;
            from = at;
        } else if (!loud && inTone) {
            inTone = false;
            close(at);
        }
    }
    if (inTone) close(samples.size() / window * window);
    return tones;
}

inline std::string Describe(const std::vector<Tone>& tones)
{
    std::string s;
    char line[128];
    for (const Tone& t : tones) {
        std::snprintf(line, sizeof line, "  %.3f-%.3f s (%.3f s) %.0f Hz rms %.0f\n", t.start, t.end, t.Seconds(),
                      t.frequency, t.rms);
        s += line;
    }
    return s;
}

}  // namespace testing_support
