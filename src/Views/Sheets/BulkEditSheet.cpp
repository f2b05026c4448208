#include "Views/Sheets/BulkEditSheet.h"

#include "Browser/BrowserState.h"
#include "Store/LibraryStore.h"
#include "Store/PropertyDraft.h"
#include "Views/Common/ChangeNotesList.h"
#include "Views/Common/MixedMark.h"
#include "Views/Common/TextStyle.h"
#include "Views/Inspector/DraftNameField.h"
#include "Views/Inspector/DraftTextBox.h"
#include "Views/Inspector/PropertyPanel.h"
#include "Views/Inspector/SelectionMosaic.h"
#include "Views/Inspector/StorePropertyPanel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace frondel {

namespace {

QLabel *quiet(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyle::font(TextStyle::Style::Caption2));
    TextStyle::setColor(label, TextStyle::tertiary(parent->palette()));
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

BulkEditSheet::BulkEditSheet(LibraryStore &store, BrowserState &browser, const QSet<QString> &itemIDs, QWidget *parent)
    : QDialog(parent), m_store(store), m_browser(browser), m_itemIDs(itemIDs)
{
    setWindowTitle(QStringLiteral("Edit Clips"));
    setFixedWidth(kWidth);
    m_draft = new PropertyDraft(itemIDs, std::nullopt, this);
    const int n = int(itemIDs.size());
    const QList<LibraryEntry> entries = browser.entries(itemIDs);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto *header = new QVBoxLayout();
    header->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Edit %1 clips").arg(n), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(TextStyle::font(TextStyle::Style::Headline));
    auto *explanation = new QLabel(
        QStringLiteral("A change goes onto every one of them. Anything you leave alone stays as it is on each clip."), this);
    explanation->setWordWrap(true);
    explanation->setFont(TextStyle::font(TextStyle::Style::Callout));
    TextStyle::setColor(explanation, TextStyle::secondary(palette()));
    header->addWidget(title);
    header->addWidget(explanation);
    column->addLayout(header);

    m_mosaic = new SelectionMosaic(store, 8, 8, 44, this);
    m_mosaic->setEntries(entries);
    column->addWidget(m_mosaic);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMinimumHeight(kMinimumScrollHeight);
    m_scroll->setMaximumHeight(kMaximumScrollHeight);
    auto *content = new QWidget(m_scroll);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 4, 0);
    stack->setSpacing(14);

    // The name block.
    QSet<QString> names;
    QSet<QString> descriptions;
    for (const LibraryEntry &entry : entries) {
        names.insert(entry.clip.name);
        descriptions.insert(entry.clip.description);
    }
    m_namesMixed = names.size() >= 2;
    const bool descriptionsMixed = descriptions.size() >= 2;
    const QString commonName = names.size() == 1 ? *names.cbegin() : QString();
    const QString commonDescription = descriptions.size() == 1 ? *descriptions.cbegin() : QString();
    m_namePrompt = (m_namesMixed ? QStringLiteral("Mixed — type to name all ") : QStringLiteral("Name for all "))
                   + QString::number(n);
    auto *nameBlock = new QVBoxLayout();
    nameBlock->setSpacing(4);
    auto *nameHeader = new QHBoxLayout();
    nameHeader->setSpacing(6);
    auto *nameTitle = new QLabel(QStringLiteral("Name"), content);
    nameTitle->setFont(TextStyle::sized(11, QFont::Bold));
    nameHeader->addWidget(nameTitle);
    if (m_namesMixed)
        nameHeader->addWidget(new MixedMark(content));
    nameHeader->addStretch(1);
    nameBlock->addLayout(nameHeader);
    m_name = new DraftNameField(*m_draft, commonName, m_namePrompt, content);
    nameBlock->addWidget(m_name);
    if (m_namesMixed)
        nameBlock->addWidget(quiet(QStringLiteral("The clips have different names; typing here renames them all."), content));
    m_nameNotes = new ChangeNotesList(content);
    nameBlock->addWidget(m_nameNotes);
    stack->addLayout(nameBlock);

    // The description block.
    auto *descriptionBlock = new QVBoxLayout();
    descriptionBlock->setSpacing(4);
    m_description = new DraftTextBox(
        *m_draft, commonDescription, QStringLiteral("Description"),
        (descriptionsMixed ? QStringLiteral("Mixed — type to describe all ") : QStringLiteral("Description for all "))
            + QString::number(n),
        descriptionsMixed, content);
    descriptionBlock->addWidget(m_description);
    if (descriptionsMixed)
        descriptionBlock->addWidget(
            quiet(QStringLiteral("The clips have different descriptions; typing here replaces them all."), content));
    m_descriptionNotes = new ChangeNotesList(content);
    descriptionBlock->addWidget(m_descriptionNotes);
    stack->addLayout(descriptionBlock);

    stack->addWidget(divider(content));

    m_panel = new StorePropertyPanel(store, content);
    m_panel->setHeader(QStringLiteral("Properties"),
                       QStringLiteral("Solid chips are on every clip, dimmed on some — click a dimmed one to put it on all."));
    m_panel->setItemIDs(itemIDs);
    m_panel->setEditable(true);
    m_panel->setDraft(m_draft);
    stack->addWidget(m_panel);
    stack->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    column->addWidget(divider(this));

    auto *footer = new QHBoxLayout();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    footer->addWidget(m_cancel);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setFont(TextStyle::font(TextStyle::Style::Callout));
    m_count->setContentsMargins(6, 0, 0, 0);
    TextStyle::setColor(m_count, TextStyle::secondary(palette()));
    footer->addWidget(m_count);
    footer->addStretch(1);
    m_apply = new QPushButton(QStringLiteral("Apply to %1 Clips").arg(n), this);
    m_apply->setDefault(true);
    footer->addWidget(m_apply);
    column->addLayout(footer);

    connect(m_cancel, &QPushButton::clicked, this, &BulkEditSheet::reject);
    connect(m_apply, &QPushButton::clicked, this, &BulkEditSheet::apply);
    for (auto signal : {&PropertyDraft::addedTagIDsChanged, &PropertyDraft::removedTagIDsChanged,
                        &PropertyDraft::scalarsChanged, &PropertyDraft::nameChanged, &PropertyDraft::descriptionChanged})
        connect(m_draft, signal, this, &BulkEditSheet::refreshChanges);
    // Text typed into a property counts at every keystroke, not only once
    // its block has saved it into the draft.
    connect(m_panel->panel(), &PropertyPanel::unsavedEditsChanged, this, &BulkEditSheet::refreshChanges);
    // Clips edited elsewhere change what the notes count.
    connect(&store, &LibraryStore::revisionChanged, this, &BulkEditSheet::refreshChanges);
    refreshChanges();
}

QString BulkEditSheet::countText() const
{
    return m_count->text();
}

void BulkEditSheet::refreshChanges()
{
    if (m_closed)
        return;
    // The clips' tags and values are read once per republish, not at every
    // keystroke of a draft edit.
    m_changes = BulkChanges(*m_draft, m_browser.entries(m_itemIDs), m_store, m_clips,
                            m_panel->panel()->unsavedEdits());
    m_nameNotes->setNotes(m_changes.nameNotes());
    m_descriptionNotes->setNotes(m_changes.descriptionNotes());
    m_panel->setChangeNotes(m_changes.changeNotes());
    m_count->setText(BulkChanges::countText(m_changes.count()));
    // A disabled default button ignores Return.
    m_apply->setEnabled(m_changes.count() > 0);
}

void BulkEditSheet::apply()
{
    if (m_closed)
        return;
    // Text typed under the save delay goes into the draft first (the draft
    // also announces the apply to its editors).
    m_panel->panel()->commitPendingEdits();
    if (m_changes.count() == 0)
        return;
    m_draft->apply(m_store);
    close(QDialog::Accepted);
}

void BulkEditSheet::reject()
{
    close(QDialog::Rejected);
}

void BulkEditSheet::close(int result)
{
    if (m_closed)
        return;
    m_closed = true;
    // The panel keeps the draft: a text block saving as it goes writes into
    // the draft (dropped with the sheet), never into the library.
    m_browser.setShowBulkEdit(false);
    done(result);
}

} // namespace frondel
