#include "Media/FFmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QByteArray>
#include <QString>
#include <cstdarg>
#include <cstring>
#include <optional>

// Registered with the "fatal" threshold, which turns every level of the
// category off until a logging rule turns one on (a fatal message is never
// sent to a category).
Q_LOGGING_CATEGORY(lcFFmpeg, "frondel.ffmpeg", QtFatalMsg)

namespace frondel::FFmpegLog {

namespace {

// A line longer than this is logged in parts rather than held on to.
constexpr qsizetype kLongestLine = 16 * 1024;

// The line a thread is putting together, and FFmpeg's "the next piece
// starts a line" flag, which av_log_format_line2 keeps up to date.
struct PendingLine
{
    QByteArray text;
    QtMsgType type = QtDebugMsg;
    int printPrefix = 1;
};

thread_local PendingLine t_line;

std::optional<QtMsgType> typeOf(int level)
{
    if (level <= AV_LOG_ERROR)
        return QtCriticalMsg;
    if (level <= AV_LOG_WARNING)
        return QtWarningMsg;
    if (level <= AV_LOG_INFO)
        return QtInfoMsg;
    if (level <= AV_LOG_DEBUG)
        return QtDebugMsg;
    return std::nullopt;
}

void logLine(QtMsgType type, QByteArray line)
{
    while (line.endsWith('\r') || line.endsWith('\n'))
        line.chop(1);
    if (line.trimmed().isEmpty())
        return;
    const QString text = QString::fromUtf8(line);
    switch (type) {
    case QtCriticalMsg:
    case QtFatalMsg:
        qCCritical(lcFFmpeg).noquote() << text;
        break;
    case QtWarningMsg:
        qCWarning(lcFFmpeg).noquote() << text;
        break;
    case QtInfoMsg:
        qCInfo(lcFFmpeg).noquote() << text;
        break;
    case QtDebugMsg:
        qCDebug(lcFFmpeg).noquote() << text;
        break;
    }
}

void onMessage(void *context, int level, const char *format, va_list arguments)
{
    PendingLine &line = t_line;
    const std::optional<QtMsgType> type = typeOf(level);
    if (!type || !lcFFmpeg().isEnabled(*type)) {
        // Not formatted; the prefix flag still follows the piece, as
        // FFmpeg's own formatting would set it.
        const std::size_t length = format ? std::strlen(format) : 0;
        line.printPrefix = length > 0 && format[length - 1] == '\n';
        if (line.printPrefix && !line.text.isEmpty()) {
            logLine(line.type, line.text);
            line.text.clear();
        }
        return;
    }
    char buffer[1024];
    const int written =
        av_log_format_line2(context, level, format, arguments, buffer, int(sizeof buffer), &line.printPrefix);
    if (written < 0)
        return;
    if (line.text.isEmpty())
        line.type = *type;
    // A longer piece was cut to the buffer, which always ends in a zero.
    line.text.append(buffer, qsizetype(std::strlen(buffer)));
    qsizetype end = 0;
    while ((end = line.text.indexOf('\n')) >= 0) {
        logLine(line.type, line.text.left(end));
        line.text.remove(0, end + 1);
    }
    if (line.text.size() > kLongestLine) {
        logLine(line.type, line.text);
        line.text.clear();
    }
}

} // namespace

void install() { av_log_set_callback(&onMessage); }

} // namespace frondel::FFmpegLog
