#include "help_viewer.h"

#include "dialog_builder.h"

#include <QFile>

namespace {

constexpr const char* kGuide = ":/tavindo/user-guide.md";

}  // namespace

CHelpViewer::~CHelpViewer()
{
    Quit();
}

void CHelpViewer::Show()
{
    if (!m_window) {
        auto* window = new QTextBrowser();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setOpenExternalLinks(true);
        window->setFont(DialogFont("ＭＳ Ｐゴシック", 10));
        QFile guide(kGuide);
        if (guide.open(QIODevice::ReadOnly)) window->setMarkdown(QString::fromUtf8(guide.readAll()));
        window->setWindowTitle(QString::fromUtf8("Tavindo ユーザーガイド / User guide"));
        window->setWindowIcon(ProgramIcon());
        window->resize(640, 720);
        m_window = window;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void CHelpViewer::Quit()
{
    delete m_window.data();
}
