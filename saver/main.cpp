#include "platform/file.h"
#include "platform/movie/movie.h"
#include "platform/x11_host.h"
#include "saver/command_line.h"
#include "saver/glimmora_app.h"
#include "slideshow/picture_loader.h"

#include <QApplication>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    RunRequest request = ParseCommandLine(argc, argv);
    // Decided before any window or display connection of ours exists.
    if (request.mode == RunRequest::Mode::Exit) return 0;
    if (request.mode == RunRequest::Mode::Preview && !platform::HostWindowExists(request.hostWindow))
        return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glimmora"));
    // The toolkit has set the user's locale; the movie player works only with the "C" numbers,
    // and this is the last moment before other threads (the music) start.
    std::setlocale(LC_NUMERIC, "C");
    int status = 0;
    {
        CGlimmoraApp theApp;
        if (theApp.InitInstance(request)) status = QApplication::exec();
    }
    // The window is gone. A picture worker, a movie player or a reader may be stuck in a read of a
    // file system that stopped answering, or still busy: the process ends without waiting for
    // them, and without running the static destructors (or anything else that would stop every
    // thread) under their feet.
    if (!PictureLoader::WaitForWorkers(std::chrono::milliseconds(20)) || platform::MoviePlayersClosing() > 0 ||
        platform::file::AnyStalled()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
