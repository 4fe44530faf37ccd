#pragma once
// The preview's host: any X11 window, named by its decimal id.

namespace platform {

// True when the X server at DISPLAY knows a window with this id. Asks only for its attributes:
// a wrong id never makes us draw into, move or destroy somebody else's window.
bool HostWindowExists(unsigned long windowId);

}  // namespace platform
