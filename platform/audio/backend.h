#pragma once
// What a back end adds to the common device machinery (wave_device.cpp): a sink for samples.
// The machinery owns the thread, the queue, the completions, the volume and, for sinks without a
// clock of their own, the real-time pacing. Every call below comes from the device's thread,
// except Interrupt, which any thread may call; a back end therefore needs no lock of its own.

#include "wave_device.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace platform::audio {

class Backend {
public:
    virtual ~Backend() = default;

    // Prepares the sink for the format. False when it cannot play it.
    virtual bool Open(const WaveFormat& format) = 0;
    // A sink of this format will be opened soon (see WaveDevice::Expect). Called on any thread,
    // on a back end that is then destroyed without being opened.
    virtual void Expect(const WaveFormat& /*format*/) {}
    // Takes whole sample frames. A sink with its own clock blocks while it has no room, and
    // returns early once Interrupt has been called. False when the sink is gone for good (its
    // server died, the card was unplugged): the machinery then plays nothing more on it.
    virtual bool Play(const std::uint8_t* data, std::size_t bytes) = 0;
    // True when the sink plays at its own pace (a sound card); false when the machinery must pace.
    virtual bool HasClock() const { return false; }
    // Sinks with a clock: sets `frames` to the frames handed to the sink and not yet heard.
    // `dry` says that everything written so far has been handed over and nothing more is waiting:
    // the sink must then start playing whatever it holds, however little, and find the end for
    // certain. `ending` adds that nothing more will come at all (the owner said so). False when
    // the sink is gone.
    virtual bool Unheard(bool /*dry*/, bool /*ending*/, std::uint64_t& frames)
    {
        frames = 0;
        return true;
    }
    // Forgets what was handed and not yet heard; clears an interrupt.
    virtual void Drop() { m_interrupted.store(false); }
    // How far the machinery may carry the sink's last reading forward at the stream's rate: a
    // sink read only between writes would otherwise be seen ending up to a write's wait late.
    virtual std::chrono::milliseconds Extrapolation() const { return std::chrono::milliseconds(0); }
    // As Drop, once the sound has been heard to its end: `heard` frames by the machinery's count,
    // which Extrapolation may have carried ahead of the sink. The sink makes sure of them before
    // it drops anything, or lets what it still holds play out, after Close too.
    virtual void DropHeard(std::uint64_t /*heard*/) { Drop(); }
    virtual void Close() = 0;

    void Interrupt() { m_interrupted.store(true); }

protected:
    bool Interrupted() const { return m_interrupted.load(); }

private:
    std::atomic<bool> m_interrupted{false};
};

std::unique_ptr<Backend> MakeNullBackend();
std::unique_ptr<Backend> MakeWavBackend(std::string folder);
std::unique_ptr<Backend> MakeAlsaBackend(std::string device);
std::unique_ptr<Backend> MakeWaveOutBackend();

}  // namespace platform::audio
