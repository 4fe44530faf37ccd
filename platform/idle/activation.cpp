#include "platform/idle/activation.h"

#include "xdg-activation-v1-client.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace platform::idle {
namespace {

struct Exchange {
    xdg_activation_v1* activation = nullptr;
    std::string token;
    bool done = false;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto* e = static_cast<Exchange*>(data);
    if (!e->activation && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        e->activation = static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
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
        xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(exchange.activation);
        xdg_activation_token_v1_add_listener(token, &kTokenListener, &exchange);
        xdg_activation_token_v1_set_app_id(token, "glimmora");
        xdg_activation_token_v1_commit(token);
        while (!exchange.done && wl_display_roundtrip(display) >= 0) {
        }
        xdg_activation_token_v1_destroy(token);
        xdg_activation_v1_destroy(exchange.activation);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return exchange.token;
}

}  // namespace platform::idle
