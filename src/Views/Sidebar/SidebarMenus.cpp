/*
 * Fills a context menu for one sidebar row by turning the row back into its store record. build()
 * reads the kind and id from the model, looks the record up in the store and hands it to the
 * builder for that kind. The builders only add actions; the work runs when an action is triggered,
 * either directly on the store or browser or through SidebarDialogs when a name has to be typed.
 * Records and ids are captured by value, so an action doesn't depend on the model's rows still
 * being there.
 */
#include "Views/Sidebar/SidebarMenus.h"

#include "Browser/BrowserState.h"
#include "Store/LibraryStore.h"
#include "Support/TagPalette.h"
#include "Views/Common/ColorDot.h"
#include "Views/Sidebar/SidebarDialogs.h"
#include "Views/Sidebar/SidebarModel.h"

#include <QMenu>

namespace frondel::SidebarMenus {

namespace {

using Kind = SidebarModel::RowKind;

void markDestructive(QAction *action)
{
    action->setProperty("destructive", true);
}

void buildGroupMenu(QMenu &menu, const Field &field, LibraryStore &store, SidebarDialogs &dialogs)
{
    const std::optional<qint64> fieldId = field.id;
    // The third argument is the connection's context: if the dialogs object is destroyed, the
    // connection goes with it and the captured reference is not used.
    QObject::connect(menu.addAction(QStringLiteral("New Tag in “%1”…").arg(field.name)), &QAction::triggered,
                     &dialogs, [&dialogs, fieldId]() { dialogs.newTag(fieldId); });
    menu.addSeparator();
    QObject::connect(menu.addAction(QStringLiteral("Rename Property…")), &QAction::triggered, &dialogs,
                     [&dialogs, field]() { dialogs.renameCategory(field); });
    QAction *remove = menu.addAction(QStringLiteral("Delete Property"));
    markDestructive(remove);
    QObject::connect(remove, &QAction::triggered, &store, [&store, field]() { store.deleteField(field); });
}

void buildTagMenu(QMenu &menu, const FieldOption &tag, LibraryStore &store, BrowserState &browser,
                  SidebarDialogs &dialogs)
{
    const qint64 tagId = tag.id.value_or(-1);
    // A snapshot taken as the menu is built, so the number in the title and the clips that get
    // tagged agree even if the selection changes meanwhile.
    const QSet<QString> selected = browser.selectedItemIDs();
    if (!selected.isEmpty()) {
        const qsizetype n = selected.size();
        // Both placeholders are filled in one call: 1 gives "Tag 1 Selected Clip", 3 gives "Tag 3
        // Selected Clips".
        const QString title =
            QStringLiteral("Tag %1 Selected Clip%2").arg(QString::number(n), n == 1 ? QString() : QStringLiteral("s"));
        QObject::connect(menu.addAction(title), &QAction::triggered, &store,
                         [&store, selected, tagId]() { store.applyDropTagging(selected, {tagId}, std::nullopt); });
        menu.addSeparator();
    }
    QObject::connect(menu.addAction(QStringLiteral("Rename…")), &QAction::triggered, &dialogs,
                     [&dialogs, tag]() { dialogs.renameTag(tag); });

    QMenu *colors = menu.addMenu(QStringLiteral("Color"));
    for (const TagPalette::Swatch &swatch : TagPalette::swatches()) {
        // The parsed colour serves the icon only; the action passes the swatch's own string to the
        // store.
        const QColor color = TagPalette::color(swatch.color).value_or(QColor());
        QAction *item = colors->addAction(ColorDot::icon(color), swatch.name);
        const QString hex = swatch.color;
        QObject::connect(item, &QAction::triggered, &store, [&store, hex, tagId]() { store.setColor(hex, {tagId}); });
    }
    colors->addSeparator();
    // No colour is passed as nullopt, not as an empty string.
    QObject::connect(colors->addAction(QStringLiteral("None")), &QAction::triggered, &store,
                     [&store, tagId]() { store.setColor(std::nullopt, {tagId}); });

    QMenu *move = menu.addMenu(QStringLiteral("Move to Property"));
    for (const Field &field : store.selectFields()) {
        QAction *item = move->addAction(field.name);
        // Only the tag's own property is made checkable, so the other items carry no check state.
        if (field.id == tag.fieldId) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        QObject::connect(item, &QAction::triggered, &store, [&store, field, tag]() { store.setField(field, tag); });
    }
    move->addSeparator();
    // The tag travels with the dialog and is moved once the property has been created.
    QObject::connect(move->addAction(QStringLiteral("New Property…")), &QAction::triggered, &dialogs,
                     [&dialogs, tag]() { dialogs.newCategory(tag); });

    QAction *remove = menu.addAction(QStringLiteral("Delete Tag"));
    markDestructive(remove);
    QObject::connect(remove, &QAction::triggered, &store, [&store, tag]() { store.deleteTag(tag); });
}

void buildViewMenu(QMenu &menu, const SavedView &view, LibraryStore &store, BrowserState &browser,
                   SidebarDialogs &dialogs)
{
    QObject::connect(menu.addAction(QStringLiteral("Rename…")), &QAction::triggered, &dialogs,
                     [&dialogs, view]() { dialogs.renameView(view); });
    // The browser is the context here because it, not the store, holds the current filters.
    QObject::connect(menu.addAction(QStringLiteral("Update with Current Filters")), &QAction::triggered, &browser,
                     [&browser, view]() { browser.updateViewWithCurrentFilters(view); });
    QAction *remove = menu.addAction(QStringLiteral("Delete View"));
    markDestructive(remove);
    QObject::connect(remove, &QAction::triggered, &store, [&store, view]() { store.deleteView(view); });
}

} // namespace

bool build(QMenu &menu, const SidebarModel &model, const QModelIndex &index, LibraryStore &store,
           BrowserState &browser, SidebarDialogs &dialogs)
{
    // Clearing comes before the checks, so a false return leaves no actions from an earlier
    // opening.
    menu.clear();
    if (!index.isValid())
        return false;
    switch (model.kind(index)) {
    case Kind::Group: {
        const std::optional<qint64> fieldId = model.fieldId(index);
        for (const Field &field : store.selectFields()) {
            // Both sides are optionals, and two empty ones compare equal; testing fieldId first
            // keeps a heading without an id from matching a field without one.
            if (fieldId && field.id == fieldId) {
                buildGroupMenu(menu, field, store, dialogs);
                return true;
            }
        }
        return false; // yes/no and scale headings have no menu
    }
    case Kind::Tag: {
        const auto row = model.selection(index);
        // The end iterator stands for both a row without a selection and a tag the store no longer
        // has, so one test below covers the two cases.
        const auto tag = row ? store.tagsByID().constFind(row->tagId()) : store.tagsByID().constEnd();
        if (tag == store.tagsByID().constEnd())
            return false;
        buildTagMenu(menu, *tag, store, browser, dialogs);
        return true;
    }
    case Kind::View: {
        const auto row = model.selection(index);
        for (const SavedView &view : store.savedViews()) {
            // SidebarModel stores -1 for a view without an id, so the same fallback is needed here
            // for the two to match.
            if (row && view.id.value_or(-1) == row->viewId()) {
                buildViewMenu(menu, view, store, browser, dialogs);
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace frondel::SidebarMenus
