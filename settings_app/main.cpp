// Tavindo, the settings program of the Glimmora screen saver.

#include "tavindo_app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Tavindo");
    LoadQtTranslations(qapp);
    // Task bars match the window to the installed desktop entry, and so to its icon and name.
    QApplication::setDesktopFileName("tavindo");
    CTavindoApp theApp;
    theApp.InitInstance();
    return 0;
}
