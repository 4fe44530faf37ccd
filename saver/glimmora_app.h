#pragma once

#include "saver/command_line.h"

class CSlideWnd;

// The application object: decides from the command line which show to run.
class CGlimmoraApp {
public:
    ~CGlimmoraApp();
    // True runs the event loop; false ends the program at once.
    bool InitInstance(const RunRequest& request);

    // SIGTERM, SIGINT or SIGHUP arrived: the show ends in order, or the start is abandoned.
    void EndBySignal();
    bool Ended() const { return m_bEnded; }

private:
    bool StartFullScreen();
    bool StartPreview(unsigned long hostWindow);
    bool StartHosted(unsigned long hostWindow);
    CSlideWnd* m_pMainWnd = nullptr;
    bool m_bEnded = false;
};
