/*
 * Builds the alert's widgets in the constructor and ends the dialog through confirm() or reject().
 * The two share m_done: the first to run sets it, closes the dialog and sends its signal, and a
 * later call returns at once. Return in the field and the confirming button both lead to
 * confirm(), while Cancel, Escape and the window's close lead to reject().
 */
#include "Views/Sidebar/SidebarNameDialog.h"

#include "Views/Common/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace frondel {

SidebarNameDialog::SidebarNameDialog(const Texts &texts, const QString &text, QWidget *parent)
    : QDialog(parent), m_texts(texts)
{
    setObjectName(QStringLiteral("sidebarNameDialog"));
    setWindowTitle(texts.title);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(300);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    auto *title = new QLabel(texts.title, this);
    title->setFont(TextStyle::font(TextStyle::Style::Headline));
    column->addWidget(title);
    if (!texts.message.isEmpty()) {
        auto *message = new QLabel(texts.message, this);
        message->setWordWrap(true);
        message->setFont(TextStyle::font(TextStyle::Style::Callout));
        column->addWidget(message);
    }
    m_name = new QLineEdit(text, this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setPlaceholderText(texts.fieldLabel);
    m_name->setAccessibleName(texts.fieldLabel);
    // The old text starts out selected, so typing replaces it.
    m_name->selectAll();
    column->addWidget(m_name);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_confirm = new QPushButton(texts.confirm, this);
    // Return is the field's: it confirms once, never through a default
    // button as well.
    for (QPushButton *button : {m_cancel, m_confirm})
        button->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(m_name, &QLineEdit::returnPressed, this, &SidebarNameDialog::confirm);
    connect(m_confirm, &QPushButton::clicked, this, &SidebarNameDialog::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &SidebarNameDialog::reject);
}

void SidebarNameDialog::confirm()
{
    if (m_done)
        return;
    // Set before the dialog closes, because closing can call back into reject(), which would then
    // send the second signal.
    m_done = true;
    const QString text = m_name->text();
    // The dialog is hidden before the signal goes out, so a slot that opens another window does
    // not find this one still showing. WA_DeleteOnClose deletes only later, from the event loop,
    // so emitting here still works.
    QDialog::accept();
    emit confirmed(text);
}

void SidebarNameDialog::reject()
{
    if (m_done)
        return;
    m_done = true;
    QDialog::reject();
    emit cancelled();
}

} // namespace frondel
