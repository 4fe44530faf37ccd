#pragma once
// The player engine: opens one sound file at a time, decodes it on a thread of its own and feeds
// the PCM to the wave output. Operations return true on success and record a last-error code
// (player_codes.h) on failure; news from the decode thread arrives through one event procedure,
// always called on the decode thread.
//
// Per track: Close, Init, Open, Play. The event procedure may do exactly that from inside
// PLAYER_EVENT_ENDED: state is stopped and the thread handle is released before the event is sent,
// so the next track's thread starts while the old one is returning.

#include "player_codes.h"
#include "sound_file.h"
#include "sound_probe.h"
#include "stream_reader.h"
#include "wave_output.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct PlayerConfig {
    int inputFrames = 30;    // MPEG input buffer, in frames of the largest size (> 0)
    int blockFrames = 20;    // decoded MPEG frames per output block (> 0)
    int refillSleepMs = 5;   // pause after each refill of the input buffer (>= 0)
    int submitSleepMs = 0;   // pause after every fourth output block (>= 0)
};

using PlayerEventProc = std::function<void(int code, int value)>;

class CSoundPlayer {
public:
    CSoundPlayer();
    // Stops a playing track and waits for every decode thread to finish.
    ~CSoundPlayer();
    CSoundPlayer(const CSoundPlayer&) = delete;
    CSoundPlayer& operator=(const CSoundPlayer&) = delete;

    bool SetEventProc(PlayerEventProc proc);
    bool EnableEvents();
    bool Configure(const PlayerConfig& config);
    bool Init();
    bool Open(const std::string& path, SoundInfo& info);
    bool Close();
    bool Play();
    bool Stop();
    bool SetVolume(int leftPercent, int rightPercent);

    int GetLastError() const { return m_lastError.load(); }
    bool IsPlaying() const { return m_state.load() == kPlaying; }

private:
    static constexpr int kStopped = 0;
    static constexpr int kPlaying = 1;

    void DecodeThreadProc(std::uint64_t run);
    void SendEvent(int code, int value);
    void ReportDrain();
    bool Fail(int error);
    void JoinFinishedThreads();

    std::atomic<int> m_state{kStopped};
    std::atomic<int> m_lastError{0};
    std::atomic<bool> m_eventsEnabled{false};
    PlayerEventProc m_eventProc;
    PlayerConfig m_config;

    // The decode thread: "handle held" until the thread has finished its loop; "id set" until it
    // starts to finish; the stop mailbox is looked at once per output step.
    std::atomic<bool> m_threadHandleHeld{false};
    std::atomic<bool> m_threadIdSet{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<std::uint64_t> m_runStarted{0};
    std::uint64_t m_runCount = 0;
    std::mutex m_threadsLock;
    std::thread m_thread;   // the latest decode thread
    std::vector<std::thread> m_retired;  // earlier ones, joined once they are not the caller
    bool m_closing = false;

    SoundFile m_file;
    ProbedStream m_stream;
    SoundStreamReader m_reader;
    CWaveOutput m_wave;
    std::unique_ptr<CMpegAudioDecoder> m_decoder;
    std::unique_ptr<CodecStream> m_codec;
};
