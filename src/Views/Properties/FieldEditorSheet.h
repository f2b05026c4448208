#pragma once
// FieldEditorSheet: the window-modal sheet that creates a property ("New
// Property", button "Create") or edits one ("Edit Property", "Save"). It
// edits the name, the type, the shape of a scale, whether a text takes
// several lines, whether the property is manual, and the description, in
// its own fields; it writes nothing itself. Save hands the six values, as
// typed, to `onSave` and closes at once.
//
// Type rules: creating offers every type; editing a select property offers
// the two select types; editing a yes/no, text or scale property shows only
// its type, disabled. "Shape" shows only for a scale, "Paragraph" only for a
// text. Save is disabled while the name, trimmed of spaces and tabs, is
// empty.
//
// GUI thread only. Open it with open().
#include "Models/Field.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace frondel {

class FieldEditorSheet final : public QDialog
{
    Q_OBJECT

public:
    struct Values
    {
        QString name; // as typed
        FieldType type = FieldType::MultiSelect;
        QString description; // as typed
        ScaleSymbol scaleSymbol = ScaleSymbol::Star;
        FieldAIMode aiMode = FieldAIMode::Ai;
        bool multiline = false;
    };
    using SaveAction = std::function<void(const Values &)>;

    static constexpr int kWidth = 360;

    // `field` none: create. The sheet is shown over `parent`'s window.
    FieldEditorSheet(const std::optional<Field> &field, SaveAction onSave, QWidget *parent);

    // The values as the fields hold them now.
    Values values() const;
    // The label of a shape choice ("Stars", "Hearts" …).
    static QString shapeLabel(ScaleSymbol symbol);

    QLineEdit *nameField() const { return m_name; }
    QComboBox *typePicker() const { return m_type; }
    QComboBox *shapePicker() const { return m_shape; }
    QCheckBox *paragraphBox() const { return m_paragraph; }
    QCheckBox *manualBox() const { return m_manual; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Whether the Shape row and the Paragraph block are shown (by the type).
    bool isShapeShown() const;
    bool isParagraphShown() const;

    // Save pressed: hands the values over and closes.
    void save();

private:
    void updateRows();

    SaveAction m_onSave;
    QLineEdit *m_name = nullptr;
    QComboBox *m_type = nullptr;
    QWidget *m_shapeRow = nullptr;
    QComboBox *m_shape = nullptr;
    QWidget *m_paragraphBlock = nullptr;
    QCheckBox *m_paragraph = nullptr;
    QCheckBox *m_manual = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace frondel
