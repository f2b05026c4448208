#pragma once
// TagEditorSheet: the window-modal sheet that edits one tag: its name, the
// select property it belongs to, its colour (the eleven swatches and "No
// color") and its description. It writes nothing itself: Save hands the
// values as typed to `onSave` and closes at once.
//
// Save is disabled while the name, trimmed of spaces and tabs, is empty, or
// while another tag of the property chosen in the picker has that name
// (ignoring letter case); the clash is named in red under the field. The
// swatch whose text equals the chosen colour exactly carries a checkmark.
//
// GUI thread only. `store` must outlive the sheet. Open it with open().
#include "Models/FieldOption.h"

#include <QAbstractButton>
#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace frondel {

class LibraryStore;

// One colour choice of the sheet: a circle filled with its colour, or
// outlined for "No color", with a checkmark while it is the chosen one.
class TagSwatch final : public QAbstractButton
{
    Q_OBJECT

public:
    TagSwatch(std::optional<QString> hex, const QString &name, QWidget *parent = nullptr);
    const std::optional<QString> &hex() const { return m_hex; }
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }
    QSize sizeHint() const override { return QSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_hex;
    bool m_marked = false;
};

class TagEditorSheet final : public QDialog
{
    Q_OBJECT

public:
    struct Values
    {
        QString name; // as typed
        qint64 fieldId = 0;
        std::optional<QString> colorHex;
        QString description; // as typed
    };
    using SaveAction = std::function<void(const Values &)>;

    static constexpr int kWidth = 360;

    TagEditorSheet(const LibraryStore &store, const FieldOption &tag, SaveAction onSave, QWidget *parent);

    const FieldOption &tag() const { return m_tag; }
    Values values() const;
    // The tag of the chosen property whose name the typed one repeats, or
    // none.
    std::optional<FieldOption> clash() const;

    QLineEdit *nameField() const { return m_name; }
    QLabel *clashLabel() const { return m_clash; }
    QComboBox *propertyPicker() const { return m_property; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The eleven colour swatches in palette order, then "No color".
    const QList<TagSwatch *> &swatches() const { return m_swatches; }
    // Chooses a colour as a click on its swatch does (none: "No color").
    void chooseColor(const std::optional<QString> &hex);

    void save();

private:
    void refresh();

    const LibraryStore &m_store;
    FieldOption m_tag;
    SaveAction m_onSave;
    std::optional<QString> m_colorHex;
    QLineEdit *m_name = nullptr;
    QLabel *m_clash = nullptr;
    QComboBox *m_property = nullptr;
    QList<TagSwatch *> m_swatches;
    QPlainTextEdit *m_description = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace frondel
