#pragma once
// Which display server the full-screen show talks to, decided before the toolkit starts: a Wayland
// compositor when WAYLAND_DISPLAY names one that answers (the show is then a native Wayland
// client), else the X server at DISPLAY (XWayland included). Each is tried with one connection,
// closed again at once.

#include <string>

namespace platform {

enum class DisplayServer { Missing, Wayland, X11 };

struct DisplayChoice {
    DisplayServer server = DisplayServer::Missing;
    // With Missing: one line that says what was looked for and why nothing answered.
    std::string problem;
};

DisplayChoice ChooseDisplayServer();

// True when the X server at DISPLAY accepts a connection.
bool X11DisplayAnswers();

}  // namespace platform
