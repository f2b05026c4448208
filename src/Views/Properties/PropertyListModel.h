#pragma once
// PropertyListModel: the rows of the properties manager's left-hand list,
// read from the store's published catalog on every catalogChanged():
//
//   "Properties"   section header
//   <property>…    one row per property in catalog order, or the caption
//                  that explains properties when there is none
//   "Built-in"     section header
//   Description    the built-in description (never selectable)
//   <note>         the caption about manual properties
//
// Only property rows are selectable and draggable. The model also keeps
// which row a drag of tags is over, so CategoryDropRow can highlight it.
//
// GUI thread only. `store` must outlive the model.
#include "Models/Field.h"

#include <QAbstractListModel>
#include <QList>

namespace frondel {

class LibraryStore;

class PropertyListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Kind { SectionHeader, Property, EmptyCaption, Description, ManualNote };

    enum Role {
        KindRole = Qt::UserRole + 1, // Kind as int
        FieldIdRole,                 // the property's id (−1 without one); other rows none
        TypeRole,                    // FieldType as int
        ManualRole,                  // bool: aiMode is manual
        BadgeRole,                   // int: the tag count of a select property, else 0
        AcceptsDropsRole,            // bool: a select property
        TargetedRole,                // bool: a drag of tags is over the row
    };

    static constexpr const char *kEmptyCaption =
        "Properties shape your metadata like a database: selects group tags, yes/no and text hold a value per item.";
    static constexpr const char *kDescriptionHelp =
        "Part of every clip: free text, searched plainly and semantically — the one property auto-tagging always "
        "fills.";
    static constexpr const char *kManualNote = "A manual property is yours to fill; the AI never touches it.";

    explicit PropertyListModel(const LibraryStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The store's properties, in the order the rows show them.
    const QList<Field> &fields() const;
    // The row of the property with this id (−1 stands for no id), or −1.
    int rowOf(qint64 fieldId) const;
    // The property of a property row; none for other rows.
    std::optional<Field> fieldAt(int row) const;
    // The position in the store's `fields` of a property row, or −1.
    int fieldPosition(int row) const;

    // The row a drag of tags is over (−1: none); repaints both rows.
    void setTargetedRow(int row);
    int targetedRow() const { return m_targeted; }

    // The help text of a property row: "Filled by you · " or "Filled by AI
    // · ", the type's label, then " — " and the description when there is
    // one.
    static QString helpText(const Field &field);

    // `fields` with the entries at `positions` moved to offset `to` (an
    // insertion point in the list before the move, 0…size), keeping their
    // order: the list's standard move of a set of offsets.
    static QList<Field> moved(const QList<Field> &fields, const QList<int> &positions, int to);

private:
    struct Row
    {
        Kind kind;
        QString text;
        int fieldPosition = -1;
    };
    void rebuild();

    const LibraryStore &m_store;
    QList<Row> m_rows;
    int m_targeted = -1;
};

} // namespace frondel
