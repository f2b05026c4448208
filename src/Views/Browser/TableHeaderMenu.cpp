/*
 * Fills a given menu with checkable column toggles, shortcuts for all properties and a reset. One
 * builder serves a click on the header, with the clicked column's wrap toggle; the other lists the
 * fixed columns and the properties. Both empty the menu first and read the marks while building,
 * so the menu has to be built again to show later changes. Choosing an action only changes the
 * column state.
 */
#include "Views/Browser/TableHeaderMenu.h"

#include <QMenu>
#include <QPointer>

namespace frondel::TableHeaderMenu {

namespace {

// build() sorts entries by this prefix: a match goes to the property section, anything else among
// the plain columns.
bool isField(const QString &id) { return id.startsWith(QStringLiteral("field-")); }

void addColumn(QMenu &menu, TableColumnState &columns, const TableColumnEntry &entry)
{
    QAction *action = menu.addAction(entry.title);
    action->setCheckable(true);
    action->setChecked(columns.customization().isShown(entry.id));
    // The name column's toggle is disabled, so it cannot be hidden from here.
    action->setEnabled(entry.id != QStringLiteral("name"));
    // The guarded pointer turns null if the column state is destroyed before the menu, and the
    // handler then does nothing. The id is copied because the entry is only borrowed during the
    // build.
    QPointer<TableColumnState> state(&columns);
    const QString id = entry.id;
    QObject::connect(action, &QAction::triggered, &menu, [state, id]() {
        if (state)
            state->setVisible({id}, !state->customization().isShown(id));
    });
}

// A divider, "All Properties" and "No Properties" over `fieldEntries`, a
// divider and one toggle per property. With no properties both shortcuts
// change nothing: "No Properties" reads on, "All Properties" off.
void addPropertySection(QMenu &menu, TableColumnState &columns, const QList<TableColumnEntry> &fieldEntries)
{
    QPointer<TableColumnState> state(&columns);
    QStringList fieldIDs;
    for (const TableColumnEntry &entry : fieldEntries)
        fieldIDs.append(entry.id);
    menu.addSeparator();
    // With 2 of 3 properties shown, neither shortcut is marked: "All Properties" then shows all 3
    // and "No Properties" hides them.
    const auto shownCount = std::count_if(fieldIDs.cbegin(), fieldIDs.cend(), [&](const QString &id) {
        return columns.customization().isShown(id);
    });
    QAction *all = menu.addAction(QStringLiteral("All Properties"));
    all->setCheckable(true);
    all->setChecked(!fieldIDs.isEmpty() && shownCount == fieldIDs.size());
    // Choosing a marked "All Properties" hides them all.
    const bool allShown = all->isChecked();
    // Uses the mark as it was at build time. Qt flips a checkable action before it emits
    // triggered, so reading the mark in the handler would give the opposite.
    QObject::connect(all, &QAction::triggered, &menu, [state, fieldIDs, allShown]() {
        if (state)
            state->setVisible(fieldIDs, !allShown);
    });
    QAction *none = menu.addAction(QStringLiteral("No Properties"));
    none->setCheckable(true);
    none->setChecked(shownCount == 0);
    // Choosing a marked "No Properties" shows them all.
    const bool noneShown = none->isChecked();
    // With none of 3 properties shown the captured flag is true and all 3 appear; with one shown
    // it is false and that one is hidden.
    QObject::connect(none, &QAction::triggered, &menu, [state, fieldIDs, noneShown]() {
        if (state)
            state->setVisible(fieldIDs, noneShown);
    });
    menu.addSeparator();
    for (const TableColumnEntry &entry : fieldEntries)
        addColumn(menu, columns, entry);
}

void addReset(QMenu &menu, TableColumnState &columns)
{
    QPointer<TableColumnState> state(&columns);
    menu.addSeparator();
    QAction *reset = menu.addAction(QStringLiteral("Reset"));
    QObject::connect(reset, &QAction::triggered, &menu, [state]() {
        if (state)
            state->reset();
    });
}

} // namespace

// Name comes first, then the fixed columns without the thumbnail, then the properties in the order
// given.
QList<TableColumnEntry> entriesFor(const QList<Field> &fields)
{
    QList<TableColumnEntry> entries{{QStringLiteral("name"), QStringLiteral("Name")}};
    for (const TableColumnEntry &entry : TableColumnState::fixed()) {
        if (entry.id != QStringLiteral("thumbnail"))
            entries.append(entry);
    }
    for (const Field &field : fields)
        entries.append({TableColumnState::fieldColumnID(field), field.name});
    return entries;
}

// Collected as a set for the lookup of the clicked column in build().
QSet<QString> wrappableIDs(const QList<Field> &fields)
{
    QSet<QString> ids;
    for (const TableColumnEntry &entry : TableColumnState::wrappable(fields))
        ids.insert(entry.id);
    return ids;
}

void build(QMenu &menu, TableColumnState &columns, const QList<TableColumnEntry> &entries,
           const QSet<QString> &wrappable, const std::optional<QString> &clickedID)
{
    menu.clear();
    QPointer<TableColumnState> state(&columns);

    // Without a clicked column, or with one that cannot wrap, the menu starts directly with the
    // column toggles.
    if (clickedID && wrappable.contains(*clickedID)) {
        QAction *wrap = menu.addAction(QStringLiteral("Wrap Text"));
        wrap->setCheckable(true);
        wrap->setChecked(columns.wrapped().contains(*clickedID));
        const QString id = *clickedID;
        QObject::connect(wrap, &QAction::triggered, &menu, [state, id]() {
            if (state)
                state->setWraps(id, !state->wrapped().contains(id));
        });
        menu.addSeparator();
    }

    // Properties are held back so that they follow their shortcuts even if the entries come mixed.
    // Plain columns without a title are left out, as their toggle would be blank.
    QList<TableColumnEntry> fieldEntries;
    for (const TableColumnEntry &entry : entries) {
        if (isField(entry.id))
            fieldEntries.append(entry);
        else if (!entry.title.isEmpty())
            addColumn(menu, columns, entry);
    }
    // With no properties the whole section is dropped, whereas buildColumnsMenu() still adds both
    // shortcuts.
    if (!fieldEntries.isEmpty())
        addPropertySection(menu, columns, fieldEntries);

    addReset(menu, columns);
}

// Takes the fixed columns as they come, including any that entriesFor() leaves out, and offers no
// wrap toggle because no column was clicked.
void buildColumnsMenu(QMenu &menu, TableColumnState &columns, const QList<Field> &fields)
{
    menu.clear();
    for (const TableColumnEntry &entry : TableColumnState::fixed())
        addColumn(menu, columns, entry);
    QList<TableColumnEntry> fieldEntries;
    for (const Field &field : fields)
        fieldEntries.append({TableColumnState::fieldColumnID(field), field.name});
    addPropertySection(menu, columns, fieldEntries);
    addReset(menu, columns);
}

} // namespace frondel::TableHeaderMenu
