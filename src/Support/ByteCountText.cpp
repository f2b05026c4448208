/*
 * Turns a byte count into text by scaling its magnitude by thousands until the rounded value stays
 * below 1000, then putting the sign back in front.
 */
#include "Support/ByteCountText.h"

#include <QLocale>

#include <array>
#include <cmath>
#include <cstdlib>

namespace frondel::ByteCountText {

namespace {

struct Unit
{
    const char *name;
    int decimals;
};

// Unit i is 1000^(i + 1) bytes.
constexpr std::array<Unit, 6> kUnits{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

QString number(double value, int decimals)
{
    QString text = QLocale::c().toString(value, 'f', decimals);
    // Zeros are stripped only after a decimal point: "1.50" becomes "1.5" and "2.00" becomes "2",
    // while "120" keeps its zero.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

QString format(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    // Converted to double before the sign is dropped, because the smallest qint64 has no positive
    // counterpart.
    const double magnitude = std::fabs(static_cast<double>(bytes));
    if (magnitude < 1000)
        return QStringLiteral("%1 %2").arg(bytes).arg(magnitude == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"));
    double scaled = magnitude / 1000;
    std::size_t unit = 0;
    // Move up while the rounded value would reach the next unit (999,999
    // bytes reads "1 MB", not "1000 KB").
    while (unit + 1 < kUnits.size()) {
        // Rounds as the unit will be printed: 999,960,000 bytes is 999.96 MB, which rounds to
        // 1000.0, so it moves on and reads "1 GB".
        const double factor = std::pow(10.0, kUnits[unit].decimals);
        if (std::round(scaled * factor) / factor < 1000)
            break;
        scaled /= 1000;
        ++unit;
    }
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    return sign + number(scaled, kUnits[unit].decimals) + QLatin1Char(' ') + QLatin1String(kUnits[unit].name);
}

} // namespace frondel::ByteCountText
