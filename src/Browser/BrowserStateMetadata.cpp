// BrowserState: copying one clip's metadata and pasting it onto others.
// The store works out and writes the rows; the state picks the targets,
// names them for the sheet and decides whether to ask first.
#include "Browser/BrowserState.h"

#include "Store/ClipProperties.h"
#include "Store/MetadataClipboard.h"

#include <QPointer>
#include <algorithm>

namespace frondel {

namespace {

// The targets as the sheet names them: the one clip's name in curly
// quotes, or how many clips.
QString metadataTargetName(const EntryList &targets)
{
    if (targets.size() == 1)
        return QStringLiteral("“") + targets.first().clip.displayName() + QStringLiteral("”");
    return QStringLiteral("%1 clips").arg(targets.size());
}

} // namespace

void BrowserState::copyMetadata(const QString &clipId)
{
    assertGuiThread();
    const QList<LibraryEntry> found = m_store.resolveEntries({clipId});
    if (found.isEmpty())
        return; // no library, the clip is gone or the read failed: the clipboard keeps what it had
    MetadataClipboard::shared().setPayload(m_store.metadataPayload(found.first()));
}

void BrowserState::pasteMetadata(const QSet<QString> &clipIDs)
{
    assertGuiThread();
    const std::optional<MetadataPayload> payload = MetadataClipboard::shared().payload();
    if (!canPasteMetadata(payload, m_store))
        return;

    // Many clips are picked, read and compared off the GUI thread; the
    // paste goes on when that lands.
    if (clipIDs.size() > ClipProperties::kMostReadInline) {
        m_store.readMetadataChanges(*payload, clipIDs, m_items, this,
                                    [this, payload = *payload](const EntryList &targets, const QSet<QString> &targetIDs,
                                                               const QList<MetadataFieldChange> &changes) {
                                        pasteMetadataChanges(payload, targets, targetIDs, changes);
                                    });
        return;
    }

    EntryList targets = entries(clipIDs);
    QSet<QString> unlisted = clipIDs;
    for (const LibraryEntry &entry : std::as_const(targets))
        unlisted.remove(entry.id());
    if (!unlisted.isEmpty()) {
        for (LibraryEntry &entry : m_store.resolveEntries(unlisted))
            targets.append(std::move(entry));
    }
    QSet<QString> targetIDs;
    for (const LibraryEntry &entry : std::as_const(targets))
        targetIDs.insert(entry.id());
    pasteMetadataChanges(*payload, targets, targetIDs, m_store.metadataChanges(*payload, targets));
}

void BrowserState::pasteMetadataChanges(const MetadataPayload &payload, const EntryList &targets,
                                        const QSet<QString> &targetIDs, const QList<MetadataFieldChange> &changes)
{
    if (targets.isEmpty() || changes.isEmpty())
        return; // nothing would change
    const bool replacesSomething = std::any_of(changes.cbegin(), changes.cend(),
                                               [](const MetadataFieldChange &change) { return change.replaces.has_value(); });
    if (!replacesSomething) {
        m_store.applyMetadata(payload, targets, changes, targetIDs);
        return;
    }

    MetadataPasteRequest request;
    request.sourceName = payload.sourceName;
    request.targetName = metadataTargetName(targets);
    request.changes = changes;
    // Holds what it writes; the window, the clipboard and the list may have
    // moved on by the time the user confirms.
    request.apply = [store = QPointer<LibraryStore>(&m_store), payload, targets, targetIDs,
                     changes](const QSet<QString> &changeIDs) {
        if (!store)
            return;
        QList<MetadataFieldChange> chosen;
        for (const MetadataFieldChange &change : changes) {
            if (changeIDs.contains(change.id))
                chosen.append(change);
        }
        store->applyMetadata(payload, targets, chosen, targetIDs);
    };
    setPendingMetadataPaste(request);
}

void BrowserState::setPendingMetadataPaste(const std::optional<MetadataPasteRequest> &request)
{
    assertGuiThread();
    if (m_pendingMetadataPaste.has_value() == request.has_value()
        && (!request || m_pendingMetadataPaste->id == request->id))
        return;
    m_pendingMetadataPaste = request;
    emit pendingMetadataPasteChanged();
}

bool BrowserState::canPasteMetadata(const std::optional<MetadataPayload> &payload, const LibraryStore &store)
{
    return payload && store.isFromOpenLibrary(*payload);
}

QString BrowserState::pasteMetadataTitle(qsizetype targetCount)
{
    if (targetCount < 2)
        return QStringLiteral("Paste Metadata");
    return QStringLiteral("Paste Metadata onto %1 Items").arg(targetCount);
}

} // namespace frondel
