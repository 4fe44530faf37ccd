#pragma once
// The activation of this process's Wayland windows as the compositor states it: the "activated"
// state of each xdg toplevel. The toolkit's own idea of the activation follows the keyboard focus
// whenever the seat has a keyboard, so a keyboard that comes and goes (a virtual keyboard, a
// keymap change on a seat that had none) looks to it like a loss of activation; here only the
// compositor's word counts.
//
// The toolkit creates the toplevels and listens to them; this adapter sees their configure events
// by standing between the toolkit and the Wayland client library's listener registration (the
// program exports wl_proxy_add_listener for this), and hands every event on unchanged.

#include <functional>

namespace platform {

// From now on, once none of the process's toplevels is activated any more after one had been,
// and a round trip to the compositor (`display`, the toolkit's wl_display) confirms that none
// got the activation in the meantime, `lost` is called once, on the thread that dispatches the
// toolkit's Wayland events. Toplevels made before this call are not watched.
void WatchToplevelActivation(void* display, std::function<void()> lost);

// From now on `configured` is called after each configure of a toplevel made after this call,
// once the toolkit has seen it, on the thread that dispatches the toolkit's Wayland events. The
// toolkit acknowledges a configure that leaves the window's size as it was without drawing again,
// and a compositor may hold the window back until a new picture follows the acknowledgement
// (sway does, for up to 200 ms): the caller has the window painted again.
void WatchToplevelConfigure(std::function<void()> configured);

}  // namespace platform
