#pragma once
// ConditionRow: one condition of the filter builder: the subject picker,
// the controls of the condition's kind (tag mode, chips and add menu; yes/no
// state; scale operator and value; text mode, field and spinner;
// orientation; date operator and dates; status and AI-status pickers) in a
// wrapping row, and the remove button.
//
// The row keeps no copy of the filter: it shows the condition the builder
// hands it (setNode, which never writes) and sends every change to the
// builder as one whole new condition (Editor::replace), which becomes one
// assignment of the browser's filters.
//
// Text typed into a text condition is held as a draft and committed 300 ms
// after the last keystroke (Scheduler seam) or at once on Return; the first
// keystroke raises the browser's searching flag. The builder takes every
// row's draft into the tree before any other edit (takeDraft), so a pending
// text never lands on another condition; a mode change carries the draft
// with the new mode at once.
//
// GUI thread only. `store` and `browser` must outlive it.
#include "Browser/FilterTreeEdit.h"
#include "Models/FilterNode.h"
#include "Support/Scheduler.h"

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace frondel {

class BrowserState;
class FlowLayout;
class LibraryStore;
class MiniSpinner;

class ConditionRow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kCommitDelay{300};

    struct Editor
    {
        std::function<void(const FilterNode &)> replace; // this row's condition becomes the node
        std::function<void()> remove;                    // this row goes
        std::function<void()> commit;                    // drafts into the tree; unchanged: reload
    };

    ConditionRow(LibraryStore &store, BrowserState &browser, Editor editor, QWidget *parent = nullptr);

    void setEditor(Editor editor) { m_editor = std::move(editor); }
    const FilterTreeEdit::Path &path() const { return m_path; }
    void setPath(const FilterTreeEdit::Path &path) { m_path = path; }
    // Shows `node`; `force` rebuilds the controls also for an equal node
    // (the catalog's names changed). Writes nothing.
    void setNode(const FilterNode &node, bool force = false);
    const std::optional<FilterNode> &node() const { return m_node; }

    // The condition with the pending draft text written in, and the draft
    // and its commit dropped; nothing without a draft.
    std::optional<FilterNode> takeDraft();
    bool hasDraft() const { return m_draft.has_value(); }

    QComboBox *subjectPicker() const { return m_subject; }
    QPushButton *removeButton() const { return m_remove; }
    // The text field of a text condition, else nullptr.
    QLineEdit *textField() const { return m_text; }
    MiniSpinner *spinner() const { return m_spinner; }
    // The controls after the subject picker, in order.
    const QList<QWidget *> &controls() const { return m_controls; }
    void focusText();

private:
    void rebuildSubjectPicker();
    void rebuildControls();
    void clearControls();
    void addControl(QWidget *control);
    QComboBox *picker(const QString &name, const QString &title, const QStringList &items, int current,
                      std::function<void(int)> chosen);
    void buildTagControls(const FilterNode::Tags &tags);
    QToolButton *tagMenu(const FilterNode::Tags &tags, std::optional<qint64> current);
    void buildTextControls(const FilterNode::Text &text);
    void updateTextControls(const FilterNode::Text &text);
    void updateSpinner();
    void onTextEdited(const QString &text);
    void commitDraft();
    void write(const FilterNode &node);

    LibraryStore &m_store;
    BrowserState &m_browser;
    Editor m_editor;
    FilterTreeEdit::Path m_path;
    std::optional<FilterNode> m_node;

    FlowLayout *m_flow = nullptr;
    QComboBox *m_subject = nullptr;
    QPushButton *m_remove = nullptr;
    QList<QWidget *> m_controls;
    QComboBox *m_textMode = nullptr;
    QLineEdit *m_text = nullptr;
    MiniSpinner *m_spinner = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;

    std::optional<QString> m_draft;
    Scheduler::Handle m_commit;
};

} // namespace frondel
