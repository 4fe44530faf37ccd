#include "platform/display.h"
#include "platform/file.h"
#include "platform/movie/movie.h"
#include "platform/text.h"
#include "platform/x11_host.h"
#include "player/music_controller.h"
#include "saver/command_line.h"
#include "saver/daemon_launch.h"
#include "saver/end_signals.h"
#include "saver/exit_guard.h"
#include "saver/glimmora_app.h"
#include "saver/show_setup.h"
#include "slideshow/picture_loader.h"
#include "translations/language.h"

#include <QApplication>
#include <QSocketNotifier>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Pictures are shown at their own size in the screen's real pixels, and the caption with them:
// the toolkit must not scale the show for a desktop's scale factor.
void UseDevicePixels()
{
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_DEVICE_PIXEL_RATIO", "QT_USE_PHYSICAL_DPI"})
        ::unsetenv(name);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
}

std::string WindowText(unsigned long window)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    // First of all: a host may send SIGTERM while we start.
    const int signalFd = end_signals::Install();
    std::setlocale(LC_ALL, "");
    RunRequest request = ParseCommandLine(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
    switch (request.mode) {
    case RunRequest::Mode::Help: {
        // No display needed: the translations need only the core application object.
        QCoreApplication core(argc, argv);
        language::UserLanguage language;
        std::fputs(QCoreApplication::translate("glimmora", UsageText().c_str()).toLocal8Bit().constData(), stdout);
        return 0;
    }
    case RunRequest::Mode::Version:
        std::printf("glimmora %s\n", GLIMMORA_VERSION);
        return 0;
    case RunRequest::Mode::Exit:
        if (request.error.empty()) return 0;
        std::fprintf(stderr, "%s\n", request.error.c_str());
        return 2;
    case RunRequest::Mode::Preview:
    case RunRequest::Mode::Hosted:
        // Decided before any window or display connection of ours exists.
        if (!platform::HostWindowExists(request.hostWindow)) {
            // The screen-saver letter "p" ends quietly, as every other bad start of it does.
            if (request.quiet) return 0;
            std::fprintf(stderr, "glimmora: window %s does not exist (or there is no X display)\n",
                         WindowText(request.hostWindow).c_str());
            return 1;
        }
        break;
    case RunRequest::Mode::Daemon: {
        std::string self = OwnProgramPath();
        std::fprintf(stderr, "%s\n", self.empty() ? "glimmora: cannot find my own program file"
                                                  : ExecDaemon(self, request.afterSeconds).c_str());
        return 1;
    }
    case RunRequest::Mode::FullScreen:
        break;
    }

    // The folder (a tree of thousands of folders with SubFolders on) is read while the toolkit and
    // the display start; the window takes the lists when it sets up the show.
    PrepareShowAhead(platform::text::CurrentCodePage());

    // The toolkit's platform: a host's window is an X11 window; the full-screen show is a native
    // Wayland client wherever a compositor answers at WAYLAND_DISPLAY, else an X11 one.
    if (request.mode == RunRequest::Mode::FullScreen) {
        const platform::DisplayChoice display = platform::ChooseDisplayServer();
        if (display.server == platform::DisplayServer::Missing) {
            std::fprintf(stderr, "glimmora: %s\n", display.problem.c_str());
            return 1;
        }
        ::setenv("QT_QPA_PLATFORM", display.server == platform::DisplayServer::Wayland ? "wayland" : "xcb", 1);
    } else {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    UseDevicePixels();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glimmora"));
    language::UserLanguage language;
    // The toolkit has set the user's locale; the movie player works only with the "C" numbers,
    // and this is the last moment before other threads (the music) start.
    std::setlocale(LC_NUMERIC, "C");
    exit_guard::Install();
    int status = 0;
    {
        CGlimmoraApp theApp;
        if (signalFd >= 0) {
            auto* notifier = new QSocketNotifier(signalFd, QSocketNotifier::Read, &app);
            QObject::connect(notifier, &QSocketNotifier::activated, &app, [&theApp, signalFd] {
                if (end_signals::Drain(signalFd)) theApp.EndBySignal();
            });
        }
        if (theApp.InitInstance(request) && !theApp.Ended()) status = QApplication::exec();
    }
    // The window is gone. A picture worker, a movie player, the music's decoder or a reader may be
    // stuck in a read of a file system that stopped answering, or still busy: the process ends
    // without waiting for them, and without running the static destructors (or anything else that
    // would stop every thread, as a sanitizer's leak check does) under their feet.
    if (!PictureLoader::WaitForWorkers(std::chrono::milliseconds(20)) || platform::MoviePlayersBusy() > 0 ||
        BackgroundMusicBusy() || platform::file::AnyStalled() || ShowPreparingAhead()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    exit_guard::Disarm();
    return status;
}
