#include "caption_panel.h"

#include <algorithm>

namespace {

constexpr wchar_t kClass[] = L"GlimmoraCaptionWnd";
constexpr int kWidthDlu = 235;
constexpr int kClientHeightDlu = 1;

// The template's font: 12 points, as the dialog units are taken from it.
HFONT CreateDialogFont(HDC dc)
{
    return ::CreateFontW(-::MulDiv(12, ::GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                         SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                         L"ＭＳ 明朝");
}

int TitleHeight(const TEXTMETRICW& metrics) { return metrics.tmHeight + 8; }

// The panel's size for the font: the dialog base units as the dialog manager takes them (the
// average width of the Latin letters, and the font's height), a dialog frame and a title bar.
SIZE PanelSize(HDC dc)
{
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    SIZE letters{};
    ::GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    const int baseX = (letters.cx / 26 + 1) / 2;
    const int baseY = metrics.tmHeight;
    const int frame = ::GetSystemMetrics(SM_CXDLGFRAME);
    return {::MulDiv(kWidthDlu, baseX, 4) + 2 * frame,
            TitleHeight(metrics) + ::MulDiv(kClientHeightDlu, baseY, 8) + 2 * frame};
}

void Paint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    RECT all;
    ::GetClientRect(hwnd, &all);
    ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_3DFACE));
    ::DrawEdge(dc, &all, EDGE_RAISED, BF_RECT);
    HFONT font = CreateDialogFont(dc);
    HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    const int frame = ::GetSystemMetrics(SM_CXDLGFRAME);
    RECT bar{frame, frame, all.right - frame, frame + TitleHeight(metrics)};
    // An active title bar: its two colours from left to right.
    const COLORREF left = ::GetSysColor(COLOR_ACTIVECAPTION), right = ::GetSysColor(COLOR_GRADIENTACTIVECAPTION);
    const int width = std::max<int>(1, bar.right - bar.left);
    for (int x = 0; x < width; ++x) {
        auto mix = [&](int a, int b) { return static_cast<BYTE>(a + (b - a) * x / width); };
        HBRUSH brush = ::CreateSolidBrush(RGB(mix(GetRValue(left), GetRValue(right)), mix(GetGValue(left), GetGValue(right)),
                                              mix(GetBValue(left), GetBValue(right))));
        RECT column{bar.left + x, bar.top, bar.left + x + 1, bar.bottom};
        ::FillRect(dc, &column, brush);
        ::DeleteObject(brush);
    }
    // The title, as much as fits, cut at the bar's right end.
    wchar_t title[512] = {};
    const int length = ::GetWindowTextW(hwnd, title, static_cast<int>(std::size(title)));
    RECT text{bar.left + 4, bar.top, bar.right - 4, bar.bottom};
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_CAPTIONTEXT));
    ::DrawTextW(dc, title, length, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    ::EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK CaptionPanel::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_NCHITTEST:
        // The show judges the mouse over the panel as anywhere else.
        return HTTRANSPARENT;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void CaptionPanel::Show(HWND owner, const std::wstring& caption)
{
    Destroy();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    if (!::GetClassInfoW(instance, kClass, &wc)) {
        wc.lpfnWndProc = Proc;
        wc.hInstance = instance;
        wc.lpszClassName = kClass;
        wc.hCursor = nullptr;
        ::RegisterClassW(&wc);
    }
    HDC dc = ::GetDC(owner);
    HFONT font = CreateDialogFont(dc);
    HGDIOBJ old = ::SelectObject(dc, font);
    const SIZE size = PanelSize(dc);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    ::ReleaseDC(owner, dc);
    RECT client;
    ::GetClientRect(owner, &client);
    m_hwnd = ::CreateWindowExW(0, kClass, caption.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0,
                               client.bottom - size.cy, size.cx, size.cy, owner, nullptr, instance, nullptr);
}

void CaptionPanel::Destroy()
{
    if (m_hwnd && ::IsWindow(m_hwnd)) ::DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
}
