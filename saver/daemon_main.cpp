// glimmora-daemon SHOW [SECONDS]: what `glimmora --daemon [--after SECONDS]` becomes (glimmora
// replaces itself with this program, passing its own path as SHOW).
#include "saver/daemon.h"
#include "saver/end_signals.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int signalFd = end_signals::Install();
    std::setlocale(LC_ALL, "");
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: glimmora-daemon SHOW [SECONDS] (run glimmora --daemon instead)\n");
        return 2;
    }
    const int seconds = argc == 3 ? std::atoi(argv[2]) : 0;
    return RunDaemon(1, argv, argv[1], seconds > 0 ? seconds : 0, signalFd);
}
