#include "music_controller.h"

#include <platform/file.h>
#include <platform/random.h>
#include <platform/trace.h>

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
    std::lock_guard lock(m_startLock);
    if (m_stopped) return;
    const int n = static_cast<int>(m_list.names.size());
    const bool random = m_settings.order == MUSIC_ORDER_RANDOM;
    if (n <= 0) return;
    int index = m_nextTrackIndex.load();
    if (random) {
        // No draw of its own: the slide scheduler's latest one. n folds to 0, so entry 0 comes
        // up about twice as often as the others.
        auto i = static_cast<int>((static_cast<std::int64_t>(n) + 1) * LastRandomDraw.load() / 32768);
        if (i >= n) i = 0;
        if (i < 0) i = n - 1;
        index = i;
    } else if (index >= n) {
        if (!m_settings.repeat) return;
        index = 0;
    }
    m_player.Close();
    m_player.Init();
    const std::string& name = m_list.names[static_cast<std::size_t>(index)];
    m_nextTrackIndex.store(random ? index : index + 1);
    platform::Trace("track " + std::to_string(index) + " " + name);
    if (m_observer) m_observer(index, name);
    if (m_player.Open(platform::file::JoinPath(m_list.folder, name), m_info) && !m_settings.mute) m_player.Play();
}

void CMusicController::Stop()
{
    {
        // A track being started is started before this; none starts after it.
        std::lock_guard lock(m_startLock);
        m_stopped = true;
    }
    m_player.Stop();
}

namespace {
// Process-wide and never destroyed while the show runs: the music ends with the process, or when
// the show ends on a signal.
CSoundPlayer* g_backgroundPlayer = nullptr;
CMusicController* g_backgroundMusic = nullptr;
}  // namespace

void StartBackgroundMusic(MusicList list, const MusicSettings& settings)
{
    if (!g_backgroundMusic) {
        g_backgroundPlayer = new CSoundPlayer;
        g_backgroundMusic = new CMusicController(*g_backgroundPlayer);
    }
    g_backgroundMusic->SetList(std::move(list), settings);
    g_backgroundMusic->Start();
}

void StopBackgroundMusic()
{
    if (!g_backgroundMusic) return;
    g_backgroundMusic->Stop();
    // The player waits for its decode threads; the controller, whose event procedure they call,
    // goes after them.
    delete g_backgroundPlayer;
    delete g_backgroundMusic;
    g_backgroundPlayer = nullptr;
    g_backgroundMusic = nullptr;
}
