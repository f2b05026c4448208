#pragma once
// TextPropertyBlock: one text property of the clips behind a PropertyTarget:
// its name (with ManualMark and MixedMark), a field or a read-out, and the
// property's change notes. Typing saves through the target's setScalar 600
// ms after the last keystroke (a Scheduler wait), at once on Return, before
// the block takes a target of another scope, and when the block goes.
// Saving sends the text trimmed of white space and line breaks; a blank
// text clears the value. A save happens only when the text differs from
// the seed: the text last taken from the target or last saved.
//
// Return saves and is consumed (it never reaches a dialog's default
// button); Escape only drops the field's focus. In a multi-line field
// Shift+Return starts a new line.
//
// GUI thread only.
#include "Support/Scheduler.h"
#include "Store/PropertyDraft.h"
#include "Store/PropertyTarget.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace frondel {

class ChangeNotesList;
class MixedMark;

class TextPropertyBlock final : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSaveDelay{600};

    TextPropertyBlock(const Field &field, const PropertyTarget &target, bool editable, QWidget *parent = nullptr);
    ~TextPropertyBlock() override;

    // Takes new values from the target when this property's (text, mixed)
    // pair changed; a target of another scope first gets the unsaved text
    // through the old one.
    void setTarget(const PropertyTarget &target);
    const Field &field() const { return m_field; }

    // Saves the typed text when it differs from the seed.
    void commit();
    // Restarts the wait before commit().
    void scheduleSave();
    bool hasPendingSave() const { return m_saveTask.isActive(); }
    // What commit() would write now (the trimmed text, or a clear when
    // nothing is left); none when the text equals the seed. An owner that
    // counts changes or enables a button counts this too, so typing acts
    // at once rather than after the save delay.
    std::optional<PropertyDraft::ScalarEdit> unsavedEdit() const;

    QString draft() const { return m_draft; }
    // The field (editable mode): a QLineEdit, or a QPlainTextEdit for a
    // multi-line property.
    QWidget *editor() const;
    QLineEdit *lineEditor() const { return m_line; }
    QPlainTextEdit *textEditor() const { return m_text; }
    QString placeholder() const;
    QLabel *readout() const { return m_readout; }

signals:
    // The user changed the text (emitted on every keystroke, before the
    // save), or the typed text was dropped for new values from the target.
    void unsavedTextChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void takeFromTarget(bool force);
    void onTextEdited(const QString &text);
    void fitTextHeight();
    std::optional<QString> stored() const;
    bool isMixed() const;

    Field m_field;
    PropertyTarget m_target;
    const bool m_editable;
    QString m_draft;
    QString m_seed;
    std::optional<QString> m_takenStored;
    bool m_takenMixed = false;
    bool m_updating = false;
    Scheduler::Handle m_saveTask;

    MixedMark *m_mixed = nullptr;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_readout = nullptr;
    ChangeNotesList *m_notes = nullptr;
};

} // namespace frondel
