#pragma once

#include "saver/command_line.h"

class CSlideWnd;

// The application object: decides from the command line which show to run.
class CGlimmoraApp {
public:
    ~CGlimmoraApp();
    // True runs the event loop; false ends the program at once.
    bool InitInstance(const RunRequest& request);

private:
    bool StartFullScreen();
    bool StartPreview(unsigned long hostWindow);
    CSlideWnd* m_pMainWnd = nullptr;
};
