#pragma once
// SidebarNameDialog: the sidebar's small naming alert: a title, an optional
// message, one text field and two buttons, the confirming one ("Rename",
// "Create") and "Cancel". It serves "Rename View", "Rename Category",
// "Rename Tag" and "New Property".
//
// It checks nothing: the confirming button and Return in the field hand the
// text as typed to `confirmed` and close; the store trims and decides.
// "Cancel", Escape and the window's close give `cancelled`. Either way the
// dialog closes and deletes itself; exactly one of the two signals is sent.
//
// Window-modal, shown with open() by its owner. GUI thread only.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace frondel {

class SidebarNameDialog final : public QDialog
{
    Q_OBJECT

public:
    struct Texts
    {
        QString title;       // "Rename Tag"
        QString message;     // empty: none
        QString fieldLabel;  // "Name"
        QString confirm;     // "Rename"
    };

    SidebarNameDialog(const Texts &texts, const QString &text, QWidget *parent = nullptr);

    QString title() const { return m_texts.title; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    void reject() override;

signals:
    void confirmed(const QString &text);
    void cancelled();

private:
    void confirm();

    const Texts m_texts;
    QLineEdit *m_name = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_done = false;
};

} // namespace frondel
