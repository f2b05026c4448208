#include "Support/Timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frondel::Timing {

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool enabled()
{
    static const bool kEnabled = isRequestedBy(QCoreApplication::arguments());
    return kEnabled;
}

QString filePath()
{
    static const QString kPath = QDir::tempPath() + QStringLiteral("/Frondel-timing.log");
    return kPath;
}

bool isRequestedBy(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--time"));
}

QString formatLine(const QString &label, double elapsedSeconds)
{
    return label + QLatin1Char(' ') + QString::number(elapsedSeconds * 1000.0, 'f', 1) + QStringLiteral(" ms\n");
}

bool appendLine(const QString &path, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW: a link planted at the path by someone else is refused
    // (ELOOP). O_NONBLOCK: a FIFO planted there fails (ENXIO) instead of
    // hanging the GUI thread; it has no effect on a regular file.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
    // A log left by an older build may be readable by others: tighten it.
    if (ok && (st.st_mode & 07777) != 0600)
        ok = ::fchmod(fd, 0600) == 0;
    qsizetype written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            written += n;
    }
    ::close(fd); // a failed close loses nothing we could recover
    return ok;
}

void writeLine(const QString &label, double since)
{
    // A line that cannot be written is dropped: the log is a measuring aid
    // and never worth an interruption.
    appendLine(filePath(), formatLine(label, now() - since));
}

void watchStalls()
{
    if (!enabled() || !QCoreApplication::instance())
        return;
    // A precise timer every 10 ms: a turn that comes much later than asked
    // means the loop was busy with something else for that long.
    constexpr int kTickMs = 10;
    auto *tick = new QTimer(QCoreApplication::instance());
    tick->setTimerType(Qt::PreciseTimer);
    tick->setInterval(kTickMs);
    auto last = std::make_shared<double>(now());
    QObject::connect(tick, &QTimer::timeout, tick, [last]() {
        const double at = now();
        const double awayMs = (at - *last) * 1000.0 - kTickMs;
        if (awayMs > kStallMs)
            appendLine(filePath(), formatLine(QStringLiteral("stall"), awayMs / 1000.0));
        *last = at;
    });
    tick->start();
}

} // namespace frondel::Timing
