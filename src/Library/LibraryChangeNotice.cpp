#include "Library/LibraryChangeNotice.h"

#include "Library/Library.h"

#include <QDBusMessage>

namespace frondel {

namespace {

const QString kPathText = QString::fromLatin1(LibraryChangeNotice::kPath);
const QString kInterfaceText = QString::fromLatin1(LibraryChangeNotice::kInterface);
const QString kMemberText = QString::fromLatin1(LibraryChangeNotice::kMember);

} // namespace

LibraryChangeNotice::LibraryChangeNotice(Handler handler, QDBusConnection connection)
    : m_handler(std::move(handler)), m_connection(std::move(connection))
{
    // Asking an absent bus would only log a warning.
    if (!m_connection.isConnected())
        return;
    // A slot that takes only the message sees every signature, so a notice
    // with a wrong argument reaches onNotice() and is dropped there.
    m_observing = m_connection.connect(QString(), kPathText, kInterfaceText, kMemberText, this,
                                       SLOT(onNotice(QDBusMessage)));
}

std::unique_ptr<LibraryChangeNotice> LibraryChangeNotice::observe(Handler handler, QDBusConnection connection)
{
    return std::unique_ptr<LibraryChangeNotice>(new LibraryChangeNotice(std::move(handler), std::move(connection)));
}

LibraryChangeNotice::~LibraryChangeNotice()
{
    if (m_observing)
        m_connection.disconnect(QString(), kPathText, kInterfaceText, kMemberText, this,
                                SLOT(onNotice(QDBusMessage)));
}

void LibraryChangeNotice::onNotice(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.isEmpty() || arguments.first().typeId() != QMetaType::QString)
        return;
    if (!m_handler)
        return;
    // This slot is a Qt boundary: nothing may unwind into QtDBus. The
    // handler is documented not to throw; a stray exception ends here.
    try {
        m_handler(arguments.first().toString());
    } catch (...) {
    }
}

bool LibraryChangeNotice::post(const QString &libraryPath, QDBusConnection connection)
{
    if (!connection.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createSignal(kPathText, kInterfaceText, kMemberText);
    message << libraryPath;
    return connection.send(message);
}

bool LibraryChangeNotice::concerns(const QString &noticePath, const QString &libraryRoot)
{
    return noticePath == Library::resolvedPath(libraryRoot);
}

} // namespace frondel
