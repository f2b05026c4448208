#pragma once
// TagTableView: the properties manager's tag table: rows selectable several
// at a time, sortable by clicking a header, draggable as tag ids, and the
// Delete key (or Backspace) asking to delete the selection.
//
// A drag carries PasteboardTypes::kTagIds with the ids that `dragIDs` gives
// for the pressed row, captured when the drag starts.
//
// GUI thread only.
#include <QTableView>
#include <functional>

namespace frondel {

class TagTableView final : public QTableView
{
    Q_OBJECT

public:
    explicit TagTableView(QWidget *parent = nullptr);

    // The ids a drag that starts on the row of tag `pressedID` carries.
    std::function<QList<qint64>(qint64 pressedID)> dragIDs;

signals:
    void deletePressed();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace frondel
