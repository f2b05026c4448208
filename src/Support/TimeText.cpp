#include "Support/TimeText.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <cmath>
#include <cstdint>

namespace frondel::TimeText {

QString format(double seconds)
{
    // std::round rounds halves away from zero. 2^63 is exactly representable
    // as a double; anything at or beyond it (or NaN) would make the cast
    // below undefined.
    const double rounded = std::round(seconds);
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(rounded) || rounded >= kLimit || rounded < -kLimit)
        return QStringLiteral("0:00");
    // No real time is negative: a negative value (a bad stored duration, a
    // range read backwards) reads as the start, never as "-1:-5".
    const qint64 n = qMax<qint64>(0, static_cast<qint64>(rounded));
    return QStringLiteral("%1:%2").arg(n / 60).arg(n % 60, 2, 10, QLatin1Char('0'));
}

QString datePattern(const QLocale &locale)
{
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // The weekday with whatever joins it to the next field ("dddd, ").
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy']*"));
    pattern.remove(weekday);
    static const QRegularExpression fullMonth(QStringLiteral("M{4}"));
    pattern.replace(fullMonth, QStringLiteral("MMM"));
    static const QRegularExpression numericMonth(QStringLiteral("(?<!M)M{1,2}(?!M)"));
    pattern.replace(numericMonth, QStringLiteral("MMM"));
    return pattern.trimmed();
}

QString date(const QDateTime &when, const QLocale &locale)
{
    if (!when.isValid())
        return QString();
    // Working the pattern out takes regular expressions; a table paints many
    // dates in one locale.
    static QMutex mutex;
    static QHash<QString, QString> patterns;
    QString pattern;
    {
        QMutexLocker lock(&mutex);
        auto it = patterns.find(locale.name());
        if (it == patterns.end())
            it = patterns.insert(locale.name(), datePattern(locale));
        pattern = *it;
    }
    return locale.toString(when.toLocalTime().date(), pattern);
}

QString dateTime(const QDateTime &when, const QLocale &locale)
{
    if (!when.isValid())
        return QString();
    return date(when, locale) + QStringLiteral(", ") + locale.toString(when.toLocalTime().time(), QLocale::ShortFormat);
}

} // namespace frondel::TimeText
