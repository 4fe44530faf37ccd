#pragma once
// A window that appears without the compositor's leave may be kept below the focused window
// (GNOME's focus-stealing prevention does so). Before it starts the show, the daemon asks the
// Wayland compositor for an xdg-activation token and hands it to the show in
// XDG_ACTIVATION_TOKEN, with which the show's window asks to be raised and focused. On GNOME the
// token is a startup id announced to mutter (gtk_shell1.notify_launch): mutter honours its own
// tokens only when they were made with the user's input.

#include <string>

namespace platform::idle {

// A fresh token from the compositor WAYLAND_DISPLAY names (for the app id "glimmora"), or a startup
// id announced to it; empty when there is no Wayland display, the compositor lacks
// xdg-activation-v1 or did not answer. Blocks for one exchange with the compositor.
std::string RequestActivationToken();

}  // namespace platform::idle
