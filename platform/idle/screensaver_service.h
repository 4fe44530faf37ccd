#pragma once
// org.freedesktop.ScreenSaver on the session bus, for desktops where nobody else offers it (plain
// X11 window managers, sway): players and browsers call Inhibit while a video plays and UnInhibit
// after it. An inhibition also ends when the application that asked leaves the bus.

#include <functional>
#include <memory>

namespace platform::idle {

class ScreenSaverService {
public:
    virtual ~ScreenSaverService() = default;
    virtual bool Inhibited() const = 0;
};

// Takes the name and serves it; null when the bus is not there or the name has an owner already
// (the desktop serves it itself). `changed` is called with true when the first inhibition begins
// and false when the last one ends. Needs a QCoreApplication.
std::unique_ptr<ScreenSaverService> ServeScreenSaver(std::function<void(bool)> changed);

}  // namespace platform::idle
