/*
 * Forwards each grid gesture to the borrowed browser state, except the quick preview, which goes
 * to the media window's shared instance, and opening a page, which goes out as an application-wide
 * signal. No selection is kept here: selectedItemIDs() asks the state on each call.
 */
#include "Views/Browser/BrowserGridTarget.h"

#include "Browser/BrowserState.h"
#include "Browser/PageRequest.h"
#include "Support/AppEvents.h"
#include "Views/Editor/MediaWindowController.h"

namespace frondel {

static_assert(int(ClipGridTarget::Command) == int(LibraryStore::ClickModifier::Command)
                  && int(ClipGridTarget::Shift) == int(LibraryStore::ClickModifier::Shift),
              "the grid's click flags are passed to the browser as they are");

QSet<QString> BrowserGridTarget::selectedItemIDs() const { return m_browser.selectedItemIDs(); }

void BrowserGridTarget::click(const QString &itemID, ClickModifiers modifiers)
{
    // Going through the integer works only while both flag types agree on their values, which the
    // static_assert above checks for Command and Shift.
    m_browser.click(itemID, BrowserState::ClickModifiers::fromInt(modifiers.toInt()));
}

void BrowserGridTarget::moveSelection(int offset, bool extend) { m_browser.moveSelection(offset, extend); }

void BrowserGridTarget::selectAll() { m_browser.selectAll(); }

void BrowserGridTarget::clearSelection() { m_browser.clearSelection(); }

void BrowserGridTarget::requestDeletion(const QSet<QString> &itemIDs)
{
    // Otherwise the state would hold a pending deletion that names no clip.
    if (itemIDs.isEmpty())
        return;
    m_browser.setPendingDeletion(BrowserState::PendingDeletion{itemIDs});
}

void BrowserGridTarget::toggleQuickPreview()
{
    MediaWindowController::quickView().togglePreview(m_browser.store(), m_browser);
}

void BrowserGridTarget::openPage(const QString &itemID)
{
    if (itemID.isEmpty())
        return;
    emit AppEvents::shared().openPageWindow(PageRequest{itemID, false});
}

} // namespace frondel
