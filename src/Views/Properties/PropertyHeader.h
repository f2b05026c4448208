#pragma once
// PropertyHeader: the head of the properties manager's tag pane while one
// property is chosen: its type symbol, name, type label, the "Manual" badge
// of a manual property, Edit… and Delete, and an editor for the property's
// description.
//
// The description saves itself 0.5 s after the last change (a wait on the
// Scheduler, cancelled by each change), and when the header is hidden or
// destroyed; switching to another property drops a pending save. A save
// writes the text trimmed of white space and line breaks, and nothing when
// that equals the stored description. The header never writes text the user
// did not type over a newer description: while the user has no unsaved
// edit, a description changed elsewhere replaces the editor's text.
//
// GUI thread only. `store` must outlive the header.
#include "Models/Field.h"
#include "Support/Scheduler.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace frondel {

class LibraryStore;

class PropertyHeader final : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSaveDelay{500};
    static constexpr const char *kPlaceholder = "Describe what this property means…";

    PropertyHeader(LibraryStore &store, QWidget *parent = nullptr);
    ~PropertyHeader() override;

    // The property shown; called with the catalog's current copy on every
    // catalog change. Another id drops a pending save and shows that
    // property's description.
    void setField(const Field &field);
    const Field &field() const { return m_field; }

    // Saves the edited description now (see above).
    void commit();
    // Forgets a pending save without saving (the property is gone).
    void dropPending();

    std::function<void()> onEdit;
    std::function<void()> onDelete;

    QPlainTextEdit *descriptionEditor() const { return m_editor; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *typeLabel() const { return m_type; }
    QWidget *manualBadge() const { return m_manual; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *deleteButton() const { return m_delete; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    // Puts `text` into the editor as the program's own change: it starts
    // the delayed save (which then only trims the stored text) but marks no
    // user edit.
    void showText(const QString &text);
    void onTextChanged();

    LibraryStore &m_store;
    Field m_field;
    bool m_hasField = false;
    bool m_settingText = false;
    bool m_userEdited = false; // typed since the last save or take-up
    Scheduler::Handle m_saveTask;

    QLabel *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_type = nullptr;
    QWidget *m_manual = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_delete = nullptr;
    QPlainTextEdit *m_editor = nullptr;
};

} // namespace frondel
