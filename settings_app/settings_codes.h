#pragma once
// How the settings dialog turns its buttons into stored numbers and back.

#include <initializer_list>

// The code of a group of order or size buttons: 0, then 1, 2, 3 ... for each checked button in
// turn, so that a later checked button overrides an earlier one.
inline int GroupCode(std::initializer_list<bool> checked)
{
    int code = 0, position = 0;
    for (bool c : checked) {
        ++position;
        if (c) code = position;
    }
    return code;
}

// The exit triggers: bit 0 mouse movement, bit 1 mouse click, bit 2 key press.
inline int StopBits(bool mouseMove, bool click, bool key)
{
    return (mouseMove ? 1 : 0) | (click ? 2 : 0) | (key ? 4 : 0);
}
