#include "platform/idle/activation.h"

#include "platform/idle/sources.h"

#include "gtk-shell-launch-client.h"
#include "xdg-activation-v1-client.h"

#include <wayland-client.h>

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform::idle {
namespace {

// gtk_shell1 announces launches from version 3 on.
constexpr std::uint32_t kGtkShellLaunchVersion = 3;

struct Exchange {
    xdg_activation_v1* activation = nullptr;
    gtk_shell1* gtkShell = nullptr;
    std::string token;
    bool done = false;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto* e = static_cast<Exchange*>(data);
    if (!e->activation && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        e->activation = static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    else if (!e->gtkShell && std::strcmp(interface, gtk_shell1_interface.name) == 0 && version >= kGtkShellLaunchVersion)
        e->gtkShell = static_cast<gtk_shell1*>(wl_registry_bind(registry, name, &gtk_shell1_interface, kGtkShellLaunchVersion));
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

void OnDone(void* data, xdg_activation_token_v1*, const char* token)
{
    auto* e = static_cast<Exchange*>(data);
    e->token = token ? token : "";
    e->done = true;
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};
const xdg_activation_token_v1_listener kTokenListener = {OnDone};

// A startup id no other launch on this desktop has: the program, this process and the moment.
std::string NewStartupId()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return "glimmora-" + std::to_string(::getpid()) + "-" + std::to_string(now.tv_sec) + "_TIME" +
           std::to_string(now.tv_nsec);
}

}  // namespace

std::string RequestActivationToken()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return {};
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return {};
    Exchange exchange;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &exchange);
    if (wl_display_roundtrip(display) >= 0 && exchange.activation) {
        // Other compositors offer gtk_shell1 too, some of them without heeding announced launches.
        if (exchange.gtkShell && MutterOnSessionBus()) {
            // Mutter activates a window only for a token made with the user's input, which a
            // process without windows has none of, or for a launch it was told of.
            const std::string id = NewStartupId();
            gtk_shell1_notify_launch(exchange.gtkShell, id.c_str());
            if (wl_display_roundtrip(display) >= 0) exchange.token = id;
        } else {
            xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(exchange.activation);
            xdg_activation_token_v1_add_listener(token, &kTokenListener, &exchange);
            xdg_activation_token_v1_set_app_id(token, "glimmora");
            xdg_activation_token_v1_commit(token);
            while (!exchange.done && wl_display_roundtrip(display) >= 0) {
            }
            xdg_activation_token_v1_destroy(token);
        }
    }
    if (exchange.gtkShell) gtk_shell1_destroy(exchange.gtkShell);
    if (exchange.activation) xdg_activation_v1_destroy(exchange.activation);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return exchange.token;
}

}  // namespace platform::idle
