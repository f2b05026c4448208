/*
 * Starts a dbus-daemon child, reads the address it prints and opens named connections to that
 * address. The address stays empty when the daemon cannot be found or started, which is what marks
 * the bus as not running. Names given to connect are kept so that the destructor can drop them
 * before it stops the daemon.
 */
#include "Harness/PrivateBus.h"

#include "Harness/TestEnvironment.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStandardPaths>

namespace frondel::test {

PrivateBus::PrivateBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return;
    m_process.start(daemon,
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_process.waitForStarted(5000))
        return;
    // The address comes as one line on descriptor 1; reading before the newline could give only
    // part of it.
    waitUntil([&] { return m_process.canReadLine(); }, 10000);
    m_address = QString::fromUtf8(m_process.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect(const QString &name)
{
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

void PrivateBus::settle(QDBusConnection &connection)
{
    QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("GetId"));
    // The reply's content is ignored; only its arrival matters.
    connection.call(ping, QDBus::Block, 10000);
}

} // namespace frondel::test
