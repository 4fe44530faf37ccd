#pragma once
// The player as the show configures it (MPEG blocks of 16 frames), playing into the wav: device in
// a private folder; each opening of the device writes the next out/NNNN.wav.
#include <gtest/gtest.h>

#include "player/sound_fixtures.h"
#include "sound_player.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace sound_fixtures {

class PlayerOnWavSink : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir / "out");
        m_player->Configure(PlayerConfig{128, 16, 30, 0});
        m_player->SetEventProc([this](int code, int value) { m_events(code, value); });
        m_player->Init();
    }

    // What the device's n-th opening received.
    WrittenWav Out(int n) const
    {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.wav", n);
        return ReadWrittenWav(m_dir / "out" / name);
    }

    testing_support::TempDir m_dir;
    testing_support::ScopedEnv m_audio{"GLIMMORA_AUDIO", "wav:" + (m_dir / "out").string()};
    EventLog m_events;
    std::unique_ptr<CSoundPlayer> m_player = std::make_unique<CSoundPlayer>();
    SoundInfo m_info{};
};

}  // namespace sound_fixtures
