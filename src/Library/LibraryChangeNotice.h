#pragma once
// The cross-process "library changed" notice: the command-line tool that
// shares a library folder posts it after writing to that library, and the
// running application reloads when the notice names its open library.
//
// On the wire it is a D-Bus signal on the session bus, sent to no one in
// particular (any process of the user may listen):
//   path      /com/marrowind/Frondel
//   interface com.marrowind.Frondel
//   member    libraryChanged
//   argument  one string: the library folder's path, symbolic links resolved
//             and standardized (Library::resolvedPath)
// The README documents this contract for the tool.
//
// A LibraryChangeNotice object is the observation: it calls its handler for
// each notice whose first argument is a string, on the thread the object
// lives in (the GUI thread), and stops when destroyed. A notice without a
// string argument is dropped. Without a session bus (headless, CI) nothing
// is observed and nothing is reported.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QDBusMessage;

namespace frondel {

class LibraryChangeNotice : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kPath = "/com/marrowind/Frondel";
    static constexpr const char *kInterface = "com.marrowind.Frondel";
    static constexpr const char *kMember = "libraryChanged";

    // Called with the notice's path exactly as received. Must not throw.
    using Handler = std::function<void(const QString &libraryPath)>;

    // Starts observing on `connection` (the session bus unless a test hands
    // its own). Keep the answer for as long as notices should arrive.
    static std::unique_ptr<LibraryChangeNotice> observe(Handler handler,
                                                        QDBusConnection connection = QDBusConnection::sessionBus());

    ~LibraryChangeNotice() override;

    // False when there was no bus to listen on.
    bool isObserving() const { return m_observing; }

    // Posts the notice for `libraryPath`, as the command-line tool does.
    // False when there is no bus or the message could not be queued.
    static bool post(const QString &libraryPath, QDBusConnection connection = QDBusConnection::sessionBus());

    // Whether a notice carrying `noticePath` (compared exactly as received)
    // is about the library at `libraryRoot` (compared after resolving links
    // and standardizing).
    static bool concerns(const QString &noticePath, const QString &libraryRoot);

private Q_SLOTS:
    void onNotice(const QDBusMessage &message);

private:
    LibraryChangeNotice(Handler handler, QDBusConnection connection);

    Handler m_handler;
    QDBusConnection m_connection;
    bool m_observing = false;
};

} // namespace frondel
