#pragma once
// StatusDropdown: the status control at the head of the inspectors. It
// shows the one status of the batch ("New", "Draft", "Ready", "Archived"
// with their symbols and colours) or "Mixed" when the clips differ, on a
// rounded plate of its colour at 0.16, as wide as offered and 22 high; a
// press opens the status entries (StatusMenuItems) for the batch. The help
// tooltip names the shortcut of "Mark as Ready".
//
// CloseSelectionButton: the round "xmark" button that clears the window's
// selection ("Deselect (Esc)"); it carries no shortcut of its own.
//
// GUI thread only. The store and the browser state must outlive them.
#include "Store/ClipBatch.h"

#include <QAbstractButton>
#include <QToolButton>

class QMenu;

namespace frondel {

class BrowserState;
class LibraryStore;

class StatusDropdown final : public QAbstractButton
{
    Q_OBJECT

public:
    struct Look
    {
        QString text;
        QString symbol;
        QColor color;
        QString help;
        friend bool operator==(const Look &, const Look &) = default;
    };
    static Look look(const ClipBatch &batch);

    StatusDropdown(LibraryStore &store, QWidget *parent = nullptr);
    void setBatch(const ClipBatch &batch);
    const Look &currentLook() const { return m_look; }
    QMenu *menu() const { return m_menu; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openMenu();

    LibraryStore &m_store;
    ClipBatch m_batch;
    Look m_look;
    QMenu *m_menu = nullptr;
};

class CloseSelectionButton final : public QToolButton
{
    Q_OBJECT

public:
    static QString help();
    CloseSelectionButton(BrowserState &browser, QWidget *parent = nullptr);
};

} // namespace frondel
