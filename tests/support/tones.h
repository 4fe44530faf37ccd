#pragma once
// Sine tones for sound tests, and the reading of a recording back into tones: where each one
// starts and ends, its pitch and its level. Distinct pitches tell tracks apart in a recording.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
    double frequency = 0;       // Hz, from the median period
    double rms = 0;             // level over the whole tone
    double Seconds() const { return end - start; }
};

// The rising zero crossings in samples[from, to), placed to a fraction of a sample, in seconds.
// With hysteresis, so that dither around zero counts no extra crossings.
inline std::vector<double> RisingCrossings(const std::vector<std::int16_t>& samples, int rate, std::size_t from,
                                           std::size_t to, double threshold = 500)
{
    std::vector<double> rising;
    bool armed = false;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, samples.size()); ++i) {
        if (samples[i] < -threshold / 4) armed = true;
        if (armed && samples[i - 1] < 0 && samples[i] >= 0) {
            const double a = samples[i - 1], b = samples[i];
            rising.push_back((static_cast<double>(i) - 1 + a / (a - b)) / rate);
            armed = false;
        }
    }
    return rising;
}

// The tones in mono 16-bit samples: runs of 5 ms windows whose level is above `threshold`. A
// silent window inside a tone (a dropout) splits it in two. The pitch is the median period's, so
// that a hole shorter than a window (which lengthens one period) does not pass for a wrong pitch;
// IrregularPeriods finds both.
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
        // Level from the tone's middle: its edges fall into windows half silent.
        const std::size_t inner = to - from > 6 * window ? 2 * window : 0;
        for (std::size_t i = from + inner; i < to - inner; ++i) energy += static_cast<double>(samples[i]) * samples[i];
        t.rms = std::sqrt(energy / static_cast<double>(to - from - 2 * inner));
        const std::vector<double> rising = RisingCrossings(samples, rate, from, to, threshold);
        std::vector<double> periods;
        for (std::size_t k = 0; k + 1 < rising.size(); ++k) periods.push_back(rising[k + 1] - rising[k]);
        if (!periods.empty()) {
            std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
            t.frequency = 1 / periods[periods.size() / 2];
        }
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

// The tones with those split by a hole of at most `maxHole` seconds (a cycle the sound server
// missed: this machine loses its processors now and then) joined again, if both halves have one
// pitch; `joined` counts the holes.
inline std::vector<Tone> JoinHoles(const std::vector<Tone>& tones, double maxHole, int& joined)
{
    joined = 0;
    std::vector<Tone> out;
    for (const Tone& t : tones) {
        if (!out.empty()) {
            Tone& last = out.back();
            if (t.start - last.end <= maxHole && std::abs(t.frequency - last.frequency) <= 0.03 * last.frequency) {
                const double a = last.Seconds(), b = t.Seconds();
                last.rms = std::sqrt((last.rms * last.rms * a + t.rms * t.rms * b) / (a + b));
                if (b > a) last.frequency = t.frequency;
                last.end = t.end;
                ++joined;
                continue;
            }
        }
        out.push_back(t);
    }
    return out;
}

// A stretch of a tone whose periods (one rising zero crossing to the next) are off 1/hz by more
// than the tolerance, one after another. A hole (the server played silence for a cycle and then
// went on where it had stopped) lengthens the one or two periods it falls into by its own length;
// a moment at a wrong rate changes many periods, each a little.
struct Irregularity {
    double at = 0;       // seconds into the recording
    double seconds = 0;  // from the first irregular period's start to the last one's end
    int periods = 0;
    double extra = 0;    // seconds beyond `periods` periods at the pitch: a hole's length
    bool WrongPitch() const { return periods >= 4; }
};

// The irregular stretches of `tone` that its very edges do not explain (an encoder's onset, a
// resampler's ringing: the first and last 8 ms).
inline std::vector<Irregularity> IrregularPeriods(const std::vector<std::int16_t>& samples, int rate, const Tone& tone,
                                                  double hz, double tolerance = 0.02)
{
    const std::vector<double> rising =
        RisingCrossings(samples, rate, static_cast<std::size_t>(tone.start * rate), static_cast<std::size_t>(tone.end * rate));
    auto off = [&](std::size_t k) { return std::abs((rising[k + 1] - rising[k]) * hz - 1) > tolerance; };
    std::vector<Irregularity> found;
    for (std::size_t k = 0; k + 1 < rising.size();) {
        if (!off(k)) {
            ++k;
            continue;
        }
        std::size_t end = k + 1;
        while (end + 1 < rising.size() && off(end)) ++end;
        const Irregularity r{rising[k], rising[end] - rising[k], static_cast<int>(end - k),
                             rising[end] - rising[k] - static_cast<double>(end - k) / hz};
        if (r.at + r.seconds >= tone.start + 0.008 && r.at <= tone.end - 0.008) found.push_back(r);
        k = end;
    }
    return found;
}

// The irregular stretches, one a line, for a test's message.
inline std::string DescribeIrregular(const std::vector<Irregularity>& found, const Tone& tone)
{
    std::string s;
    char line[160];
    for (const Irregularity& r : found) {
        std::snprintf(line, sizeof line, "    %.1f ms into the tone at %.3f s: %d periods in %.2f ms, %+.2f ms (%s)\n",
                      (r.at - tone.start) * 1000, tone.start, r.periods, r.seconds * 1000, r.extra * 1000,
                      r.WrongPitch() ? "wrong pitch" : r.extra > 0 ? "hole" : "skip");
        s += line;
    }
    return s;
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
