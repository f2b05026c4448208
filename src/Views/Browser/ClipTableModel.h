#pragma once
// ClipTableModel: the browser's clip list as a table, one row per clip in
// the browser's order and one column per table column: the built-in ones
// and one "field-<id>" per property of the catalog, between "dimensions" and
// "created", following the catalog at once.
//
// The rows are those of a ClipGridModel (borrowed), which the browser's
// binder keeps current: its precise row signals (inserts, removes, moves,
// changes of single rows; one layout change for a list changed all
// through; a reset only for another row or library) are passed on here row
// for row, so the grid and the table share one list, one
// set of tag and value maps and one thumbnail bookkeeping. Nothing is built
// per row ahead of time: a cell is worked out when it is asked for, from
// the row's entry and the maps (one lookup per tag id), so a republished
// list costs nothing until rows are painted.
//
// Visibility, order and widths of the columns are the view's business; the
// model only knows which columns wrap (setWrapped()).
//
// GUI thread only. The grid model must outlive this one.
#include "Browser/ClipRow.h"
#include "Models/ClipStatus.h"
#include "Models/Field.h"
#include "Models/ScaleSymbol.h"
#include "Views/Common/StatusPill.h"

#include <QAbstractTableModel>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace frondel {

class ClipGridModel;

class ClipTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // QString, any column
        ThumbnailRole,             // QImage, any column (the grid model's)
        ColumnIdRole,              // QString, header data
    };

    struct Column
    {
        enum class Kind { Thumbnail, Name, Status, AIStatus, Description, Duration, Dimensions, Property, Created,
                          Imported, Size };
        QString id;
        QString title;
        Kind kind = Kind::Name;
        std::optional<Field> field; // for Property
        int minWidth = 0;
        int idealWidth = 0;
        int maxWidth = 0; // 0: no limit
    };

    // What one cell shows.
    struct Cell
    {
        enum class Kind { Empty, Text, Dash, Thumbnail, Status, AIStatus, Rating };
        Kind kind = Kind::Empty;
        // Text: verbatim; Dash: "–" (tertiary when `tertiary`, plain for a
        // missing duration or size).
        QString text;
        bool tertiary = false;
        bool wraps = false;
        bool tabularDigits = false;
        Qt::TextElideMode elide = Qt::ElideRight;
        ClipStatus status = ClipStatus::New;
        StatusPill::AIStatusCell ai;
        qint64 rating = 0;
        ScaleSymbol symbol = ScaleSymbol::Star;

        // A short text for tests and accessibility: the text, "–", the
        // status name, the AI kind, "3×heart".
        QString describe() const;
    };

    // The columns as declared, without property columns.
    static QList<Column> columnsFor(const QList<Field> &fields);

    explicit ClipTableModel(ClipGridModel &rows, QObject *parent = nullptr);

    const QList<Column> &columns() const { return m_columns; }
    // The column of `id`, or -1.
    int columnOf(const QString &id) const;
    QString columnID(int column) const;

    // The ids of the columns that wrap now.
    void setWrapped(QSet<QString> ids);
    const QSet<QString> &wrapped() const { return m_wrapped; }
    // Whether a shown column wraps (the view then measures row heights).
    bool anyWraps() const { return !m_wrapped.isEmpty(); }

    QString idAt(int row) const;
    std::optional<int> rowOf(const QString &itemID) const;
    ClipRow clipRow(int row) const;
    Cell cell(int row, int column) const;
    ClipGridModel &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // The property columns changed (added, removed, renamed or retyped).
    void columnsChanged();

private:
    void followRows();
    void followCatalog();
    Cell propertyCell(const Column &column, const LibraryEntry &entry) const;
    Cell textCell(const QString &text, const QString &columnID, Qt::TextElideMode elide) const;

    ClipGridModel &m_rows;
    // GUI thread only.
    QList<Column> m_columns;
    QSet<QString> m_wrapped;
    // While the rows change their layout: the persistent indexes before it
    // and the clip of each.
    QModelIndexList m_relayout;
    QStringList m_relayoutIDs;
};

} // namespace frondel
