#pragma once
// The list inside SchemaImportSheet: what a properties file changes, or its
// problems, as a model, a delegate that paints each row, and a stock list
// view.
//
// A file can hold hundreds of thousands of tags, so nothing here is a
// widget per entry. The model flattens the summary into rows: a property's
// card is its head row (name, type, pill, notes, description), one row per
// listed tag change and a closing "<n> tags unchanged" row; the rows of one
// card know whether they open or close it, and the delegate draws the
// card's rounded fill across them. A problem is one row. Laying the list
// out asks every row its height, so a height never shapes text: a
// description or message gets as many lines (at most four) as its length
// needs at the font's average character width, and what does not fit is
// elided; the row's tooltip holds the whole text.
//
// The model borrows nothing: it keeps its own (implicitly shared) copy of
// the preview's lists. GUI thread only.
#include "Store/LibraryStore.h"

#include <QAbstractListModel>
#include <QFont>
#include <QListView>
#include <QStyledItemDelegate>
#include <vector>

namespace frondel {

class SchemaImportListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class RowKind { Property, Option, Unchanged, Problem };

    // Raw values for the delegate and for tests. DisplayRole is the row's
    // main text: a property's or tag's name, "<n> tags unchanged", or a
    // problem's message without its location.
    enum Role {
        KindRole = Qt::UserRole + 1, // RowKind as int
        OldNameRole,                 // QString, absent when not renamed
        DetailRole,       // a property's notes line, a tag's detail, a problem's location; empty when none
        DescriptionRole,  // QString
        OldDescriptionRole, // QString, absent when the description did not change
        PillTextRole,     // QString, empty when the row has no pill
        PillColorRole,    // QColor
        DotColorRole,     // QColor, absent when the tag's colour is unreadable (a hollow dot)
        FieldTypeRole,    // FieldType as int (property rows)
        GoneRole,         // bool: struck through and dimmed (deleted, merged)
        CardKindRole,     // PropertyChange::Kind as int: the card's fill
        OpensCardRole,    // bool
        ClosesCardRole,   // bool
    };

    explicit SchemaImportListModel(const LibraryStore::PropertySchemaImportPreview &preview,
                                   QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The row as one readable line, e.g. "  tag Happy → Mood: Calm [Merged]".
    QString rowText(int row) const;

private:
    struct Row
    {
        RowKind kind;
        bool opensCard;
        bool closesCard;
        int property; // index into m_properties, or into m_problems
        int option;   // index into the property's options, or -1
    };

    QList<PropertySchemaImport::PropertyChange> m_properties;
    QStringList m_problems;
    std::vector<Row> m_rows;
};

// Paints the model's rows at a fixed width: the sheet is fixed-width, so a
// row's height (which follows how its texts wrap) never changes.
class SchemaImportListDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // `rowWidth`: the width every row is laid out and painted at.
    explicit SchemaImportListDelegate(int rowWidth, QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // A problem's message can be selected: clicking its row opens a
    // read-only, selectable copy of it over the row.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Fonts
    {
        QFont body, headline, callout, caption, caption2, mono;
    };
    int height(const QModelIndex &index, int width) const;
    QRect problemMessageRect(const QRect &row, const QModelIndex &index) const;

    const int m_rowWidth;
    Fonts m_fonts;
    int m_pillHeight = 0;
};

// The stock list view the sheet shows: no frame, no selection, the
// window's background.
class SchemaImportListView final : public QListView
{
    Q_OBJECT

public:
    explicit SchemaImportListView(const LibraryStore::PropertySchemaImportPreview &preview, int width,
                                  int maxHeight, QWidget *parent = nullptr);

    SchemaImportListModel *listModel() const { return m_model; }
    // The height of the rows that fit in `maxHeight`, measuring only those.
    int contentHeight(int maxHeight) const;

    // The size set at construction. QListView's own hint measures every
    // row, which the sheet's layout would ask for.
    QSize sizeHint() const override { return size(); }
    QSize minimumSizeHint() const override { return size(); }

protected:
    QSize viewportSizeHint() const override { return viewport()->size(); }

private:
    SchemaImportListModel *m_model;
};

} // namespace frondel
