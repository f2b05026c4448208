#pragma once
// HoverPlaybackCoordinator: names the one clip whose card plays its hover
// preview, process-wide, so at most one card of all browser windows plays
// at a time. A card becoming active stops the one before it.
//
// HoverArming: one grid's side of it. Entering a card starts a cancellable
// wait of kArmDelay on the Scheduler, after which that clip becomes active;
// leaving the card disarms its own id at once; a mouse press cancels a
// waiting arm but leaves a playing preview alone; a card scrolled away or
// gone from the list cancels and disarms. A card without a playable path
// (no library open) never arms.
//
// GUI thread only. The coordinator lives for the whole process.
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

#include "Support/Scheduler.h"

namespace frondel {

class HoverPlaybackCoordinator final : public QObject
{
    Q_OBJECT

public:
    static HoverPlaybackCoordinator &shared();

    const std::optional<QString> &activeID() const { return m_activeID; }
    void setActiveID(const std::optional<QString> &id);
    // Clears activeID when it is `id`; another clip's id changes nothing.
    void disarm(const QString &id);

signals:
    void activeIDChanged();

private:
    using QObject::QObject;
    std::optional<QString> m_activeID;
};

class HoverArming final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kArmDelay{350};

    explicit HoverArming(HoverPlaybackCoordinator &coordinator, QObject *parent = nullptr);
    ~HoverArming() override;

    // The pointer entered (`entered`) or left the card of `id`. `playable`:
    // the clip has a file to play (false with no library).
    void hoverChanged(const QString &id, bool entered, bool playable);
    // A mouse press on the grid: a waiting arm is called off.
    void mousePressed();
    // The card of `id` left the visible area or the list.
    void cardGone(const QString &id);
    // The clip whose wait runs, if any.
    const std::optional<QString> &waitingID() const { return m_waitingID; }

private:
    void cancelWait();

    HoverPlaybackCoordinator &m_coordinator;
    Scheduler::Handle m_wait;
    std::optional<QString> m_waitingID;
};

} // namespace frondel
