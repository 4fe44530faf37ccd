#include "music_controller.h"

#include <platform/file.h>
#include <platform/random.h>
#include <platform/trace.h>

#include <system_error>
#include <thread>

void CMusicController::SetList(MusicList list, const MusicSettings& settings)
{
    m_list = std::move(list);
    m_settings = settings;
    m_nextTrackIndex.store(0);
}

void CMusicController::Start()
{
    m_player.Configure(PlayerConfig{128, 16, 30, 0});
    m_player.SetEventProc([this](int code, int value) { OnPlayerEvent(code, value); });
    m_player.SetVolume(m_settings.volume, m_settings.volume);
    m_player.EnableEvents();
    m_player.Close();
    m_player.Init();
    PlayNextTrack();
}

void CMusicController::OnPlayerEvent(int code, int)
{
    if (code == PLAYER_EVENT_ENDED) PlayNextTrack();
}

void CMusicController::PlayNextTrack()
{
    ++m_opening;
    struct Done {
        std::atomic<int>& count;
        ~Done() { --count; }
    } done{m_opening};
    if (m_stopped.load()) return;
    const int n = static_cast<int>(m_list.names.size());
    const bool random = m_settings.order == MUSIC_ORDER_RANDOM;
    if (n <= 0) return;
    int index = m_nextTrackIndex.load();
    if (random) {
        // No draw of its own: the slide scheduler's latest one. n folds to 0, so entry 0 comes
        // up about twice as often as the others.
        const int held = m_heldDraw.exchange(-1);
        const int draw = held >= 0 ? held : LastRandomDraw.load();
        auto i = static_cast<int>((static_cast<std::int64_t>(n) + 1) * draw / 32768);
        if (i >= n) i = 0;
        if (i < 0) i = n - 1;
        index = i;
    } else if (index >= n) {
        if (!m_settings.repeat) return;
        index = 0;
    }
    m_player.Close();
    m_player.Init();
    // Closing and initialising pause: the show may have ended meanwhile.
    if (m_stopped.load()) return;
    const std::string& name = m_list.names[static_cast<std::size_t>(index)];
    m_nextTrackIndex.store(random ? index : index + 1);
    platform::Trace("track " + std::to_string(index) + " " + name);
    if (m_observer) m_observer(index, name);
    if (!m_player.Open(platform::file::JoinPath(m_list.folder, name), m_info) || m_settings.mute) return;
    if (m_stopped.load()) return;
    m_player.Play();
    // Stop may have come while Play started the thread, and found nothing playing yet.
    if (m_stopped.load()) m_player.Stop();
}

void CMusicController::Stop()
{
    // The flag first: a track whose start is under way sees it once its Play returns, and stops
    // itself; one that already plays is stopped here.
    m_stopped.store(true);
    m_player.Stop();
}

namespace {
std::atomic<CMusicController*> g_backgroundMusic{nullptr};
}  // namespace

void StartBackgroundMusic(MusicList list, const MusicSettings& settings)
{
    // Process-wide and never destroyed: a decode thread may outlive the show (a file system
    // that stopped answering), and it must find its player and controller still there.
    static CSoundPlayer* player = new CSoundPlayer;
    static CMusicController* controller = new CMusicController(*player);
    g_backgroundMusic.store(controller);
    controller->SetList(std::move(list), settings);
    // The first track is chosen as if it were opened now, before the first slide draws.
    controller->HoldDrawForNextTrack(LastRandomDraw.load());
    try {
        std::thread([] { controller->Start(); }).detach();
    } catch (const std::system_error&) {
        controller->Start();  // no thread to spare: the window waits, but the music still plays
    }
}

void StopBackgroundMusic()
{
    if (CMusicController* music = g_backgroundMusic.load()) music->Stop();
}

bool BackgroundMusicBusy()
{
    CMusicController* music = g_backgroundMusic.load();
    return music && music->Busy();
}
