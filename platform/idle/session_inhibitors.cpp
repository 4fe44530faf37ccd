/*
 * Mirrors one bit of the session manager's state in m_inhibited and reports its changes through a
 * callback. The bit comes from a direct IsInhibited question, from PropertiesChanged signals, or
 * from the service changing its owner. After the first reading, every update goes through Set,
 * which drops repeats. Connect has to succeed before the object is of use, and
 * WatchSessionInhibitors hands it out only then.
 */
#include "platform/idle/session_inhibitors.h"

#include "platform/trace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QVariantMap>

namespace platform::idle {
namespace {

const QString kService = QStringLiteral("org.gnome.SessionManager");
const QString kPath = QStringLiteral("/org/gnome/SessionManager");
const QString kInterface = QStringLiteral("org.gnome.SessionManager");
const QString kInhibitedActions = QStringLiteral("InhibitedActions");
// gnome-session's flag for "the session must not be marked idle".
constexpr uint kIdleFlag = 8;

class GnomeSessionInhibitors final : public QObject, public SessionInhibitors {
    Q_OBJECT
public:
    GnomeSessionInhibitors(QDBusConnection bus, std::function<void(bool)> changed)
        : m_bus(bus),
          m_changed(std::move(changed)),
          m_watcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange)
    {
        // An empty new owner means the service has gone: Ask is skipped and the state falls to
        // false.
        QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                         [this](const QString&, const QString&, const QString& owner) {
                             // A new session manager knows nothing of the old one's inhibitors.
                             Set(!owner.isEmpty() && Ask());
                         });
    }

    bool Connect()
    {
        // QtDBus delivers a bus signal to a named slot only.
        if (!m_bus.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), this,
                           SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList))))
            return false;
        // Asked after subscribing, so that a change in between still arrives as a signal. The
        // first value is stored without calling m_changed; whoever creates the watch has to read
        // Inhibited() for it.
        m_inhibited = Ask();
        if (m_inhibited) platform::Trace("daemon session-inhibited 1");
        return true;
    }

    bool Inhibited() const override { return m_inhibited; }

    // When the answer differs from the stored state, the callback runs before this returns.
    bool AskNow() override
    {
        Set(Ask());
        return m_inhibited;
    }

public slots:
    void OnPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface != kInterface) return;
        auto it = changed.find(kInhibitedActions);
        if (it == changed.end()) return;
        // The property is a set of flags, of which only this one counts: 12 & 8 gives 8,
        // inhibited, while 4 & 8 gives 0, not inhibited.
        Set((it.value().toUInt() & kIdleFlag) != 0);
    }

private:
    // Blocks until the reply comes or the call fails; a failed call counts as not inhibited.
    bool Ask()
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("IsInhibited"));
        message.setArguments({QVariant::fromValue(kIdleFlag)});
        // Keeps the bus from starting a session manager merely to answer the question.
        message.setAutoStartService(false);
        QDBusReply<bool> reply = m_bus.call(message);
        return reply.isValid() && reply.value();
    }

    void Set(bool inhibited)
    {
        if (inhibited == m_inhibited) return;
        // Stored before the callback, so that Inhibited() called from within it gives the new
        // value.
        m_inhibited = inhibited;
        platform::Trace(std::string("daemon session-inhibited ") + (inhibited ? "1" : "0"));
        if (m_changed) m_changed(inhibited);
    }

    QDBusConnection m_bus;
    std::function<void(bool)> m_changed;
    QDBusServiceWatcher m_watcher;
    bool m_inhibited = false;
};

}  // namespace

std::unique_ptr<SessionInhibitors> WatchSessionInhibitors(std::function<void(bool)> changed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    auto watch = std::make_unique<GnomeSessionInhibitors>(bus, std::move(changed));
    // Fails only when the signal subscription does; an unanswered first question merely leaves the
    // state false.
    if (!watch->Connect()) return nullptr;
    return watch;
}

}  // namespace platform::idle

#include "session_inhibitors.moc"
