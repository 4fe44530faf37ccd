// GNOME: mutter's idle monitor on the session bus. An idle watch fires when the idle time reaches
// its interval; mutter keeps it from firing while the session is inhibited.
#include "platform/idle/sources.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QObject>

namespace platform::idle {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");

class MutterIdle final : public QObject, public IdleSource {
    Q_OBJECT
public:
    explicit MutterIdle(QDBusConnection bus)
        : m_bus(bus), m_watcher(kService, bus, QDBusServiceWatcher::WatchForUnregistration)
    {
        QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { Lose(); });
    }
    ~MutterIdle() override { Disarm(); }

    bool Connect()
    {
        // QtDBus delivers a bus signal to a named slot only.
        return m_bus.connect(kService, kPath, kInterface, QStringLiteral("WatchFired"), this,
                             SLOT(OnWatchFired(uint)));
    }

    std::string Name() const override { return "org.gnome.Mutter.IdleMonitor"; }

    bool Arm(std::chrono::milliseconds timeout) override
    {
        if (m_lost) return false;
        Disarm();
        m_timeout = static_cast<quint64>(timeout.count());
        // A watch fires when the idle time reaches its interval; the idle time may stand past the
        // timeout already (the show that ended was never touched): then the wait counts from now,
        // until the user's next input.
        QDBusReply<quint64> idle = Call(QStringLiteral("GetIdletime"), {});
        if (!idle.isValid()) return false;
        const quint64 now = idle.value();
        m_idleWatch = AddIdleWatch(now + m_timeout);
        if (now > 0) {
            QDBusReply<uint> active = Call(QStringLiteral("AddUserActiveWatch"), {});
            m_activeWatch = active.isValid() ? active.value() : 0;
        }
        return m_idleWatch != 0;
    }

    void Disarm() override
    {
        for (uint* watch : {&m_idleWatch, &m_activeWatch}) {
            if (*watch && !m_lost) Call(QStringLiteral("RemoveWatch"), {*watch});
            *watch = 0;
        }
    }

public slots:
    void OnWatchFired(uint id)
    {
        if (id == 0) return;
        if (id == m_activeWatch) {
            // Mutter drops a user-active watch once it fires.
            m_activeWatch = 0;
            if (m_idleWatch) Call(QStringLiteral("RemoveWatch"), {m_idleWatch});
            m_idleWatch = AddIdleWatch(m_timeout);
        } else if (id == m_idleWatch) {
            Disarm();
            Report(IdleEvent::Idle);
        }
    }

private:
    QDBusMessage Call(const QString& method, const QList<QVariant>& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        message.setArguments(arguments);
        return m_bus.call(message);
    }

    uint AddIdleWatch(quint64 interval)
    {
        QDBusReply<uint> reply = Call(QStringLiteral("AddIdleWatch"), {QVariant::fromValue(interval)});
        return reply.isValid() ? reply.value() : 0;
    }

    void Lose()
    {
        if (m_lost) return;
        m_lost = true;
        m_idleWatch = m_activeWatch = 0;
        Report(IdleEvent::Lost);
    }

    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    quint64 m_timeout = 0;
    uint m_idleWatch = 0;
    uint m_activeWatch = 0;
    bool m_lost = false;
};

}  // namespace

bool MutterOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusReply<bool> present = bus.interface()->isServiceRegistered(kService);
    return present.isValid() && present.value();
}

std::unique_ptr<IdleSource> OpenMutterIdle()
{
    if (!MutterOnSessionBus()) return nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto source = std::make_unique<MutterIdle>(bus);
    if (!source->Connect()) return nullptr;
    return source;
}

}  // namespace platform::idle

#include "mutter_idle.moc"
