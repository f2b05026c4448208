/*
 * Builds a small window-modal form whose Save button follows the name field. A click on Save
 * closes the dialog as accepted and then hands the name to the browser; Cancel just rejects.
 */
#include "Views/Browser/SaveViewDialog.h"

#include "Browser/BrowserState.h"
#include "Views/Common/TextStyle.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace frondel {

SaveViewDialog::SaveViewDialog(BrowserState &browser, QWidget *parent) : QDialog(parent), m_browser(browser)
{
    setObjectName(QStringLiteral("saveViewDialog"));
    setWindowTitle(QStringLiteral("Save View"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Save View"), this);
    title->setFont(TextStyle::font(TextStyle::Style::Headline));
    layout->addWidget(title);
    auto *message = new QLabel(QStringLiteral("Saves the current filter combination to the sidebar."), this);
    message->setWordWrap(true);
    layout->addWidget(message);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("viewName"));
    m_name->setPlaceholderText(QStringLiteral("View name"));
    layout->addWidget(m_name);
    auto *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    // As the default button, Save also answers the Return key. It starts disabled because
    // textChanged does not fire for the field's initial empty text.
    m_save->setDefault(true);
    m_save->setEnabled(false);
    layout->addWidget(buttons);

    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_save->setEnabled(!text.trimmed().isEmpty()); });
    // The work hangs on the button's click, not on the dialog's accepted signal, so accept()
    // called from elsewhere saves nothing.
    connect(m_save, &QPushButton::clicked, this, [this]() {
        if (m_name->text().trimmed().isEmpty())
            return;
        // The name is taken before closing. Slots connected directly to accepted or finished run
        // inside accept(), thus before the view is saved.
        const QString name = m_name->text();
        accept();
        m_browser.saveCurrentFiltersAsView(name);
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace frondel
