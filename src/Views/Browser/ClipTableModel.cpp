/*
 * Shows the rows of a borrowed ClipGridModel as a table, one row per clip in the same order. No
 * row data is kept here: rowCount() and cell() read the grid model directly, so its change signals
 * have to be passed on at the moment they arrive. The model's own state is the column list, built
 * from the catalog's fields and rebuilt by followCatalog(), the set of wrapped columns, and the
 * persistent rows saved while a new order is being applied. cell() decides what a cell shows; the
 * delegate draws that, and data() turns it into text through describe().
 */
#include "Views/Browser/ClipTableModel.h"

#include "Browser/TableColumnState.h"
#include "Support/ByteCountText.h"
#include "Support/TimeText.h"
#include "Views/Browser/ClipGridModel.h"

namespace frondel {

namespace {

using Kind = ClipTableModel::Column::Kind;
using CellKind = ClipTableModel::Cell::Kind;

const QString kDash = QStringLiteral("\u2013");

ClipTableModel::Cell plainText(const QString &text, bool tabular = false)
{
    ClipTableModel::Cell cell;
    cell.kind = CellKind::Text;
    cell.text = text;
    cell.tabularDigits = tabular;
    return cell;
}

// A tertiary dash is drawn in the fainter colour unless the row is selected; the other kind takes
// the normal text colour. Empty texts and property values use the first, a missing duration or
// size in pixels the second.
ClipTableModel::Cell dash(bool tertiary)
{
    ClipTableModel::Cell cell;
    cell.kind = CellKind::Dash;
    cell.text = kDash;
    cell.tertiary = tertiary;
    return cell;
}

} // namespace

// The cell as plain text, which data() returns for display and for accessibility. Cells that are
// drawn as pictures get a fixed word or raw value here, and a rating of 4 reads as "4×" followed
// by the symbol's raw value.
QString ClipTableModel::Cell::describe() const
{
    switch (kind) {
    case CellKind::Empty:
        return QString();
    case CellKind::Text:
    case CellKind::Dash:
        return text;
    case CellKind::Thumbnail:
        return QStringLiteral("thumbnail");
    case CellKind::Status:
        return rawValue(status);
    case CellKind::AIStatus:
        switch (ai.kind) {
        case StatusPill::AIStatusCell::Kind::Pending:
            return QStringLiteral("pending");
        case StatusPill::AIStatusCell::Kind::InProgress:
            return QStringLiteral("inProgress");
        case StatusPill::AIStatusCell::Kind::Failed:
            return QStringLiteral("failed");
        case StatusPill::AIStatusCell::Kind::None:
            return kDash;
        }
        break;
    case CellKind::Rating:
        return QStringLiteral("%1\u00d7%2").arg(rating).arg(rawValue(symbol));
    }
    return QString();
}

// The order is relied on elsewhere: followCatalog() finds the property columns as one unbroken
// block straight after "dimensions". A new fixed column may go before or after that block, but not
// inside it.
QList<ClipTableModel::Column> ClipTableModel::columnsFor(const QList<Field> &fields)
{
    QList<Column> columns{
        {QStringLiteral("thumbnail"), QString(), Kind::Thumbnail, std::nullopt, 40, 52, 96},
        {QStringLiteral("name"), QStringLiteral("Name"), Kind::Name, std::nullopt, 160, 260, 0},
        {QStringLiteral("status"), QStringLiteral("Status"), Kind::Status, std::nullopt, 80, 96, 0},
        {QStringLiteral("aiStatus"), QStringLiteral("AI status"), Kind::AIStatus, std::nullopt, 80, 110, 0},
        {QStringLiteral("description"), QStringLiteral("Description"), Kind::Description, std::nullopt, 120, 280, 0},
        {QStringLiteral("duration"), QStringLiteral("Duration"), Kind::Duration, std::nullopt, 60, 70, 0},
        {QStringLiteral("dimensions"), QStringLiteral("Dimensions"), Kind::Dimensions, std::nullopt, 80, 96, 0},
    };
    for (const Field &field : fields) {
        // Boolean and scale fields show a short word or a few symbols, so they take 90 where other
        // fields take 160.
        const bool narrow = field.type == FieldType::Boolean || field.type == FieldType::Scale;
        columns.append({TableColumnState::fieldColumnID(field), field.name, Kind::Property, field, 60,
                        narrow ? 90 : 160, 0});
    }
    columns.append({QStringLiteral("created"), QStringLiteral("Created"), Kind::Created, std::nullopt, 90, 110, 0});
    columns.append({QStringLiteral("imported"), QStringLiteral("Imported"), Kind::Imported, std::nullopt, 90, 110, 0});
    columns.append({QStringLiteral("size"), QStringLiteral("Size"), Kind::Size, std::nullopt, 64, 80, 0});
    return columns;
}

// The grid model is held by reference and must outlive this one. The columns start from the
// catalog as it is now; later changes come through catalogChanged.
ClipTableModel::ClipTableModel(ClipGridModel &rows, QObject *parent)
    : QAbstractTableModel(parent), m_rows(rows), m_columns(columnsFor(rows.catalog().fields))
{
    followRows();
    connect(&m_rows, &ClipGridModel::catalogChanged, this, &ClipTableModel::followCatalog);
}

// Each "about to" signal must be answered by its begin call before the grid model changes, and
// each closing signal by the end call after it. Since rowCount() already follows the grid model, a
// begin call made late would report rows against the wrong count.
void ClipTableModel::followRows()
{
    // The grid model's row signals, passed on row for row over every column.
    connect(&m_rows, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(&m_rows, &QAbstractItemModel::rowsInserted, this, [this]() { endInsertRows(); });
    connect(&m_rows, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
    connect(&m_rows, &QAbstractItemModel::rowsRemoved, this, [this]() { endRemoveRows(); });
    connect(&m_rows, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                beginMoveRows(QModelIndex(), first, last, QModelIndex(), destination);
            });
    connect(&m_rows, &QAbstractItemModel::rowsMoved, this, [this]() { endMoveRows(); });
    connect(&m_rows, &QAbstractItemModel::modelAboutToBeReset, this, [this]() { beginResetModel(); });
    connect(&m_rows, &QAbstractItemModel::modelReset, this, [this]() { endResetModel(); });
    // A new order (with rows added and taken away) in one step: the table's
    // own persistent rows follow their clips, as the grid model's do.
    connect(&m_rows, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this](const QList<QPersistentModelIndex> &, LayoutChangeHint hint) {
                // Sent first, so that views can still create persistent indexes in response and
                // have them included in the list taken next.
                emit layoutAboutToBeChanged({}, hint);
                m_relayout = persistentIndexList();
                m_relayoutIDs.clear();
                m_relayoutIDs.reserve(m_relayout.size());
                // The ids are read now, while the old row numbers still name the right clips. Once
                // the grid model has its new order, a row number alone no longer tells which clip
                // it stood for.
                for (const QModelIndex &index : std::as_const(m_relayout))
                    m_relayoutIDs.append(idAt(index.row()));
            });
    connect(&m_rows, &QAbstractItemModel::layoutChanged, this,
            [this](const QList<QPersistentModelIndex> &, LayoutChangeHint hint) {
                QModelIndexList after;
                after.reserve(m_relayout.size());
                for (int i = 0; i < m_relayout.size(); ++i) {
                    const std::optional<int> row = rowOf(m_relayoutIDs.at(i));
                    // Example: an index at row 3, column 1 whose clip is now at row 0 becomes row
                    // 0, column 1. A clip that has left the list gets an invalid index, which must
                    // still be appended because the two lists are matched by position.
                    after.append(row ? index(*row, m_relayout.at(i).column()) : QModelIndex());
                }
                // Has to come before layoutChanged is sent, or views would read their selection
                // and current cell from the old rows. The exchange also empties the saved list for
                // the next change.
                changePersistentIndexList(std::exchange(m_relayout, {}), after);
                m_relayoutIDs.clear();
                emit layoutChanged({}, hint);
            });
    connect(&m_rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (m_columns.isEmpty())
                    return;
                // A changed clip can affect cells in various columns, so the rows are reported
                // across their full width and without a role list, which to Qt means that every
                // role may have changed.
                emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), int(m_columns.size()) - 1));
            });
}

// Compares the ids of the property columns, in order, before and after. If they differ in any way,
// even only in order, the whole block is removed and inserted again; if they are equal, the
// columns stay and only their contents are replaced.
void ClipTableModel::followCatalog()
{
    QList<Column> next = columnsFor(m_rows.catalog().fields);
    const auto fieldBlock = [](const QList<Column> &columns) {
        QStringList ids;
        for (const Column &column : columns) {
            if (column.kind == Kind::Property)
                ids.append(column.id);
        }
        return ids;
    };
    const QStringList before = fieldBlock(m_columns);
    const QStringList after = fieldBlock(next);
    // Property columns sit after "dimensions".
    const int start = columnOf(QStringLiteral("dimensions")) + 1;
    if (before != after) {
        if (!before.isEmpty()) {
            beginRemoveColumns(QModelIndex(), start, start + int(before.size()) - 1);
            m_columns.remove(start, before.size());
            endRemoveColumns();
        }
        if (!after.isEmpty()) {
            beginInsertColumns(QModelIndex(), start, start + int(after.size()) - 1);
            // The complete new list replaces the old one between the begin and end calls. At this
            // point the old list holds just the fixed columns, so the new one differs from it in
            // count by exactly the announced block.
            m_columns = std::move(next);
            endInsertColumns();
        } else {
            // With the old block already removed and no new one to add, both lists have the same
            // columns, so no further insert or remove is announced.
            m_columns = std::move(next);
        }
        emit columnsChanged();
        return;
    }
    // The same columns: titles and kinds may have changed, and tag names
    // show in the cells.
    bool retitled = false;
    // Equal property ids mean lists of equal length, since the fixed columns are the same in both.
    // That makes next.at(i) valid for every i here.
    for (int i = 0; i < m_columns.size(); ++i) {
        const Column &old = m_columns.at(i);
        const Column &now = next.at(i);
        if (old.title != now.title || (old.field && now.field && old.field->type != now.field->type))
            retitled = true;
    }
    // Stored even when nothing was retitled: each property column carries its own copy of its
    // field, and propertyCell() reads the type and scale symbol from that copy.
    m_columns = std::move(next);
    if (retitled) {
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
        emit columnsChanged();
    }
}

// Gives -1 for an id that no column has.
int ClipTableModel::columnOf(const QString &id) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).id == id)
            return i;
    }
    return -1;
}

QString ClipTableModel::columnID(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).id : QString();
}

// Takes the ids of the columns whose text wraps. textCell() reads the set each time a cell is
// built, so a change is reported for the whole table. An unchanged set sends nothing, which spares
// the views a repaint, and an empty table has no corner indexes to report.
void ClipTableModel::setWrapped(QSet<QString> ids)
{
    if (ids == m_wrapped)
        return;
    m_wrapped = std::move(ids);
    if (rowCount() > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, int(m_columns.size()) - 1));
}

// An empty string for a row outside the list, so callers can pass a row that may have gone.
QString ClipTableModel::idAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    return m_rows.entryAt(row).clip.id;
}

std::optional<int> ClipTableModel::rowOf(const QString &itemID) const { return m_rows.rowOf(itemID); }

// Unlike idAt(), this does not check the row, so the caller must pass one that exists. A clip
// without tags or values gets empty ones from the lookups.
ClipRow ClipTableModel::clipRow(int row) const
{
    const LibraryEntry &entry = m_rows.entryAt(row);
    return ClipRow::make(entry, m_rows.tagIDsByItem().value(entry.clip.id), m_rows.catalog().tagsByID,
                         m_rows.valuesByItem().value(entry.clip.id));
}

// Empty text becomes the tertiary dash and never wraps. The elide mode only matters for cells that
// stay on one line, as the delegate ignores it when wraps is set.
ClipTableModel::Cell ClipTableModel::textCell(const QString &text, const QString &columnID,
                                              Qt::TextElideMode elide) const
{
    if (text.isEmpty())
        return dash(true);
    Cell cell = plainText(text);
    cell.wraps = m_wrapped.contains(columnID);
    cell.elide = elide;
    return cell;
}

// The column must carry a field, as columnsFor() ensures for each property column. A stored value
// counts only if its kind fits the field's present type; otherwise the cell shows the dash, just
// as for a missing value.
ClipTableModel::Cell ClipTableModel::propertyCell(const Column &column, const LibraryEntry &entry) const
{
    const Field &field = *column.field;
    const qint64 id = field.id.value_or(0);
    const auto values = m_rows.valuesByItem().constFind(entry.clip.id);
    std::optional<PropertyValue> value;
    if (values != m_rows.valuesByItem().cend()) {
        const auto found = values->constFind(id);
        if (found != values->cend())
            value = *found;
    }
    switch (field.type) {
    case FieldType::Boolean:
        // A stored false reads "No"; the dash is kept for clips that have no value at all.
        if (value && value->kind() == PropertyValue::Kind::Bool)
            return plainText(value->boolValue() ? QStringLiteral("Yes") : QStringLiteral("No"));
        return dash(true);
    case FieldType::Text:
        if (value && value->kind() == PropertyValue::Kind::Text)
            return textCell(value->textValue(), column.id, Qt::ElideRight);
        return dash(true);
    case FieldType::Scale:
        // Zero and below count as unrated and show the dash. A 4 becomes the text "4/5" when the
        // field's symbol is Number, and otherwise a rating cell for which the delegate draws four
        // symbols, space allowing.
        if (value && value->kind() == PropertyValue::Kind::Int && value->intValue() > 0) {
            if (field.scaleSymbol == ScaleSymbol::Number)
                return plainText(QStringLiteral("%1/5").arg(value->intValue()), true);
            Cell cell;
            cell.kind = CellKind::Rating;
            cell.rating = value->intValue();
            cell.symbol = field.scaleSymbol;
            return cell;
        }
        return dash(true);
    case FieldType::SingleSelect:
    case FieldType::MultiSelect: {
        // Only this property's tags: one lookup per tag id of the clip.
        QList<qint64> ids;
        const QHash<qint64, FieldOption> &tags = m_rows.catalog().tagsByID;
        // A clip's tag ids are kept together for all fields, so they are filtered by owner. If a
        // clip has tags 3, 7 and 9 and only 3 and 9 belong to this field, those two make up the
        // text. Ids missing from the catalog are skipped, and with none left the text is empty and
        // turns into the dash.
        for (const qint64 tagID : m_rows.tagIDsByItem().value(entry.clip.id)) {
            const auto tag = tags.constFind(tagID);
            if (tag != tags.cend() && tag->fieldId == id)
                ids.append(tagID);
        }
        return textCell(ClipRow::tagTexts(ids, tags).value(id), column.id, Qt::ElideRight);
    }
    }
    return dash(true);
}

// The one place that decides what a cell holds, used by both the delegate and data(). A position
// outside the table gives a default cell instead of reading past the rows.
ClipTableModel::Cell ClipTableModel::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns.size())
        return Cell{};
    const Column &spec = m_columns.at(column);
    const LibraryEntry &entry = m_rows.entryAt(row);
    const MediaItem &clip = entry.clip;
    switch (spec.kind) {
    case Kind::Thumbnail: {
        Cell cell;
        // Without a library root the cell keeps its default kind, so the delegate does not draw a
        // thumbnail frame.
        if (!m_rows.libraryRoot().isEmpty())
            cell.kind = CellKind::Thumbnail;
        return cell;
    }
    case Kind::Name:
        // A clip without a name of its own is listed under its file name. Eliding in the middle
        // keeps the end visible, where a file name has its extension.
        return textCell(clip.name.isEmpty() ? clip.filename : clip.name, spec.id, Qt::ElideMiddle);
    case Kind::Status: {
        Cell cell;
        cell.kind = CellKind::Status;
        cell.status = StatusPill::displayedStatus(clip);
        return cell;
    }
    case Kind::AIStatus: {
        Cell cell;
        cell.kind = CellKind::AIStatus;
        cell.ai = StatusPill::AIStatusCell::of(clip);
        return cell;
    }
    case Kind::Description:
        return textCell(clip.description, spec.id, Qt::ElideRight);
    case Kind::Duration:
        return clip.durationSeconds ? plainText(TimeText::format(*clip.durationSeconds), true) : dash(false);
    case Kind::Dimensions:
        // Both sides must be known; a width without a height shows the dash.
        return clip.width && clip.height ? plainText(QStringLiteral("%1 \u00d7 %2").arg(*clip.width).arg(*clip.height), true)
                                         : dash(false);
    case Kind::Property:
        return propertyCell(spec, entry);
    case Kind::Created:
        // Falls back to the import date when the capture time is unknown, so Created and Imported
        // then show the same day.
        return plainText(TimeText::date(clip.capturedAt ? *clip.capturedAt : clip.importedAt));
    case Kind::Imported:
        return plainText(TimeText::date(clip.importedAt));
    case Kind::Size:
        return plainText(ByteCountText::format(clip.fileSize), true);
    }
    return Cell{};
}

// The count is the grid model's own, not a copy. A valid parent has no rows, because the table is
// flat.
int ClipTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.rowCount();
}

int ClipTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// IdRole and ThumbnailRole depend on the row alone, so they answer the same in every column. The
// thumbnail is requested through the grid model's own role, which lets both views share its
// images.
QVariant ClipTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return cell(index.row(), index.column()).describe();
    case IdRole:
        return m_rows.entryAt(index.row()).clip.id;
    case ThumbnailRole:
        return m_rows.data(m_rows.index(index.row()), ClipGridModel::ThumbnailRole);
    default:
        return {};
    }
}

// ColumnIdRole gives the id that columnOf() and setWrapped() work with, which identifies a column
// even when its title changes or its position shifts.
QVariant ClipTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns.at(section).title;
    if (role == ColumnIdRole)
        return m_columns.at(section).id;
    return {};
}

// Every cell can be selected and dragged, but none is editable.
Qt::ItemFlags ClipTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

} // namespace frondel
