// BrowserState: the page's edit mode, its numbered highlights and the quick
// preview's clip.
#include "Browser/BrowserState.h"

#include "Models/AIState.h"
#include "Models/RawValue.h"
#include "Playback/TrimController.h"
#include "Store/EditSession.h"
#include "Store/PropertyDraft.h"

namespace frondel {

// Runs the page's edit mode, which is a flag on m_page together with an EditSession holding an
// optional draft and an optional trim. beginEditing() raises the flag and makes or completes the
// session; endEditing() withdraws it, applies the draft if asked and lowers the flag.
// addHighlight() enters edit mode itself and parks the name when there is no trim yet. The preview
// methods look clips up by id in m_items, so a clip that has left the list gives no result.
bool BrowserState::isBusyWithAI(const MediaItem &clip)
{
    // A stored value that matches no AIState counts as not busy, like none at all.
    return clip.aiState && fromRaw<AIState>(*clip.aiState).has_value();
}

// Takes ownership of the new session by becoming its parent. The old one is deleted later, after
// the signal, so listeners can still let go of it.
void BrowserState::setEditSession(EditSession *session)
{
    if (m_editSession == session)
        return;
    EditSession *previous = m_editSession;
    m_editSession = session;
    if (session)
        session->setParent(this);
    emit editSessionChanged();
    if (previous)
        previous->deleteLater();
}

void BrowserState::clearEditSession()
{
    assertGuiThread();
    setEditSession(nullptr);
}

std::optional<QString> BrowserState::takePendingHighlightName()
{
    std::optional<QString> name;
    // The swap empties the member, so a parked name is handed out once.
    name.swap(m_pendingHighlightName);
    return name;
}

void BrowserState::beginEditing(TrimController *trim)
{
    assertGuiThread();
    if (!m_page)
        return;
    if (m_pageEntry && isBusyWithAI(m_pageEntry->clip))
        return;
    setPage(LibraryStore::Page{m_page->id, true});
    // A session already open keeps its draft and its trim; a trim is taken just when it has none.
    if (m_editSession) {
        if (trim && !m_editSession->trim())
            m_editSession->setTrim(trim);
        return;
    }
    // Without a loaded entry the session has no draft, which is why endEditing() tests for one
    // before saving.
    PropertyDraft *draft = m_pageEntry ? new PropertyDraft(QSet<QString>{m_page->id}, m_pageEntry) : nullptr;
    setEditSession(new EditSession(draft, trim));
}

void BrowserState::endEditing(bool save)
{
    assertGuiThread();
    EditSession *session = m_editSession;
    if (session) {
        // Unpublished first, so views see edit mode end with the session.
        m_editSession = nullptr;
        emit editSessionChanged();
        if (save && session->draft())
            session->draft()->apply(m_store);
        session->deleteLater();
    }
    if (m_page)
        setPage(LibraryStore::Page{m_page->id, false});
}

void BrowserState::addHighlight()
{
    assertGuiThread();
    if (!m_page)
        return;
    TrimController *trim = m_editSession ? m_editSession->trim() : nullptr;
    // The trim's list is counted when there is one, otherwise the entry's. With two highlights the
    // new name is "Highlight 3".
    const qsizetype count = trim ? trim->highlights().size() : (m_pageEntry ? m_pageEntry->highlights.size() : 0);
    const QString name = QStringLiteral("Highlight %1").arg(count + 1);
    beginEditing(nullptr);
    // Read again because beginEditing() may just have made the session. Without a trim, the name
    // waits for takePendingHighlightName().
    trim = m_editSession ? m_editSession->trim() : nullptr;
    if (trim)
        trim->addHighlight(name);
    else
        m_pendingHighlightName = name;
}

std::optional<LibraryEntry> BrowserState::editableSelectedClip() const
{
    if (m_selectedItemIDs.size() != 1)
        return std::nullopt;
    const QString id = *m_selectedItemIDs.begin();
    for (const LibraryEntry &entry : m_items) {
        if (entry.clip.id == id)
            return isBusyWithAI(entry.clip) ? std::nullopt : std::optional<LibraryEntry>(entry);
    }
    return std::nullopt;
}

std::optional<LibraryEntry> BrowserState::previewItem() const
{
    if (!m_previewItemID)
        return std::nullopt;
    for (const LibraryEntry &entry : m_items) {
        if (entry.clip.id == *m_previewItemID)
            return entry;
    }
    return std::nullopt;
}

void BrowserState::stepPreview(int by)
{
    assertGuiThread();
    if (m_items.isEmpty())
        return;
    qsizetype i = 0;
    if (m_previewItemID) {
        for (qsizetype k = 0; k < m_items.size(); ++k) {
            if (m_items[k].clip.id == *m_previewItemID) {
                i = k;
                break;
            }
        }
    }
    // Stops at both ends instead of wrapping: with five clips, a step of 1 from row 4 stays on row
    // 4.
    const qsizetype j = std::clamp<qsizetype>(i + by, 0, m_items.size() - 1);
    const QString id = m_items[j].clip.id;
    setPreviewItemID(id);
    click(id, {});
}

} // namespace frondel
