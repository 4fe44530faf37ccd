#pragma once
// Looking at a test's own X server: a plain window to draw into, a screenshot of the whole
// screen, and the children of a window. Errors come back as empty results, never as exits.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace testing_support {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool IsBlack() const { return r < 16 && g < 16 && b < 16; }
};

class XScreen {
public:
    XScreen()
    {
        m_pConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_pConnection)) return;
        m_pScreen = xcb_setup_roots_iterator(xcb_get_setup(m_pConnection)).data;
    }
    ~XScreen() { xcb_disconnect(m_pConnection); }
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool ok() const { return m_pScreen != nullptr; }
    int width() const { return m_pScreen->width_in_pixels; }
    int height() const { return m_pScreen->height_in_pixels; }

    // A black, mapped top-level window over the whole screen; it goes when this object does.
    std::uint32_t MakeWindow()
    {
        xcb_window_t window = xcb_generate_id(m_pConnection);
        const std::uint32_t values[] = {m_pScreen->black_pixel, 1};  // background, override-redirect
        xcb_create_window(m_pConnection, XCB_COPY_FROM_PARENT, window, m_pScreen->root, 0, 0, m_pScreen->width_in_pixels,
                          m_pScreen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_pScreen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_pConnection, window);
        Sync();
        return window;
    }

    // The number of children of a window, or -1 when it does not exist.
    int ChildCount(std::uint32_t window)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_pConnection, xcb_query_tree(m_pConnection, window), nullptr);
        if (!tree) return -1;
        int n = xcb_query_tree_children_length(tree);
        std::free(tree);
        return n;
    }

    // The whole screen as it is now (24- or 32-bit TrueColor screens). Points off the screen read
    // as black.
    class Shot {
    public:
        Rgb At(int x, int y) const
        {
            if (x < 0 || y < 0 || x >= m_width || y >= m_height || m_pixels.empty()) return {};
            const std::uint8_t* p = &m_pixels[static_cast<std::size_t>(y) * m_stride + static_cast<std::size_t>(x) * 4];
            return {p[2], p[1], p[0]};
        }
        bool empty() const { return m_pixels.empty(); }

    private:
        friend class XScreen;
        std::vector<std::uint8_t> m_pixels;
        int m_width = 0, m_height = 0;
        std::size_t m_stride = 0;
    };

    Shot Take()
    {
        Shot shot;
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            m_pConnection,
            xcb_get_image(m_pConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_pScreen->root, 0, 0, m_pScreen->width_in_pixels,
                          m_pScreen->height_in_pixels, ~0u),
            nullptr);
        if (!image) return shot;
        const std::uint8_t* data = xcb_get_image_data(image);
        int length = xcb_get_image_data_length(image);
        shot.m_width = m_pScreen->width_in_pixels;
        shot.m_height = m_pScreen->height_in_pixels;
        shot.m_stride = static_cast<std::size_t>(length) / static_cast<std::size_t>(shot.m_height);
        if (shot.m_stride >= static_cast<std::size_t>(shot.m_width) * 4) shot.m_pixels.assign(data, data + length);
        std::free(image);
        return shot;
    }

private:
    // A round trip: every request sent before it has been carried out.
    void Sync() { std::free(xcb_get_input_focus_reply(m_pConnection, xcb_get_input_focus(m_pConnection), nullptr)); }

    xcb_connection_t* m_pConnection = nullptr;
    xcb_screen_t* m_pScreen = nullptr;
};

}  // namespace testing_support
