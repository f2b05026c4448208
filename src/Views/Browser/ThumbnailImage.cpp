/*
 * Shows one picture from the thumbnail cache, or a spinner or failure mark in its place.
 * setSource() notices a new path or version and calls load(), which takes the cached picture or
 * starts a decode whose callback stores the result and repaints. paintEvent() chooses what to draw
 * from m_image, m_failed and m_loading, testing them in the same order as state().
 */
#include "Views/Browser/ThumbnailImage.h"

#include "Support/ThumbnailCache.h"
#include "Views/Common/SymbolGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QTime>

namespace frondel {

ThumbnailImage::ThumbnailImage(QWidget *parent) : ThumbnailImage(ThumbnailCache::shared(), parent) {}

ThumbnailImage::ThumbnailImage(ThumbnailCache &cache, QWidget *parent) : QWidget(parent), m_cache(cache)
{
    m_spinner.setInterval(80);
    // The timer only asks for repaints; paintEvent() takes the arc's angle from the clock, so no
    // frame counter is kept.
    connect(&m_spinner, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

ThumbnailImage::~ThumbnailImage() = default;

ThumbnailImage::State ThumbnailImage::state() const
{
    // The picture is tested first, so a failed reload that keeps the old picture still counts as
    // Shown.
    if (!m_image.isNull())
        return State::Shown;
    if (m_failed)
        return State::Failed;
    if (m_loading)
        return State::Loading;
    return State::Empty;
}

QSize ThumbnailImage::sizeHint() const
{
    return QSize(160, 90);
}

void ThumbnailImage::setFill(bool fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void ThumbnailImage::setSource(const QString &path, const QString &version)
{
    if (path == m_path && version == m_version)
        return;
    if (path != m_path) {
        // Another file: nothing of the old one may stay on screen.
        m_path = path;
        // Without a cached picture this leaves m_image null, which is what makes load() start the
        // spinner.
        m_image = path.isEmpty() ? QImage() : m_cache.image(path);
        m_failed = false;
    }
    m_version = version;
    load();
}

void ThumbnailImage::load()
{
    // Raised even for an empty path, so a decode still running for the previous source finds
    // another number and is dropped.
    const quint64 generation = ++m_generation;
    m_loading = false;
    if (m_path.isEmpty()) {
        m_spinner.stop();
        update();
        return;
    }
    const QImage cached = m_cache.image(m_path);
    if (!cached.isNull()) {
        m_image = cached;
        m_spinner.stop();
        update();
        return;
    }
    m_loading = true;
    if (m_image.isNull())
        m_spinner.start();
    m_cache.decode(m_path, this, [this, generation](QImage image) {
        if (generation != m_generation)
            return; // the source changed meanwhile; its own load delivers
        m_loading = false;
        m_spinner.stop();
        if (image.isNull()) {
            m_failed = true;
        } else {
            m_image = std::move(image);
            m_failed = false;
        }
        update();
        emit imageChanged();
    });
    update();
}

void ThumbnailImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    if (!m_image.isNull()) {
        const QSizeF imageSize = m_image.size();
        if (m_fill) {
            // The larger ratio makes the picture cover both sides: 400x300 in a 160x90 widget
            // gives max(0.4, 0.3) = 0.4, so a 400x225 part is taken, starting 37.5 down.
            const qreal scale = std::max(bounds.width() / imageSize.width(), bounds.height() / imageSize.height());
            const QSizeF source(bounds.width() / scale, bounds.height() / scale);
            const QRectF crop(QPointF((imageSize.width() - source.width()) / 2, (imageSize.height() - source.height()) / 2),
                              source);
            painter.drawImage(bounds, m_image, crop);
            return;
        }
        // Fit, with rounded corners and a shadow below.
        const qreal margin = 3;
        // The area sits a pixel high, leaving 2 above and 4 below, so the shadow, drawn 1 lower
        // and 1 larger, stays inside the widget.
        const QRectF area = bounds.adjusted(margin, margin - 1, -margin, -margin - 1);
        const QSizeF fitted = imageSize.scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.12f));
        painter.drawRoundedRect(target.translated(0, 1).adjusted(-1, -1, 1, 1), 6, 6);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.13f));
        painter.drawRoundedRect(target.translated(0, 1), 5, 5);
        QPainterPath clip;
        clip.addRoundedRect(target, 5, 5);
        // The clip rounds the picture's corners; it comes after the shadow, which reaches outside
        // the target and would be cut off.
        painter.setClipPath(clip);
        painter.drawImage(target, m_image);
        return;
    }
    QColor tertiary = palette().color(QPalette::Text);
    tertiary.setAlphaF(0.3f);
    if (m_failed) {
        const qreal side = std::min<qreal>(34, std::min(bounds.width(), bounds.height()));
        SymbolGlyphs::paint(painter, SymbolGlyphs::Symbol::VideoSlash,
                            QRectF(bounds.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), tertiary);
        return;
    }
    if (m_loading) {
        QPen pen(tertiary, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const int phase = int(QTime::currentTime().msecsSinceStartOfDay() % 1000);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the negative start
        // turns the arc clockwise, once a second. A phase of 250 gives -1440, a quarter turn.
        painter.drawArc(QRectF(bounds.center() - QPointF(8, 8), QSizeF(16, 16)), -phase * 360 * 16 / 1000, 270 * 16);
    }
}

} // namespace frondel
