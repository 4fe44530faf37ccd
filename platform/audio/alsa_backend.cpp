// GLIMMORA_AUDIO=alsa[:NAME]: a real sound card, or PipeWire and PulseAudio through their ALSA
// plugins. The card keeps its own pace; the machinery completes a block once the card's delay
// says it has been heard. Without a card the open fails.
#include "backend.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace platform::audio {
namespace {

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
        m_frameBytes = static_cast<std::size_t>(format.channels * format.bitsPerSample / 8);
        if (snd_pcm_open(&m_pcm, m_device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            m_pcm = nullptr;
            return false;
        }
        snd_pcm_format_t sample = format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        if (snd_pcm_set_params(m_pcm, sample, SND_PCM_ACCESS_RW_INTERLEAVED,
                               static_cast<unsigned>(format.channels), static_cast<unsigned>(format.sampleRate),
                               1, 500000) < 0) {
            Close();
            return false;
        }
        return true;
    }

    bool HasClock() const override { return true; }

    void Play(const std::uint8_t* data, std::size_t bytes) override
    {
        snd_pcm_uframes_t left = bytes / m_frameBytes;
        while (left > 0 && !Interrupted()) {
            snd_pcm_sframes_t n;
            {
                std::lock_guard lock(m_mutex);
                n = snd_pcm_writei(m_pcm, data, left);
                if (n == -EAGAIN) n = 0;
                else if (n < 0) n = snd_pcm_recover(m_pcm, static_cast<int>(n), 1) < 0 ? -1 : 0;
            }
            if (n < 0) return;  // the device is gone: the block counts as played
            if (n == 0) {
                snd_pcm_wait(m_pcm, 20);
                continue;
            }
            data += static_cast<std::size_t>(n) * m_frameBytes;
            left -= static_cast<snd_pcm_uframes_t>(n);
        }
    }

    std::uint64_t Delay() override
    {
        std::lock_guard lock(m_mutex);
        snd_pcm_sframes_t delay = 0;
        if (!m_pcm || snd_pcm_delay(m_pcm, &delay) < 0 || delay < 0) return 0;
        return static_cast<std::uint64_t>(delay);
    }

    void Drop() override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_pcm) {
                snd_pcm_drop(m_pcm);
                snd_pcm_prepare(m_pcm);
            }
        }
        Backend::Drop();
    }

    void Close() override
    {
        std::lock_guard lock(m_mutex);
        if (m_pcm) snd_pcm_close(m_pcm);
        m_pcm = nullptr;
    }

private:
    std::string m_device;
    std::mutex m_mutex;
    snd_pcm_t* m_pcm = nullptr;
    std::size_t m_frameBytes = 1;
};

}  // namespace

std::unique_ptr<Backend> MakeAlsaBackend(std::string device) { return std::make_unique<AlsaBackend>(std::move(device)); }

}  // namespace platform::audio
