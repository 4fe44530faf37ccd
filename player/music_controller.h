#pragma once
// The music controller: chooses the next entry of the music list and starts it through the
// player. It owns no thread: the show's start calls it once, and every later track is started
// from the player's end-of-track event, on the decode thread of the track that has just ended.

#include "sound_player.h"

#include <atomic>
#include <functional>
#include <mutex>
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

    // The show's start: configures the player, gives it OnPlayerEvent and the volume, then
    // starts the first track.
    void Start();

    void PlayNextTrack();
    void OnPlayerEvent(int code, int value);

    // Ends the music for good: the playing track stops (its thread is waited for) and no later
    // track starts. Called on the window thread.
    void Stop();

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
    SoundInfo m_info{};
    std::function<void(int, const std::string&)> m_observer;
    std::mutex m_startLock;  // a track's start against Stop
    bool m_stopped = false;
};

// The full-screen show's music, in one call: takes the list and the settings and starts the
// first track on the process-wide player. The music then runs until the process ends.
void StartBackgroundMusic(MusicList list, const MusicSettings& settings);

// Stops that music and waits for its threads (the show ends on a signal); nothing when it never
// started. Call on the thread that started it.
void StopBackgroundMusic();
