#include "Views/Browser/ClipGridModel.h"

#include "Support/OffThread.h"
#include "Support/ThumbnailCache.h"
#include "Views/Common/StatusPill.h"

#include <QDir>
#include <QScopedValueRollback>
#include <QThreadPool>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

namespace frondel {

namespace {

// Positions (into `sequence`) of one longest strictly increasing
// subsequence, in order. O(n log n).
QList<int> longestIncreasing(const QList<int> &sequence)
{
    QList<int> tails;       // index into sequence of the smallest tail of each length
    QList<int> previous(sequence.size(), -1);
    for (int i = 0; i < sequence.size(); ++i) {
        const auto it = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                         [&](int index, int value) { return sequence[index] < value; });
        const int length = int(it - tails.begin());
        if (length > 0)
            previous[i] = tails[length - 1];
        if (it == tails.end())
            tails.append(i);
        else
            *it = i;
    }
    QList<int> result;
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous[i])
        result.prepend(i);
    return result;
}

} // namespace

ClipGridModel::ClipGridModel(QObject *parent) : ClipGridModel(ThumbnailCache::shared(), parent) {}

ClipGridModel::ClipGridModel(ThumbnailCache &cache, QObject *parent)
    : QAbstractListModel(parent), m_cache(cache), m_shown(kShownImagesCost)
{
}

ClipGridModel::~ClipGridModel() = default;

// ---------------------------------------------------------------------------
// Inputs

void ClipGridModel::resetEntries(EntryList entries)
{
    const QScopedValueRollback<bool> changing(m_changingRows, true);
    beginResetModel();
    takeEntries(std::move(entries));
    m_entries.indexRows();
    endResetModel();
}

void ClipGridModel::updateEntries(EntryList next)
{
    // The list held already: nothing moved or changed (a republish of the
    // same list would otherwise compare every entry).
    if (next.isSharedWith(m_entries))
        return;
    const QScopedValueRollback<bool> changing(m_changingRows, true);
    // Only read from here on: a write access would copy the whole list when
    // the caller still shares it.
    const EntryList &entries = next;
    const EntryList &current = m_entries;
    const int oldSize = int(current.size());
    const int newSize = int(entries.size());

    // Only the window between the rows that kept their place at both ends
    // is diffed; the usual republish (after an edit) has none.
    // A shared entry is the same clip without reading its id.
    const auto sameClip = [&](int oldRow, int row) {
        return current.handle(oldRow) == entries.handle(row) || current[oldRow].id() == entries[row].id();
    };
    int prefix = 0;
    while (prefix < oldSize && prefix < newSize && sameClip(prefix, prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < oldSize - prefix && suffix < newSize - prefix && sameClip(oldSize - 1 - suffix, newSize - 1 - suffix))
        ++suffix;
    const int oldEnd = oldSize - suffix;
    const int newEnd = newSize - suffix;

    // Into or out of nothing: one insertion or removal, no diff.
    if (oldSize == 0 || newSize == 0) {
        if (oldSize > 0) {
            beginRemoveRows(QModelIndex(), 0, oldSize - 1);
            takeEntries(std::move(next));
            m_entries.indexRows();
            endRemoveRows();
        } else if (newSize > 0) {
            beginInsertRows(QModelIndex(), 0, newSize - 1);
            takeEntries(std::move(next));
            m_entries.indexRows();
            endInsertRows();
        }
        return;
    }

    // Both lists' rows by id: the shown one has its index; a list made for
    // this model off the GUI thread comes with its own.
    next.indexRows();
    Q_ASSERT(current.hasRowIndex());
    if (entries.hasRepeatedIds() || current.hasRepeatedIds()) {
        // Repeated ids cannot be diffed by id; start over.
        resetEntries(std::move(next));
        return;
    }

    // Rows that stayed and changed (inserted rows are new, not changed); an
    // entry still shared with the shown list is unchanged.
    QList<int> changed;
    const auto noteChanged = [&](int oldRow, int row) {
        if (&current[oldRow] != &entries[row] && current[oldRow] != entries[row])
            changed.append(row);
    };
    for (int row = 0; row < prefix; ++row)
        noteChanged(row, row);

    // Rows only added in one run, or only taken away (a first list's head,
    // then the whole list): with every id once in each list, the window's
    // rows are all new (or all gone), so one call and no diff.
    if ((prefix == oldEnd) != (prefix == newEnd)) {
        for (int row = newEnd; row < newSize; ++row)
            noteChanged(row - newEnd + oldEnd, row);
        if (prefix < newEnd) {
            beginInsertRows(QModelIndex(), prefix, newEnd - 1);
            takeEntries(std::move(next));
            endInsertRows();
        } else {
            beginRemoveRows(QModelIndex(), prefix, oldEnd - 1);
            takeEntries(std::move(next));
            endRemoveRows();
        }
        emitRowsChanged(std::move(changed), {});
        return;
    }

    // Where each row of the new window stood before (-1: it is new) and
    // where each row of the old window goes (-1: it is gone); everything
    // below works on these rows. With every id once in each list, an id of
    // one window is in the other list only inside its window.
    const int oldWindow = oldEnd - prefix;
    const int newWindow = newEnd - prefix;
    QList<int> oldRowOf(newWindow, -1);
    QList<int> newRowOf(oldWindow, -1);
    // A condition added or taken away keeps the other rows in their order
    // and hands their entries back as they were: the shorter window is then
    // found in the longer one entry by entry, with no look-up by id.
    const bool shrinks = newWindow <= oldWindow;
    const int shortEnd = shrinks ? newEnd : oldEnd;
    const int longEnd = shrinks ? oldEnd : newEnd;
    int inShort = prefix;
    for (int inLong = prefix; inShort < shortEnd && inLong < longEnd; ++inLong) {
        const int oldRow = shrinks ? inLong : inShort;
        const int row = shrinks ? inShort : inLong;
        if (current.handle(oldRow) == entries.handle(row)) {
            oldRowOf[row - prefix] = oldRow;
            newRowOf[oldRow - prefix] = row;
            ++inShort;
        }
    }
    const int maxSteps = maxStepsFor(std::max(oldSize, newSize));
    if (inShort < shortEnd) {
        // Otherwise one look-up per row of the new window, given up as soon
        // as the change is sure to take more than maxSteps signals (a new
        // sort order, soon): each run of new rows takes one, and of two
        // surviving rows met in the reverse of their old order, one moves.
        oldRowOf.fill(-1);
        newRowOf.fill(-1);
        int insertedSoFar = 0;
        int descents = 0;
        int lastOldRow = -1;
        for (int i = 0; i < newWindow; ++i) {
            const std::optional<qsizetype> old = current.rowOf(entries[prefix + i].id());
            if (!old) {
                if (i == 0 || oldRowOf[i - 1] >= 0)
                    ++insertedSoFar;
            } else {
                oldRowOf[i] = int(*old);
                newRowOf[int(*old) - prefix] = prefix + i;
                noteChanged(int(*old), prefix + i);
                if (oldRowOf[i] < lastOldRow)
                    ++descents;
                lastOldRow = oldRowOf[i];
            }
            if (insertedSoFar + (descents + 1) / 2 > maxSteps) {
                relayoutEntries(std::move(next), std::nullopt);
                return;
            }
        }
    }
    const auto stays = [&newRowOf, prefix](int oldRow) { return newRowOf[oldRow - prefix] >= 0; };
    // The survivors' new rows, in the old order.
    QList<int> survivorTargets;
    survivorTargets.reserve(std::min(oldWindow, newWindow));
    for (const int target : std::as_const(newRowOf)) {
        if (target >= 0)
            survivorTargets.append(target);
    }
    for (int row = newEnd; row < newSize; ++row)
        noteChanged(row - newEnd + oldEnd, row);

    // Each run of rows removed or inserted and each row moved is one signal,
    // and each signal costs the views a pass over the whole list. The rows
    // that move: all survivors but a longest run already in the old order.
    const auto runs = [](int count, const auto &inRun) {
        int found = 0;
        for (int i = 0; i < count; ++i) {
            if (inRun(i) && (i == 0 || !inRun(i - 1)))
                ++found;
        }
        return found;
    };
    const int removedRuns = runs(oldWindow, [&](int i) { return !stays(prefix + i); });
    const int insertedRuns = runs(newWindow, [&](int i) { return oldRowOf[i] < 0; });
    const bool inOrder = std::is_sorted(survivorTargets.cbegin(), survivorTargets.cend());
    const QList<int> staying = inOrder ? QList<int>() : longestIncreasing(survivorTargets);
    const int moves = inOrder ? 0 : int(survivorTargets.size() - staying.size());

    if (removedRuns + insertedRuns + moves > maxSteps) {
        relayoutEntries(std::move(next), std::move(changed));
        return;
    }

    if (removedRuns + insertedRuns + moves > 0) {
        // The steps below edit a list of row pointers (into the old list and
        // the new one, both alive until the end), which views read through
        // entryAt() while the signals go out; the rows themselves are never
        // copied.
        QList<const LibraryEntry *> rows;
        rows.reserve(std::max(oldSize, newSize));
        for (const LibraryEntry &entry : current)
            rows.append(&entry);
        m_staging = &rows;

        // 1. Removals, from the end, one call per run of neighbouring rows
        // (the rows before `row` are still the old list's).
        for (int row = oldEnd - 1; row >= prefix;) {
            if (stays(row)) {
                --row;
                continue;
            }
            int first = row;
            while (first > prefix && !stays(first - 1))
                --first;
            beginRemoveRows(QModelIndex(), first, row);
            rows.remove(first, row - first + 1);
            endRemoveRows();
            row = first - 1;
        }

        // 2. Moves, in new-list order: each mover goes right after the
        // nearest earlier row of the new list that is already placed, so the
        // placed rows stay in their final order after every step.
        if (moves > 0) {
            std::vector<bool> placed(size_t(newWindow), false); // by new row - prefix
            for (const int index : staying)
                placed[size_t(survivorTargets[index] - prefix)] = true;
            const auto rowNow = [&rows, prefix](const LibraryEntry *entry) {
                return int(std::find(rows.cbegin() + prefix, rows.cend(), entry) - rows.cbegin());
            };
            for (int i = 0; i < newWindow; ++i) {
                if (oldRowOf[i] < 0 || placed[size_t(i)])
                    continue;
                const int from = rowNow(&current[oldRowOf[i]]);
                int destination = prefix;
                for (int before = i - 1; before >= 0; --before) {
                    if (placed[size_t(before)]) {
                        destination = rowNow(&current[oldRowOf[before]]) + 1;
                        break;
                    }
                }
                placed[size_t(i)] = true;
                if (destination == from || destination == from + 1)
                    continue;
                beginMoveRows(QModelIndex(), from, from, QModelIndex(), destination);
                rows.move(from, destination > from ? destination - 1 : destination);
                endMoveRows();
            }
        }

        // 3. Insertions, one call per run of new rows. Every row before `row`
        // already matches the new list.
        for (int row = prefix; row < newEnd;) {
            if (oldRowOf[row - prefix] < 0) {
                int last = row;
                while (last + 1 < newEnd && oldRowOf[last + 1 - prefix] < 0)
                    ++last;
                beginInsertRows(QModelIndex(), row, last);
                rows.insert(row, last - row + 1, nullptr);
                for (int i = row; i <= last; ++i)
                    rows[i] = &entries[i];
                endInsertRows();
                row = last + 1;
                continue;
            }
            Q_ASSERT(rows[row]->id() == entries[row].id());
            ++row;
        }
        Q_ASSERT(rows.size() == entries.size());
        m_staging = nullptr;
    }

    // The rows now match the new list one for one: take it as it is (shared
    // with the caller, not copied).
    takeEntries(std::move(next));
    emitRowsChanged(std::move(changed), {});
}

void ClipGridModel::takeEntries(EntryList next)
{
    letGoOn(workPool(), std::exchange(m_entries, std::move(next)),
            [](const EntryList &replaced) { return replaced.size() < kLetGoOffThreadFrom; });
}

int ClipGridModel::maxStepsFor(int rows)
{
    return std::clamp(kStepRowsBudget / std::max(1, rows), 1, kMaxSteps);
}

void ClipGridModel::relayoutEntries(EntryList next, std::optional<QList<int>> changed)
{
    const EntryList &entries = next;
    // Every column follows its row, so views keep their column state.
    emit layoutAboutToBeChanged({}, VerticalSortHint);
    // The views' persistent rows (selection, current, hover) follow their
    // clips; a clip no longer listed loses its row.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before) {
        const std::optional<qsizetype> row = entries.rowOf(m_entries[index.row()].id());
        after.append(row ? createIndex(int(*row), index.column()) : QModelIndex());
    }
    takeEntries(std::move(next));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, VerticalSortHint);
    if (changed)
        emitRowsChanged(std::move(*changed), {});
    else
        emitAllChanged({});
}

void ClipGridModel::setCatalog(ClipCardCatalog catalog)
{
    m_catalog = std::move(catalog);
    emitAllChanged({PillsRole, RatingRole, RatingSymbolRole});
    emit catalogChanged();
}

void ClipGridModel::setShownColumns(QSet<qint64> shownFieldIDs, bool showsDescription)
{
    if (shownFieldIDs == m_shownFieldIDs && showsDescription == m_showsDescription)
        return;
    m_shownFieldIDs = std::move(shownFieldIDs);
    m_showsDescription = showsDescription;
    emitAllChanged({PillsRole, RatingRole, DescriptionRole});
}

void ClipGridModel::setItemValues(QHash<QString, QList<qint64>> tagIDsByItem,
                                  QHash<QString, ClipValues> valuesByItem,
                                  QHash<QString, qint64> ratingByItem)
{
    // Only rows whose own values differ repaint. A map still shared with
    // the one held has nothing new; past kManyRows differing clips (a first
    // list, another library) one repaint of all costs less than finding
    // each clip's row, so the search stops there.
    QSet<QString> ids;
    bool many = false;
    const auto collect = [&ids, &many](const auto &before, const auto &after) {
        if (many || before.isSharedWith(after))
            return;
        // At least that many clips differ (a first list after its head).
        if (std::abs(before.size() - after.size()) > kManyRows) {
            many = true;
            return;
        }
        const auto note = [&ids, &many](const QString &id) {
            ids.insert(id);
            many = ids.size() > kManyRows;
            return !many;
        };
        // A map republished after an edit is the one held, copied and
        // changed for a few clips, so both hold their clips in the same
        // order but for those few: the two are walked side by side, and
        // only a clip met out of step is looked up in the other map. Each
        // clip of `before` is checked once, against its value in `after`;
        // a clip of `after` out of step only for being new.
        const auto goneOrChanged = [&after](const auto &it) {
            const auto other = after.constFind(it.key());
            return other == after.cend() || *other != it.value();
        };
        auto b = before.cbegin();
        auto a = after.cbegin();
        while (b != before.cend() && a != after.cend()) {
            if (b.key() == a.key()) {
                if (*b != *a && !note(b.key()))
                    return;
                ++b;
                ++a;
                continue;
            }
            // One clip more on one side (tagged for the first time, or its
            // last tag taken off) leaves the rest in step after it.
            if (const auto next = std::next(a); next != after.cend() && next.key() == b.key()) {
                if (!before.contains(a.key()) && !note(a.key()))
                    return;
                ++a;
                continue;
            }
            if (const auto next = std::next(b); next != before.cend() && next.key() == a.key()) {
                if (goneOrChanged(b) && !note(b.key()))
                    return;
                ++b;
                continue;
            }
            if ((goneOrChanged(b) && !note(b.key())) || (!before.contains(a.key()) && !note(a.key())))
                return;
            ++b;
            ++a;
        }
        for (; b != before.cend(); ++b) {
            if (goneOrChanged(b) && !note(b.key()))
                return;
        }
        for (; a != after.cend(); ++a) {
            if (!before.contains(a.key()) && !note(a.key()))
                return;
        }
    };
    collect(m_tagIDsByItem, tagIDsByItem);
    collect(m_valuesByItem, valuesByItem);
    collect(m_ratingByItem, ratingByItem);
    // Maps of a whole library that only the model still held are freed on
    // the pool, as lists are.
    QThreadPool &pool = workPool();
    const auto small = [](const auto &map) { return map.size() < kLetGoOffThreadFrom; };
    letGoOn(pool, std::exchange(m_tagIDsByItem, std::move(tagIDsByItem)), small);
    letGoOn(pool, std::exchange(m_valuesByItem, std::move(valuesByItem)), small);
    letGoOn(pool, std::exchange(m_ratingByItem, std::move(ratingByItem)), small);
    if (many) {
        emitAllChanged({PillsRole, RatingRole});
        return;
    }
    QList<int> rows;
    for (const QString &id : std::as_const(ids)) {
        if (const auto row = rowOf(id))
            rows.append(*row);
    }
    emitRowsChanged(std::move(rows), {PillsRole, RatingRole});
}

void ClipGridModel::setSelectedItemIDs(QSet<QString> ids)
{
    if (ids == m_selected)
        return;
    if (ids.size() + m_selected.size() > kManyRows) {
        // Selecting (or clearing) most of a long list: one repaint of all.
        // A set of a whole library's ids may be held here last: it is freed
        // on the pool, not in the click that dropped it.
        letGoOn(workPool(), std::exchange(m_selected, std::move(ids)),
                [](const QSet<QString> &set) { return set.size() <= kManyRows; });
        emitAllChanged({IsSelectedRole});
        emit selectedItemIDsChanged();
        return;
    }
    QList<int> rows;
    for (const QString &id : std::as_const(m_selected)) {
        if (!ids.contains(id)) {
            if (const auto row = rowOf(id))
                rows.append(*row);
        }
    }
    for (const QString &id : std::as_const(ids)) {
        if (!m_selected.contains(id)) {
            if (const auto row = rowOf(id))
                rows.append(*row);
        }
    }
    m_selected = std::move(ids);
    emitRowsChanged(std::move(rows), {IsSelectedRole});
    emit selectedItemIDsChanged();
}

void ClipGridModel::setLibraryRoot(QString root)
{
    if (root == m_libraryRoot)
        return;
    m_libraryRoot = std::move(root);
    m_requests.clear();
    m_shown.clear();
    emitAllChanged({ThumbnailPathRole, ThumbnailRole, ThumbnailStateRole});
}

void ClipGridModel::setThumbnailEpoch(qint64 epoch)
{
    if (epoch == m_thumbnailEpoch)
        return;
    m_thumbnailEpoch = epoch;
    emitAllChanged({ThumbnailVersionRole, ThumbnailRole, ThumbnailStateRole});
}

// ---------------------------------------------------------------------------
// Reading

std::optional<int> ClipGridModel::rowOf(const QString &itemID) const
{
    const std::optional<qsizetype> row = m_entries.rowOf(itemID);
    return row ? std::optional<int>(int(*row)) : std::nullopt;
}

QString ClipGridModel::thumbnailPath(const QString &itemID) const
{
    if (m_libraryRoot.isEmpty())
        return QString();
    return QDir(m_libraryRoot).filePath(QStringLiteral("thumbnails/") + itemID + QStringLiteral(".jpg"));
}

int ClipGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_staging ? m_staging->size() : m_entries.size());
}

QHash<int, QByteArray> ClipGridModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "itemId");
    names.insert(EntryRole, "entry");
    names.insert(StatusRole, "status");
    names.insert(AIStateRole, "aiState");
    names.insert(AIFailedRole, "aiFailed");
    names.insert(DescriptionRole, "description");
    names.insert(PillsRole, "pills");
    names.insert(RatingRole, "rating");
    names.insert(RatingSymbolRole, "ratingSymbol");
    names.insert(IsSelectedRole, "isSelected");
    names.insert(ThumbnailPathRole, "thumbnailPath");
    names.insert(ThumbnailVersionRole, "thumbnailVersion");
    names.insert(ThumbnailRole, "thumbnail");
    names.insert(ThumbnailStateRole, "thumbnailState");
    return names;
}

QVariant ClipGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const LibraryEntry &entry = entryAt(index.row());
    const MediaItem &clip = entry.clip;
    switch (role) {
    case Qt::DisplayRole:
        return clip.displayName();
    case IdRole:
        return clip.id;
    case EntryRole:
        return QVariant::fromValue(entry);
    case StatusRole:
        return int(StatusPill::displayedStatus(clip));
    case AIStateRole:
        if (const auto state = StatusPill::displayedAIState(clip))
            return int(*state);
        return QVariant();
    case AIFailedRole:
        return clip.aiError.has_value();
    case DescriptionRole:
        return m_showsDescription ? clip.description : QString();
    case PillsRole:
        return QVariant::fromValue(pillsOf(clip.id));
    case RatingRole:
        return ratingOf(clip.id);
    case RatingSymbolRole:
        return int(m_catalog.primaryScaleField ? m_catalog.primaryScaleField->scaleSymbol : ScaleSymbol::Star);
    case IsSelectedRole:
        return m_selected.contains(clip.id);
    case ThumbnailPathRole:
        return thumbnailPath(clip.id);
    case ThumbnailVersionRole:
        return thumbnailVersion(clip);
    case ThumbnailRole: {
        ThumbnailState state;
        return thumbnail(clip, &state);
    }
    case ThumbnailStateRole: {
        ThumbnailState state;
        thumbnail(clip, &state);
        return int(state);
    }
    default:
        return QVariant();
    }
}

QList<TagPill> ClipGridModel::pillsOf(const QString &itemID) const
{
    static const QList<qint64> kNoTags;
    static const ClipValues kNoValues;
    const auto tags = m_tagIDsByItem.constFind(itemID);
    const auto values = m_valuesByItem.constFind(itemID);
    return ClipCardPills::pills(tags != m_tagIDsByItem.constEnd() ? *tags : kNoTags,
                                values != m_valuesByItem.constEnd() ? *values : kNoValues, m_catalog,
                                m_shownFieldIDs);
}

qint64 ClipGridModel::ratingOf(const QString &itemID) const
{
    const std::optional<Field> &field = m_catalog.primaryScaleField;
    if (!field || !field->id || !m_shownFieldIDs.contains(*field->id))
        return 0;
    return m_ratingByItem.value(itemID, 0);
}

QString ClipGridModel::thumbnailVersion(const MediaItem &clip) const
{
    return clip.fileHash + QLatin1Char('|') + QString::number(m_thumbnailEpoch);
}

QImage ClipGridModel::thumbnail(const MediaItem &clip, ThumbnailState *state) const
{
    const QString path = thumbnailPath(clip.id);
    if (path.isEmpty()) {
        *state = ThumbnailState::None;
        return QImage();
    }
    const QString version = thumbnailVersion(clip);
    QImage cached = m_cache.image(path);
    if (!cached.isNull()) {
        const Shown *last = m_shown.object(clip.id);
        if (!last || last->version != version || last->image.cacheKey() != cached.cacheKey())
            m_shown.insert(clip.id, new Shown{version, cached}, std::max<qint64>(1, ThumbnailCache::cost(cached)));
        *state = ThumbnailState::Ready;
        return cached;
    }
    const Shown *shown = m_shown.object(clip.id);
    if (shown && shown->version == version) {
        // Decoded for this version but no longer (or never) in the cache.
        *state = ThumbnailState::Ready;
        return shown->image;
    }
    const auto request = m_requests.constFind(path);
    if (request != m_requests.constEnd() && request->version == version) {
        if (request->failed) {
            *state = ThumbnailState::Failed;
            return shown ? shown->image : QImage();
        }
    } else {
        requestThumbnail(clip.id, path, version);
    }
    *state = ThumbnailState::Loading;
    // The image of an earlier version stays until the new one arrives.
    return shown ? shown->image : QImage();
}

void ClipGridModel::requestThumbnail(const QString &itemID, const QString &path, const QString &version) const
{
    m_requests.insert(path, Request{version, false});
    auto *self = const_cast<ClipGridModel *>(this);
    m_cache.decode(path, self, [self, itemID, path, version](QImage image) {
        self->thumbnailArrived(itemID, path, version, image);
    });
}

void ClipGridModel::thumbnailArrived(const QString &itemID, const QString &path, const QString &version,
                                     const QImage &image)
{
    const auto request = m_requests.find(path);
    const bool current = request != m_requests.end() && request->version == version;
    if (image.isNull()) {
        if (current)
            request->failed = true;
    } else {
        if (current)
            m_requests.erase(request);
        m_shown.insert(itemID, new Shown{version, image}, std::max<qint64>(1, ThumbnailCache::cost(image)));
    }
    if (const auto row = rowOf(itemID)) {
        const QModelIndex changed = index(*row);
        emit dataChanged(changed, changed, {ThumbnailRole, ThumbnailStateRole});
    }
}

// ---------------------------------------------------------------------------
// Helpers

const LibraryEntry &ClipGridModel::entryAt(int row) const
{
    return m_staging ? *(*m_staging)[row] : m_entries[row];
}

void ClipGridModel::emitRowsChanged(QList<int> rows, const QList<int> &roles)
{
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    int first = rows.first();
    int last = first;
    for (int i = 1; i <= rows.size(); ++i) {
        if (i < rows.size() && rows[i] <= last + 1) {
            last = std::max(last, rows[i]);
            continue;
        }
        emit dataChanged(index(first), index(last), roles);
        if (i < rows.size())
            first = last = rows[i];
    }
}

void ClipGridModel::emitAllChanged(const QList<int> &roles)
{
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), roles);
}

} // namespace frondel
