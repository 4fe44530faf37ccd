/*
 * Answers input events with a decision that the caller carries out; the one thing changed here is
 * the recorded first mouse position.
 */
#include "exit_triggers.h"

ExitDecision OnKeyDown(const SlideFields& fields, bool withAlt)
{
    if (!(fields.m_nExitMask & kExitOnKey)) return {};
    return {withAlt, true, "key"};
}

ExitDecision OnButtonDown(const SlideFields& fields)
{
    if (!(fields.m_nExitMask & kExitOnClick)) return {};
    return {true, true, "click"};
}

ExitDecision OnMouseMove(SlideFields& fields, std::int32_t x, std::int32_t y)
{
    // (-1, -1) means no position yet. After a first (300, 200), a repeat of it does nothing and
    // (300, 201) ends the show.
    if (fields.m_ptFirstMouse.x == -1 && fields.m_ptFirstMouse.y == -1) {
        fields.m_ptFirstMouse = {x, y};
        return {};
    }
    bool moved = x != fields.m_ptFirstMouse.x || y != fields.m_ptFirstMouse.y;
    if (!moved || !(fields.m_nExitMask & kExitOnMouseMove)) return {};
    return {true, true, "mouse"};
}

ExitDecision OnDeactivate() { return {true, true, "deactivate"}; }
