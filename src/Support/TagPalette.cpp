#include "Support/TagPalette.h"

namespace frondel::TagPalette {

const QList<Swatch> &swatches()
{
    static const QList<Swatch> kSwatches{
        {QStringLiteral("Red"), QStringLiteral("#FF3B30")},    {QStringLiteral("Orange"), QStringLiteral("#FF9500")},
        {QStringLiteral("Yellow"), QStringLiteral("#FFCC00")}, {QStringLiteral("Green"), QStringLiteral("#34C759")},
        {QStringLiteral("Teal"), QStringLiteral("#30B0C7")},   {QStringLiteral("Blue"), QStringLiteral("#007AFF")},
        {QStringLiteral("Indigo"), QStringLiteral("#5856D6")}, {QStringLiteral("Purple"), QStringLiteral("#AF52DE")},
        {QStringLiteral("Pink"), QStringLiteral("#FF2D55")},   {QStringLiteral("Brown"), QStringLiteral("#A2845E")},
        {QStringLiteral("Gray"), QStringLiteral("#8E8E93")},
    };
    return kSwatches;
}

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A scanner's hexadecimal reading: skips leading white space, accepts a
// "0x"/"0X" prefix only when a hex digit follows it (otherwise the "0" alone
// is the number), then takes digits up to the first non-digit. None when no
// digit is read. The caller limits the text to six characters, so the value
// cannot overflow.
std::optional<quint64> scanHex(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i + 2 < text.size() && text.at(i) == u'0' && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')
        && hexDigit(text.at(i + 2)) >= 0)
        i += 2;
    quint64 value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text.at(i));
        if (digit < 0)
            break;
        value = value * 16 + quint64(digit);
        any = true;
    }
    if (!any)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QColor> color(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString digits = *text;
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    if (digits.size() != 6)
        return std::nullopt;
    const std::optional<quint64> v = scanHex(digits);
    if (!v)
        return std::nullopt;
    return QColor::fromRgb(int((*v >> 16) & 0xFF), int((*v >> 8) & 0xFF), int(*v & 0xFF));
}

} // namespace frondel::TagPalette
