#pragma once
// The idle sources, one per desktop protocol; OpenIdleSource chooses among them. Each returns null
// when its desktop does not offer the protocol.

#include "platform/idle/idle_source.h"

struct wl_display;

namespace platform::idle {

// The XSync IDLETIME counter of the X server DISPLAY names.
std::unique_ptr<IdleSource> OpenX11SyncIdle();

// org.gnome.Mutter.IdleMonitor on the session bus.
std::unique_ptr<IdleSource> OpenMutterIdle();

// Whether mutter serves this session (its idle monitor is on the session bus).
bool MutterOnSessionBus();

// ext-idle-notify-v1, else org_kde_kwin_idle, of the compositor WAYLAND_DISPLAY names. `noProtocol`
// is set when the compositor answered but offers neither.
std::unique_ptr<IdleSource> OpenWaylandIdle(bool& noProtocol);

}  // namespace platform::idle
