#include "daemon_core.h"

using Action = IdleDaemonCore::Action;

Action IdleDaemonCore::Start()
{
    if (m_state != State::Idle) return Action::None;
    m_state = State::Waiting;
    return m_inhibited ? Action::None : Action::Arm;
}

Action IdleDaemonCore::OnInhibited(bool inhibited)
{
    if (inhibited == m_inhibited) return Action::None;
    m_inhibited = inhibited;
    if (m_state != State::Waiting) return Action::None;
    return inhibited ? Action::Disarm : Action::Arm;
}

Action IdleDaemonCore::OnIdle()
{
    // An idle report that crossed the show's start (or a stale one) never starts a second show;
    // one that crossed an inhibitor's arrival starts none.
    if (m_state != State::Waiting || m_inhibited) return Action::None;
    m_state = State::Showing;
    return Action::StartShow;
}

Action IdleDaemonCore::OnShowEnded()
{
    switch (m_state) {
    case State::Showing:
        m_state = State::Waiting;
        return m_inhibited ? Action::None : Action::Arm;
    case State::Stopping:
        m_state = State::Done;
        return Action::Quit;
    default:
        return Action::None;
    }
}

Action IdleDaemonCore::End(int status)
{
    switch (m_state) {
    case State::Showing:
        m_status = status;
        m_state = State::Stopping;
        return Action::StopShow;
    case State::Stopping:
        // The first reason stands; the show is already asked to end.
        return Action::None;
    case State::Done:
        return Action::None;
    default:
        m_status = status;
        m_state = State::Done;
        return Action::Quit;
    }
}
