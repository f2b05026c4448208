#pragma once
// The status entries of every status control (the inspectors' dropdown,
// the clip context menu's "Status" submenu): "Draft", "Ready", "Archived",
// in this order, each with its 9-point colour dot. A pick sets the status of
// every clip of the batch at once, with no confirmation; the entries carry
// no mark of the current status and are never disabled. "New" is never
// offered: a clip goes back to New only by a reset.
//
// GUI thread only. The store must outlive the menus.
#include "Models/ClipStatus.h"
#include "Store/ClipBatch.h"

#include <QColor>
#include <QList>
#include <QString>

class QMenu;
class QWidget;

namespace frondel {

class LibraryStore;

namespace StatusMenuItems {

struct Item
{
    ClipStatus status;
    QString title;
    QColor dot;
    friend bool operator==(const Item &, const Item &) = default;
};

QList<Item> items();
// Appends the entries to `menu`, acting on `batch.all`.
void fill(QMenu &menu, LibraryStore &store, const ClipBatch &batch);

} // namespace StatusMenuItems

namespace StatusMenu {

constexpr const char *kHelp = "Where the clips stand: Draft, Ready or Archived";
// The "Status" submenu (tag symbol, the help tooltip) of `parent`.
QMenu *make(LibraryStore &store, const ClipBatch &batch, QWidget *parent);

} // namespace StatusMenu
} // namespace frondel
