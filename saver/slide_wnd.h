#pragma once
// The window the show runs in. Used by itself it is the preview window; the full-screen window is
// a CSaverWnd, which adds the input and activation handling that ends the show.

#include <QWidget>

#include "saver/show_setup.h"

class CSlideWnd : public QWidget {
public:
    CSlideWnd();

    // Reads the settings and lists the folder; shows the message and returns false when the
    // folder has nothing to show.
    bool SetupShow();

    const ShowSetup& Setup() const { return m_setup; }

    std::int32_t m_nExitMask = 7;
    std::int32_t m_nIndex = 0;
    std::int32_t m_nPictureCount = 0;
    std::int32_t m_nMovieCount = 0;

protected:
    ShowSetup m_setup;
};

class CSaverWnd : public CSlideWnd {
public:
    bool CreateFullScreen();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
