#pragma once
// The wave output: collects PCM into fixed-size blocks and hands them to the sound device
// through a ring of 32 block headers. A counting semaphore counts the headers that are not
// queued; the device's completion call returns one count per finished block, so the producer
// waits only while 32 blocks are queued.
//
// Threads: everything on the engine's decode thread (or the thread that drives the player),
// except Reset, which may also come from a thread that stops the track, and the device's
// completion calls. SetVolume may be called at any time.

#include <platform/audio/wave_device.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <vector>

struct PcmFormat {
    int channels = 0;
    int bitsPerSample = 0;
    int sampleRate = 0;
    int blockBytes = 0;  // bytes per block
};

class CWaveOutput {
public:
    static constexpr int kHeaders = 32;
    static constexpr int kStagingBlocks = 80;

    CWaveOutput() = default;
    ~CWaveOutput();
    CWaveOutput(const CWaveOutput&) = delete;
    CWaveOutput& operator=(const CWaveOutput&) = delete;

    bool Init();
    bool SetSubmitSleep(int ms);
    bool Open(const PcmFormat& format);
    // The next Open will be of this format, after a pause: the sound server may prepare for it.
    static void Expect(const PcmFormat& format);
    // Appends PCM (at most one block); returns the block size if a block was queued, else 0.
    int Write(const std::uint8_t* data, int count);
    void SubmitBlock();
    // Pads a partial block with silence, plays out every queued block (calling `drainReport`
    // every 60 ms meanwhile) and closes the device. False when no device is open. The track ends
    // when the device's clock says its last sample has been heard: the padding behind it is not
    // waited for, so that it is not heard as a longer pause before the next track.
    bool Close(const std::function<void()>& drainReport = {});
    bool Reset();
    bool SetVolume(int leftPercent, int rightPercent);
    // Sample frames played since the device was opened or last reset; 0 without a device.
    int GetPosition();
    // True when the open device has gone away (its sound server died): the track cannot be heard.
    bool Failed();

    // For tests: blocks queued since the last Open or Reset, and the header ring's position.
    int BlocksQueued();
    int HeaderIndex() const { return m_headerIndex; }

    // The volume word for percentages: left in the low word, right in the high word.
    static std::uint32_t VolumeWord(int leftPercent, int rightPercent);

private:
    bool ResetDevice(bool heard);
    struct Header {
        std::vector<std::uint8_t> data;
        platform::audio::WaveBlock block;
    };

    std::mutex m_lock;  // the device pointer and the staging ring
    std::mutex m_doneLock;  // with m_blockDone: Close waits for a block's completion
    std::condition_variable m_blockDone;
    std::unique_ptr<platform::audio::WaveDevice> m_device;
    std::unique_ptr<std::counting_semaphore<kHeaders>> m_freeHeaders;
    std::array<Header, kHeaders> m_headers;
    int m_headerIndex = 0;
    // The staging ring: each full block is copied into a header at once, so one buffer holds
    // the block being filled; the index still walks the ring of 80.
    std::vector<std::uint8_t> m_staging;
    int m_stagingIndex = 0;
    int m_fillLevel = 0;
    int m_blockBytes = 0;
    int m_channels = 0;
    int m_bitsPerSample = 0;
    int m_blocksQueued = 0;
    std::uint64_t m_framesQueued = 0;  // sample frames in the blocks queued since the last Open or Reset
    int m_submitSleepMs = 0;
};
