#pragma once
// PreviewPlayerView: the clip's video, aspect-fit on black, driven by a
// TrimController. It loads the media into the controller only when the
// media changed: once per key "<path>|<contentVersion>" (the callers pass
// the clip's fileHash, so a trim or split that rewrote the file reloads it).
// The load runs on the next turn of the event loop: detach(), currentURL,
// a new player from the factory, install(). Wheel events over it are
// swallowed, so scrolling over the video never scrubs it. The player is
// told the view's size (setFrameCover), so a video larger than the view is
// rendered no larger than shown. A player that cannot show its file leaves
// its failure text in the middle of the black.
//
// Going away pauses the player at once and, one turn later, detaches the
// controller and empties its highlights (when the controller still lives).
//
// Borrows the controller. GUI thread only.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace frondel {

class PlayerBackend;
class TrimController;

class PreviewPlayerView final : public QWidget
{
    Q_OBJECT

public:
    // Makes the player of a file; nullptr when none can be made.
    using PlayerFactory = std::function<PlayerBackend *(const QString &path)>;

    explicit PreviewPlayerView(TrimController &controller, QWidget *parent = nullptr);
    ~PreviewPlayerView() override;

    // Loads the media unless `path|contentVersion` is what was loaded last.
    void load(const QString &path, const QString &contentVersion);
    const std::optional<QString> &loadedKey() const { return m_loadedKey; }
    // Whether the player's own controls would show (none are drawn here;
    // kept on the controller as hidesControls).
    void setShowsControls(bool shows);

    // The factory every view uses; the default plays with libmpv. Tests
    // install their own (nullptr restores the default).
    static void setPlayerFactory(PlayerFactory factory);
    static PlayerBackend *makePlayer(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followPlayer();

    QPointer<TrimController> m_controller;
    std::optional<QString> m_loadedKey;
    QMetaObject::Connection m_frames;
    QMetaObject::Connection m_failure;
};

} // namespace frondel
