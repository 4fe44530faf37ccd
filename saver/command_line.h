#pragma once
// Glimmora's command line. The screen-saver letters: no argument, "c" or "s" run the full-screen
// show, "p" and an X11 window id (decimal or 0x hex) run the preview inside that window, anything
// else ends the program at once. The X11 hosts' options: "--root" draws the whole show, music
// included, into the window that XSCREENSAVER_WINDOW names (xscreensaver, xsecurelock);
// "--window-id ID" draws a preview into that window (xscreensaver's settings add it after
// "--root"). "--daemon" waits for the desktop to be idle and then runs the full-screen show,
// again and again; "--after SECONDS" sets its wait instead of the stored minutes. One dash does as well as two. "--help" and "--version" say what they say.

#include <string>
#include <string_view>

// The argument, after one leading '-' or '/', must be exactly the letter, in either case.
bool MatchSwitch(std::string_view argument, char letter);

// A window id as hosts write it, decimal or "0x" hex; 0 for anything that is not wholly such a
// number of at most 32 bits, so a bogus text can never name some other window by accident.
unsigned long ParseWindowId(const char* text);

struct RunRequest {
    enum class Mode { FullScreen, Preview, Hosted, Daemon, Help, Version, Exit };
    Mode mode = Mode::Exit;
    unsigned long hostWindow = 0;  // Preview and Hosted; 0 when missing or not a number
    // Exit: why, for standard error; empty when the program ends silently (an unknown letter,
    // as a screen-saver host may try). A non-empty reason ends with a non-zero status.
    std::string error;
    // The screen-saver letters end silently with status 0 whatever is wrong: a host that tries
    // one expects nothing else.
    bool quiet = true;
    int afterSeconds = 0;  // Daemon: the wait given by --after; 0 takes the stored minutes
};

// The longest wait --after takes: a day.
inline constexpr int kMaxAfterSeconds = 86400;

// `hostedWindow` is the value of XSCREENSAVER_WINDOW (null when unset).
RunRequest ParseCommandLine(int argc, const char* const* argv, const char* hostedWindow = nullptr);

// What "--help" prints, in the Japanese source language (the program shows it translated).
std::string UsageText();
