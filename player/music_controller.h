#pragma once
// The music controller: chooses the next entry of the music list and starts it through the
// player. It owns no thread: the show's start calls it once, and every later track is started
// from the player's end-of-track event, on the decode thread of the track that has just ended.
// The full-screen show makes that first call on a thread of its own (StartBackgroundMusic), so
// that the engine's pauses never hold back the window.

#include "sound_player.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// The music list as the show built it: the folder and its sound files' bare names, in order.
struct MusicList {
    std::string folder;
    std::vector<std::string> names;
};

struct MusicSettings {
    int order = 1;       // "Sequence2": 1 name, 2 date, 3 random
    bool repeat = false; // "Repeat"
    bool mute = false;   // "Sirent"
    int volume = 50;     // "Volume", 0..100
};

constexpr int MUSIC_ORDER_RANDOM = 3;

class CMusicController {
public:
    explicit CMusicController(CSoundPlayer& player) : m_player(player) {}

    // A new show's list and settings; the next track is entry 0. Call while no track plays.
    void SetList(MusicList list, const MusicSettings& settings);
    // In random order, the next track is chosen by `draw` instead of the latest draw: the one the
    // show's set-up left, when the first track starts later than the set-up.
    void HoldDrawForNextTrack(int draw) { m_heldDraw.store(draw); }

    // The show's start: configures the player, gives it OnPlayerEvent and the volume, then
    // starts the first track.
    void Start();

    void PlayNextTrack();
    void OnPlayerEvent(int code, int value);

    // Ends the music for good: the playing track stops and no later track starts. Any thread; it
    // never waits on a track that is still being opened.
    void Stop();
    // True while a track is being opened or the player's decode thread runs: after Stop, only
    // one stuck in a read.
    bool Busy() const { return m_opening.load() > 0 || m_player.IsPlaying(); }

    int NextTrackIndex() const { return m_nextTrackIndex.load(); }

    // Called with each entry the controller opens (besides the trace); for tests.
    void SetTrackObserver(std::function<void(int index, const std::string& name)> observer)
    {
        m_observer = std::move(observer);
    }

private:
    CSoundPlayer& m_player;
    MusicList m_list;
    MusicSettings m_settings;
    std::atomic<int> m_nextTrackIndex{0};
    std::atomic<int> m_heldDraw{-1};  // for the next random choice; -1: none held
    SoundInfo m_info{};
    std::function<void(int, const std::string&)> m_observer;
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_opening{0};  // PlayNextTrack calls under way
};

// The full-screen show's music, in one call: takes the list and the settings and starts the
// first track on the process-wide player. It returns at once: the engine's calls, in their order
// and with their pauses, run on a thread of their own. The music then runs until the show ends.
void StartBackgroundMusic(MusicList list, const MusicSettings& settings);

// The show has ended: the background music stops and opens no further file; nothing when it never
// started. The player and its threads stay: one stuck in a read ends with the process.
void StopBackgroundMusic();

// True while a decode thread of the background music still runs (after the stop: one stuck in a
// read of a file system that stopped answering).
bool BackgroundMusicBusy();
