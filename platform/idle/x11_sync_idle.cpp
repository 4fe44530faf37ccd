// X11: alarms on the server's IDLETIME counter (milliseconds since the last input of any device).
// The server wakes us when the counter crosses the alarm's value; we never read it on a timer.
#include "platform/idle/sources.h"

#include "platform/trace.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/sync.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform::idle {
namespace {

std::int64_t ToInt(const XSyncValue& v)
{
    return (static_cast<std::int64_t>(XSyncValueHigh32(v)) << 32) | static_cast<std::uint32_t>(XSyncValueLow32(v));
}

XSyncValue FromInt(std::int64_t n)
{
    XSyncValue v;
    XSyncIntsToValue(&v, static_cast<unsigned>(n & 0xFFFFFFFF), static_cast<int>(n >> 32));
    return v;
}

class X11SyncIdle final : public IdleSource {
public:
    X11SyncIdle(Display* display, XSyncCounter counter, int eventBase)
        : m_display(display), m_counter(counter), m_eventBase(eventBase),
          m_notifier(ConnectionNumber(display), QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { OnReadable(); });
    }
    ~X11SyncIdle() override
    {
        if (m_lost) return;  // the connection is dead: closing it would only raise an I/O error
        Disarm();
        XCloseDisplay(m_display);
    }

    std::string Name() const override { return "xsync"; }

    bool Arm(std::chrono::milliseconds timeout) override
    {
        if (m_lost || ServerGone()) return false;
        Disarm();
        m_timeout = timeout.count();
        // The counter may stand high already (no input since long before the arming, or the show
        // that ended was never touched): the wait counts from now, until an input resets the counter.
        XSyncValue now;
        if (!XSyncQueryCounter(m_display, m_counter, &now)) return false;
        const std::int64_t idle = ToInt(now);
        m_idleAlarm = MakeAlarm(idle + m_timeout, XSyncPositiveComparison);
        // Any input drops the counter below where it stands now; from then on the plain timeout holds.
        if (idle > 0) m_resetAlarm = MakeAlarm(idle, XSyncNegativeComparison);
        XFlush(m_display);
        return m_idleAlarm != None;
    }

    void Disarm() override
    {
        if (m_lost) return;
        for (XSyncAlarm* alarm : {&m_idleAlarm, &m_resetAlarm}) {
            if (*alarm != None) XSyncDestroyAlarm(m_display, *alarm);
            *alarm = None;
        }
        XFlush(m_display);
    }

private:
    XSyncAlarm MakeAlarm(std::int64_t value, XSyncTestType test)
    {
        XSyncAlarmAttributes attributes{};
        attributes.trigger.counter = m_counter;
        attributes.trigger.value_type = XSyncAbsolute;
        attributes.trigger.wait_value = FromInt(value);
        attributes.trigger.test_type = test;
        attributes.delta = FromInt(0);
        attributes.events = True;
        return XSyncCreateAlarm(m_display,
                                XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType | XSyncCADelta |
                                    XSyncCAEvents,
                                &attributes);
    }

    // End of stream: the server is gone. Xlib would end the whole process on its next read.
    bool ServerGone()
    {
        char byte;
        if (::recv(ConnectionNumber(m_display), &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0) return false;
        m_lost = true;
        m_notifier.setEnabled(false);
        return true;
    }

    void OnReadable()
    {
        if (ServerGone()) {
            Report(IdleEvent::Lost);
            return;
        }
        bool idle = false;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != m_eventBase + XSyncAlarmNotify) continue;
            const auto& notify = reinterpret_cast<const XSyncAlarmNotifyEvent&>(event);
            if (notify.state == XSyncAlarmDestroyed) continue;
            if (notify.alarm == m_resetAlarm && m_resetAlarm != None) {
                XSyncDestroyAlarm(m_display, m_resetAlarm);
                m_resetAlarm = None;
                if (m_idleAlarm != None) {
                    XSyncAlarmAttributes attributes{};
                    attributes.trigger.wait_value = FromInt(m_timeout);
                    XSyncChangeAlarm(m_display, m_idleAlarm, XSyncCAValue, &attributes);
                }
                XFlush(m_display);
            } else if (notify.alarm == m_idleAlarm && m_idleAlarm != None) {
                idle = true;
            }
        }
        if (idle) {
            Disarm();
            Report(IdleEvent::Idle);
        }
    }

    Display* m_display;
    XSyncCounter m_counter;
    int m_eventBase;
    QSocketNotifier m_notifier;
    XSyncAlarm m_idleAlarm = None;
    XSyncAlarm m_resetAlarm = None;
    std::int64_t m_timeout = 0;
    bool m_lost = false;
};

}  // namespace

std::unique_ptr<IdleSource> OpenX11SyncIdle()
{
    // A server that dies while Xlib reads (between our checks for its end) ends the process here,
    // as the daemon ends when its desktop goes; say so the way the daemon does.
    XSetIOErrorHandler([](Display*) -> int {
        platform::Trace("daemon end lost");
        std::fflush(nullptr);
        ::_exit(1);
    });
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    XSyncCounter counter = None;
    if (XSyncQueryExtension(display, &eventBase, &errorBase) && XSyncInitialize(display, &major, &minor)) {
        int count = 0;
        if (XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count)) {
            for (int i = 0; i < count; ++i)
                if (std::strcmp(counters[i].name, "IDLETIME") == 0) counter = counters[i].counter;
            XSyncFreeSystemCounterList(counters);
        }
    }
    if (counter == None) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11SyncIdle>(display, counter, eventBase);
}

}  // namespace platform::idle
