/*
 * Builds a small form whose two ways to create, the button and Return in the name field, meet in
 * create(). The picker's item data carries the property id, and chosenFieldId() turns it back into
 * an optional, with invalid data standing for "Tags". create() checks the name, closes the sheet
 * and only then calls the store.
 */
#include "Views/Sidebar/NewTagSheet.h"

#include "Store/LibraryStore.h"
#include "Support/NameText.h"
#include "Views/Common/TextStyle.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace frondel {

NewTagSheet::NewTagSheet(LibraryStore &store, std::optional<qint64> fieldId, QWidget *parent)
    : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("newTagSheet"));
    setWindowTitle(QStringLiteral("New Tag"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    auto *headline = new QLabel(QStringLiteral("New Tag"), this);
    headline->setFont(TextStyle::font(TextStyle::Style::Headline));
    column->addWidget(headline);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setFixedWidth(kFieldWidth);
    form->addRow(QStringLiteral("Name"), m_name);
    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("property"));
    m_picker->setFixedWidth(kFieldWidth);
    if (!store.tagsField())
        m_picker->addItem(QStringLiteral("Tags"), QVariant());
    for (const Field &field : store.selectFields()) {
        // A property without an id is left out, since its entry could not be told from "Tags".
        if (field.id)
            m_picker->addItem(field.name, QVariant(*field.id));
    }
    // "Tags", when offered, is the first entry.
    const int chosen = fieldId ? m_picker->findData(QVariant(*fieldId)) : 0;
    // findData() gives -1 for a property that is not in the list; max() turns that into 0, the
    // first entry.
    m_picker->setCurrentIndex(std::max(0, chosen));
    form->addRow(QStringLiteral("Property"), m_picker);
    column->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_create = new QPushButton(QStringLiteral("Create"), this);
    // Return belongs to the name field, which creates through create().
    for (QPushButton *button : {m_cancel, m_create})
        button->setAutoDefault(false);
    // The name starts empty and textChanged has not fired yet, so the disabled state is set by
    // hand.
    m_create->setEnabled(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);
    column->addLayout(buttons);

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_create->setEnabled(!NameText::trimmed(text).isEmpty());
    });
    // Return reaches create() even while the button is disabled, which is why create() tests for a
    // blank name itself.
    connect(m_name, &QLineEdit::returnPressed, this, &NewTagSheet::create);
    connect(m_create, &QPushButton::clicked, this, &NewTagSheet::create);
    connect(m_cancel, &QPushButton::clicked, this, &NewTagSheet::reject);
}

std::optional<qint64> NewTagSheet::chosenFieldId() const
{
    const QVariant value = m_picker->currentData();
    if (!value.isValid())
        return std::nullopt;
    return value.toLongLong();
}

void NewTagSheet::create()
{
    // The flag lets a sheet create at most one tag, even if create() is called again before the
    // closed sheet is deleted.
    if (m_done || NameText::trimmed(m_name->text()).isEmpty())
        return;
    m_done = true;
    // Name and property are read while the sheet is still open.
    const QString name = m_name->text();
    const std::optional<qint64> fieldId = chosenFieldId();
    // Closing also schedules deletion, but Qt deletes later, from the event loop, so m_store can
    // still be used on the next line.
    accept();
    m_store.createTag(name, fieldId, QString());
}

} // namespace frondel
