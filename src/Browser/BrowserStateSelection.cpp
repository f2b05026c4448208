// BrowserState: the selection (clicks, arrow keys, select all), carrying it
// across reloads, and copying the selected clips' files to the clipboard.
//
// Every position is a position in `items`, looked up when needed: the anchor
// may name a clip that is no longer selected, and select() takes ids that
// need not be listed.
#include "Browser/BrowserState.h"

#include "Library/Library.h"
#include "Media/LibraryService.h"
#include "Support/OffThread.h"

#include <QBitArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThreadPool>
#include <algorithm>

namespace frondel {

namespace {

// The ids of rows [first, last] of `items`, hashed into a set sized up front
// (growing a set of tens of thousands of ids rehashes it again and again).
// Every entry, and every id's text, is an allocation of its own, scattered
// over the heap: hashing them one by one waits on memory more than it
// hashes, so each entry and then its id are fetched a few rows ahead of the
// one hashed.
QSet<QString> idsOfRows(const EntryList &items, qsizetype first, qsizetype last)
{
    constexpr qsizetype kEntryAhead = 8;
    constexpr qsizetype kIdAhead = 4;
    QSet<QString> ids;
    ids.reserve(last - first + 1);
    for (qsizetype row = first; row <= last; ++row) {
        if (row + kEntryAhead <= last)
            __builtin_prefetch(items.handle(row + kEntryAhead).get());
        if (row + kIdAhead <= last)
            __builtin_prefetch(items[row + kIdAhead].id().constData());
        ids.insert(items[row].id());
    }
    return ids;
}

QSet<QString> idsOf(const EntryList &items) { return idsOfRows(items, 0, items.size() - 1); }

} // namespace

// --- Changing the selection ---------------------------------------------------------------

void BrowserState::click(const QString &itemID, ClickModifiers modifiers)
{
    assertGuiThread();
    const std::optional<int> clicked = index(itemID);
    if (!clicked)
        return;

    if (modifiers.testFlag(ClickModifier::Shift) && m_selectionAnchorID) {
        if (const std::optional<int> anchor = index(*m_selectionAnchorID)) {
            setSelection(idsBetween(*clicked, *anchor), m_selectionAnchorID, itemID);
            return;
        }
    }
    // Shift without a usable anchor toggles, like command.
    if (modifiers.testFlag(ClickModifier::Command) || modifiers.testFlag(ClickModifier::Shift)) {
        QSet<QString> selection = m_selectedItemIDs;
        std::optional<QString> lead = m_leadSelectionID;
        if (selection.remove(itemID)) {
            if (lead == itemID)
                lead.reset();
        } else {
            selection.insert(itemID);
            lead = itemID;
        }
        setSelection(selection, itemID, lead);
        return;
    }
    setSelection({itemID}, itemID, itemID);
}

void BrowserState::moveSelection(int offset, bool extend)
{
    assertGuiThread();
    if (m_items.isEmpty())
        return;
    const qsizetype last = m_items.size() - 1;
    const std::optional<int> lead = m_leadSelectionID ? index(*m_leadSelectionID) : std::nullopt;
    if (lead) {
        // Moves stop at both ends; they never wrap.
        const int target = int(std::clamp<qint64>(qint64(*lead) + offset, 0, last));
        const QString &targetID = m_items[target].id();
        const std::optional<int> anchor =
            extend && m_selectionAnchorID ? index(*m_selectionAnchorID) : std::nullopt;
        if (anchor) {
            setSelection(idsBetween(*anchor, target), m_selectionAnchorID, targetID);
        } else {
            setSelection({targetID}, targetID, targetID);
        }
    } else {
        const QString &targetID = offset < 0 ? m_items.last().id() : m_items.first().id();
        setSelection({targetID}, targetID, targetID);
    }
    requestScroll(*m_leadSelectionID);
}

void BrowserState::select(const QStringList &ids)
{
    assertGuiThread();
    if (ids.isEmpty()) {
        setSelection({}, std::nullopt, std::nullopt);
        return;
    }
    // Every listed clip named (the table's select all hands its rows over
    // so): the list's own set is shared, rather than a hundred thousand ids
    // hashed into a new one that is freed again on the next click.
    if (namesEveryListedClip(ids)) {
        selectAll(ids.first(), ids.last());
        return;
    }
    setSelection(QSet<QString>(ids.cbegin(), ids.cend()), ids.first(), ids.last());
}

QSet<QString> BrowserState::idsBetween(int a, int b)
{
    const int first = std::min(a, b);
    const int last = std::max(a, b);
    // A range over the whole list is select all: the list's own set.
    if (first == 0 && last == m_items.size() - 1)
        return listedIDs();
    return idsOfRows(m_items, first, last);
}

bool BrowserState::namesEveryListedClip(const QStringList &ids) const
{
    if (ids.size() != m_items.size() || !m_items.hasRowIndex())
        return false;
    // As many ids as rows, each naming a row no other names: every row.
    // (Where ids repeat in the list, only an id's first row is found, so
    // such a list is never named whole.)
    QBitArray named(m_items.size());
    for (const QString &id : ids) {
        const std::optional<qsizetype> row = m_items.rowOf(id);
        if (!row || named.testBit(*row))
            return false;
        named.setBit(*row);
    }
    return true;
}

bool BrowserState::selectsEveryListedClip() const { return isListedIDsSet(m_selectedItemIDs); }

bool BrowserState::isListedIDsSet(const QSet<QString> &ids) const
{
    // The list's own set (select all shares it): the same storage, so the
    // sets' first elements are one and the same.
    const auto same = [](const QSet<QString> &a, const QSet<QString> &b) {
        return !a.isEmpty() && a.size() == b.size() && &*a.cbegin() == &*b.cbegin();
    };
    return (m_listedIDsReady && m_listedIDsOf.isSharedWith(m_items) && same(ids, m_listedIDs))
           || (m_selectionCoversList && same(ids, m_selectedItemIDs));
}

void BrowserState::selectAll()
{
    assertGuiThread();
    if (m_items.isEmpty())
        return;
    const std::optional<QString> anchor = m_selectionAnchorID ? m_selectionAnchorID : m_items.first().id();
    setSelection(listedIDs(), anchor, m_items.last().id());
}

void BrowserState::selectAll(const QString &anchor, const QString &lead)
{
    assertGuiThread();
    setSelection(listedIDs(), anchor, lead);
}

// Hashing a hundred thousand ids stalls the GUI thread for most of 100 ms:
// a long list's set is made on the pool as soon as the list lands, and
// select all shares it.
void BrowserState::startListedIDs()
{
    if (m_listedIDsOf.isSharedWith(m_items))
        return;
    const quint64 generation = adoptListedIDsList();
    if (m_items.size() < kListedIDsOffThread)
        return; // hashed when select all asks
    runOffThread<QSet<QString>>(
        workPool(), this,
        [items = m_items]() { return idsOf(items); },
        [this, generation](Result<QSet<QString>> result) {
            if (!result.hasValue())
                return; // hashed when select all asks
            QSet<QString> ids = std::move(result).get();
            if (generation != m_listedIDsGeneration || m_listedIDsReady) {
                letGoOn(workPool(), std::move(ids),
                        [](const QSet<QString> &set) { return set.isEmpty(); });
                return;
            }
            m_listedIDs = std::move(ids);
            m_listedIDsReady = true;
        });
}

void BrowserState::keepListedIDs()
{
    letGoOn(workPool(), std::exchange(m_listedIDsOf, m_items),
            [](const EntryList &list) { return list.size() < kListedIDsOffThread; });
}

quint64 BrowserState::adoptListedIDsList()
{
    const auto small = [](const auto &container) { return container.size() < kListedIDsOffThread; };
    QThreadPool &pool = workPool();
    letGoOn(pool, std::exchange(m_listedIDs, {}), small);
    // It may be the last holder of a long list's entries.
    letGoOn(pool, std::exchange(m_listedIDsOf, m_items), small);
    m_listedIDsReady = false;
    return ++m_listedIDsGeneration;
}

const QSet<QString> &BrowserState::listedIDs()
{
    if (!m_listedIDsOf.isSharedWith(m_items))
        adoptListedIDsList();
    if (!m_listedIDsReady) {
        m_listedIDs = idsOf(m_items);
        m_listedIDsReady = true;
    }
    return m_listedIDs;
}

void BrowserState::clearSelection()
{
    assertGuiThread();
    setSelection({}, std::nullopt, std::nullopt);
}

void BrowserState::setSelection(const QSet<QString> &ids, const std::optional<QString> &anchor,
                                const std::optional<QString> &lead)
{
    setSelectedItemIDs(ids);
    m_selectionAnchorID = anchor;
    setLeadSelectionID(lead);
}

void BrowserState::setSelectedItemIDs(const QSet<QString> &ids)
{
    if (m_selectedItemIDs == ids)
        return;
    m_selectionCoversList = false;
    // A long selection that no view holds any more is freed on the pool.
    letGoOn(workPool(), std::exchange(m_selectedItemIDs, ids),
            [](const QSet<QString> &set) { return set.size() < kListedIDsOffThread; });
    emit selectedItemIDsChanged();
}

void BrowserState::setLeadSelectionID(const std::optional<QString> &id)
{
    if (m_leadSelectionID == id)
        return;
    m_leadSelectionID = id;
    emit leadSelectionIDChanged();
}

void BrowserState::requestScroll(const QString &id)
{
    ++m_scrollToken;
    m_scrollTarget = ScrollTarget{id, m_scrollToken};
    emit scrollTargetChanged();
}

void BrowserState::carrySelectionAcrossReload(const QSet<QString> &listedInRead)
{
    if (!m_pendingSelectionAfterReload && m_selectedItemIDs.isEmpty() && !m_selectionAnchorID
        && !m_leadSelectionID)
        return;
    // A list from a read has its rows by id already; another is indexed here.
    m_items.indexRows();
    const auto isListed = [this](const QString &id) { return m_items.rowOf(id).has_value(); };
    const auto listedOf = [&isListed](const QSet<QString> &ids) {
        QSet<QString> listed;
        for (const QString &id : ids) {
            if (isListed(id))
                listed.insert(id);
        }
        return listed;
    };

    if (m_pendingSelectionAfterReload) {
        const PendingSelection pending = *std::exchange(m_pendingSelectionAfterReload, std::nullopt);
        const QSet<QString> kept = listedOf(pending.ids);
        std::optional<QString> lead;
        if (pending.lead && isListed(*pending.lead)) {
            lead = pending.lead;
        } else {
            // Any kept id may lead; the first listed keeps it predictable.
            for (const LibraryEntry &entry : std::as_const(m_items)) {
                if (kept.contains(entry.id())) {
                    lead = entry.id();
                    break;
                }
            }
        }
        setSelection(kept, lead, lead);
        if (lead && pending.scrolls)
            requestScroll(*lead);
        return;
    }

    // Most reloads list every selected clip still (a status or a tag given
    // to the selection): then the selection stands as it is, and no new set
    // of a whole library's ids is made, compared and freed here.
    // The read looked them up already when the selection is the set it was
    // given (it holds a share of it, so the same storage is the same set).
    const bool checkedInRead = !listedInRead.isEmpty() && listedInRead.size() == m_selectedItemIDs.size()
                               && &*listedInRead.cbegin() == &*m_selectedItemIDs.cbegin();
    const bool allListed =
        checkedInRead || std::all_of(m_selectedItemIDs.cbegin(), m_selectedItemIDs.cend(), isListed);
    if (!allListed)
        setSelectedItemIDs(listedOf(m_selectedItemIDs));
    else if (!m_selectedItemIDs.isEmpty() && m_selectedItemIDs.size() == m_items.size() && !m_items.hasRepeatedIds())
        m_selectionCoversList = true;
    if (m_selectionAnchorID && !isListed(*m_selectionAnchorID))
        m_selectionAnchorID.reset();
    if (m_leadSelectionID && !isListed(*m_leadSelectionID))
        setLeadSelectionID(std::nullopt);
}

// --- Reading the selection ----------------------------------------------------------------

std::optional<int> BrowserState::index(const QString &itemID) const
{
    // From the list's index of rows by id when it has one (a long list from
    // a read does), else by looking through the list.
    const std::optional<qsizetype> row = m_items.rowOf(itemID);
    return row ? std::optional<int>(int(*row)) : std::nullopt;
}

std::optional<LibraryEntry> BrowserState::selectedItem() const
{
    if (m_selectedItemIDs.size() != 1)
        return std::nullopt;
    const std::optional<int> position = index(*m_selectedItemIDs.cbegin());
    if (!position)
        return std::nullopt;
    return m_items[*position];
}

EntryList BrowserState::entries(const QSet<QString> &ids) const
{
    EntryList result;
    if (ids.isEmpty())
        return result;
    // Every listed clip (a select all's selection): the list itself, shared.
    if (isListedIDsSet(ids))
        return m_items;
    result.reserve(std::min(ids.size(), m_items.size()));
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (ids.contains(it->id()))
            result.append(it.handle());
    }
    return result;
}

QList<QUrl> BrowserState::urls(const QSet<QString> &ids) const
{
    const Library *library = m_store.library();
    if (!library)
        return {};
    const LibraryService service(*library);
    QList<QUrl> result;
    if (ids.isEmpty())
        return result;
    result.reserve(std::min(ids.size(), m_items.size()));
    // Straight from the list: a copy of a whole library's entries (a drag
    // of every clip) would hold the GUI thread for tenths of a second.
    for (const LibraryEntry &entry : m_items) {
        if (!ids.contains(entry.id()))
            continue;
        try {
            result.append(QUrl::fromLocalFile(service.originalPath(entry.clip.relativePath)));
        } catch (const LibraryServiceError &) {
            // The stored path is outside input (the command-line tool writes
            // the same database): a path that leaves originals/ would hand
            // another application a file that is not this clip's.
        }
    }
    return result;
}

void BrowserState::copySelectionToPasteboard() const
{
    assertGuiThread();
    const QList<QUrl> files = urls(m_selectedItemIDs);
    if (files.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setUrls(files);
    QGuiApplication::clipboard()->setMimeData(data); // takes ownership, replacing what was there
}

} // namespace frondel
