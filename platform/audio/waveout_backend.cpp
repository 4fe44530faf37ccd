// The Windows sound device: waveOut through the wave mapper. Samples are copied into a small ring
// of headers; the device plays at its own pace and signals an event as each header is done.
#include "backend.h"

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <cstring>
#include <vector>

namespace platform::audio {
namespace {

// Four buffers of 50 ms each keep the device fed without holding back a stop for long.
constexpr int kBuffers = 4;
// At 44100 Hz, 16-bit stereo, a buffer holds 44100 * 50 / 1000 = 2205 frames, or 8820 bytes.
constexpr int kBufferMs = 50;
// Upper bound on one wait for the event, so a waiting Play asks Interrupted() again at least about
// every 20 ms.
constexpr DWORD kWaitMs = 20;

class WaveOutBackend final : public Backend {
public:
    ~WaveOutBackend() override { Close(); }

    bool Open(const WaveFormat& format) override
    {
        // Auto-reset and initially unsignalled: each signal releases one wait, and signals that
        // come while nobody waits merge into one. Waiters therefore look at the header flags again
        // instead of counting wake-ups.
        m_event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!m_event) return false;
        WAVEFORMATEX wf{};
        wf.wFormatTag = WAVE_FORMAT_PCM;
        wf.nChannels = static_cast<WORD>(format.channels);
        wf.nSamplesPerSec = static_cast<DWORD>(format.sampleRate);
        wf.wBitsPerSample = static_cast<WORD>(format.bitsPerSample);
        wf.nBlockAlign = static_cast<WORD>(format.channels * format.bitsPerSample / 8);
        wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
        m_frameBytes = wf.nBlockAlign;
        if (::waveOutOpen(&m_device, WAVE_MAPPER, &wf, reinterpret_cast<DWORD_PTR>(m_event), 0, CALLBACK_EVENT) !=
            MMSYSERR_NOERROR) {
            // With no device, Close() skips the waveOut calls and only frees the event.
            m_device = nullptr;
            Close();
            return false;
        }
        const std::size_t frames = static_cast<std::size_t>(format.sampleRate) * kBufferMs / 1000;
        for (Slot& slot : m_slots) {
            slot.data.assign(frames * m_frameBytes, 0);
            slot.header = WAVEHDR{};
        }
        return true;
    }

    // Splits the data over free slots and returns once the last piece is queued, not once it is
    // heard. With 8820-byte slots, 20000 bytes go out as 8820, 8820 and 2360. An interruption also
    // returns true, and the rest of the data is not queued.
    bool Play(const std::uint8_t* data, std::size_t bytes) override
    {
        while (bytes > 0) {
            Slot* slot = FreeSlot();
            while (!slot) {
                if (Interrupted()) return true;
                ::WaitForSingleObject(m_event, kWaitMs);
                slot = FreeSlot();
            }
            const std::size_t n = std::min(bytes, slot->data.size());
            std::memcpy(slot->data.data(), data, n);
            slot->header = WAVEHDR{};
            slot->header.lpData = reinterpret_cast<LPSTR>(slot->data.data());
            slot->header.dwBufferLength = static_cast<DWORD>(n);
            if (::waveOutPrepareHeader(m_device, &slot->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
            // A header left prepared but never queued would not get WHDR_DONE, so Queued() would
            // hold its slot as busy; unpreparing it prevents that.
            if (::waveOutWrite(m_device, &slot->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
                ::waveOutUnprepareHeader(m_device, &slot->header, sizeof(WAVEHDR));
                return false;
            }
            data += n;
            bytes -= n;
        }
        return true;
    }

    bool HasClock() const override { return true; }

    bool Unheard(bool, bool, std::uint64_t& frames) override
    {
        // The event wakes the machinery's waits; a short wait here paces its polling.
        ::WaitForSingleObject(m_event, kWaitMs);
        std::uint64_t bytes = 0;
        // A buffer counts in full until the device marks it done, so the figure falls in steps of
        // whole buffers: three full ones of 8820 bytes give 26460 / 4 = 6615 frames.
        for (Slot& slot : m_slots)
            if (Queued(slot)) bytes += slot.header.dwBufferLength;
        frames = m_frameBytes ? bytes / m_frameBytes : 0;
        return true;
    }

    void Drop() override
    {
        // The reset comes first because it marks pending buffers done; a header still queued
        // cannot be unprepared.
        if (m_device) ::waveOutReset(m_device);
        for (Slot& slot : m_slots) Release(slot);
        Backend::Drop();
    }

    void Close() override
    {
        // The order matters: waveOutClose fails while buffers are queued, and the event must
        // outlive the device that signals it. Clearing both handles makes a second call harmless.
        if (m_device) {
            ::waveOutReset(m_device);
            for (Slot& slot : m_slots) Release(slot);
            ::waveOutClose(m_device);
            m_device = nullptr;
        }
        if (m_event) {
            ::CloseHandle(m_event);
            m_event = nullptr;
        }
    }

private:
    // The device reads header and data in place, so neither may move or be refilled while Queued()
    // holds.
    struct Slot {
        std::vector<std::uint8_t> data;
        WAVEHDR header{};
    };

    static bool Queued(const Slot& slot)
    {
        return (slot.header.dwFlags & WHDR_PREPARED) && !(slot.header.dwFlags & WHDR_DONE);
    }

    void Release(Slot& slot)
    {
        if (slot.header.dwFlags & WHDR_PREPARED) ::waveOutUnprepareHeader(m_device, &slot.header, sizeof(WAVEHDR));
        slot.header = WAVEHDR{};
    }

    // Finished buffers are reclaimed here, on demand, by unpreparing them just before reuse. Null
    // means that all are still queued.
    Slot* FreeSlot()
    {
        for (Slot& slot : m_slots) {
            if (Queued(slot)) continue;
            Release(slot);
            return &slot;
        }
        return nullptr;
    }

    HWAVEOUT m_device = nullptr;
    HANDLE m_event = nullptr;
    std::size_t m_frameBytes = 0;
    std::array<Slot, kBuffers> m_slots;
};

}  // namespace

std::unique_ptr<Backend> MakeWaveOutBackend() { return std::make_unique<WaveOutBackend>(); }

}  // namespace platform::audio
