#pragma once
// The caption panel on Windows: a small bar that consists of nothing but a title bar, flush with
// the bottom-left corner of the show's window, whose title is the caption of the current slide.
// Its width is 235 dialog units of its template's font, a 12-point "ＭＳ 明朝", and its title is
// drawn in that font. It is a child of the show's window, so that neither a movie drawing itself
// nor a new picture covers it, and it never takes the activation or the focus from the show (that
// would end it); the mouse passes through it to the show.
#include "platform/win32/windows_api.h"

#include <string>

class CaptionPanel {
public:
    CaptionPanel() = default;
    ~CaptionPanel() { Destroy(); }
    CaptionPanel(const CaptionPanel&) = delete;
    CaptionPanel& operator=(const CaptionPanel&) = delete;

    // Replaces the panel in `owner`, if any, by a new one with this caption.
    void Show(HWND owner, const std::wstring& caption);
    void Destroy();
    HWND Window() const { return m_hwnd; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_hwnd = nullptr;
};
