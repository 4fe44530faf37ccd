// Tavindo, the settings program of the Glimmora screen saver.

#include "tavindo_app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Tavindo");
    LoadQtTranslations(qapp);
    CTavindoApp theApp;
    theApp.InitInstance();
    return 0;
}
