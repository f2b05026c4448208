#pragma once
// SaveViewDialog: "Save View": names a new saved view for the current
// filters and look. "Save" is enabled only while the name, trimmed of white
// space, is not empty (the store refuses a blank name too); it hands the
// name as typed to the browser. "Cancel" does nothing else.
//
// GUI thread only. `browser` must outlive it.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace frondel {

class BrowserState;

class SaveViewDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit SaveViewDialog(BrowserState &browser, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    BrowserState &m_browser;
    QLineEdit *m_name = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace frondel
