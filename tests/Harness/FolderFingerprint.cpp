/*
 * Describes what lies below a folder as a sorted map from relative path to a short text, so that
 * two runs can be compared key by key. The kind comes from the entry itself through lstat, and
 * only regular files go on to be opened and hashed. Apart from that, the watchdog runs a thread
 * that sleeps on a condition variable until its owner is destroyed or the limit passes; the mutex
 * guards the one flag they share.
 */
#include "Harness/FolderFingerprint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace frondel::test {

namespace {

constexpr qint64 kWholeHashLimit = 64LL * 1024 * 1024;
constexpr qint64 kEdge = 64 * 1024;

QString fileFingerprint(const QString &path, const struct stat &st)
{
    QFile file(path);
    // An unreadable file still gets an entry with its size, so its appearing, vanishing or
    // resizing shows up.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("file %1 unreadable").arg(qint64(st.st_size));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (st.st_size <= kWholeHashLimit) {
        hash.addData(&file);
    } else {
        hash.addData(file.read(kEdge));
        file.seek(st.st_size - kEdge);
        hash.addData(file.read(kEdge));
        // A write in the unread middle would leave the size and both edges alike; the change time,
        // down to the nanosecond, gives it away.
        hash.addData(QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_ctim.tv_nsec)));
    }
    return QStringLiteral("file %1 %2").arg(qint64(st.st_size)).arg(QString::fromLatin1(hash.result().toHex().left(16)));
}

} // namespace

QMap<QString, QString> folderFingerprint(const QString &root)
{
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        const QString relative = QDir(root).relativeFilePath(path);
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            entries.insert(relative, QStringLiteral("gone"));
            continue;
        }
        if (S_ISLNK(st.st_mode))
            entries.insert(relative, QStringLiteral("link -> ") + QFile::symLinkTarget(path));
        else if (S_ISDIR(st.st_mode))
            entries.insert(relative, QStringLiteral("folder"));
        else if (S_ISFIFO(st.st_mode))
            entries.insert(relative, QStringLiteral("fifo"));
        else if (S_ISREG(st.st_mode))
            entries.insert(relative, fileFingerprint(path, st));
        else
            entries.insert(relative, QStringLiteral("other"));
    }
    return entries;
}

QString fingerprintChanges(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    QStringList lines;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()))
            lines << QStringLiteral("removed %1 (%2)").arg(it.key(), it.value());
        else if (after.value(it.key()) != it.value())
            lines << QStringLiteral("changed %1 (%2 → %3)").arg(it.key(), it.value(), after.value(it.key()));
    }
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!before.contains(it.key()))
            lines << QStringLiteral("added %1 (%2)").arg(it.key(), it.value());
    }
    return lines.join(QLatin1Char('\n'));
}

Watchdog::Watchdog(std::string what, std::chrono::milliseconds limit)
{
    m_thread = std::thread([this, what = std::move(what), limit]() {
        std::unique_lock lock(m_mutex);
        // The predicate is tested before sleeping too, so an owner that finishes before this
        // thread gets here is not missed.
        if (m_ended.wait_for(lock, limit, [this]() { return m_done; }))
            return;
        std::fprintf(stderr, "\nHUNG: %s did not end within %lld ms\n", what.c_str(), (long long)limit.count());
        std::fflush(stderr);
        // _Exit runs no destructors or exit handlers, which could wait on the hung work; hence the
        // explicit flush before it.
        std::_Exit(3);
    });
}

Watchdog::~Watchdog()
{
    {
        // The lock must be released before the join, as the thread needs it to wake.
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_ended.notify_all();
    m_thread.join();
}

} // namespace frondel::test
