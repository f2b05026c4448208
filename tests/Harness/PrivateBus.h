#pragma once
// A private D-Bus session bus for one test: `dbus-daemon --session` started
// by the constructor and stopped by the destructor, with named connections
// standing for separate processes.
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace frondel::test {

class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // False when dbus-daemon is missing or did not start.
    bool isRunning() const { return !m_address.isEmpty(); }

    // A connection of its own, as another process would have.
    QDBusConnection connect(const QString &name);

    // A round trip from `connection` to the bus daemon. The daemon handles
    // one connection's messages in order, so once this returns every match
    // rule the connection asked for earlier (an observer's subscription) is
    // in force: a signal sent afterwards by anyone reaches it.
    static void settle(QDBusConnection &connection);

private:
    QProcess m_process;
    QString m_address;
    QStringList m_connections;
};

} // namespace frondel::test
