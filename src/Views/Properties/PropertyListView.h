#pragma once
// PropertyListView: the properties manager's list of properties over a
// PropertyListModel, painted by CategoryDropRow. Single selection (the
// chosen property); two kinds of drop:
//
// - tags dragged out of the tag table (PasteboardTypes::kTagIds), taken
//   only from a drag of this process (QDropEvent::source() set) and only on
//   a select property's row, which is highlighted while the drag is over
//   it. Data that is not a JSON array of ids does nothing.
// - property rows dragged within the list, which ask for a new order.
//
// The view changes nothing itself: it reports what was dropped.
//
// GUI thread only.
#include <QListView>

namespace frondel {

class PropertyListModel;

class PropertyListView final : public QListView
{
    Q_OBJECT

public:
    // The in-process format of dragged property rows: their positions in
    // the store's `fields` as decimal text separated by commas.
    static constexpr const char *kPropertyRowsFormat = "application/x-frondel-property-rows";

    PropertyListView(PropertyListModel &model, QWidget *parent = nullptr);

    PropertyListModel &listModel() const { return m_model; }

    // Whether a drag of `data` from `source` (nullptr: another process) may
    // drop tags on `row`.
    bool takesTagDrop(const QMimeData *data, const QObject *source, int row) const;
    // The drop of tags on `row`: decodes `data` and reports the ids when
    // takesTagDrop() holds and the data reads as ids; else nothing. Returns
    // whether ids were reported.
    bool dropTags(const QMimeData *data, const QObject *source, int row);
    // The position in the store's fields before which rows dropped at
    // `pos` (viewport coordinates) are inserted.
    int insertionOffset(const QPoint &pos) const;

signals:
    // Tags were dropped on the property of list row `row`.
    void tagIDsDropped(int row, const QList<qint64> &tagIDs);
    // Property rows at these positions of the store's fields were dropped
    // at insertion offset `to`.
    void moveRequested(const QList<int> &positions, int to);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool isRowDrag(const QDropEvent *event) const;
    void clearDragState();

    PropertyListModel &m_model;
    int m_dropLineOffset = -1; // the insertion offset shown while rows are dragged
};

} // namespace frondel
