// libmpv, loaded at the first movie. A show of pictures never plays one, and libmpv with the
// eighty-odd libraries it brings (filters, voices, encoders, GPU back ends) costs every start a
// quarter of a second on a busy machine and the show 17 MB of resident memory. The client
// functions the movie device calls are defined here and forward to the library once it is
// loaded; mpv_create gives nullptr when it cannot be, which the device takes as no player. The
// others are only ever called with a handle mpv_create gave.
#include <mpv/client.h>
#include <mpv/render.h>

#include <dlfcn.h>

static_assert(MPV_CLIENT_API_VERSION >> 16 == 2, "the library's file name below follows the client API's major version");

namespace {

void* Library()
{
    static void* const library = ::dlopen("libmpv.so.2", RTLD_LAZY | RTLD_LOCAL);
    return library;
}

template <typename Function>
Function Resolve(const char* name)
{
    void* library = Library();
    return library ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
}

}  // namespace

// Each stand-in resolves its function once; `fail` is what it answers without the library.
#define MPV_FORWARD(result, name, parameters, arguments, fail)                       \
    extern "C" result name parameters                                                \
    {                                                                                \
        static const auto function = Resolve<decltype(&name)>(#name);                \
        return function ? function arguments : fail;                                 \
    }
#define MPV_FORWARD_VOID(name, parameters, arguments)                                \
    extern "C" void name parameters                                                  \
    {                                                                                \
        static const auto function = Resolve<decltype(&name)>(#name);                \
        if (function) function arguments;                                            \
    }

MPV_FORWARD(mpv_handle*, mpv_create, (void), (), nullptr)
MPV_FORWARD(int, mpv_initialize, (mpv_handle * ctx), (ctx), MPV_ERROR_UNINITIALIZED)
MPV_FORWARD(int, mpv_set_option_string, (mpv_handle * ctx, const char* name, const char* data), (ctx, name, data),
            MPV_ERROR_UNINITIALIZED)
MPV_FORWARD(int, mpv_command, (mpv_handle * ctx, const char** args), (ctx, args), MPV_ERROR_UNINITIALIZED)
MPV_FORWARD(int, mpv_set_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),
            (ctx, name, format, data), MPV_ERROR_UNINITIALIZED)
MPV_FORWARD(int, mpv_set_property_string, (mpv_handle * ctx, const char* name, const char* data), (ctx, name, data),
            MPV_ERROR_UNINITIALIZED)
MPV_FORWARD(int, mpv_get_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),
            (ctx, name, format, data), MPV_ERROR_UNINITIALIZED)
MPV_FORWARD(int, mpv_observe_property, (mpv_handle * mpv, uint64_t reply_userdata, const char* name, mpv_format format),
            (mpv, reply_userdata, name, format), MPV_ERROR_UNINITIALIZED)
MPV_FORWARD(mpv_event*, mpv_wait_event, (mpv_handle * ctx, double timeout), (ctx, timeout), nullptr)
MPV_FORWARD_VOID(mpv_wakeup, (mpv_handle * ctx), (ctx))
MPV_FORWARD_VOID(mpv_terminate_destroy, (mpv_handle * ctx), (ctx))
MPV_FORWARD_VOID(mpv_free_node_contents, (mpv_node * node), (node))
MPV_FORWARD(int, mpv_render_context_create, (mpv_render_context * *res, mpv_handle* mpv, mpv_render_param* params),
            (res, mpv, params), MPV_ERROR_UNINITIALIZED)
MPV_FORWARD_VOID(mpv_render_context_set_update_callback,
                 (mpv_render_context * ctx, mpv_render_update_fn callback, void* callback_ctx),
                 (ctx, callback, callback_ctx))
MPV_FORWARD(uint64_t, mpv_render_context_update, (mpv_render_context * ctx), (ctx), 0)
MPV_FORWARD(int, mpv_render_context_render, (mpv_render_context * ctx, mpv_render_param* params), (ctx, params),
            MPV_ERROR_UNINITIALIZED)
MPV_FORWARD_VOID(mpv_render_context_free, (mpv_render_context * ctx), (ctx))
