/*
 * Plays one sound file at a time on a decode thread. Open probes the file into m_stream; Play
 * readies the reader, the wave output and the decoder, then starts DecodeThreadProc, which moves
 * PCM from m_reader to m_wave until the stream ends, fails or is stopped. Callers and that thread
 * meet in atomics: the state, the stop request and two thread flags. The ended event runs on the
 * decode thread, so its handler can start the next track from there.
 */
#include "sound_player.h"

#include "platform/file.h"

#include <chrono>
#include <system_error>

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Play gives a new thread 100 polls of 10 ms, about 1 s, to start. Stop waits up to 500 ms for the
// handle flag, then 99 polls for the state, about 1.5 s together.
constexpr int kStartPolls = 100;
constexpr int kStopPolls = 99;
constexpr int kPollMs = 10;
constexpr int kStopThreadWaitMs = 500;
constexpr int kPcmChunksPerBlock = 5;

}  // namespace

CSoundPlayer::CSoundPlayer()
    : m_decoder(std::make_unique<CMpegAudioDecoder>()), m_codec(std::make_unique<CodecStream>())
{
    m_retired.reserve(4);
    m_wave.SetSubmitSleep(m_config.submitSleepMs);
}

CSoundPlayer::~CSoundPlayer()
{
    // Events go off first, so that a track ending now cannot start another. m_closing is set under
    // the lock Play holds while it creates a thread: a run is either registered before the list is
    // taken below, or refused.
    m_eventsEnabled.store(false);
    {
        std::lock_guard lock(m_threadsLock);
        m_closing = true;
    }
    if (m_state.load() != kStopped) Stop();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_threadsLock);
        threads = std::move(m_retired);
        if (m_thread.joinable()) threads.push_back(std::move(m_thread));
    }
    for (std::thread& t : threads) t.join();
}

bool CSoundPlayer::Fail(int error)
{
    m_lastError.store(error);
    return false;
}

bool CSoundPlayer::SetEventProc(PlayerEventProc proc)
{
    // The decode thread calls m_eventProc without a lock, so it may change only between runs.
    if (m_state.load() != kStopped) return Fail(PLAYER_ERR_BUSY);
    m_eventProc = std::move(proc);
    m_eventsEnabled.store(true);
    return true;
}

bool CSoundPlayer::EnableEvents()
{
    m_eventsEnabled.store(true);
    return true;
}

bool CSoundPlayer::Configure(const PlayerConfig& config)
{
    if (m_state.load() != kStopped) return Fail(PLAYER_ERR_BUSY);
    if (config.inputFrames <= 0 || config.blockFrames <= 0 || config.refillSleepMs < 0 || config.submitSleepMs < 0)
        return Fail(PLAYER_ERR_INVALID);
    m_config = config;
    m_wave.SetSubmitSleep(config.submitSleepMs);
    return true;
}

bool CSoundPlayer::SetVolume(int leftPercent, int rightPercent)
{
    return m_wave.SetVolume(leftPercent, rightPercent);
}

bool CSoundPlayer::Init()
{
    m_decoder->Init();
    m_codec->Close();
    m_file.Close();
    // These are reset without waiting for a thread, so a running track has to be stopped by Close
    // beforehand.
    m_threadIdSet.store(false);
    m_threadHandleHeld.store(false);
    m_state.store(kStopped);
    m_reader.Reset();
    m_wave.Init();
    return true;
}

bool CSoundPlayer::Open(const std::string& path, SoundInfo& info)
{
    Pause(100);
    if (path.empty()) return Fail(PLAYER_ERR_OPEN);
    Close();
    if (!m_file.Open(path, platform::file::kOpenPatience)) return Fail(PLAYER_ERR_OPEN);
    int error = ProbeSoundFile(m_file, *m_decoder, m_stream, info, m_codec.get());
    if (error) {
        Close();
        return Fail(error);
    }
    return true;
}

bool CSoundPlayer::Close()
{
    Pause(100);
    if (!m_file.IsOpen()) return Fail(PLAYER_ERR_NOT_OPEN);
    // The decode thread reads through the codec and the file, so it stops before they close; the
    // codec goes first because it needs the file open.
    if (m_state.load() != kStopped) Stop();
    m_codec->Close();
    m_file.Close();
    return true;
}

void CSoundPlayer::JoinFinishedThreads()
{
    std::vector<std::thread> done;
    {
        std::lock_guard lock(m_threadsLock);
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            if (it->get_id() != std::this_thread::get_id()) {
                done.push_back(std::move(*it));
                it = m_retired.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock: a finishing thread may still be inside its last event.
    for (std::thread& t : done) t.join();
}

bool CSoundPlayer::Play()
{
    // The device opens after the pause: a sound server may begin a stream of the track's format
    // meanwhile.
    if (m_file.IsOpen() && m_state.load() == kStopped)
        CWaveOutput::Expect({m_stream.channels, m_stream.bitsPerSample, m_stream.sampleRate, 0});
    Pause(100);
    // After a stop request the thread sets kStopped before it drops the handle flag, so the state
    // alone does not show that it has finished.
    if (m_state.load() != kStopped || m_threadHandleHeld.load()) return Fail(PLAYER_ERR_BUSY);

    // With 16 frames of 4608 PCM bytes a block is 73728 bytes. A negative frame size counts as 0
    // and is refused below.
    std::size_t blockBytes = m_stream.kind == StreamKind::Mpeg
                                 ? static_cast<std::size_t>(m_config.blockFrames) * static_cast<std::size_t>(std::max(m_stream.mpeg.pcmBytesPerFrame, 0))
                                 : static_cast<std::size_t>(kPcmChunksPerBlock * m_stream.pcmChunk);
    if (!m_file.IsOpen() || blockBytes == 0 || blockBytes > (1u << 30)) return Fail(PLAYER_ERR_INVALID);
    if (int error = m_reader.Begin(m_file, m_stream, m_config.inputFrames, blockBytes)) return Fail(error);

    PcmFormat format{m_stream.channels, m_stream.bitsPerSample, m_stream.sampleRate, static_cast<int>(blockBytes)};
    if (!m_wave.Open(format)) return Fail(PLAYER_ERR_OUTPUT);
    if (int error = m_reader.PrepareDecoder(*m_decoder)) {
        m_wave.Close();
        return Fail(error);
    }

    JoinFinishedThreads();
    std::uint64_t run;
    {
        std::lock_guard lock(m_threadsLock);
        if (m_closing) {
            m_wave.Close();
            return Fail(PLAYER_ERR_THREAD);
        }
        m_stopRequested.store(false);
        run = ++m_runCount;
        // Set before the thread exists: set later, they could overwrite the false a very short run
        // had already stored, and the next Play would be refused as busy.
        m_threadHandleHeld.store(true);
        m_threadIdSet.store(true);
        try {
            std::thread thread(&CSoundPlayer::DecodeThreadProc, this, run);
            // Inside the ended event m_thread is the thread running this line. It cannot join
            // itself, and assigning over a joinable std::thread ends the process, so it is
            // retired: track 3's Play, on track 2's thread, joins track 1's.
            if (m_thread.joinable()) m_retired.push_back(std::move(m_thread));
            m_thread = std::move(thread);
        } catch (const std::system_error&) {
            m_threadHandleHeld.store(false);
            m_threadIdSet.store(false);
            m_wave.Close();
            return Fail(PLAYER_ERR_THREAD);
        }
    }
    // Waits for this run to start, not merely for "playing": a very short track may already
    // have played and ended by the time this thread looks.
    for (int i = 0; i < kStartPolls; ++i) {
        Pause(kPollMs);
        // At least, not equal: the ended event of a short track may already have started a later
        // run.
        if (m_runStarted.load() >= run) return true;
    }
    return Fail(PLAYER_ERR_START_TIMEOUT);
}

bool CSoundPlayer::Stop()
{
    if (m_state.load() == kStopped) {
        m_lastError.store(PLAYER_ERR_NOT_PLAYING);
        return true;
    }
    if (!m_threadIdSet.load()) {
        // The thread is draining its last blocks: cut that short.
        m_wave.Reset();
    } else {
        // The decode loop looks at this flag only after writing a block, not after a refill or a
        // decode error.
        m_stopRequested.store(true);
        if (!m_threadIdSet.load()) m_wave.Reset();  // it began to finish meanwhile
        for (int waited = 0; waited < kStopThreadWaitMs && m_threadHandleHeld.load(); waited += kPollMs / 2)
            Pause(kPollMs / 2);
    }
    for (int i = 0; i < kStopPolls; ++i) {
        if (m_state.load() == kStopped) return true;
        Pause(kPollMs);
    }
    if (m_state.load() == kStopped) return true;
    return Fail(PLAYER_ERR_STOP_TIMEOUT);
}

void CSoundPlayer::SendEvent(int code, int value)
{
    if (m_eventsEnabled.load() && m_eventProc) m_eventProc(code, value);
}

void CSoundPlayer::ReportDrain()
{
    if (!m_eventsEnabled.load()) return;
    int rate = m_stream.sampleRate;
    int seconds = rate > 0 ? m_wave.GetPosition() / rate : 0;
    // Capped at the probed length: 181 seconds counted in a 180-second track are reported as 180.
    SendEvent(PLAYER_EVENT_POSITION, std::min(seconds, m_stream.seconds));
}

void CSoundPlayer::DecodeThreadProc(std::uint64_t run)
{
    // The state comes before the run number: once Play sees the run started, a Stop that follows
    // finds it playing.
    m_state.store(kPlaying);
    m_runStarted.store(run);
    // The position counters belong to this run, so a finishing thread never touches the next one's.
    int lastSecond = 0;
    const int rate = m_stream.sampleRate;
    auto drain = [this] { ReportDrain(); };

    for (;;) {
        SoundStreamReader::Pass pass = m_reader.Next(*m_decoder);
        if (pass == SoundStreamReader::Pass::End) break;
        if (pass == SoundStreamReader::Pass::Refilled) {
            if (m_config.refillSleepMs > 0) Pause(m_config.refillSleepMs);
            continue;
        }
        if (pass == SoundStreamReader::Pass::DecodeError) {
            SendEvent(PLAYER_EVENT_DECODE_ERROR, 0);
            if (!m_reader.Resync(*m_decoder)) {
                m_lastError.store(PLAYER_ERR_READ);
                break;
            }
            continue;
        }
        if (m_wave.Write(m_reader.Pcm(), static_cast<int>(m_reader.PcmBytes())) > 0) {
            int seconds = rate > 0 ? m_wave.GetPosition() / rate : 0;
            if (seconds != lastSecond) {
                SendEvent(PLAYER_EVENT_POSITION, seconds);
                lastSecond = seconds;
            }
        }
        if (m_wave.Failed()) {
            // The sound device went away: the rest of the track cannot be heard. It ends here, and
            // the next track opens the device afresh.
            m_lastError.store(PLAYER_ERR_OUTPUT);
            break;
        }
        if (m_stopRequested.exchange(false)) {
            m_wave.Reset();
            m_wave.Close(drain);
            m_state.store(kStopped);
            SendEvent(PLAYER_EVENT_STOPPED, 0);
        }
        if (m_state.load() == kStopped) break;
    }

    // Cleared before the drain, so that a Stop arriving during it resets the output instead of
    // waiting for a loop that has gone.
    m_threadIdSet.store(false);
    m_stopRequested.store(false);
    m_threadHandleHeld.store(false);
    // Still kPlaying after the end of the stream, a failed resync or a lost device, so these also
    // send the ended event. The state and handle flag are settled before it, or a Play from its
    // handler would be refused.
    if (m_state.load() == kPlaying) {
        m_wave.Close(drain);
        m_state.store(kStopped);
        SendEvent(PLAYER_EVENT_ENDED, 0);
    }
}
