// LibraryStore: tag operations.
//
// A tag is a fieldOption row of one select property; a clip carries it
// through a mediaFieldOption row. The table's unique (property, name)
// constraint with ON CONFLICT IGNORE is the only clash rule: names compare
// byte for byte, and an insert or rename onto a taken name changes no row.
// Every write runs through performWrite(), so a failure is one alert and
// republishes nothing.
#include "Store/LibraryStore.h"

#include "Database/AppDatabase.h"
#include "Browser/BrowserClient.h"
#include "Query/ClipQuery.h"
#include "Library/Library.h"
#include "Store/ClipProperties.h"
#include "Store/LibraryStoreEditing.h"
#include "Models/MediaFieldOption.h"
#include "Models/MediaFieldValue.h"

#include <algorithm>

namespace frondel {

using editing::trimmedName;
using editing::trimmedText;
using editing::withIdList;

namespace {

// The library shelf, where a window goes when the row it showed is gone.
SidebarSelection libraryShelf()
{
    return SidebarSelection::shelf(Shelf::Library);
}

} // namespace

void editing::attachTag(Connection &c, const QString &name, std::optional<qint64> fieldId, const QSet<QString> &clipIDs)
{
    FieldOption tag;
    tag.name = name;
    tag.fieldId = fieldId ? *fieldId : Field::tagsFieldId(c);
    // A tag of that name in the property stays as it is; insert() then
    // takes its id.
    tag.insert(c);
    if (!tag.id)
        return;
    ClipQuery::attach(*tag.id, tag.fieldId, clipIDs, c);
    ClipQuery::touch(clipIDs, c);
}

void editing::detachTag(Connection &c, qint64 tagId, const QSet<QString> &clipIDs)
{
    // Only the clips that carried the tag were changed by a person.
    QSet<QString> affected;
    Statement carriers = SqlFragment(QStringLiteral("SELECT mediaItemId FROM mediaFieldOption WHERE optionId = "))
                             .bind(tagId)
                             .append(QStringLiteral(" AND mediaItemId IN "))
                             .bindList(editing::idValues(clipIDs))
                             .prepare(c);
    while (carriers.step())
        affected.insert(carriers.text(0));
    if (affected.isEmpty())
        return;
    SqlFragment(QStringLiteral("DELETE FROM mediaFieldOption WHERE optionId = "))
        .bind(tagId)
        .append(QStringLiteral(" AND mediaItemId IN "))
        .bindList(editing::idValues(affected))
        .prepare(c)
        .run();
    ClipQuery::touch(affected, c);
}

void LibraryStore::addTag(const QString &name, const QSet<QString> &clipIDs, std::optional<qint64> fieldId)
{
    assertGuiThread();
    const QString trimmed = trimmedName(name);
    if (!m_library || trimmed.isEmpty())
        return;
    performWrite(
        QStringLiteral("Couldn't Add Tag"),
        [&](Connection &c) { editing::attachTag(c, trimmed, fieldId, clipIDs); },
        [&]() {
            refreshFuzzyEntries(clipIDs);
            reloadCatalogAndCounts();
            reloadClips(clipIDs);
        });
}

void LibraryStore::removeTag(const FieldOption &tag, const QSet<QString> &clipIDs)
{
    assertGuiThread();
    if (!m_library || !tag.id || clipIDs.isEmpty())
        return;
    performWrite(
        QStringLiteral("Couldn't Remove Tag"),
        [&](Connection &c) { editing::detachTag(c, *tag.id, clipIDs); },
        [&]() {
            refreshFuzzyEntries(clipIDs);
            reloadCatalogAndCounts();
            reloadClips(clipIDs);
        });
}

void LibraryStore::createTag(const QString &name, std::optional<qint64> fieldId, const QString &description)
{
    assertGuiThread();
    const QString trimmed = trimmedName(name);
    if (!m_library || trimmed.isEmpty())
        return;
    performWrite(
        QStringLiteral("Couldn't Create Tag"),
        [&](Connection &c) {
            FieldOption tag;
            tag.name = trimmed;
            tag.fieldId = fieldId ? *fieldId : Field::tagsFieldId(c);
            tag.description = trimmedText(description);
            tag.insert(c); // a name the property has already inserts nothing
        },
        [&]() { reloadCatalogAndCounts(); });
}

void LibraryStore::renameTag(const FieldOption &tag, const QString &name)
{
    assertGuiThread();
    const QString trimmed = trimmedName(name);
    if (!m_library || trimmed.isEmpty() || trimmed == tag.name)
        return;
    FieldOption renamed = tag;
    renamed.name = trimmed;
    performWrite(
        QStringLiteral("Couldn't Rename Tag"),
        [&](Connection &c) {
            // A taken name is skipped by the table's IGNORE constraint, so
            // the update changes no row and throws: whatever failed, the
            // likely cause is the name.
            editing::withMessage(QStringLiteral("A tag named “%1” may already exist.").arg(trimmed),
                                 [&]() { renamed.update(c); });
        },
        [&]() {
            reloadCatalogAndCounts();
            scheduleFuzzyRebuild();
        });
}

void LibraryStore::updateTag(const FieldOption &tag, const QString &name, qint64 fieldId,
                             const std::optional<QString> &colorHex, const std::optional<QString> &description)
{
    assertGuiThread();
    FieldOption edited = tag;
    edited.name = trimmedName(name);
    edited.fieldId = fieldId;
    edited.colorHex = colorHex;
    if (description)
        edited.description = trimmedText(*description);
    if (!m_library || edited.name.isEmpty() || edited == tag)
        return;
    const bool textChanged = edited.name != tag.name || edited.fieldId != tag.fieldId;
    bool refused = false;
    performWrite(
        QStringLiteral("Couldn't Save Tag"),
        [&](Connection &c) {
            if (edited.fieldId != tag.fieldId && editing::holdsValuesOnly(c, edited.fieldId)) {
                refused = true;
                return;
            }
            edited.update(c);
        },
        [&]() {
            if (refused)
                return;
            reloadCatalogAndCounts();
            reload();
            if (textChanged)
                scheduleFuzzyRebuild();
        });
}

void LibraryStore::setColor(const std::optional<QString> &hex, const QList<qint64> &tagIDs)
{
    assertGuiThread();
    if (!m_library || tagIDs.isEmpty())
        return;
    performWrite(
        QStringLiteral("Couldn't Set Tag Color"),
        [&](Connection &c) {
            SqlFragment(QStringLiteral("UPDATE fieldOption SET colorHex = "))
                .bind(hex ? QVariant(*hex) : QVariant())
                .append(QStringLiteral(" WHERE id IN "))
                .bindList(editing::idValues(tagIDs))
                .prepare(c)
                .run();
        },
        [&]() { reloadCatalogAndCounts(); });
}

void LibraryStore::deleteTag(const FieldOption &tag)
{
    assertGuiThread();
    if (!m_library || !tag.id)
        return;
    const qint64 id = *tag.id;
    performWrite(
        QStringLiteral("Couldn't Delete Tag"),
        [&](Connection &c) { FieldOption::deleteOne(c, id); }, // its links go by cascade
        [&]() {
            forEachLiveBrowser([&](BrowserClient &browser) {
                if (browser.sidebarSelection() == SidebarSelection::tag(id))
                    browser.setSidebarSelection(libraryShelf());
            });
            republishAfterTagDeletion();
        });
}

void LibraryStore::deleteTags(const QList<qint64> &ids)
{
    assertGuiThread();
    if (!m_library || ids.isEmpty())
        return;
    performWrite(
        QStringLiteral("Couldn't Delete Tags"),
        [&](Connection &c) { withIdList(QStringLiteral("DELETE FROM fieldOption WHERE id IN "), ids).prepare(c).run(); },
        [&]() {
            forEachLiveBrowser([&](BrowserClient &browser) {
                const SidebarSelection row = browser.sidebarSelection();
                const bool showsDeleted = std::any_of(ids.begin(), ids.end(),
                                                      [&](qint64 id) { return row == SidebarSelection::tag(id); });
                if (showsDeleted)
                    browser.setSidebarSelection(libraryShelf());
            });
            republishAfterTagDeletion();
        });
}

void LibraryStore::republishAfterTagDeletion()
{
    reloadCatalogAndCounts();
    pruneLivePredicates();
    scheduleFuzzyRebuild();
    reload();
}

void LibraryStore::mergeTags(const QList<FieldOption> &tags, const FieldOption &into)
{
    assertGuiThread();
    if (!m_library || !into.id)
        return;
    const qint64 keptId = *into.id;
    QList<qint64> mergedIds;
    for (const FieldOption &tag : tags) {
        if (tag.id && *tag.id != keptId && !mergedIds.contains(*tag.id))
            mergedIds.append(*tag.id);
    }
    if (mergedIds.isEmpty())
        return;
    performWrite(
        QStringLiteral("Couldn't Merge Tags"),
        [&](Connection &c) {
            // The kept tag keeps its property, even when the merged tags came
            // from others; a clip that had both keeps one link.
            for (const qint64 mergedId : mergedIds) {
                c.execute(QStringLiteral("INSERT OR IGNORE INTO mediaFieldOption (mediaItemId, optionId)\n"
                                         "SELECT mediaItemId, ? FROM mediaFieldOption WHERE optionId = ?"),
                          keptId, mergedId);
            }
            withIdList(QStringLiteral("DELETE FROM fieldOption WHERE id IN "), mergedIds).prepare(c).run();
        },
        [&]() {
            forEachLiveBrowser([&](BrowserClient &browser) {
                const SidebarSelection row = browser.sidebarSelection();
                const bool showsMerged = std::any_of(mergedIds.begin(), mergedIds.end(),
                                                     [&](qint64 id) { return row == SidebarSelection::tag(id); });
                if (showsMerged)
                    browser.setSidebarSelection(SidebarSelection::tag(keptId));
            });
            // Live filters naming a merged tag are not pruned here.
            reloadCatalogAndCounts();
            scheduleFuzzyRebuild();
            reload();
        });
}

void LibraryStore::applyDropTagging(const QSet<QString> &itemIDs, const QSet<qint64> &tagIDs,
                                    std::optional<qint64> rating)
{
    assertGuiThread();
    if (!m_library || itemIDs.isEmpty())
        return;
    // Ascending ids: with two tags of one single-select property the later
    // id is the one that stays.
    QList<qint64> orderedTags(tagIDs.begin(), tagIDs.end());
    std::sort(orderedTags.begin(), orderedTags.end());
    // Pure: runs on a pool thread for many clips.
    const auto body = [orderedTags, itemIDs](Connection &c) {
        for (const qint64 tagId : orderedTags) {
            const std::optional<qint64> fieldId =
                c.scalarInt(QStringLiteral("SELECT fieldId FROM fieldOption WHERE id = ?"), tagId);
            if (!fieldId)
                continue; // deleted meanwhile
            ClipQuery::attach(tagId, *fieldId, itemIDs, c);
        }
        ClipQuery::touch(itemIDs, c);
    };
    const auto reloadViews = [this, itemIDs]() {
        reloadClips(itemIDs);
        reloadCatalogAndCounts();
    };
    const auto republish = [this, itemIDs, reloadViews]() {
        refreshFuzzyEntries(itemIDs);
        reloadViews();
    };
    const std::optional<Field> scale = rating && *rating > 0 ? primaryScaleField() : std::nullopt;
    std::optional<MediaFieldValue> ratingRow;
    if (scale) {
        ratingRow = MediaFieldValue{};
        ratingRow->fieldId = scale->id.value_or(-1);
        ratingRow->intValue = *rating;
    }
    if (itemIDs.size() > editing::kMostWrittenInline) {
        // The rating is given once the tags have landed, as it is written
        // only after they were.
        editing::writeManyInBackground(*this, valueWrites(), QStringLiteral("Couldn't Apply Tags"), body,
                                       [this, scale, itemIDs, ratingRow, republish, reloadViews]() {
                                           // The value's landing refreshes the clips' words.
                                           if (scale)
                                               writeScalarInBackground(*scale, itemIDs, ratingRow, reloadViews);
                                           else
                                               republish();
                                       });
        return;
    }
    if (!performWrite(QStringLiteral("Couldn't Apply Tags"), body))
        return;
    if (scale)
        storeScalar(*scale, itemIDs, ratingRow);
    republish();
}

QHash<QString, QSet<qint64>> LibraryStore::tagIDs(const QSet<QString> &entryIDs) const
{
    assertGuiThread();
    if (!m_library || entryIDs.isEmpty())
        return {};
    try {
        return m_library->database()->read([&](Connection &c) { return ClipProperties::tagIDs(c, entryIDs); });
    } catch (...) {
        return {}; // a question asked for a menu: no answer, no alert
    }
}

std::optional<Field> LibraryStore::tagsField() const
{
    const QList<Field> candidates = selectFields();
    for (const Field &field : candidates) {
        if (field.role == FieldRole::Tags)
            return field;
    }
    for (const Field &field : candidates) {
        if (field.name == QLatin1String("Tags"))
            return field;
    }
    return std::nullopt;
}

} // namespace frondel
