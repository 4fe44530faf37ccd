#pragma once
// The wave-output device: the one place where PCM leaves the program.
//
// Contract (every back end keeps it; the engine above relies on nothing else):
// - Open can fail: no sound card, a format the device cannot play, a folder that cannot be
//   written. The caller then plays nothing and says so.
// - Blocks are played in the order they are written, at the stream's real-time rate on every
//   back end (a sound card's own pace, or a clock for the sinks that have none).
// - Each written block gets exactly one completion call, made on the device's own thread, after
//   the block has been heard. Until that call the block's bytes belong to the device: the caller
//   neither changes nor frees them. `WaveBlock::queued` is true from Write until just before the
//   completion call, so the owner can ask whether a block is still playing.
// - Reset stops the sound at once and completes every queued block (each with its completion
//   call, still on the device's thread) before it returns.
// - PlayedFrames counts the sample frames heard since Open or the last Reset.
// - The end of the sound is known for certain: once the last written block has been handed over,
//   the device plays it however short it is and completes it when it has been heard.
// - A device that goes away while it plays (its sound server dies, the card is unplugged) fails
//   for good: every queued block and every later one completes at once, unheard, and Failed()
//   says so. A later Open starts afresh.
// - The volume word is process-wide, as the wave mapper's is: low 16 bits the left channel, high
//   16 bits the right; each sample is scaled by value / 65535 (0xFFFF leaves it unchanged, a mono
//   stream takes the left value). It applies to the blocks played after it is set.
//
// Threads: Open, Write, PlayedFrames, Failed and the destructor on the owner's thread; Reset on any thread;
// SetVolume on any thread. The completion procedure must not call back into the device.
//
// GLIMMORA_AUDIO chooses the back end: unset or "alsa" (ALSA device "default"), "alsa:NAME",
// "null" (discards) or "wav:DIR" (each Open writes the next DIR/0001.wav, DIR/0002.wav, ...).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace platform::audio {

struct WaveFormat {
    int channels = 0;       // 1 or 2, interleaved left first
    int bitsPerSample = 0;  // 8 (unsigned, silence 128) or 16 (signed little-endian)
    int sampleRate = 0;     // sample frames per second
};

// A block of PCM owned by the caller. `bytes` should hold whole sample frames.
struct WaveBlock {
    const std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    std::atomic<bool> queued{false};
};

using BlockDoneProc = std::function<void(WaveBlock&)>;

class Backend;

class WaveDevice {
public:
    // Opens the back end that GLIMMORA_AUDIO names. Null when it cannot be opened.
    static std::unique_ptr<WaveDevice> Open(const WaveFormat& format, BlockDoneProc onDone);
    // The same with the back end named explicitly, in GLIMMORA_AUDIO's syntax.
    static std::unique_ptr<WaveDevice> Open(std::string_view backend, const WaveFormat& format,
                                            BlockDoneProc onDone);

    // A device of this format is about to be opened by the back end that GLIMMORA_AUDIO names
    // (the engine pauses first): a back end whose sound server is slow to begin a stream of a new
    // format may begin it now. Nothing is heard, and Open works the same without it.
    static void Expect(const WaveFormat& format);
    static void Expect(std::string_view backend, const WaveFormat& format);

    // Closing: whatever is still queued is completed as by Reset, then the device is released.
    ~WaveDevice();
    WaveDevice(const WaveDevice&) = delete;
    WaveDevice& operator=(const WaveDevice&) = delete;

    void Write(WaveBlock& block);
    // Nothing more will be written until the next Reset: the device may keep the sink running on
    // silence behind the last block, so that the end is seen on the sink's own clock.
    void EndOfStream();
    void Reset();
    // As Reset, for a sound that has been heard to its end (PlayedFrames has reached its last
    // frame): what the sink still holds is not cut but may play out, even after the device is
    // closed. A sink whose clock runs ahead of the sound would otherwise lose the last moments.
    void ResetHeard();
    std::uint64_t PlayedFrames() const;
    // True once the device has gone away; nothing written since has been heard.
    bool Failed() const;

    const WaveFormat& Format() const { return m_format; }

private:
    struct State;
    WaveDevice(const WaveFormat& format, std::unique_ptr<Backend> backend, BlockDoneProc onDone);
    void ResetAfter(bool heard);
    void Run();

    WaveFormat m_format;
    std::unique_ptr<State> m_state;
};

// True for the formats every back end plays: 1 or 2 channels, 8 or 16 bits, a positive rate.
bool IsPlayableFormat(const WaveFormat& format);

void SetVolume(std::uint32_t word);
std::uint32_t Volume();

// Scales interleaved samples in place by the volume word (see above).
void ApplyVolume(std::uint8_t* data, std::size_t bytes, const WaveFormat& format, std::uint32_t word);

}  // namespace platform::audio
