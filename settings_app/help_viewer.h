#pragma once
// The program's help: the user guide in a window of its own, beside the dialog. It stands in for
// the system help viewer: Help opens it (or brings it forward), HELP_QUIT closes it.

#include <QPointer>
#include <QTextBrowser>

class CHelpViewer {
public:
    CHelpViewer() = default;
    ~CHelpViewer();
    CHelpViewer(const CHelpViewer&) = delete;
    CHelpViewer& operator=(const CHelpViewer&) = delete;

    void Show();
    void Quit();

    // The guide's window while it is open, else null.
    QTextBrowser* Window() const { return m_window.data(); }

private:
    QPointer<QTextBrowser> m_window;
};
