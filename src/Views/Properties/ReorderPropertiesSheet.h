#pragma once
// ReorderPropertiesSheet: the window-modal sheet listing every property in
// the store's order, to be dragged into a new order (the order of the
// sidebar and every clip's property panels). Each drop is saved at once
// through LibraryStore::reorderFields with the whole reordered list, and
// the list redraws from the store's republished catalog; "Done" closes.
//
// GUI thread only. `store` must outlive the sheet. Open it with open().
#include <QDialog>

class QListWidget;
class QPushButton;

namespace frondel {

class LibraryStore;

class ReorderPropertiesSheet final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 380;

    ReorderPropertiesSheet(LibraryStore &store, QWidget *parent);

    // What a drop does: the properties at these positions of the store's
    // list move to insertion offset `to`.
    void moveRows(const QList<int> &positions, int to);

    QListWidget *list() const { return m_list; }
    QPushButton *doneButton() const { return m_done; }
    // The names as listed, top to bottom.
    QStringList names() const;

private:
    void rebuild();

    LibraryStore &m_store;
    QListWidget *m_list = nullptr;
    QPushButton *m_done = nullptr;
};

} // namespace frondel
