/*
 * Pictures a selection in two ways: the mosaic lays out one tile widget per entry with a "+N" tile
 * for the rest, and the stack paints up to four overlapping cards itself. Both hand a thumbnail
 * path and a version string to ThumbnailImage. In the stack those widgets stay hidden and only
 * supply images, each imageChanged causing a repaint. Every setEntries() call drops the former
 * contents and builds new ones.
 */
#include "Views/Inspector/SelectionMosaic.h"

#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Views/Browser/ThumbnailImage.h"
#include "Views/Common/TextStyle.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace frondel {

namespace {

// With no library open the path is empty.
QString thumbnailOf(const LibraryStore &store, const LibraryEntry &entry)
{
    return store.library() ? store.library()->thumbnailPath(entry.clip.id) : QString();
}

// Joins file hash and thumbnail epoch, so a change of either gives a different version: hash
// "ab12" at epoch 3 gives "ab12|3".
QString versionOf(const LibraryStore &store, const LibraryEntry &entry)
{
    return entry.clip.fileHash + QLatin1Char('|') + QString::number(store.thumbnailEpoch());
}

// A tile clipped to a rounded rectangle of radius 4.
class Tile final : public QWidget
{
public:
    Tile(int height, QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(height);
        setMinimumWidth(10);
        m_image = new ThumbnailImage(this);
        m_image->setFill(true);
        QPainterPath clip;
    }
    ThumbnailImage *image() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_image->setGeometry(rect());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        // A mask is a region of fixed pixels that does not grow with the widget, so it is made
        // again at each resize.
        m_image->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    ThumbnailImage *m_image = nullptr;
};

// Takes the last cell when entries are left over. Its number is fixed when it is made;
// setEntries() makes a new tile for a new count.
class OverflowTile final : public QWidget
{
public:
    OverflowTile(int hidden, int height, QWidget *parent) : QWidget(parent), m_text(QStringLiteral("+%1").arg(hidden))
    {
        setFixedHeight(height);
        setMinimumWidth(10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(TextStyle::quaternary(palette()));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        QFont font = TextStyle::font(TextStyle::Style::Callout);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(TextStyle::secondary(palette()));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

// `columns` must be at least 1, as setEntries() divides by it. `limit` counts cells, the overflow
// tile included, and must be at least 1 too.
SelectionMosaic::SelectionMosaic(LibraryStore &store, int columns, int limit, int height, QWidget *parent)
    : QWidget(parent), m_store(store), m_columns(columns), m_limit(limit), m_height(height)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    for (int column = 0; column < columns; ++column)
        grid->setColumnStretch(column, 1);
}

void SelectionMosaic::setEntries(const EntryList &entries)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    // takeAt() hands over the layout item but not its widget, so both are deleted here.
    while (QLayoutItem *item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_tileIDs.clear();
    // The overflow tile uses up one cell. With a limit of 6, nine entries give 5 tiles and "+4",
    // while exactly six give 6 tiles and no overflow.
    const bool overflow = entries.size() > m_limit;
    const int tiles = overflow ? m_limit - 1 : int(entries.size());
    m_hidden = overflow ? int(entries.size()) - tiles : 0;
    for (int i = 0; i < tiles; ++i) {
        const LibraryEntry &entry = entries.at(i);
        auto *tile = new Tile(m_height, this);
        tile->image()->setSource(thumbnailOf(m_store, entry), versionOf(m_store, entry));
        // Fills row by row: with 3 columns, tile 4 lands in row 1, column 1, and an overflow tile
        // after 5 tiles in row 1, column 2.
        grid->addWidget(tile, i / m_columns, i % m_columns);
        m_tileIDs << entry.clip.id;
    }
    if (m_hidden > 0)
        grid->addWidget(new OverflowTile(m_hidden, m_height, this), tiles / m_columns, tiles % m_columns);
}

SelectionStack::SelectionStack(LibraryStore &store, int height, QWidget *parent)
    : QWidget(parent), m_store(store), m_height(height)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The top card is centred, which leaves 12 pixels above and below it for the shifted cards and
    // the badge. sizeHint() has to add the same 24.
    setFixedHeight(height + 24);
}

void SelectionStack::setEntries(const EntryList &entries)
{
    // Counts the whole selection, although at most four cards are made.
    m_count = int(entries.size());
    for (const Card &card : std::as_const(m_cards))
        card.loader->deleteLater();
    m_cards.clear();
    for (int i = 0; i < entries.size() && i < 4; ++i) {
        const LibraryEntry &entry = entries.at(i);
        Card card;
        card.id = entry.clip.id;
        card.loader = new ThumbnailImage(this);
        card.loader->hide();
        card.loader->setSource(thumbnailOf(m_store, entry), versionOf(m_store, entry));
        connect(card.loader, &ThumbnailImage::imageChanged, this, qOverload<>(&QWidget::update));
        const qint64 w = entry.clip.width.value_or(0);
        const qint64 h = entry.clip.height.value_or(0);
        // Unknown or zero dimensions fall back to 16:9. At a height of 90 that gives a card 160
        // wide; a 1080 by 1920 clip gives 50.6, rounded to 51.
        const double ratio = w >= 1 && h >= 1 ? double(w) / double(h) : 16.0 / 9.0;
        card.width = int(m_height * ratio + 0.5);
        m_cards.append(card);
    }
    update();
}

// Angles are counted from the last card, which lies on top and stays straight: three cards get 4,
// -5 and 0 degrees.
QList<int> SelectionStack::rotations() const
{
    static const int kAngles[] = {0, -5, 4, -8};
    QList<int> out;
    for (int i = 0; i < m_cards.size(); ++i)
        out << kAngles[qMin(int(m_cards.size()) - 1 - i, 3)];
    return out;
}

QList<int> SelectionStack::cardWidths() const
{
    QList<int> out;
    for (const Card &card : m_cards)
        out << card.width;
    return out;
}

QSize SelectionStack::sizeHint() const
{
    return QSize(200, m_height + 24);
}

void SelectionStack::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    const QList<int> angles = rotations();
    QRectF top;
    for (int i = 0; i < m_cards.size(); ++i) {
        const Card &card = m_cards.at(i);
        // The last card has depth 0 and is painted last, over the others. Each step down shifts a
        // card 3 right and 4 up, so the lowest of four sits 9 right and 12 up.
        const int depth = int(m_cards.size()) - 1 - i;
        // Shift, rotation and clip belong to one card; without the restore below they would add up
        // and also distort the badge.
        painter.save();
        painter.translate(centre + QPointF(3.0 * depth, -4.0 * depth));
        painter.rotate(angles.at(i));
        const QRectF box(-card.width / 2.0, -m_height / 2.0, card.width, m_height);
        // Shadow: black at 0.3, 2 points down.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 77));
        painter.drawRoundedRect(box.translated(0, 2).adjusted(-1, -1, 1, 1), 6, 6);
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        painter.setClipPath(path);
        // Seen until the loader has an image, and through any transparent parts of it.
        painter.fillRect(box, TextStyle::quaternary(palette()));
        {
            const QImage image = card.loader->image();
            if (!image.isNull()) {
                // The image covers the whole card: 400 by 300 in a 160 by 90 box becomes 160 by
                // 120, and the clip cuts 15 off the top and the bottom.
                const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
                painter.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), image);
            }
        }
        painter.restore();
        // The top card is neither shifted nor turned, so its box can be given in widget
        // coordinates for the badge to use.
        if (depth == 0)
            top = QRectF(centre.x() - card.width / 2.0, centre.y() - m_height / 2.0, card.width, m_height);
    }
    if (m_cards.isEmpty())
        return;
    // The badge over the stack's bottom-trailing corner.
    QFont font = TextStyle::font(TextStyle::Style::Caption);
    font.setBold(true);
    painter.setFont(font);
    const QString text = badgeText();
    const QFontMetrics metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + 16, metrics.height() + 6);
    // The badge is centred 8 right of and 6 below the top card's corner, and its width follows the
    // text. Half its height as corner radius gives it round ends.
    const QRectF badge(top.right() + 8 - size.width() / 2, top.bottom() + 6 - size.height() / 2, size.width(),
                       size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
}

} // namespace frondel
