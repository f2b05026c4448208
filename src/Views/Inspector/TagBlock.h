#pragma once
// TagBlock: the editor of one select property of the clips behind a
// PropertyTarget: its title (left out when the library's only select
// property is its tags property), the property's tags on the clips as
// chips (solid when on every clip, then dimmed ones on only some), the
// search-or-add field when editable, and the property's change notes.
// Removing a chip and putting a dimmed one on every clip (after asking
// through Alerts) go through the target's removeTag and addTag with the
// tag's stored name; the block never writes itself.
//
// setTarget() updates the block in place: the search field keeps its focus,
// text and open dropdown through a refresh.
//
// GUI thread only. `store` must outlive the block.
#include "Store/PropertyTarget.h"
#include "Models/FieldOption.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace frondel {

class ChangeNotesList;
class FlowLayout;
class LibraryStore;
class MixedMark;
class TagSearchField;

class TagBlock final : public QWidget
{
    Q_OBJECT

public:
    TagBlock(LibraryStore &store, const Field &field, const PropertyTarget &target, bool editable,
             QWidget *parent = nullptr);

    void setTarget(const PropertyTarget &target);
    const Field &field() const { return m_field; }

    // The title shown, or empty when the block has none.
    QString blockTitle() const;
    QList<FieldOption> fieldTags() const;
    // Chip names in order, a dimmed one followed by " (some)".
    QStringList chipTexts() const;
    QPushButton *removeButton(const QString &tagName) const;
    // The clickable name of a dimmed chip (editable blocks only).
    QPushButton *partialChip(const QString &tagName) const;
    TagSearchField *searchField() const { return m_search; }
    bool showsMixedMark() const;

    // A dimmed chip's click: asks, then puts the tag on every clip.
    void confirmApply(const FieldOption &tag);

private:
    void refresh();
    QWidget *makeChip(const FieldOption &tag, bool partial);

    LibraryStore &m_store;
    Field m_field;
    PropertyTarget m_target;
    const bool m_editable;
    QStringList m_chipKey;   // what the chips were built from (names, colours, count)
    QStringList m_chipTexts;

    QLabel *m_title = nullptr;
    QWidget *m_titleRow = nullptr;
    MixedMark *m_mixed = nullptr;
    QWidget *m_chips = nullptr;
    FlowLayout *m_flow = nullptr;
    QLabel *m_empty = nullptr;
    TagSearchField *m_search = nullptr;
    ChangeNotesList *m_notes = nullptr;
};

} // namespace frondel
