#pragma once
// Glimmora's command line: no argument, "c" or "s" run the full-screen show, "p" and a decimal
// X11 window id run the preview inside that window, anything else ends the program at once.

#include <string_view>

// The argument, after one leading '-' or '/', must be exactly the letter, in either case.
bool MatchSwitch(std::string_view argument, char letter);

struct RunRequest {
    enum class Mode { FullScreen, Preview, Exit };
    Mode mode = Mode::Exit;
    unsigned long hostWindow = 0;  // preview only; 0 when missing or not a number
};

RunRequest ParseCommandLine(int argc, const char* const* argv);
