// A plain window for on-top tests: it stands for the application the user is working in. It
// prints "active" and "inactive" on standard error as the desktop gives it the focus and takes
// it away, so that a test sees, from the window's side, whether a newcomer took the focus from it.
// An argument is the application id it gives itself (what a Wayland compositor knows it by).
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <cstdio>

namespace {

class ProbeWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), QColor(0x30, 0x90, 0x30)); }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) {
            std::fputs(e->type() == QEvent::WindowActivate ? "active\n" : "inactive\n", stderr);
            std::fflush(stderr);
        }
        return QRasterWindow::event(e);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc > 1) QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
    ProbeWindow window;
    window.setTitle(QStringLiteral("focus-probe"));
    window.resize(400, 300);
    window.show();
    return QGuiApplication::exec();
}
