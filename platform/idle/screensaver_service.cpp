/*
 * Keeps a table from each cookie to the bus name of the caller that took it, and counts as
 * inhibited while the table has entries. Inhibit, UnInhibit and the handler for a caller leaving
 * the bus each note the state before they touch the table, then let Changed compare it with the
 * state after. ServeScreenSaver registers the object on its paths before it claims the name, so a
 * call sent to the name finds the object in place.
 */
#include "platform/idle/screensaver_service.h"

#include "platform/trace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QMap>
#include <QObject>

namespace platform::idle {
namespace {

const QString kName = QStringLiteral("org.freedesktop.ScreenSaver");

// The public slots are what the bus can call. QDBusContext lets a slot learn who is calling, and
// its message() is valid only while a D-Bus call is being handled, hence the calledFromDBus()
// tests.
class ScreenSaverAdaptor final : public QObject, protected QDBusContext, public ScreenSaverService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    ScreenSaverAdaptor(QDBusConnection bus, std::function<void(bool)> changed)
        : m_bus(bus), m_changed(std::move(changed)), m_watcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration)
    {
        QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& owner) {
            // The application left without letting go: its inhibitions go with it.
            const bool before = Inhibited();
            for (auto it = m_cookies.begin(); it != m_cookies.end();) {
                if (it.value() == owner) it = m_cookies.erase(it);
                else ++it;
            }
            m_watcher.removeWatchedService(owner);
            Changed(before);
        });
    }

    bool Inhibited() const override { return !m_cookies.isEmpty(); }

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        const bool before = Inhibited();
        const QString owner = calledFromDBus() ? message().service() : QString();
        uint cookie = ++m_nextCookie;
        // Zero is not handed out: after 4294967295 the counter wraps to 0, and the second
        // increment makes the cookie 1.
        if (cookie == 0) cookie = ++m_nextCookie;
        m_cookies.insert(cookie, owner);
        if (!owner.isEmpty()) m_watcher.addWatchedService(owner);
        platform::Trace("daemon inhibit " + application.toStdString() + ": " + reason.toStdString());
        Changed(before);
        return cookie;
    }

    void UnInhibit(uint cookie)
    {
        const bool before = Inhibited();
        // Only the application that asked may let go of its cookie.
        auto it = m_cookies.find(cookie);
        // An unknown cookie is ignored without an error, so releasing the same one twice is
        // harmless.
        if (it == m_cookies.end() || (calledFromDBus() && it.value() != message().service())) return;
        m_cookies.erase(it);
        platform::Trace("daemon uninhibit");
        Changed(before);
    }

private:
    void Changed(bool before)
    {
        // With two cookies held, releasing one leaves the state true on both sides and nothing is
        // reported; releasing the second turns true into false and calls m_changed(false).
        if (before != Inhibited() && m_changed) m_changed(Inhibited());
    }

    QDBusConnection m_bus;
    std::function<void(bool)> m_changed;
    QDBusServiceWatcher m_watcher;
    QMap<uint, QString> m_cookies;
    uint m_nextCookie = 0;
};

}  // namespace

std::unique_ptr<ScreenSaverService> ServeScreenSaver(std::function<void(bool)> changed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    auto adaptor = std::make_unique<ScreenSaverAdaptor>(bus, std::move(changed));
    // Applications call either path.
    for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"})
        if (!bus.registerObject(QString::fromLatin1(path), adaptor.get(), QDBusConnection::ExportAllSlots)) return nullptr;
    if (!bus.registerService(kName)) {
        // Both paths are withdrawn before the adaptor is destroyed on return.
        for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) bus.unregisterObject(QString::fromLatin1(path));
        return nullptr;
    }
    return adaptor;
}

}  // namespace platform::idle

#include "screensaver_service.moc"
