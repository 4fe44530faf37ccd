// Plays a folder's music as the full-screen show does (controller, engine, device chosen by
// GLIMMORA_AUDIO) for a given number of seconds, then stops cleanly. cost.sh measures it.
//   music_cost SECONDS FOLDER [--repeat] NAME...
#include "music_controller.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: music_cost SECONDS FOLDER [--repeat] NAME...\n", stderr);
        return 2;
    }
    MusicList list{argv[2], {}};
    MusicSettings settings{1, false, false, 100};
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0) settings.repeat = true;
        else list.names.emplace_back(argv[i]);
    }
    {
        CSoundPlayer player;
        CMusicController controller(player);
        controller.SetList(list, settings);
        controller.Start();
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[1])));
    }
    return 0;
}
