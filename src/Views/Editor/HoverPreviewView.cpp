/*
 * Shows a muted-to-the-mouse video picture over another widget, staying hidden until a frame can
 * be drawn. Starting the preview leads to followPlayer(), which tells the player the picture size
 * and ties new frames to repainting and a failure to hiding.
 */
#include "Views/Editor/HoverPreviewView.h"

#include "Playback/HoverVideoPreview.h"

#include <QPainter>

namespace frondel {

HoverPreviewView::HoverPreviewView(const QString &path, std::optional<ClosedRange> range, const QString &clipID,
                                   QWidget *parent)
    : QWidget(parent), m_clipID(clipID)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt no longer clears the background, so paintEvent() must fill the whole widget, with black
    // if there is no frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    hide();
    m_preview = new HoverVideoPreview(path, range, this);
    // Connected before start(), so a player that starts at once is not missed.
    connect(m_preview, &HoverVideoPreview::playerStarted, this, &HoverPreviewView::followPlayer);
    m_preview->start();
}

// Torn down while this view is still whole; as its child, the preview itself is deleted only
// later.
HoverPreviewView::~HoverPreviewView() { m_preview->tearDown(); }

bool HoverPreviewView::hasFrame() const
{
    return m_preview->player() && !m_preview->player()->frame().isNull();
}

void HoverPreviewView::followPlayer()
{
    PlayerBackend *player = m_preview->player();
    if (!player)
        return;
    sizePictures();
    connect(player, &PlayerBackend::frameChanged, this, [this] {
        // The failure test keeps a late frame from bringing back a view that a failure has hidden.
        if (isHidden() && hasFrame() && m_preview->player()->failure().isEmpty())
            show();
        update();
    });
    connect(player, &PlayerBackend::failed, this, &QWidget::hide);
}

void HoverPreviewView::sizePictures()
{
    if (PlayerBackend *player = m_preview->player())
        player->setFrameCover((QSizeF(size()) * devicePixelRatioF()).toSize());
}

void HoverPreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    sizePictures();
}

void HoverPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage frame = m_preview->player() ? m_preview->player()->frame() : QImage();
    if (!frame.isNull()) {
        // Fill the square: scale to cover, crop the centre.
        QSizeF size = frame.size();
        size.scale(QSizeF(width(), height()), Qt::KeepAspectRatioByExpanding);
        // The overhang is split evenly: a 1920x1080 frame in a 160x160 view becomes about 284x160
        // and starts at x -62.
        const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                            size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame);
    } else {
        painter.fillRect(rect(), Qt::black);
    }
    if (m_overlay)
        m_overlay(painter, rect());
}

} // namespace frondel
