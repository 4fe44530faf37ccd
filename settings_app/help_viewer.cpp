/*
 * Shows the user guide in a single window, made when first asked for and reused while it lives.
 * Closing the window destroys it and clears the guarded pointer, so the next request builds a
 * fresh one.
 */
#include "help_viewer.h"

#include "dialog_builder.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

constexpr const char* kGuide = "qrc:/tavindo/user-guide.md";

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
        // From its resource address, so that the guide's picture is found beside it.
        window->setSource(QUrl(kGuide), QTextDocument::MarkdownResource);
        window->setWindowTitle(QCoreApplication::translate("CHelpViewer", "Tavindo ユーザーガイド / User guide"));
        window->setWindowIcon(ProgramIcon());
        window->resize(680, 760);
        m_window = window;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void CHelpViewer::Quit()
{
    // Null when the guide was never opened or is already closed; deleting null does nothing, so
    // this can be called repeatedly.
    delete m_window.data();
}
