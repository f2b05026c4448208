#pragma once
// PropertyPanel: the property editor over a PropertyTarget, the one every
// place that shows or edits clip properties embeds (through
// StorePropertyPanel for clips of the library, or directly over a target of
// its own, as the import sheet does). It lists the library's properties
// (only those filled by hand when manualOnly): all of them when editable,
// else only those with something to show on the clips. One TagBlock per
// select property, one ScalarGrid for the yes/no and scale properties (none
// when there are none), one TextPropertyBlock per text property, and, read-
// only and empty, the NoPropertiesLink. It never touches clip data: every
// change goes through the target's operations.
//
// Editors are kept per property and updated in place by setTarget(), so
// focus, an open dropdown, typed text and a pending save survive a refresh.
// An editor whose property leaves the list is deleted on a later turn (its
// own click may be what caused the refresh).
//
// GUI thread only. `store` must outlive the panel.
#include "Store/PropertyDraft.h"
#include "Store/PropertyTarget.h"

#include <QHash>
#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace frondel {

class LibraryStore;
class NoPropertiesLink;
class ScalarGrid;
class TagBlock;
class TextPropertyBlock;

class PropertyPanel final : public QWidget
{
    Q_OBJECT

public:
    explicit PropertyPanel(LibraryStore &store, QWidget *parent = nullptr);

    // Header texts (none: no header).
    void setHeader(const std::optional<QString> &title, const std::optional<QString> &subtitle);
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    void setManualOnly(bool manualOnly);
    void setTarget(const PropertyTarget &target);
    const PropertyTarget &target() const { return m_target; }

    // The properties listed, in display order.
    QList<Field> shown() const;

    // Saves the text typed into any text block and not saved yet.
    void commitPendingEdits();
    // That text as value edits, by property id: what commitPendingEdits()
    // would write now.
    QHash<qint64, PropertyDraft::ScalarEdit> unsavedEdits() const;

    TagBlock *tagBlock(qint64 fieldId) const;
    ScalarGrid *scalarGrid() const;
    TextPropertyBlock *textBlock(qint64 fieldId) const;
    NoPropertiesLink *noPropertiesLink() const;

signals:
    // A text block's typed text changed before its save (each keystroke).
    void unsavedEditsChanged();

private:
    void refresh();

    LibraryStore &m_store;
    PropertyTarget m_target;
    bool m_editable = false;
    bool m_manualOnly = false;
    bool m_refreshing = false;
    bool m_refreshAgain = false;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_header = nullptr;
    QVBoxLayout *m_editors = nullptr;
    // By key ("tag:<id>", "grid", "text:<id>", "none"), with the Field (or
    // fields) each was made for; a changed Field makes a new editor.
    QHash<QString, QWidget *> m_byKey;
    QHash<QString, QList<Field>> m_madeFor;
    // Read-only editors not wanted for the present target, hidden and out of
    // the layout, kept (with the fields they were made for) to show again:
    // a new selection shows nothing until it is read, then mostly the same
    // properties, and making their editors anew is most of its cost.
    QHash<QString, QWidget *> m_parked;
    QHash<QString, QList<Field>> m_parkedFor;
};

} // namespace frondel
