#pragma once
// Which input ends the full-screen show, as the "Stop" bits ask: bit 0 mouse movement, bit 1 a
// click of any of the three buttons, bit 2 a key (also with Alt). Loss of activation always ends
// it. The first mouse position only records where the pointer is; any later position that
// differs from it by a pixel or more counts as movement. Plain C++ over the window's fields.

#include <string_view>

#include "slideshow/slide_scheduler.h"

inline constexpr std::int32_t kExitOnMouseMove = 1;
inline constexpr std::int32_t kExitOnClick = 2;
inline constexpr std::int32_t kExitOnKey = 4;

struct ExitDecision {
    bool closeMovie = false;  // close the movie at once, before the posted close is handled
    bool postClose = false;
    std::string_view reason;  // the trace's word for it
    friend bool operator==(const ExitDecision&, const ExitDecision&) = default;
};

// A key press; `withAlt` when Alt is held (a system key, which also closes the movie at once).
ExitDecision OnKeyDown(const SlideFields& fields, bool withAlt);
// A press of the left, middle or right button.
ExitDecision OnButtonDown(const SlideFields& fields);
// Pointer motion at client position (x, y); the first one is recorded in m_ptFirstMouse.
ExitDecision OnMouseMove(SlideFields& fields, std::int32_t x, std::int32_t y);
// The window or the program lost the activation.
ExitDecision OnDeactivate();
