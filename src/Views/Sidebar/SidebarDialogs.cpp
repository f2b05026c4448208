/*
 * Builds the sidebar's naming dialogs and ties their confirmation to store calls. An opener first
 * runs closeOpenDialog(), then creates a dialog parented to the host's window and opens it, so it
 * returns at once and the rename or creation runs later from the confirmed signal. The two
 * QPointers are the state the openers share; they turn null by themselves when a dialog is
 * destroyed. "New Property" takes one step more: its confirmation goes through createCategory(),
 * which also moves the waiting tag.
 */
#include "Views/Sidebar/SidebarDialogs.h"

#include "Store/LibraryStore.h"
#include "Support/NameText.h"
#include "Views/Sidebar/NewTagSheet.h"
#include "Views/Sidebar/SidebarNameDialog.h"

#include <QWidget>

namespace frondel {

namespace {

SidebarNameDialog::Texts renameTexts(const char *title)
{
    return {QString::fromUtf8(title), QString(), QStringLiteral("Name"), QStringLiteral("Rename")};
}

} // namespace

SidebarDialogs::SidebarDialogs(LibraryStore &store, QWidget *host) : QObject(host), m_store(store), m_host(host) {}

SidebarNameDialog *SidebarDialogs::nameDialog() const { return m_nameDialog.data(); }

NewTagSheet *SidebarDialogs::newTagSheet() const { return m_newTagSheet.data(); }

void SidebarDialogs::closeOpenDialog()
{
    // The member is cleared before reject(), so a handler that runs during the reject already sees
    // no open dialog.
    if (SidebarNameDialog *dialog = m_nameDialog) {
        m_nameDialog = nullptr;
        dialog->reject();
    }
    if (NewTagSheet *sheet = m_newTagSheet) {
        m_newTagSheet = nullptr;
        sheet->reject();
    }
}

void SidebarDialogs::presentName(SidebarNameDialog *dialog)
{
    m_nameDialog = dialog;
    dialog->open();
}

void SidebarDialogs::renameView(const SavedView &view)
{
    closeOpenDialog();
    auto *dialog = new SidebarNameDialog(renameTexts("Rename View"), view.name, m_host->window());
    // The view is captured by value, so the rename gets the record as it was when the dialog
    // opened, even if the store has reloaded its list since.
    connect(dialog, &SidebarNameDialog::confirmed, this,
            [this, view](const QString &text) { m_store.renameView(view, text); });
    presentName(dialog);
}

void SidebarDialogs::renameCategory(const Field &field)
{
    closeOpenDialog();
    auto *dialog = new SidebarNameDialog(renameTexts("Rename Category"), field.name, m_host->window());
    connect(dialog, &SidebarNameDialog::confirmed, this,
            [this, field](const QString &text) { m_store.renameField(field, text); });
    presentName(dialog);
}

void SidebarDialogs::renameTag(const FieldOption &tag)
{
    closeOpenDialog();
    auto *dialog = new SidebarNameDialog(renameTexts("Rename Tag"), tag.name, m_host->window());
    connect(dialog, &SidebarNameDialog::confirmed, this,
            [this, tag](const QString &text) { m_store.renameTag(tag, text); });
    presentName(dialog);
}

void SidebarDialogs::newCategory(const FieldOption &pendingTag)
{
    closeOpenDialog();
    const SidebarNameDialog::Texts texts{QStringLiteral("New Property"),
                                         QStringLiteral("Properties group related tags, e.g. “Vibe” or “Location”."),
                                         QStringLiteral("Property name"), QStringLiteral("Create")};
    auto *dialog = new SidebarNameDialog(texts, QString(), m_host->window());
    connect(dialog, &SidebarNameDialog::confirmed, this,
            [this, pendingTag](const QString &text) { createCategory(text, pendingTag); });
    presentName(dialog);
}

void SidebarDialogs::newTag(std::optional<qint64> fieldId)
{
    closeOpenDialog();
    m_newTagSheet = new NewTagSheet(m_store, fieldId, m_host->window());
    m_newTagSheet->open();
}

void SidebarDialogs::createCategory(const QString &name, const std::optional<FieldOption> &pendingTag)
{
    const QString trimmed = NameText::trimmed(name);
    // "  Vibe " goes on as "Vibe", while "   " stops here.
    if (trimmed.isEmpty() || !m_store.hasLibrary())
        return;
    m_store.createField(trimmed, FieldType::MultiSelect, QString(), ScaleSymbol::Star, FieldAIMode::Ai, false);
    if (!pendingTag)
        return;
    // The property is found again by its name. Returning after the first match moves the tag once
    // and ends the walk over the store's list as soon as the store has been changed.
    for (const Field &field : m_store.selectFields()) {
        if (field.name == trimmed) {
            m_store.setField(field, *pendingTag);
            return;
        }
    }
}

} // namespace frondel
