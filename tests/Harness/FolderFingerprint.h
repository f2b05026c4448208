#pragma once
// What a test compares to show that an operation changed no byte it should
// not have: every entry below a folder, links not followed into, each with
// its kind and (for a regular file) its content's hash. Nothing that is not
// a regular file is ever opened, so a FIFO or a device in the folder never
// holds the test. And a watchdog that turns a hang into a failure.
#include <QMap>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace frondel::test {

// Path relative to `root` → "file <size> <hash>", "link -> <target>",
// "folder", "fifo" or "other". A regular file past 64 MiB (a huge sparse
// file) is hashed by its size, its change time and its first and last
// 64 KiB. `root` itself is left out.
QMap<QString, QString> folderFingerprint(const QString &root);

// The entries whose fingerprint differs between `before` and `after`
// (added, removed or changed), one per line, for a failure message.
QString fingerprintChanges(const QMap<QString, QString> &before, const QMap<QString, QString> &after);

// Ends the test process with a message naming `what` when it is still
// alive after `limit`: a case that hangs fails the run instead of holding
// it for ever.
class Watchdog
{
public:
    Watchdog(std::string what, std::chrono::milliseconds limit);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace frondel::test
