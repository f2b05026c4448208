/*
 * Shows the frames of the controller's current player and replaces that player when other media is
 * asked for. load() schedules the change; installing a player makes the controller announce it,
 * and followPlayer() then connects the view to the new one. From there each new frame or failure
 * only asks for a repaint, and paintEvent() pulls the current state from the player.
 */
#include "Views/Editor/PreviewPlayerView.h"

#include "Playback/MpvPlayer.h"
#include "Playback/TrimController.h"
#include "Support/AppSettings.h"

#include <QDebug>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

namespace frondel {

namespace {

// The static is made on first use and starts empty; makePlayer() takes an empty factory to mean
// the default player.
PreviewPlayerView::PlayerFactory &installedFactory()
{
    static PreviewPlayerView::PlayerFactory factory;
    return factory;
}

} // namespace

void PreviewPlayerView::setPlayerFactory(PlayerFactory factory) { installedFactory() = std::move(factory); }

PlayerBackend *PreviewPlayerView::makePlayer(const QString &path)
{
    if (installedFactory())
        return installedFactory()(path);
    try {
        // The fold goes in before the first sound; later changes follow
        // through the controller.
        MpvPlayer::Options options;
        options.mono = AppSettings::current().playbackMono;
        return new MpvPlayer(path, options);
    } catch (const PlayerError &e) {
        // The page then shows black; nothing else can be done about it.
        qWarning() << "player:" << e.description() << e.detail();
        return nullptr;
    }
}

PreviewPlayerView::PreviewPlayerView(TrimController &controller, QWidget *parent)
    : QWidget(parent), m_controller(&controller)
{
    // paintEvent() fills the whole rectangle itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&controller, &TrimController::playerChanged, this, &PreviewPlayerView::followPlayer);
    followPlayer();
}

PreviewPlayerView::~PreviewPlayerView()
{
    if (!m_controller)
        return;
    if (PlayerBackend *player = m_controller->player())
        player->pause();
    // The lambda runs after this view is gone, so it holds its own guarded pointer and never
    // touches the view. The controller is also the timer's context, so if it dies first the call
    // is dropped.
    QPointer<TrimController> controller = m_controller;
    QTimer::singleShot(0, controller, [controller] {
        if (!controller)
            return;
        controller->detach();
        controller->setHighlights({});
    });
}

void PreviewPlayerView::setShowsControls(bool shows)
{
    if (m_controller)
        m_controller->setHidesControls(!shows);
}

void PreviewPlayerView::load(const QString &path, const QString &contentVersion)
{
    const QString key = path + QLatin1Char('|') + contentVersion;
    if (m_loadedKey == key)
        return;
    // The key is recorded when the load is scheduled, not when it finishes, so repeated calls for
    // the same media in one turn start a single load.
    m_loadedKey = key;
    QPointer<TrimController> controller = m_controller;
    // With the view as context, a load still waiting when the view is destroyed never runs.
    QTimer::singleShot(0, this, [controller, path] {
        if (!controller)
            return;
        controller->detach();
        controller->setCurrentURL(path);
        if (PlayerBackend *player = makePlayer(path))
            controller->install(player);
    });
}

void PreviewPlayerView::followPlayer()
{
    // The previous player's connections go first, so that it can no longer trigger repaints here.
    // On the first call both handles are empty and nothing happens.
    disconnect(m_frames);
    disconnect(m_failure);
    if (m_controller && m_controller->player()) {
        m_frames = connect(m_controller->player(), &PlayerBackend::frameChanged, this, qOverload<>(&QWidget::update));
        m_failure = connect(m_controller->player(), &PlayerBackend::failed, this, qOverload<>(&QWidget::update));
        // Widget sizes are in logical pixels while the player wants device pixels: a 640 × 360
        // view at a ratio of 1.5 asks for 960 × 540.
        m_controller->player()->setFrameCover((QSizeF(size()) * devicePixelRatioF()).toSize());
    }
    update();
}

void PreviewPlayerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_controller && m_controller->player())
        m_controller->player()->setFrameCover((QSizeF(size()) * devicePixelRatioF()).toSize());
}

void PreviewPlayerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_controller || !m_controller->player())
        return;
    // A failure takes precedence over any frame the player may still hold.
    if (const QString failure = m_controller->player()->failure(); !failure.isEmpty()) {
        p.setPen(QColor(255, 255, 255, 153));
        p.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, failure);
        return;
    }
    const QImage frame = m_controller->player()->frame();
    if (frame.isNull())
        return;
    // Fits the frame inside the view and centres it. A 1920 × 1080 frame in a 760 × 600 view
    // becomes 760 × 427.5, with a black band of 86.25 above and below.
    QSizeF size = frame.size();
    size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, frame);
}

void PreviewPlayerView::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

} // namespace frondel
