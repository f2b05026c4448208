#pragma once
// NewTagSheet: "New Tag": a name (240 wide) and the property to put the tag
// in (240 wide): "Tags" first, standing for the loose Tags property, only
// while the library has none (the store then makes it), then every select
// property in the store's order. "Create" is disabled while the name
// trimmed of spaces and tabs is empty; Return in the name field creates the
// same way and does nothing for a blank name.
//
// Creating hands the name as typed, the chosen property and an empty
// description to LibraryStore::createTag() and closes, whatever the store
// answered (a failure is the window's error alert). "Cancel", Escape and the
// window's close create nothing. The sheet deletes itself once closed.
//
// Window-modal, shown with open() by its owner. GUI thread only; `store`
// must outlive it.
#include <QDialog>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace frondel {

class LibraryStore;

class NewTagSheet final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kFieldWidth = 240;

    // Starts with an empty name and `fieldId` chosen (none: "Tags", when
    // offered; a property not offered: the first entry).
    NewTagSheet(LibraryStore &store, std::optional<qint64> fieldId, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QComboBox *propertyPicker() const { return m_picker; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The property chosen now; none for "Tags".
    std::optional<qint64> chosenFieldId() const;

    // Creates the tag and closes; a blank name does nothing.
    void create();

private:
    LibraryStore &m_store;
    QLineEdit *m_name = nullptr;
    QComboBox *m_picker = nullptr;
    QPushButton *m_create = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_done = false;
};

} // namespace frondel
