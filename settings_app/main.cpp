// Tavindo, the settings program of the Glimmora screen saver.

#include "tavindo_app.h"
#include "translations/language.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // The help and the version need no display.
    const char* option = argc > 1 ? argv[1] : "";
    if (std::strcmp(option, "--version") == 0 || std::strcmp(option, "-version") == 0) {
        std::printf("tavindo %s\n", GLIMMORA_VERSION);
        return 0;
    }
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-help") == 0 || std::strcmp(option, "-h") == 0) {
        QCoreApplication core(argc, argv);
        language::UserLanguage language;
        std::fputs(TavindoUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Tavindo");
    language::UserLanguage language;
    // Task bars match the window to the installed desktop entry, and so to its icon and name.
    QApplication::setDesktopFileName("tavindo");
    CTavindoApp theApp;
    theApp.InitInstance();
    return 0;
}
