/*
 * Follows the state of xdg toplevels by standing in for wl_proxy_add_listener: the toolkit's
 * listener is stored in the shared Watch and the table defined here is registered in its place.
 * Each event arrives in one of the handlers, which passes it to the stored listener. OnConfigure
 * also records the activated state and, when the last activated toplevel loses it, asks for a
 * round trip; OnSyncDone then reports the loss if it still holds. A watch function has to be
 * called before the toolkit registers its toplevel listeners.
 */
#include "wayland_activation.h"

#include <dlfcn.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

constexpr std::uint32_t kStateActivated = 4;  // xdg_toplevel.state.activated

using Listener = void (*const*)(void);

struct Toplevel {
    Listener original = nullptr;  // the toolkit's listener, which every event is handed on to
    bool activated = false;
};

struct Watch {
    std::mutex lock;
    bool on = false;
    wl_display* display = nullptr;
    std::function<void()> lost;
    std::function<void()> configured;
    std::unordered_map<wl_proxy*, Toplevel> toplevels;
    bool everActivated = false;
    // Set when the loss is reported and not cleared again, so `lost` runs at most once in the
    // process.
    bool reported = false;
    // Holds the watch to one round trip at a time.
    bool syncPending = false;
};

Watch& TheWatch()
{
    static Watch watch;
    return watch;
}

using AddListener = int (*)(wl_proxy*, void (**)(void), void*);

AddListener RealAddListener()
{
    // RTLD_NEXT finds the Wayland library's function behind the one this program exports under the
    // same name; calling that name from the wrapper would only lead back into it.
    static AddListener real = reinterpret_cast<AddListener>(::dlsym(RTLD_NEXT, "wl_proxy_add_listener"));
    return real;
}

// Looks up the toolkit's handler for an event, or null for an unknown proxy. The lock is released
// on return, before the caller runs the handler: a handler that registers another toplevel
// listener would otherwise lock the same mutex twice.
template <typename Function>
Function Original(wl_proxy* proxy, int opcode)
{
    Watch& w = TheWatch();
    std::lock_guard guard(w.lock);
    auto it = w.toplevels.find(proxy);
    return it == w.toplevels.end() ? nullptr : reinterpret_cast<Function>(it->second.original[opcode]);
}

bool AnyActivated(const Watch& w)
{
    for (const auto& [proxy, toplevel] : w.toplevels)
        if (toplevel.activated) return true;
    return false;
}

void OnSyncDone(void*, wl_callback* callback, std::uint32_t)
{
    wl_callback_destroy(callback);
    std::function<void()> lost;
    {
        Watch& w = TheWatch();
        std::lock_guard guard(w.lock);
        w.syncPending = false;
        // If window A lost the activation and B gained it before the answer came, B now counts as
        // activated and nothing is reported.
        if (w.reported || AnyActivated(w)) return;
        w.reported = true;
        // Copied so that it can run after the lock is released and may itself call the watch
        // functions.
        lost = w.lost;
    }
    if (lost) lost();
}

const wl_callback_listener kSyncListener = {OnSyncDone};

// The events of xdg_toplevel, in its order: configure, close, configure_bounds, wm_capabilities.
void OnConfigure(void* data, wl_proxy* toplevel, std::int32_t width, std::int32_t height, wl_array* states)
{
    bool activated = false;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    // The array's size is in bytes: 8 bytes hold two states.
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) activated |= state[i] == kStateActivated;
    bool askCompositor = false;
    std::function<void()> configured;
    {
        Watch& w = TheWatch();
        std::lock_guard guard(w.lock);
        auto it = w.toplevels.find(toplevel);
        if (it != w.toplevels.end()) {
            configured = w.configured;
            // Taken before the update, so that only a change from some activated toplevel to none
            // starts a round trip; a toplevel that was never activated does not.
            const bool before = AnyActivated(w);
            it->second.activated = activated;
            w.everActivated |= activated;
            // The compositor may be handing the activation to another window of ours: the answer
            // to a round trip comes after that news.
            if (before && !AnyActivated(w) && !w.syncPending && !w.reported && w.display) {
                w.syncPending = true;
                askCompositor = true;
            }
        }
    }
    if (askCompositor) {
        wl_callback* sync = wl_display_sync(TheWatch().display);
        RealAddListener()(reinterpret_cast<wl_proxy*>(sync),
                          reinterpret_cast<void (**)(void)>(const_cast<wl_callback_listener*>(&kSyncListener)), nullptr);
    }
    using Configure = void (*)(void*, wl_proxy*, std::int32_t, std::int32_t, wl_array*);
    if (auto next = Original<Configure>(toplevel, 0)) next(data, toplevel, width, height, states);
    if (configured) configured();
}

void OnClose(void* data, wl_proxy* toplevel)
{
    using Close = void (*)(void*, wl_proxy*);
    if (auto next = Original<Close>(toplevel, 1)) next(data, toplevel);
}

void OnConfigureBounds(void* data, wl_proxy* toplevel, std::int32_t width, std::int32_t height)
{
    using Bounds = void (*)(void*, wl_proxy*, std::int32_t, std::int32_t);
    if (auto next = Original<Bounds>(toplevel, 2)) next(data, toplevel, width, height);
}

void OnWmCapabilities(void* data, wl_proxy* toplevel, wl_array* capabilities)
{
    using Capabilities = void (*)(void*, wl_proxy*, wl_array*);
    if (auto next = Original<Capabilities>(toplevel, 3)) next(data, toplevel, capabilities);
}

// The order must match the opcodes 0 to 3 that the handlers pass to Original, since the library
// picks the entry by opcode.
void (*const kToplevelListener[])(void) = {
    reinterpret_cast<void (*)(void)>(&OnConfigure),
    reinterpret_cast<void (*)(void)>(&OnClose),
    reinterpret_cast<void (*)(void)>(&OnConfigureBounds),
    reinterpret_cast<void (*)(void)>(&OnWmCapabilities),
};

}  // namespace

// A second call replaces the display and the callback but does not allow a second report.
void WatchToplevelActivation(void* display, std::function<void()> lost)
{
    Watch& w = TheWatch();
    std::lock_guard guard(w.lock);
    w.on = true;
    w.display = static_cast<wl_display*>(display);
    w.lost = std::move(lost);
}

void WatchToplevelConfigure(std::function<void()> configured)
{
    Watch& w = TheWatch();
    std::lock_guard guard(w.lock);
    // This alone turns the wrapping on. Without a display the activation is still recorded, but no
    // round trip is started.
    w.on = true;
    w.configured = std::move(configured);
}

}  // namespace platform

// Every listener the process registers passes here; those of xdg toplevels made while the watch
// is on are wrapped (see the header).
extern "C" int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data)
{
    using namespace platform;
    AddListener real = RealAddListener();
    if (!real) return -1;
    if (proxy && std::strcmp(wl_proxy_get_class(proxy), "xdg_toplevel") == 0) {
        Watch& w = TheWatch();
        std::lock_guard guard(w.lock);
        if (w.on) {
            // If a proxy address is registered again, its entry is replaced and starts as not
            // activated.
            w.toplevels[proxy] = Toplevel{implementation, false};
            // The library keeps this pointer, not a copy, so the table has to be static. `data`
            // stays the toolkit's own and the handlers pass it on.
            implementation = const_cast<void (**)(void)>(kToplevelListener);
        }
    }
    return real(proxy, implementation, data);
}
