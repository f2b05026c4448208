/*
 * Paints a filled circle into a pixmap the first time a key() is asked for and returns the cached
 * icon after that.
 */
#include "Views/Common/ColorDot.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace frondel::ColorDot {

QString key(const QColor &color, qreal diameter)
{
    // With one decimal, diameters of 9 and 9.04 share an icon.
    return color.name(QColor::HexArgb) + QLatin1Char('-') + QString::number(diameter, 'f', 1);
}

QIcon icon(const QColor &color, qreal diameter)
{
    static QHash<QString, QIcon> cache;
    const QString k = key(color, diameter);
    const auto found = cache.constFind(k);
    if (found != cache.cend())
        return *found;
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Rounded up to whole device pixels: 9 at a ratio of 1.25 is 11.25, so 12.
    const int side = int(std::ceil(diameter * ratio));
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, 0, side, side));
    }
    // Set after painting, because the circle is drawn in device pixels; set earlier, the painter
    // would scale it.
    pixmap.setDevicePixelRatio(ratio);
    QIcon made(pixmap);
    made.setIsMask(false);
    cache.insert(k, made);
    return made;
}

} // namespace frondel::ColorDot
