/*
 * Makes a hovered card the active one after a delay, and clears it when the pointer leaves or the
 * card goes away. A HoverArming holds at most one wait, whose handle and id are set and cleared
 * together. When the wait ends, the id passes to the coordinator, which signals only real changes.
 */
#include "Playback/HoverPlaybackCoordinator.h"

namespace frondel {

HoverPlaybackCoordinator &HoverPlaybackCoordinator::shared()
{
    static HoverPlaybackCoordinator *coordinator = new HoverPlaybackCoordinator; // lives until exit
    return *coordinator;
}

void HoverPlaybackCoordinator::setActiveID(const std::optional<QString> &id)
{
    if (m_activeID == id)
        return;
    m_activeID = id;
    emit activeIDChanged();
}

void HoverPlaybackCoordinator::disarm(const QString &id)
{
    if (m_activeID == id)
        setActiveID(std::nullopt);
}

HoverArming::HoverArming(HoverPlaybackCoordinator &coordinator, QObject *parent)
    : QObject(parent), m_coordinator(coordinator)
{
}

HoverArming::~HoverArming() { cancelWait(); }

void HoverArming::cancelWait()
{
    m_wait.cancel();
    m_wait = {};
    m_waitingID.reset();
}

void HoverArming::hoverChanged(const QString &id, bool entered, bool playable)
{
    cancelWait();
    if (!entered || !playable || id.isEmpty()) {
        m_coordinator.disarm(id);
        return;
    }
    m_waitingID = id;
    m_wait = Scheduler::shared().after(kArmDelay, this, [this, id] {
        // The wait is cleared before the coordinator is told, so a slot run directly by
        // activeIDChanged() already finds waitingID() empty.
        m_waitingID.reset();
        m_wait = {};
        m_coordinator.setActiveID(id);
    });
}

void HoverArming::mousePressed() { cancelWait(); }

void HoverArming::cardGone(const QString &id)
{
    if (m_waitingID == id)
        cancelWait();
    m_coordinator.disarm(id);
}

} // namespace frondel
