// GLIMMORA_AUDIO=alsa[:NAME]: a real sound card, or PipeWire and PulseAudio through their ALSA
// plugins. The card keeps its own pace. What the machinery needs of it, and how each is made
// certain on sound servers as well as on cards:
// - Start: the start threshold is one period, and a stream that holds less when everything
//   written has been handed over is started explicitly, so that a track of any length is heard.
// - End: known from the device's clock, the frames it has played (frames written less its delay).
//   A plugin's delay says nothing true once the stream has run dry (the pulse plugin keeps its
//   server latency for ever), so once nothing more is coming the stream is kept running on a
//   period of silence behind the last frame; the silence is not counted as written, and the
//   frames played pass the last written one as the device plays it. And nothing counts as heard
//   before it could have played at the stream's rate. pipewire-pulse is the exception: see
//   AskDraining and DropHeard.
// - Underruns are recovered, with a pause before the next try; waits for room sleep in the
//   device's poll descriptors, never in a loop.
// - A device that is gone (a dead server answers every write with -EPIPE however often it is
//   recovered; an unplugged card with -ENODEV; a stopped one takes nothing at all) fails at once.
#include "backend.h"

#include <alsa/asoundlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::audio {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kBufferMicroseconds = 500000;
// Short periods, so that a server takes the stream in small steps and its delay follows the
// sound closely (pipewire-pulse too: with 100 ms periods it took frames in 100 ms steps, and its
// delay was off the sound by up to 0.3 s).
constexpr unsigned kPeriodMicroseconds = 25000;
// pipewire-pulse: what the last delay reading may be off by (the server's own latency and the poll
// interval), and how long a server may take to begin a stream (about one of its cycles). Both
// bound how long a stream heard to its end is left to play out (DropHeard).
constexpr auto kEndSlack = std::chrono::milliseconds(60);
constexpr auto kServerStart = std::chrono::milliseconds(20);
// Errors in a row, each after a recovery, that mean the device is gone rather than late.
constexpr int kRetries = 3;
// A device that takes no frame for this long while it has no room is not playing any more.
constexpr auto kStall = std::chrono::seconds(3);

// ALSA reports to standard error by default, which would mix with the diagnostic trace.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Between two tracks the stream stays open for a while, stopped. A sound server takes tens of
// milliseconds to make, link and start a new stream, which would be heard as part of the pause
// between tracks; the next track takes the stopped stream instead. Unused, it is closed after
// kParkedFor by a thread of its own.
constexpr auto kParkedFor = std::chrono::seconds(3);
// pipewire-pulse makes a new client stream at every open and prepare, 30–100 ms; the stream for
// the next track is opened during the engine's pause before it instead (Expect) and parked
// prepared. The track's Open waits for that work, at most kWarmWait.
constexpr auto kWarmWait = std::chrono::seconds(1);

struct ParkedStream {
    std::mutex mutex;
    std::condition_variable warmed;
    bool warming = false;   // Expect's thread is at work
    bool prepared = false;  // opened for the next track and not yet used
    snd_pcm_t* pcm = nullptr;
    std::string device;
    std::string servers;  // SoundServers() when it was parked
    int channels = 0, rate = 0;
    snd_pcm_uframes_t bufferFrames = 0, periodFrames = 0;
    std::uint64_t generation = 0;  // changes whenever the stream is taken or replaced
};

// The PipeWire server's socket in this session, or nothing.
std::string PipeWireSocket()
{
    const char* runtime = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (!runtime || !*runtime) runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    return std::string(runtime) + "/" + (remote && *remote ? remote : "pipewire-0");
}

// The pulse plugin talks to pipewire-pulse when PipeWire runs in the session (its socket is in
// the runtime folder) and no other pulse server is named.
bool PipeWirePulseSession()
{
    if (std::getenv("PULSE_SERVER")) return false;
    const std::string socket = PipeWireSocket();
    return !socket.empty() && ::access(socket.c_str(), F_OK) == 0;
}

// Which sound servers this session reaches: their sockets, each with its inode, which a server
// that is restarted makes anew. A stream parked under other servers is not taken.
std::string SoundServers()
{
    std::string id;
    const char* pulseRuntime = std::getenv("PULSE_RUNTIME_PATH");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* pulseServer = std::getenv("PULSE_SERVER");
    const std::string pulse = pulseRuntime && *pulseRuntime ? std::string(pulseRuntime) + "/native"
                              : runtime && *runtime         ? std::string(runtime) + "/pulse/native"
                                                            : std::string();
    for (const std::string& socket : {PipeWireSocket(), pulse}) {
        struct stat st {};
        if (!socket.empty() && ::stat(socket.c_str(), &st) == 0) id += socket + "#" + std::to_string(st.st_ino) + ";";
    }
    if (pulseServer) id += pulseServer;
    return id;
}

ParkedStream& Parked()
{
    // Never destroyed: the closing thread may outlive the static objects at exit.
    static auto* parked = new ParkedStream;
    return *parked;
}

class AlsaBackend final : public Backend {
public:
    explicit AlsaBackend(std::string device) : m_device(std::move(device)) {}
    ~AlsaBackend() override { Close(); }

    bool Open(const WaveFormat& format) override
    {
        static std::once_flag quiet;
        std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsa); });
        if (!m_warmingUp) {
            ParkedStream& parked = Parked();
            std::unique_lock lock(parked.mutex);
            parked.warmed.wait_for(lock, kWarmWait, [&] { return !parked.warming; });
        }
        m_rate = format.sampleRate;
        m_widen = format.bitsPerSample == 8;
        // Always 16-bit to the device (see Widen).
        m_frameBytes = 2 * static_cast<std::size_t>(format.channels);
        m_channels = format.channels;
        m_broken = false;
        m_dropped = false;
        m_draining = ServerIsPipeWirePulse();
        if (TakeParked(format)) return true;
        // Non-blocking, so that neither the open nor a write can hang on a server that stalls.
        if (snd_pcm_open(&m_pcm, m_device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            m_pcm = nullptr;
            return false;
        }
        if (!Configure(format)) {
            snd_pcm_close(m_pcm);
            m_pcm = nullptr;
            return false;
        }
        return true;
    }

    void Expect(const WaveFormat& format) override
    {
        if (!ServerIsPipeWirePulse()) return;  // elsewhere the parked stream of the last track is taken
        ParkedStream& parked = Parked();
        {
            std::lock_guard lock(parked.mutex);
            if (parked.warming) return;
            parked.warming = true;
        }
        auto done = [] {
            ParkedStream& p = Parked();
            {
                std::lock_guard lock(p.mutex);
                p.warming = false;
            }
            p.warmed.notify_all();
        };
        try {
            std::thread([device = m_device, format, done] {
                AlsaBackend next(device);
                next.m_warmingUp = true;
                if (next.Open(format)) {
                    snd_pcm_t* pcm = nullptr;
                    std::swap(pcm, next.m_pcm);
                    next.Park(pcm, true);
                }
                done();
            }).detach();
        } catch (const std::system_error&) {
            done();
        }
    }

    bool HasClock() const override { return true; }

    bool Play(const std::uint8_t* data, std::size_t bytes) override
    {
        if (m_widen) {
            Widen(data, bytes);
            data = m_wide.data();
            bytes = m_wide.size();
        }
        m_dry.reset();
        m_endDeadline.reset();
        if (m_playOutUntil) {
            // New sound: the tail of the last is given up.
            m_playOutUntil.reset();
            m_dropped = snd_pcm_drop(m_pcm) >= 0;
            if (!m_dropped) return Broken();
        }
        if (m_dropped) {
            m_dropped = false;
            if (snd_pcm_prepare(m_pcm) < 0) return Broken();
        }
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
                m_deviceFrames += static_cast<std::uint64_t>(n);
                failures = 0;
                progress = Clock::now();
            } else if (n == 0 || n == -EAGAIN) {
                if (Clock::now() - progress > kStall) return Broken();
                // Wakes when a piece's room is free; short, so that an interrupt is seen soon.
                if (snd_pcm_wait(m_pcm, 20) < 0) Pause(10);
            } else if (!Recover(static_cast<int>(n), ++failures)) {
                return Broken();
            }
        }
        return true;
    }

    bool Unheard(bool dry, bool ending, std::uint64_t& frames) override
    {
        frames = 0;
        if (m_draining) return UnheardDraining(dry, frames);
        std::uint64_t delay = 0;
        if (!Ask(dry, delay)) return Broken();
        // Frames played, silence left out; the frames written and not yet played are unheard.
        const std::uint64_t played = m_deviceFrames > delay ? m_deviceFrames - delay : 0;
        while (!m_gaps.empty() && m_gaps.front().start + m_gaps.front().frames <= played) {
            m_gapsPassed += m_gaps.front().frames;
            m_gaps.pop_front();
        }
        const std::uint64_t inGap = m_gaps.empty() || played <= m_gaps.front().start ? 0 : played - m_gaps.front().start;
        const std::uint64_t realPlayed = played - m_gapsPassed - inGap;
        const std::uint64_t unheard = m_framesWritten > realPlayed ? m_framesWritten - realPlayed : 0;
        if (dry && !KeepRunning(ending, unheard)) return Broken();
        // Whatever the device says, nothing plays faster than its rate.
        frames = std::max(unheard, NotYetPlayable(Clock::duration::zero()));
        return true;
    }

    void Drop() override
    {
        Forget();
        m_playOutUntil.reset();
        // Prepared again only when written again: on the pulse plugin a prepare makes a new
        // server stream, tens of milliseconds that would hold back the end of every track.
        if (m_pcm && !m_dropped) m_dropped = snd_pcm_drop(m_pcm) >= 0;
        Backend::Drop();
    }

    // Readings come between writes, a period apart while the buffer is full.
    std::chrono::milliseconds Extrapolation() const override { return std::chrono::milliseconds(30); }

    void DropHeard(std::uint64_t heard) override
    {
        if (!m_pcm || m_dropped) return Drop();
        if (!m_draining) {
            // The machinery may have carried the last reading past a moment the server missed:
            // nothing is dropped before the device itself says it has been heard.
            const Clock::time_point until = Clock::now() + Extrapolation() + std::chrono::milliseconds(10);
            std::uint64_t unheard = 0;
            while (Unheard(false, false, unheard) && (m_framesWritten > unheard ? m_framesWritten - unheard : 0) < heard &&
                   Clock::now() < until)
                Pause(2);
            return Drop();
        }
        // pipewire-pulse's delay runs up to about 15 ms ahead of the sound at the end, so the end
        // is taken from it as it stands and the stream is left to play out: until its delay and
        // its rate say it is done, with the slack the end used to be given, whatever Close comes
        // first. (Closing the device resets it again: the first figure stands.)
        if (m_playOutUntil) return;
        std::uint64_t delay = 0;
        if (!Ask(false, delay)) return Drop();
        const std::uint64_t left = std::max(delay, NotYetPlayable(kServerStart));
        m_playOutUntil = Clock::now() + FramesToTime(left) + kEndSlack;
        Forget();
        Backend::Drop();
    }

    // A stream that still works is stopped and parked for the next track; a broken one closes.
    void Close() override
    {
        snd_pcm_t* pcm = m_pcm;
        m_pcm = nullptr;
        if (!pcm) return;
        if (m_playOutUntil && !m_broken) {
            // Closing the stream would cut what it still plays: it is closed when that is done.
            try {
                std::thread([pcm, until = *m_playOutUntil] {
                    std::this_thread::sleep_until(until);
                    snd_pcm_close(pcm);
                }).detach();
                return;
            } catch (const std::system_error&) {
                // No thread: closed at once.
            }
        }
        // pipewire-pulse makes its stream afresh at every prepare: nothing is won there.
        if (m_broken || m_draining || snd_pcm_state(pcm) == SND_PCM_STATE_DISCONNECTED || (!m_dropped && snd_pcm_drop(pcm) < 0)) {
            snd_pcm_close(pcm);
            return;
        }
        Park(pcm, false);
    }

private:
    // Keeps a stream for the next Open for kParkedFor: stopped, or `prepared` and never written.
    void Park(snd_pcm_t* pcm, bool prepared)
    {
        ParkedStream& parked = Parked();
        snd_pcm_t* replaced;
        std::uint64_t generation;
        {
            std::lock_guard lock(parked.mutex);
            replaced = parked.pcm;
            parked.pcm = pcm;
            parked.device = m_device;
            parked.servers = SoundServers();
            parked.channels = m_channels;
            parked.rate = m_rate;
            parked.bufferFrames = m_bufferFrames;
            parked.periodFrames = m_periodFrames;
            parked.prepared = prepared;
            generation = ++parked.generation;
        }
        if (replaced) snd_pcm_close(replaced);
        try {
            std::thread([generation] {
                std::this_thread::sleep_for(kParkedFor);
                ParkedStream& p = Parked();
                snd_pcm_t* unused = nullptr;
                {
                    std::lock_guard lock(p.mutex);
                    if (p.generation != generation) return;
                    std::swap(unused, p.pcm);
                    ++p.generation;
                }
                if (unused) snd_pcm_close(unused);
            }).detach();
        } catch (const std::system_error&) {
            // No thread to close it later: the next Open takes it or closes it.
        }
    }

    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // Forgets the frames written since the stream was last prepared.
    void Forget()
    {
        m_firstWrite.reset();
        m_dry.reset();
        m_endDeadline.reset();
        m_lastHeld.reset();
        m_framesWritten = m_deviceFrames = m_gapsPassed = 0;
        m_gaps.clear();
    }

    // The stream starts once 100 ms are written, as it did with periods of that length: less
    // would let a busy machine's first moments run dry.
    snd_pcm_uframes_t StartFrames() const { return std::max<snd_pcm_uframes_t>(static_cast<snd_pcm_uframes_t>(m_rate) / 10, 1); }

    // The room a write waits for: the machinery's pieces (20 ms). A write that waited for a whole
    // period would leave the frames played unknown for that long, and the end of a track with it.
    snd_pcm_uframes_t RoomFrames() const { return std::max<snd_pcm_uframes_t>(static_cast<snd_pcm_uframes_t>(m_rate) / 50, 1); }

    bool ServerIsPipeWirePulse() const { return m_device == "pulse" && PipeWirePulseSession(); }

    // Frames written that cannot have been heard yet at the stream's rate, had the stream begun
    // `start` after its first write.
    std::uint64_t NotYetPlayable(Clock::duration start) const
    {
        const Clock::time_point now = Clock::now();
        const Clock::time_point soonest = m_firstWrite ? *m_firstWrite + start + FramesToTime(m_framesWritten) : now;
        if (soonest <= now) return 0;
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(soonest - now).count()) *
                   static_cast<std::uint64_t>(m_rate) / 1000000 + 1;
    }

    bool Broken()
    {
        m_broken = true;
        return false;
    }

    // The parked stream, when it is this device's and can be set up for the format.
    bool TakeParked(const WaveFormat& format)
    {
        ParkedStream& parked = Parked();
        snd_pcm_t* pcm;
        bool mine, same, prepared;
        {
            std::lock_guard lock(parked.mutex);
            pcm = parked.pcm;
            if (!pcm) return false;
            parked.pcm = nullptr;
            ++parked.generation;
            mine = parked.device == m_device && parked.servers == SoundServers();
            same = mine && parked.channels == format.channels && parked.rate == format.sampleRate;
            prepared = parked.prepared;
            parked.prepared = false;
            m_bufferFrames = parked.bufferFrames;
            m_periodFrames = parked.periodFrames;
        }
        m_pcm = pcm;
        // A parked stream was stopped; one that is not any more lost its server meanwhile (the
        // server died or was restarted: its plugin reports an underrun), and would take a whole
        // track's frames and play none of them.
        bool ready = mine && snd_pcm_state(pcm) == SND_PCM_STATE_SETUP;
        // One opened for this track during the engine's pause is taken as it is.
        if (prepared && same && snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) return true;
        if (ready) ready = same ? snd_pcm_prepare(pcm) >= 0 : snd_pcm_hw_free(pcm) >= 0 && Configure(format);
        if (!ready) {
            snd_pcm_close(pcm);
            m_pcm = nullptr;
        }
        return ready;
    }

    Clock::duration FramesToTime(std::uint64_t frames) const
    {
        return std::chrono::microseconds(frames * 1000000 / static_cast<std::uint64_t>(m_rate));
    }

    // pipewire-pulse reports a delay that runs ahead of what is heard while its buffer is full, so
    // the end cannot be read from it on a stream kept running. There the stream drains, and the
    // delay read when the server last took frames from the buffer fixes when the last frame is
    // heard (with the server's latency and the poll interval as slack); a delay of 0 or an
    // underrun ends it sooner.
    bool AskDraining(bool dry, std::uint64_t& frames)
    {
        if (!Ask(dry, frames)) return false;
        const snd_pcm_state_t state = snd_pcm_state(m_pcm);
        if (frames == 0 || (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_DRAINING && state != SND_PCM_STATE_PAUSED))
            return true;
        const std::uint64_t delay = frames;
        frames = 0;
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
                m_endDeadline = now + FramesToTime(delay) + kEndSlack;
            else if (now >= *m_endDeadline)
                return true;
        }
        frames = delay;
        return true;
    }

    bool UnheardDraining(bool dry, std::uint64_t& frames)
    {
        std::uint64_t unheard = 0;
        if (!AskDraining(dry, unheard)) return Broken();
        // Nothing plays faster than its rate. The plugin's delay may reach 0 while its server
        // still plays (DropHeard lets that play out).
        frames = std::max(unheard, NotYetPlayable(Clock::duration::zero()));
        return true;
    }

    // The device's delay: frames written (silence included) and not yet heard.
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
        frames = delay > 0 ? static_cast<std::uint64_t>(delay) : 0;
        return true;
    }

    // Nothing more is coming (`ending`), or nothing is waiting and the last frames are about to
    // be heard (`unheard` of them are left): the stream is fed silence at its own rate, a period
    // ahead of the time since then, so that it plays on until its last frame has been heard
    // whatever the plugin says of its buffer. Silence goes only behind the last frame written;
    // while more may come, it is held back until it could only fill an underrun. False when the
    // device is gone.
    bool KeepRunning(bool ending, std::uint64_t unheard)
    {
        const snd_pcm_state_t state = snd_pcm_state(m_pcm);
        if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_PREPARED) return true;
        if (!m_dry && !ending && unheard > m_periodFrames / 2) return true;
        const Clock::time_point now = Clock::now();
        if (!m_dry) m_dry = Dry{now, m_deviceFrames};
        const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - m_dry->since).count();
        const std::uint64_t want = m_dry->base + static_cast<std::uint64_t>(since) * static_cast<std::uint64_t>(m_rate) / 1000000 + m_periodFrames;
        if (m_deviceFrames >= want) return true;
        const std::uint64_t frames = std::min<std::uint64_t>(want - m_deviceFrames, m_periodFrames);
        m_silence.assign(static_cast<std::size_t>(frames) * m_frameBytes, 0);
        const snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, m_silence.data(), static_cast<snd_pcm_uframes_t>(frames));
        if (n > 0) {
            if (!m_gaps.empty() && m_gaps.back().start + m_gaps.back().frames == m_deviceFrames)
                m_gaps.back().frames += static_cast<std::uint64_t>(n);
            else
                m_gaps.push_back({m_deviceFrames, static_cast<std::uint64_t>(n)});
            m_deviceFrames += static_cast<std::uint64_t>(n);
        }
        return n >= 0 || n == -EAGAIN || n == -EPIPE || n == -ESTRPIPE;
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
        m_periodFrames = periodFrames;

        snd_pcm_sw_params_t* sw;
        snd_pcm_sw_params_alloca(&sw);
        return snd_pcm_sw_params_current(m_pcm, sw) >= 0 &&
               snd_pcm_sw_params_set_start_threshold(m_pcm, sw, std::min(StartFrames(), m_bufferFrames)) >= 0 &&
               snd_pcm_sw_params_set_avail_min(m_pcm, sw, m_draining ? periodFrames : std::min(RoomFrames(), periodFrames)) >= 0 &&
               snd_pcm_sw_params(m_pcm, sw) >= 0;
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
    bool m_warmingUp = false;  // Expect's own back end: its Open does not wait for itself
    bool m_broken = false;  // a write or a look at the stream failed: it is not parked
    bool m_dropped = false;  // stopped by Drop, not yet prepared again
    int m_channels = 0;
    int m_rate = 1;
    std::size_t m_frameBytes = 2;  // as the device takes them
    bool m_widen = false;
    std::vector<std::uint8_t> m_wide;
    snd_pcm_uframes_t m_bufferFrames = 0;
    snd_pcm_uframes_t m_periodFrames = 0;
    // Since the stream was last prepared: when it was first written, the frames written (the
    // machinery's), the frames the device took (silence included), and where the silence lies.
    struct Gap {
        std::uint64_t start, frames;
    };
    std::optional<Clock::time_point> m_firstWrite;
    std::uint64_t m_framesWritten = 0;
    std::uint64_t m_deviceFrames = 0;
    std::deque<Gap> m_gaps;          // silence not yet wholly played, in device frames
    std::uint64_t m_gapsPassed = 0;  // silence frames wholly played
    std::vector<std::uint8_t> m_silence;
    struct Dry {
        Clock::time_point since;  // when the last frame had been handed over
        std::uint64_t base;       // device frames then
    };
    std::optional<Dry> m_dry;
    // pipewire-pulse (AskDraining): when everything handed over has been heard at the latest, and
    // the frames in the buffer at the last look.
    bool m_draining = false;
    std::optional<Clock::time_point> m_endDeadline;
    std::optional<snd_pcm_sframes_t> m_lastHeld;
    std::optional<Clock::time_point> m_playOutUntil;  // DropHeard left the stream playing out
};

}  // namespace

std::unique_ptr<Backend> MakeAlsaBackend(std::string device) { return std::make_unique<AlsaBackend>(std::move(device)); }

}  // namespace platform::audio
