/*
 * Plays PCM by filling one staging block, copying it when full into the next header of the ring
 * and queueing that on the device. Open sets up semaphore, device and buffers; Write fills the
 * staging block and calls SubmitBlock; Close submits the rest, waits for the sound and tears
 * everything down. m_lock guards the device pointer and the counters, and it is not held while a
 * thread waits for a free header or a finished block, so a Reset from another thread can get in.
 */
#include "wave_output.h"

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstring>
#include <thread>

CWaveOutput::~CWaveOutput()
{
    // Reset comes first so that Close has nothing to drain: with no fill and no queued frames its
    // end is 0, which the played count has already reached.
    Reset();
    Close();
}

bool CWaveOutput::Init()
{
    std::unique_ptr<platform::audio::WaveDevice> old;
    {
        std::lock_guard lock(m_lock);
        old = std::move(m_device);
        m_headerIndex = m_stagingIndex = m_blocksQueued = m_fillLevel = 0;
    }
    // The device goes before the semaphore, because its completion callback releases through a raw
    // pointer to it.
    old.reset();
    m_freeHeaders.reset();
    for (Header& h : m_headers) std::fill(h.data.begin(), h.data.end(), 0);
    return true;
}

bool CWaveOutput::SetSubmitSleep(int ms)
{
    m_submitSleepMs = ms;
    return true;
}

void CWaveOutput::Expect(const PcmFormat& format)
{
    platform::audio::WaveDevice::Expect({format.channels, format.bitsPerSample, format.sampleRate});
}

bool CWaveOutput::Open(const PcmFormat& format)
{
    Reset();
    Close();
    if (format.blockBytes <= 0) return false;
    m_freeHeaders = std::make_unique<std::counting_semaphore<kHeaders>>(kHeaders);
    platform::audio::WaveFormat wave{format.channels, format.bitsPerSample, format.sampleRate};
    auto* freeHeaders = m_freeHeaders.get();
    auto device = platform::audio::WaveDevice::Open(wave, [this, freeHeaders](platform::audio::WaveBlock&) {
        freeHeaders->release();
        // Close may be waiting for this block.
        { std::lock_guard lock(m_doneLock); }
        // A waiter holds m_doneLock from its check of the block until it sleeps. Passing through
        // that lock first keeps this notify from falling in between and being lost.
        m_blockDone.notify_all();
    });
    if (!device) {
        m_freeHeaders.reset();
        return false;
    }
    const auto bytes = static_cast<std::size_t>(format.blockBytes);
    std::lock_guard lock(m_lock);
    m_channels = format.channels;
    m_bitsPerSample = format.bitsPerSample;
    m_blockBytes = format.blockBytes;
    m_staging.assign(bytes, 0);
    m_stagingIndex = m_blocksQueued = m_fillLevel = m_headerIndex = 0;
    m_framesQueued = 0;
    for (Header& h : m_headers) {
        // The block keeps a raw pointer into data, which assign may reallocate, so this is done
        // with the old device closed and nothing yet queued on the new one.
        h.data.assign(bytes, 0);
        h.block.data = h.data.data();
        h.block.bytes = bytes;
        h.block.queued.store(false);
    }
    m_device = std::move(device);
    return true;
}

int CWaveOutput::Write(const std::uint8_t* data, int count)
{
    int rest;
    {
        std::lock_guard lock(m_lock);
        if (!m_device || count <= 0) return 0;
        // At most one block is taken, so what remains after completing the staging block fits into
        // the next one.
        count = std::min(count, m_blockBytes);
        int room = m_blockBytes - m_fillLevel;
        if (room > count) {
            std::memcpy(m_staging.data() + m_fillLevel, data, static_cast<std::size_t>(count));
            m_fillLevel += count;
            return 0;
        }
        // With 4096-byte blocks, 4000 bytes held and 200 arriving, 96 complete the block, it is
        // queued, and the other 104 start the next one.
        std::memcpy(m_staging.data() + m_fillLevel, data, static_cast<std::size_t>(room));
        m_fillLevel = m_blockBytes;
        data += room;
        rest = count - room;
    }
    SubmitBlock();
    std::lock_guard lock(m_lock);
    std::memcpy(m_staging.data() + m_fillLevel, data, static_cast<std::size_t>(rest));
    m_fillLevel += rest;
    return m_blockBytes;
}

void CWaveOutput::SubmitBlock()
{
    if (!m_freeHeaders) return;
    m_freeHeaders->acquire();
    int queued;
    {
        std::lock_guard lock(m_lock);
        if (!m_device) return;
        // The semaphore counts free headers without naming them; taking them in ring order relies
        // on blocks finishing in the order they were queued.
        Header& h = m_headers[static_cast<std::size_t>(m_headerIndex)];
        std::memcpy(h.data.data(), m_staging.data(), h.data.size());
        m_device->Write(h.block);
        m_headerIndex = (m_headerIndex + 1) % kHeaders;
        queued = ++m_blocksQueued;
        // A 4096-byte block of 16-bit stereo is 4096 / 4 = 1024 frames; the floor of 1 prevents a
        // division by zero.
        m_framesQueued += h.data.size() / static_cast<std::size_t>(std::max(m_channels * m_bitsPerSample / 8, 1));
        m_stagingIndex = (m_stagingIndex + 1) % kStagingBlocks;
        m_fillLevel = 0;
    }
    if (queued % 4 == 0) {
        if (m_submitSleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_submitSleepMs));
        else std::this_thread::yield();
    }
}

bool CWaveOutput::Close(const std::function<void()>& drainReport)
{
    bool pad;
    std::uint64_t end;  // the track's last sample frame, padding not counted
    {
        std::lock_guard lock(m_lock);
        if (!m_device) return false;
        pad = m_fillLevel > 0;
        // Taken before padding, since SubmitBlock counts the padded block in full: three blocks of
        // 1024 frames plus 400 bytes of 16-bit stereo end at 3072 + 100 = 3172, while
        // m_framesQueued goes on to 4096.
        end = m_framesQueued + static_cast<std::uint64_t>(m_fillLevel / std::max(m_channels * m_bitsPerSample / 8, 1));
        if (pad) {
            // The last partial block of a track is played, padded with silence.
            std::memset(m_staging.data() + m_fillLevel, m_bitsPerSample == 8 ? 0x80 : 0,
                        static_cast<std::size_t>(m_blockBytes - m_fillLevel));
            m_fillLevel = m_blockBytes;
        }
    }
    if (pad) SubmitBlock();
    {
        std::lock_guard lock(m_lock);
        if (m_device) m_device->EndOfStream();
    }
    // Drain reports every 60 ms; the device's clock is looked at every few milliseconds, so that
    // the next track is held back neither by the rest of a pause nor by the padding.
    using Clock = std::chrono::steady_clock;
    constexpr auto kReportEvery = std::chrono::milliseconds(60);
    constexpr auto kLookEvery = std::chrono::milliseconds(5);
    Clock::time_point nextReport = Clock::now();
    auto heard = [&] {
        std::lock_guard lock(m_lock);
        return m_device->PlayedFrames() >= end;
    };
    // m_headerIndex is the slot to be filled next, hence the oldest in the ring; 32 steps visit
    // each slot once and bring the index back to where it was.
    for (int i = 0; i < kHeaders; ++i) {
        const platform::audio::WaveBlock& block = m_headers[static_cast<std::size_t>(m_headerIndex)].block;
        while (block.queued.load() && !heard()) {
            if (Clock::now() >= nextReport) {
                if (drainReport) drainReport();
                nextReport = Clock::now() + kReportEvery;
            }
            std::unique_lock lock(m_doneLock);
            m_blockDone.wait_for(lock, kLookEvery, [&] { return !block.queued.load(); });
        }
        m_headerIndex = (m_headerIndex + 1) % kHeaders;
    }
    // Heard to its end: what the device still holds is the padding, and on a sink whose clock runs
    // ahead of the sound the last moments too, which must not be cut.
    ResetDevice(heard());
    std::unique_ptr<platform::audio::WaveDevice> device;
    {
        std::lock_guard lock(m_lock);
        device = std::move(m_device);
    }
    device.reset();
    m_freeHeaders.reset();
    return true;
}

bool CWaveOutput::Reset() { return ResetDevice(false); }

bool CWaveOutput::ResetDevice(bool heard)
{
    std::lock_guard lock(m_lock);
    if (!m_device) return false;
    if (heard) m_device->ResetHeard();
    else m_device->Reset();
    // m_headerIndex is left alone, so the next block goes to the slot after the last one used.
    m_stagingIndex = m_blocksQueued = m_fillLevel = 0;
    m_framesQueued = 0;
    return true;
}

std::uint32_t CWaveOutput::VolumeWord(int leftPercent, int rightPercent)
{
    // Percentages outside 0..100 would wrap around in the 16-bit words; they are held at the ends.
    auto level = [](int percent) {
        // 50 gives 3276750 / 100 = 32767; with 50 on the left and 100 on the right the word is
        // 0xFFFF7FFF.
        return static_cast<std::uint32_t>(std::clamp(percent, 0, 100) * 65535 / 100) & 0xFFFF;
    };
    return (level(rightPercent) << 16) | level(leftPercent);
}

bool CWaveOutput::SetVolume(int leftPercent, int rightPercent)
{
    platform::audio::SetVolume(VolumeWord(leftPercent, rightPercent));
    return true;
}

int CWaveOutput::GetPosition()
{
    std::lock_guard lock(m_lock);
    if (!m_device) return 0;
    return static_cast<int>(std::min<std::uint64_t>(m_device->PlayedFrames(), INT32_MAX));
}

bool CWaveOutput::Failed()
{
    std::lock_guard lock(m_lock);
    return m_device && m_device->Failed();
}

int CWaveOutput::BlocksQueued()
{
    std::lock_guard lock(m_lock);
    return m_blocksQueued;
}
