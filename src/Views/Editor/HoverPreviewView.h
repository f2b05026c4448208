#pragma once
// HoverPreviewView: the widget of a card's hover preview. It lies over the
// card's square and shows the HoverVideoPreview's frames filling it
// (aspect-fill, cropped), then whatever the card draws over its thumbnail
// (the overlay painter: info band, rounded corners, selection, badges), so
// the card looks the same with the video under its overlay. It stays
// hidden until the first frame, so the thumbnail beneath shows until then
// (and again should the player fail: a preview reports nothing), and it
// never takes a click or a drag: they reach the card beneath.
//
// The player is told the square's size in device pixels (setFrameCover),
// so it renders pictures about that small instead of the whole video.
//
// Owns its preview, which starts when the widget is made and is torn down
// with it. GUI thread only.
#include "Models/LibraryEntry.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace frondel {

class HoverVideoPreview;

class HoverPreviewView final : public QWidget
{
    Q_OBJECT

public:
    // Paints the card's layers over the video, in widget coordinates.
    using OverlayPainter = std::function<void(QPainter &painter, const QRect &rect)>;

    HoverPreviewView(const QString &path, std::optional<ClosedRange> range, const QString &clipID,
                     QWidget *parent = nullptr);
    ~HoverPreviewView() override;

    const QString &clipID() const { return m_clipID; }
    HoverVideoPreview &preview() const { return *m_preview; }
    void setOverlayPainter(OverlayPainter painter) { m_overlay = std::move(painter); }
    bool hasFrame() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followPlayer();
    void sizePictures();

    const QString m_clipID;
    HoverVideoPreview *m_preview = nullptr; // child
    OverlayPainter m_overlay;
};

} // namespace frondel
