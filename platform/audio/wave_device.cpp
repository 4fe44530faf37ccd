#include "wave_device.h"

#include "backend.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::audio {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::uint32_t> g_volume{0xFFFFFFFFu};

std::unique_ptr<Backend> MakeBackend(std::string_view choice)
{
#ifdef _WIN32
    if (choice.empty() || choice == "waveout") return MakeWaveOutBackend();
#else
    if (choice.empty() || choice == "alsa") return MakeAlsaBackend("default");
    if (choice.starts_with("alsa:")) return MakeAlsaBackend(std::string(choice.substr(5)));
    if (choice.starts_with("wav:") && choice.size() > 4) return MakeWavBackend(std::string(choice.substr(4)));
#endif
    if (choice == "null") return MakeNullBackend();
    return nullptr;
}

}  // namespace

void SetVolume(std::uint32_t word) { g_volume.store(word); }
std::uint32_t Volume() { return g_volume.load(); }

bool IsPlayableFormat(const WaveFormat& f)
{
    return (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
           f.sampleRate > 0 && f.sampleRate <= 768000;
}

void ApplyVolume(std::uint8_t* data, std::size_t bytes, const WaveFormat& format, std::uint32_t word)
{
    const std::int32_t gain[2] = {static_cast<std::int32_t>(word & 0xFFFF),
                                  static_cast<std::int32_t>(word >> 16)};
    const int channels = format.channels;
    if (gain[0] == 0xFFFF && (channels == 1 || gain[1] == 0xFFFF)) return;
    if (format.bitsPerSample == 16) {
        std::size_t count = bytes / 2;
        for (std::size_t i = 0; i < count; ++i) {
            std::int16_t s;
            std::memcpy(&s, data + 2 * i, 2);
            s = static_cast<std::int16_t>(s * gain[channels == 2 ? i & 1 : 0] / 0xFFFF);
            std::memcpy(data + 2 * i, &s, 2);
        }
    } else {
        for (std::size_t i = 0; i < bytes; ++i) {
            int centred = data[i] - 128;
            data[i] = static_cast<std::uint8_t>(centred * gain[channels == 2 ? i & 1 : 0] / 0xFFFF + 128);
        }
    }
}

struct WaveDevice::State {
    std::unique_ptr<Backend> backend;
    BlockDoneProc onDone;
    std::size_t frameBytes = 1;

    std::mutex mutex;
    std::condition_variable wake;       // the device thread waits here for work
    std::condition_variable resetDone;  // Reset waits here
    std::deque<WaveBlock*> queue;       // written, not yet completed, in order
    std::deque<std::uint64_t> endFrames;  // for the blocks handed to the sink: frame count at their end
    std::uint64_t written = 0;          // frames handed to the sink since Open or Reset
    // Sinks with a clock take a block in pieces, so that between two pieces the machinery learns
    // how far the sink has played: frames of the next block handed so far.
    std::uint64_t handedInBlock = 0;
    bool resetRequested = false;
    bool resetHeard = false;      // the reset asked for follows the end of the sound (ResetHeard)
    std::uint64_t heardAtReset = 0;  // and the frames heard then
    bool playingOut = false;      // the last reset was such a one, and nothing was written since
    bool closing = false;
    bool ending = false;                // EndOfStream since the last Reset
    std::atomic<bool> failed{false};    // the sink is gone: blocks complete unheard

    // Sinks with a clock: frames heard, as the sink last said (asked on the device thread only),
    // when that last changed, and whether it was moving on then.
    std::uint64_t heard = 0;
    Clock::time_point heardSince;
    bool heardMoving = false;

    // Pacing for sinks without a clock: frames heard = base + elapsed time × rate, up to written.
    bool clockRunning = false;
    Clock::time_point clockStart;
    std::uint64_t clockBase = 0;

    std::thread thread;
    std::vector<std::uint8_t> scratch;

    std::uint64_t HeardLocked(int rate, Clock::time_point now)
    {
        if (backend->HasClock()) {
            std::uint64_t frames = heard;
            if (heardMoving) {
                const auto ahead = std::min<Clock::duration>(now - heardSince, backend->Extrapolation());
                frames += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(ahead).count()) *
                          static_cast<std::uint64_t>(rate) / 1000000u;
            }
            return frames < written ? frames : written;
        }
        if (!clockRunning) return written;
        auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - clockStart).count();
        std::uint64_t frames = clockBase + static_cast<std::uint64_t>(elapsed) * static_cast<std::uint64_t>(rate) / 1000000000u;
        return frames < written ? frames : written;
    }
};

std::unique_ptr<WaveDevice> WaveDevice::Open(const WaveFormat& format, BlockDoneProc onDone)
{
    const char* choice = std::getenv("GLIMMORA_AUDIO");
    return Open(choice ? std::string_view(choice) : std::string_view(), format, std::move(onDone));
}

std::unique_ptr<WaveDevice> WaveDevice::Open(std::string_view choice, const WaveFormat& format,
                                             BlockDoneProc onDone)
{
    if (!IsPlayableFormat(format)) return nullptr;
    std::unique_ptr<Backend> backend = MakeBackend(choice);
    if (!backend || !backend->Open(format)) return nullptr;
    return std::unique_ptr<WaveDevice>(new WaveDevice(format, std::move(backend), std::move(onDone)));
}

void WaveDevice::Expect(const WaveFormat& format)
{
    const char* choice = std::getenv("GLIMMORA_AUDIO");
    Expect(choice ? std::string_view(choice) : std::string_view(), format);
}

void WaveDevice::Expect(std::string_view choice, const WaveFormat& format)
{
    if (!IsPlayableFormat(format)) return;
    if (std::unique_ptr<Backend> backend = MakeBackend(choice)) backend->Expect(format);
}

WaveDevice::WaveDevice(const WaveFormat& format, std::unique_ptr<Backend> backend, BlockDoneProc onDone)
    : m_format(format), m_state(std::make_unique<State>())
{
    m_state->backend = std::move(backend);
    m_state->onDone = std::move(onDone);
    m_state->frameBytes = static_cast<std::size_t>(format.channels * format.bitsPerSample / 8);
    m_state->thread = std::thread([this] { Run(); });
}

WaveDevice::~WaveDevice()
{
    bool playingOut;
    {
        std::lock_guard lock(m_state->mutex);
        playingOut = m_state->playingOut;
    }
    // Closing does not cut what a sound heard to its end left to play out.
    ResetAfter(playingOut);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closing = true;
    }
    m_state->wake.notify_all();
    m_state->thread.join();
    m_state->backend->Close();
}

void WaveDevice::Write(WaveBlock& block)
{
    block.queued.store(true);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->playingOut = false;
        m_state->queue.push_back(&block);
    }
    m_state->wake.notify_all();
}

void WaveDevice::EndOfStream()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ending = true;
    }
    m_state->wake.notify_all();
}

void WaveDevice::Reset() { ResetAfter(false); }

void WaveDevice::ResetHeard() { ResetAfter(true); }

void WaveDevice::ResetAfter(bool heard)
{
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    s.resetRequested = true;
    s.resetHeard = heard;
    s.heardAtReset = s.HeardLocked(m_format.sampleRate, Clock::now());
    s.backend->Interrupt();
    s.wake.notify_all();
    s.resetDone.wait(lock, [&] { return !s.resetRequested; });
}

std::uint64_t WaveDevice::PlayedFrames() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->HeardLocked(m_format.sampleRate, Clock::now());
}

bool WaveDevice::Failed() const { return m_state->failed.load(); }

void WaveDevice::Run()
{
    State& s = *m_state;
    const int rate = m_format.sampleRate;
    // 20 ms pieces: the end of a track is seen within about that much of the device's clock.
    const std::uint64_t pieceFrames = std::max<std::uint64_t>(static_cast<std::uint64_t>(rate) / 50, 1);
    std::vector<WaveBlock*> finished;
    auto complete = [&](std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        for (WaveBlock* b : finished) {
            b->queued.store(false);
            s.onDone(*b);
        }
        lock.lock();
    };
    std::unique_lock lock(s.mutex);
    for (;;) {
        if (s.resetRequested) {
            finished.assign(s.queue.begin(), s.queue.end());
            s.queue.clear();
            s.endFrames.clear();
            const bool heard = s.resetHeard;
            const std::uint64_t frames = s.heardAtReset;
            s.playingOut = heard;
            s.written = s.heard = s.handedInBlock = 0;
            s.heardMoving = false;
            s.ending = false;
            s.clockRunning = false;
            lock.unlock();
            if (heard) s.backend->DropHeard(frames);
            else s.backend->Drop();
            lock.lock();
            complete(lock);
            s.resetRequested = false;
            s.resetDone.notify_all();
            continue;
        }
        if (s.closing) break;

        if (s.failed.load()) {
            // Nothing plays on a sink that is gone; the owner learns of it through Failed().
            if (!s.queue.empty()) {
                finished.assign(s.queue.begin(), s.queue.end());
                s.queue.clear();
                s.endFrames.clear();
                s.handedInBlock = 0;
                complete(lock);
                continue;
            }
            s.wake.wait(lock, [&] { return s.resetRequested || s.closing || !s.queue.empty(); });
            continue;
        }

        // A sink with a clock says how much of what it holds is still to be heard.
        const bool dry = s.endFrames.size() == s.queue.size();
        if (s.backend->HasClock() && s.written > 0 && (!s.endFrames.empty() || s.handedInBlock > 0)) {
            const std::uint64_t written = s.written;
            std::uint64_t unheard = 0;
            lock.unlock();
            const bool alive = s.backend->Unheard(dry, dry && s.ending, unheard);
            lock.lock();
            if (s.resetRequested) continue;
            if (!alive) {
                s.failed.store(true);
                continue;
            }
            const std::uint64_t heard = unheard < written ? written - unheard : 0;
            if (heard != s.heard) {
                s.heardMoving = heard > s.heard;
                s.heardSince = Clock::now();
                s.heard = heard;
            }
        }

        // Complete the blocks that have been heard, oldest first.
        Clock::time_point now = Clock::now();
        std::uint64_t heard = s.HeardLocked(rate, now);
        finished.clear();
        while (!s.endFrames.empty() && s.endFrames.front() <= heard) {
            finished.push_back(s.queue.front());
            s.queue.pop_front();
            s.endFrames.pop_front();
        }
        if (!finished.empty()) {
            complete(lock);
            continue;
        }

        // Hand the next block to the sink. A sink without a clock gets it only when the one
        // before has been heard, so what it receives is what has been played.
        if (!dry && (s.backend->HasClock() || s.endFrames.empty())) {
            WaveBlock* block = s.queue[s.endFrames.size()];
            const std::uint64_t total = block->bytes / s.frameBytes;
            const std::uint64_t piece = s.backend->HasClock() ? std::min<std::uint64_t>(total - s.handedInBlock, pieceFrames) : total;
            const std::uint8_t* from = block->data + s.handedInBlock * s.frameBytes;
            s.scratch.assign(from, from + piece * s.frameBytes);
            if (!s.backend->HasClock() && !s.clockRunning) {
                s.clockRunning = true;
                s.clockStart = now;
                s.clockBase = s.written;
            }
            s.written += piece;
            s.handedInBlock += piece;
            if (s.handedInBlock >= total) {
                s.endFrames.push_back(s.written);
                s.handedInBlock = 0;
            }
            if (piece == 0) continue;
            lock.unlock();
            ApplyVolume(s.scratch.data(), s.scratch.size(), m_format, Volume());
            const bool alive = s.backend->Play(s.scratch.data(), s.scratch.size());
            lock.lock();
            if (!alive && !s.resetRequested) s.failed.store(true);
            continue;
        }

        if (s.queue.empty()) {
            // Nothing to play: the next block starts the clock afresh, as a card that ran dry.
            s.clockRunning = false;
            s.wake.wait(lock, [&] { return s.resetRequested || s.closing || !s.queue.empty(); });
        } else if (!s.backend->HasClock()) {
            std::uint64_t target = s.endFrames.front();
            // Rounded up, so that the block is whole when the wait ends.
            std::uint64_t r = static_cast<std::uint64_t>(rate);
            auto due = s.clockStart + std::chrono::nanoseconds(((target - s.clockBase) * 1000000000u + r - 1) / r);
            s.wake.wait_until(lock, due, [&] { return s.resetRequested || s.closing; });
        } else {
            // The sink plays on by itself; a new block or a reset cuts the wait short.
            const std::size_t handed = s.endFrames.size();
            s.wake.wait_for(lock, std::chrono::milliseconds(10), [&] {
                return s.resetRequested || s.closing || s.queue.size() > handed;
            });
        }
    }
}

}  // namespace platform::audio
