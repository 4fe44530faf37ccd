// GLIMMORA_AUDIO=alsa[:NAME]: a real sound card, or PipeWire and PulseAudio through their ALSA
// plugins. The card keeps its own pace. What the machinery needs of it, and how each is made
// certain on sound servers as well as on cards:
// - Start: the start threshold is one period, and a stream that holds less when everything
//   written has been handed over is started explicitly, so that a track of any length is heard.
// - End: everything handed over has been heard once the stream has underrun (state XRUN) or its
//   delay reads 0. A plugin's delay may stay above 0 for ever after the end (the pulse plugin keeps
//   its server latency), so once nothing more is coming, the delay read when the server last took
//   frames from the buffer fixes a deadline that ends the wait whatever the delay says afterwards.
//   And nothing counts as heard before it could have played at the stream's rate from a server's
//   start: the pulse plugin may read a delay of 0 while its server still plays.
// - Underruns are recovered, with a pause before the next try; waits for room sleep in the
//   device's poll descriptors, never in a loop.
// - A device that is gone (a dead server answers every write with -EPIPE however often it is
//   recovered; an unplugged card with -ENODEV; a stopped one takes nothing at all) fails at once.
#include "backend.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::audio {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kBufferMicroseconds = 500000;
constexpr unsigned kPeriodMicroseconds = 100000;
// Errors in a row, each after a recovery, that mean the device is gone rather than late.
constexpr int kRetries = 3;
// A device that takes no frame for this long while it has no room is not playing any more.
constexpr auto kStall = std::chrono::seconds(3);
// What the last delay reading may be off by: the server's own latency and the poll interval.
constexpr auto kEndSlack = std::chrono::milliseconds(60);
// How long a server may take to begin a stream (about one of its cycles).
constexpr auto kServerStart = std::chrono::milliseconds(40);

// ALSA reports to standard error by default, which would mix with the diagnostic trace.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaBackend final : public Backend {
public:
    explicit AlsaBackend(std::string device) : m_device(std::move(device)) {}
    ~AlsaBackend() override { Close(); }

    bool Open(const WaveFormat& format) override
    {
        static std::once_flag quiet;
        std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsa); });
        m_rate = format.sampleRate;
        m_widen = format.bitsPerSample == 8;
        // Always 16-bit to the device (see Widen).
        m_frameBytes = 2 * static_cast<std::size_t>(format.channels);
        // Non-blocking, so that neither the open nor a write can hang on a server that stalls.
        if (snd_pcm_open(&m_pcm, m_device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            m_pcm = nullptr;
            return false;
        }
        if (!Configure(format)) {
            Close();
            return false;
        }
        return true;
    }

    bool HasClock() const override { return true; }

    bool Play(const std::uint8_t* data, std::size_t bytes) override
    {
        if (m_widen) {
            Widen(data, bytes);
            data = m_wide.data();
            bytes = m_wide.size();
        }
        m_endDeadline.reset();
        auto left = static_cast<snd_pcm_uframes_t>(bytes / m_frameBytes);
        int failures = 0;
        Clock::time_point progress = Clock::now();
        if (!m_firstWrite) m_firstWrite = progress;
        while (left > 0 && !Interrupted()) {
            snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, data, left);
            if (n > 0) {
                data += static_cast<std::size_t>(n) * m_frameBytes;
                left -= static_cast<snd_pcm_uframes_t>(n);
                m_framesWritten += static_cast<std::uint64_t>(n);
                failures = 0;
                progress = Clock::now();
            } else if (n == 0 || n == -EAGAIN) {
                if (Clock::now() - progress > kStall) return false;
                // Wakes when a period's room is free; short, so that an interrupt is seen soon.
                if (snd_pcm_wait(m_pcm, 20) < 0) Pause(10);
            } else if (!Recover(static_cast<int>(n), ++failures)) {
                return false;
            }
        }
        return true;
    }

    bool Unheard(bool dry, std::uint64_t& frames) override
    {
        frames = 0;
        std::uint64_t unheard = 0;
        if (!Ask(dry, unheard)) return false;
        // Whatever the device says, nothing plays faster than its rate, nor begins at once.
        const Clock::time_point now = Clock::now();
        const Clock::time_point soonest =
            m_firstWrite ? *m_firstWrite + kServerStart + FramesToTime(m_framesWritten) : now;
        const auto floor = soonest > now ? static_cast<std::uint64_t>(
                                               std::chrono::duration_cast<std::chrono::microseconds>(soonest - now).count() *
                                               m_rate / 1000000 + 1)
                                         : 0;
        frames = unheard > floor ? unheard : floor;
        return true;
    }

    void Drop() override
    {
        m_endDeadline.reset();
        m_lastHeld.reset();
        m_firstWrite.reset();
        m_framesWritten = 0;
        if (m_pcm) {
            snd_pcm_drop(m_pcm);
            snd_pcm_prepare(m_pcm);
        }
        Backend::Drop();
    }

    void Close() override
    {
        if (m_pcm) snd_pcm_close(m_pcm);
        m_pcm = nullptr;
    }

private:
    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    Clock::duration FramesToTime(std::uint64_t frames) const
    {
        return std::chrono::microseconds(frames * 1000000 / static_cast<std::uint64_t>(m_rate));
    }

    // What the device itself says is still to be heard.
    bool Ask(bool dry, std::uint64_t& frames)
    {
        frames = 0;
        switch (snd_pcm_state(m_pcm)) {
        case SND_PCM_STATE_RUNNING:
        case SND_PCM_STATE_DRAINING:
        case SND_PCM_STATE_PAUSED:
            break;
        case SND_PCM_STATE_PREPARED: {
            const snd_pcm_sframes_t held = Held();
            if (held < 0) return held == -EPIPE || held == -ESTRPIPE;
            // Less than the start threshold, and nothing more coming: start it by hand.
            if (held > 0 && dry && snd_pcm_start(m_pcm) < 0) return false;
            frames = static_cast<std::uint64_t>(held);
            return true;
        }
        case SND_PCM_STATE_DISCONNECTED:
            return false;
        default:
            // Underrun (everything handed over has been played), or not set up: nothing unheard.
            return true;
        }
        snd_pcm_sframes_t delay = 0;
        if (int error = snd_pcm_delay(m_pcm, &delay); error < 0)
            return error == -EPIPE || error == -ESTRPIPE;
        if (delay <= 0) return true;
        // Playing on: the server has taken frames from the buffer since the last look. One that
        // has not begun yet, or has taken everything, does not.
        const snd_pcm_sframes_t held = Held();
        if (held < 0) return held == -EPIPE || held == -ESTRPIPE;
        const bool playing = m_lastHeld && held < *m_lastHeld;
        m_lastHeld = held;
        if (dry) {
            // The end is due when the last reading taken while playing says so.
            const Clock::time_point now = Clock::now();
            if (!m_endDeadline || playing)
                m_endDeadline = now + FramesToTime(static_cast<std::uint64_t>(delay)) + kEndSlack;
            else if (now >= *m_endDeadline)
                return true;
        }
        frames = static_cast<std::uint64_t>(delay);
        return true;
    }

    // Frames written and not yet taken from the buffer, or a negative error.
    snd_pcm_sframes_t Held()
    {
        const snd_pcm_sframes_t room = snd_pcm_avail(m_pcm);
        if (room < 0) return room;
        const auto size = static_cast<snd_pcm_sframes_t>(m_bufferFrames);
        return room < size ? size - room : 0;
    }

    // 8-bit samples go to the device as 16-bit ones. Some servers fill an underrun with zero
    // bytes whatever the format, and in unsigned 8-bit a zero is a full-scale click.
    void Widen(const std::uint8_t* data, std::size_t bytes)
    {
        m_wide.resize(2 * bytes);
        for (std::size_t i = 0; i < bytes; ++i) {
            const auto s = static_cast<std::uint16_t>((data[i] - 128) * 256);
            m_wide[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
            m_wide[2 * i + 1] = static_cast<std::uint8_t>(s >> 8);
        }
    }

    bool Configure(const WaveFormat& format)
    {
        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        const snd_pcm_format_t sample = SND_PCM_FORMAT_S16_LE;
        unsigned buffer = kBufferMicroseconds, period = kPeriodMicroseconds;
        if (snd_pcm_hw_params_any(m_pcm, hw) < 0 || snd_pcm_hw_params_set_rate_resample(m_pcm, hw, 1) < 0 ||
            snd_pcm_hw_params_set_access(m_pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
            snd_pcm_hw_params_set_format(m_pcm, hw, sample) < 0 ||
            snd_pcm_hw_params_set_channels(m_pcm, hw, static_cast<unsigned>(format.channels)) < 0 ||
            snd_pcm_hw_params_set_rate(m_pcm, hw, static_cast<unsigned>(format.sampleRate), 0) < 0 ||
            snd_pcm_hw_params_set_buffer_time_near(m_pcm, hw, &buffer, nullptr) < 0 ||
            snd_pcm_hw_params_set_period_time_near(m_pcm, hw, &period, nullptr) < 0 || snd_pcm_hw_params(m_pcm, hw) < 0)
            return false;
        snd_pcm_uframes_t periodFrames = 0;
        if (snd_pcm_get_params(m_pcm, &m_bufferFrames, &periodFrames) < 0 || m_bufferFrames == 0) return false;
        if (periodFrames == 0 || periodFrames > m_bufferFrames) periodFrames = m_bufferFrames;

        snd_pcm_sw_params_t* sw;
        snd_pcm_sw_params_alloca(&sw);
        return snd_pcm_sw_params_current(m_pcm, sw) >= 0 &&
               snd_pcm_sw_params_set_start_threshold(m_pcm, sw, periodFrames) >= 0 &&
               snd_pcm_sw_params_set_avail_min(m_pcm, sw, periodFrames) >= 0 && snd_pcm_sw_params(m_pcm, sw) >= 0;
    }

    // After a failed write: true when the stream may be written again.
    bool Recover(int error, int failures)
    {
        if (failures > kRetries) return false;
        if (error == -EPIPE || error == -ESTRPIPE || error == -EINTR) {
            if (snd_pcm_recover(m_pcm, error, 1) < 0) return false;
        } else if (error != -EBADFD || snd_pcm_prepare(m_pcm) < 0) {
            return false;  // -ENODEV, -EIO and the like: the device is gone
        }
        // A real underrun plays on at the next write; a dead server fails it again, a little later.
        Pause(10 * failures);
        return true;
    }

    std::string m_device;
    snd_pcm_t* m_pcm = nullptr;
    int m_rate = 1;
    std::size_t m_frameBytes = 2;  // as the device takes them
    bool m_widen = false;
    std::vector<std::uint8_t> m_wide;
    snd_pcm_uframes_t m_bufferFrames = 0;
    // Set once nothing more is coming: when everything handed over has been heard at the latest.
    std::optional<Clock::time_point> m_endDeadline;
    std::optional<snd_pcm_sframes_t> m_lastHeld;  // frames in the buffer at the last look
    // Since the stream was last prepared: when it was first written, and how much.
    std::optional<Clock::time_point> m_firstWrite;
    std::uint64_t m_framesWritten = 0;
};

}  // namespace

std::unique_ptr<Backend> MakeAlsaBackend(std::string device) { return std::make_unique<AlsaBackend>(std::move(device)); }

}  // namespace platform::audio
