#pragma once
// SidebarDialogs: the sidebar's naming dialogs and what each ends in: the
// three renames ("Rename View", "Rename Category", "Rename Tag"), "New
// Property" (made from a tag's "Move to Property" menu, it takes that tag
// along) and the "New Tag" sheet. The row menus open them; each ends in the
// store's own operation with the text as typed, and the store trims,
// decides and reports failures as the window's error alert.
//
// One dialog at a time: opening another closes the one that is open (it
// ends as if cancelled). Every dialog is window-modal over the sidebar's
// window and shown with open(), never exec(), so nothing blocks.
//
// The record a dialog acts on is the one its opener handed in; the dialog's
// state lives until it closes.
//
// GUI thread only. `store` and `host` must outlive it (the host owns it).
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Models/SavedView.h"

#include <QObject>
#include <QPointer>
#include <optional>

class QWidget;

namespace frondel {

class LibraryStore;
class NewTagSheet;
class SidebarNameDialog;

class SidebarDialogs final : public QObject
{
    Q_OBJECT

public:
    SidebarDialogs(LibraryStore &store, QWidget *host);

    void renameView(const SavedView &view);
    void renameCategory(const Field &field);
    void renameTag(const FieldOption &tag);
    // "New Tag" with `fieldId` chosen.
    void newTag(std::optional<qint64> fieldId);
    // "New Property"; on "Create" the new property takes `pendingTag`.
    void newCategory(const FieldOption &pendingTag);

    // The open naming alert or New Tag sheet, else nullptr.
    SidebarNameDialog *nameDialog() const;
    NewTagSheet *newTagSheet() const;

    // "Create" of "New Property": a name that is blank once trimmed does
    // nothing (the pending tag is forgotten). Otherwise the store creates a
    // multi-select property of that name (placed last; a taken name is its
    // "Couldn't Create Field"), and then, whatever it answered, the tag
    // moves into the first select property whose name equals the trimmed
    // name exactly, when there is one.
    void createCategory(const QString &name, const std::optional<FieldOption> &pendingTag);

private:
    // Closes whatever dialog is open, as a cancel.
    void closeOpenDialog();
    void presentName(SidebarNameDialog *dialog);

    LibraryStore &m_store;
    QWidget *m_host;
    QPointer<SidebarNameDialog> m_nameDialog;
    QPointer<NewTagSheet> m_newTagSheet;
};

} // namespace frondel
