/*
 * Turns a fixed list of statuses into menu actions that write straight to the store. make() wraps
 * the same entries in a titled submenu, so both kinds of menu behave alike.
 */
#include "Views/Common/StatusMenu.h"

#include "Store/LibraryStore.h"
#include "Views/Common/ColorDot.h"
#include "Views/Common/StatusTag.h"
#include "Views/Common/SymbolIcons.h"

#include <QMenu>

namespace frondel {

namespace StatusMenuItems {

QList<Item> items()
{
    return {{ClipStatus::Draft, QStringLiteral("Draft"), StatusColors::of(ClipStatus::Draft)},
            {ClipStatus::Ready, QStringLiteral("Ready"), StatusColors::of(ClipStatus::Ready)},
            {ClipStatus::Archive, QStringLiteral("Archived"), StatusColors::of(ClipStatus::Archive)}};
}

void fill(QMenu &menu, LibraryStore &store, const ClipBatch &batch)
{
    for (const Item &item : items()) {
        QAction *action = menu.addAction(ColorDot::icon(item.dot, 9), item.title);
        action->setIconVisibleInMenu(true);
        const ClipStatus status = item.status;
        const QSet<QString> ids = batch.all;
        // The lambda holds its own copy of the ids, so a pick acts on the batch as it was when the
        // menu was filled; a changed selection needs a new fill. The store is captured by
        // reference.
        QObject::connect(action, &QAction::triggered, &menu, [&store, status, ids]() { store.setStatus(status, ids); });
    }
}

} // namespace StatusMenuItems

namespace StatusMenu {

QMenu *make(LibraryStore &store, const ClipBatch &batch, QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("Status"), parent);
    // Without a parent there is no palette to ask, so the symbol falls back to black; the caller
    // then also owns the menu.
    menu->setIcon(SymbolIcons::icon(QStringLiteral("tag"), parent ? parent->palette().color(QPalette::ButtonText)
                                                                   : QColor(Qt::black)));
    menu->setToolTip(QString::fromUtf8(kHelp));
    menu->setToolTipsVisible(true);
    StatusMenuItems::fill(*menu, store, batch);
    return menu;
}

} // namespace StatusMenu
} // namespace frondel
