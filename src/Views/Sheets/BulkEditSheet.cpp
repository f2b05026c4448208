#include "Views/Sheets/BulkEditSheet.h"

#include "Browser/BrowserState.h"
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Store/ClipBatch.h"
#include "Store/ClipProperties.h"
#include "Support/OffThread.h"
#include "Store/LibraryStore.h"
#include "Store/PropertyDraft.h"
#include "Views/Common/ChangeNotesList.h"
#include "Views/Common/MiniSpinner.h"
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
#include <QThreadPool>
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
    column->addWidget(m_mosaic);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMinimumHeight(kMinimumScrollHeight);
    m_scroll->setMaximumHeight(kMaximumScrollHeight);
    m_content = new QWidget(m_scroll);
    m_stack = new QVBoxLayout(m_content);
    m_stack->setContentsMargins(0, 0, 4, 0);
    m_stack->setSpacing(14);
    QVBoxLayout *stack = m_stack;
    QWidget *content = m_content;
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
    m_spinner = new MiniSpinner(this);
    m_spinner->hide();
    footer->addSpacing(6);
    footer->addWidget(m_spinner, 0, Qt::AlignVCenter);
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
    connect(m_panel, &StorePropertyPanel::readingChanged, this, &BulkEditSheet::showReading);

    // The selected entries and whether their names and descriptions agree:
    // over many clips picked off the GUI thread, the name and description
    // blocks coming in once they are known.
    if (n > ClipProperties::kMostReadInline) {
        pickOffThread();
        return;
    }
    showPicked(pick(browser.items(), itemIDs));
    refreshChanges();
}

void BulkEditSheet::showUnlessWithAI(LibraryStore &store, BrowserState &browser, const QSet<QString> &ids)
{
    if (ids.size() <= ClipProperties::kMostReadInline || !store.hasLibrary()) {
        if (store.clipBatch(ids).withAI.isEmpty())
            browser.setShowBulkEdit(true);
        return;
    }
    // A whole library's records are not read for this: only the clips with
    // the AI, few at most times and found through their own index. A failed
    // read counts as none, as the store's batch answers.
    const std::shared_ptr<AppDatabase> database = store.library()->database();
    runOffThread<bool>(
        workPool(), &browser,
        [database, ids]() {
            QSet<QString> withAI;
            try {
                database->read([&](Connection &c) {
                    c.forEach(QStringLiteral("SELECT id FROM mediaItem WHERE aiState IN ('queued', 'processing')"),
                              [&](const Statement &row) { withAI.insert(row.text(0)); });
                });
            } catch (...) {
                withAI.clear();
            }
            return ids.intersects(withAI);
        },
        [&store, &browser, database, ids](Result<bool> result) mutable {
            bool busy = false;
            try {
                busy = std::move(result).get();
            } catch (...) {
            }
            // Another library or another selection since: that one was not asked about.
            const bool current = store.library() && store.library()->database() == database
                                 && browser.selectedItemIDs() == ids;
            if (current && !busy)
                browser.setShowBulkEdit(true);
            // The browser may have let go of the asked selection meanwhile.
            letGoOn(workPool(), std::move(ids), [](const QSet<QString> &) { return false; });
        });
}

BulkEditSheet::Picked BulkEditSheet::pick(const EntryList &items, const QSet<QString> &ids)
{
    Picked picked;
    if (ids.isEmpty())
        return picked;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (ids.contains(items.at(i).id()))
            picked.entries.append(items.handle(i));
    }
    // Mixed as soon as one differs from the first: no set of a whole
    // library's names is made.
    if (!picked.entries.isEmpty()) {
        const MediaItem &first = picked.entries.first().clip;
        picked.name = first.name;
        picked.description = first.description;
        for (const LibraryEntry &entry : picked.entries) {
            picked.namesMixed = picked.namesMixed || entry.clip.name != first.name;
            picked.descriptionsMixed = picked.descriptionsMixed || entry.clip.description != first.description;
            if (picked.namesMixed && picked.descriptionsMixed)
                break;
        }
        if (picked.namesMixed)
            picked.name.clear();
        if (picked.descriptionsMixed)
            picked.description.clear();
    }
    return picked;
}

void BulkEditSheet::pickOffThread()
{
    m_picking = true;
    showReading();
    runOffThread<std::shared_ptr<Picked>>(
        workPool(), this,
        [items = m_browser.items(), ids = m_itemIDs]() { return std::make_shared<Picked>(pick(items, ids)); },
        [this](Result<std::shared_ptr<Picked>> result) {
            std::shared_ptr<Picked> picked;
            try {
                picked = std::move(result).get();
            } catch (...) {
                picked = std::make_shared<Picked>(); // out of memory: no clip is listed
            }
            m_picking = false;
            if (m_closed) {
                letGoOn(workPool(), std::move(picked),
                        [](const std::shared_ptr<Picked> &) { return false; });
                return;
            }
            showPicked(*picked);
            // The sheet's share is the last but the one below.
            letGoOn(workPool(), std::move(picked),
                    [](const std::shared_ptr<Picked> &) { return false; });
            refreshChanges();
        });
}

void BulkEditSheet::showPicked(const Picked &picked)
{
    m_entries = picked.entries;
    m_mosaic->setEntries(m_entries);
    const int n = int(m_itemIDs.size());
    QWidget *content = m_content;

    // The name block.
    m_namesMixed = picked.namesMixed;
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
    m_name = new DraftNameField(*m_draft, picked.name, m_namePrompt, content);
    nameBlock->addWidget(m_name);
    if (m_namesMixed)
        nameBlock->addWidget(quiet(QStringLiteral("The clips have different names; typing here renames them all."), content));
    m_nameNotes = new ChangeNotesList(content);
    nameBlock->addWidget(m_nameNotes);
    m_stack->insertLayout(0, nameBlock);

    // The description block.
    auto *descriptionBlock = new QVBoxLayout();
    descriptionBlock->setSpacing(4);
    m_description = new DraftTextBox(
        *m_draft, picked.description, QStringLiteral("Description"),
        (picked.descriptionsMixed ? QStringLiteral("Mixed — type to describe all ")
                                  : QStringLiteral("Description for all "))
            + QString::number(n),
        picked.descriptionsMixed, content);
    descriptionBlock->addWidget(m_description);
    if (picked.descriptionsMixed)
        descriptionBlock->addWidget(
            quiet(QStringLiteral("The clips have different descriptions; typing here replaces them all."), content));
    m_descriptionNotes = new ChangeNotesList(content);
    descriptionBlock->addWidget(m_descriptionNotes);
    m_stack->insertLayout(1, descriptionBlock);
}

QString BulkEditSheet::countText() const
{
    return m_count->text();
}

void BulkEditSheet::refreshChanges()
{
    // The notes count the picked entries.
    if (m_closed || m_picking)
        return;
    const BulkChanges::UnsavedEdits unsaved = m_panel->panel()->unsavedEdits();
    if (m_itemIDs.size() > ClipProperties::kMostReadInline && m_store.hasLibrary()) {
        countOffThread(m_clips.toRead(*m_draft, m_entries, m_store, unsaved));
        return;
    }
    // The clips' tags and values are read once per republish, not at every
    // keystroke of a draft edit.
    ++m_countGeneration;
    setReading(false);
    showChanges(BulkChanges(*m_draft, m_entries, m_store, m_clips, unsaved));
}

void BulkEditSheet::countOffThread(const BulkChanges::ToRead &read)
{
    const quint64 generation = ++m_countGeneration;
    // Only a read shows: a count over what is held lands within a frame or
    // two, and the footer keeps the last one meanwhile.
    if (read)
        setReading(true);
    struct Counted
    {
        BulkChanges changes;
        QHash<QString, QSet<qint64>> tagIDs;
        QList<MediaFieldValue> rows;
        QHash<qint64, QList<EffectiveValue>> values;
        BulkChanges::Clips clips;
    };
    const BulkChanges::UnsavedEdits unsaved = m_panel->panel()->unsavedEdits();
    runOffThread<std::shared_ptr<Counted>>(
        workPool(), this,
        [database = m_store.library()->database(), read, ids = m_itemIDs, clips = m_clips.held(),
         edits = BulkChanges::Edits::of(*m_draft), unsaved, accent = BulkChanges::accent(),
         overlay = m_store.valueOverlay()]() {
            auto counted = std::make_shared<Counted>();
            counted->clips = clips;
            if (read) {
                // A failed read counts as clips holding nothing, as the
                // store's own reads answer.
                try {
                    database->read([&](Connection &c) {
                        if (read.tags)
                            counted->tagIDs = ClipProperties::tagIDs(c, ids);
                        if (read.values)
                            counted->rows = ClipProperties::valueRows(c, ids);
                    });
                } catch (...) {
                    counted->tagIDs.clear();
                    counted->rows.clear();
                }
                // Values still on their way count as written: laid over
                // here, read after they were given.
                if (read.values)
                    overlay(ids, counted->rows);
                counted->values = ClipProperties::byField(counted->rows);
                if (read.tags)
                    counted->clips.tagIDsByClip = counted->tagIDs;
                if (read.values)
                    counted->clips.values = counted->values;
            }
            counted->changes = BulkChanges::build(edits, counted->clips, accent, unsaved);
            return counted;
        },
        [this, generation, read, revision = m_store.revision()](Result<std::shared_ptr<Counted>> result) {
            std::shared_ptr<Counted> counted;
            try {
                counted = std::move(result).get();
            } catch (...) {
                // Out of memory: the notes stay as they were.
            }
            // The clips' tags and values of a whole library are freed off
            // the GUI thread, whatever happens to them here.
            const auto letGo = [&counted]() {
                if (counted)
                    letGoOn(workPool(), std::move(counted),
                            [](const std::shared_ptr<Counted> &) { return false; });
            };
            if (m_closed || generation != m_countGeneration || !counted) {
                letGo();
                return; // a newer edit or republish is counting
            }
            if (read)
                m_clips.put(revision, read, counted->tagIDs, counted->values);
            setReading(false);
            showChanges(std::move(counted->changes));
            letGo();
        });
}

void BulkEditSheet::showChanges(BulkChanges changes)
{
    m_changes = std::move(changes);
    m_nameNotes->setNotes(m_changes.nameNotes());
    m_descriptionNotes->setNotes(m_changes.descriptionNotes());
    m_panel->setChangeNotes(m_changes.changeNotes());
    // The footer says "Reading…" until every read has landed.
    if (m_reading)
        return;
    m_count->setText(BulkChanges::countText(m_changes.count()));
    // A disabled default button ignores Return.
    m_apply->setEnabled(m_changes.count() > 0);
}

void BulkEditSheet::setReading(bool counting)
{
    m_counting = counting;
    showReading();
}

void BulkEditSheet::showReading()
{
    // Still reading while the entries are picked and while the property
    // panel reads the clips it shows.
    const bool reading = m_counting || m_picking || m_panel->isReading();
    if (reading == m_reading)
        return;
    m_reading = reading;
    m_spinner->setVisible(reading);
    if (reading) {
        m_count->setText(QStringLiteral("Reading %1 clips…").arg(m_itemIDs.size()));
        m_apply->setEnabled(false);
    } else {
        m_count->setText(BulkChanges::countText(m_changes.count()));
        m_apply->setEnabled(m_changes.count() > 0);
    }
    emit readingChanged();
}

void BulkEditSheet::apply()
{
    if (m_closed)
        return;
    // Text typed under the save delay goes into the draft first (the draft
    // also announces the apply to its editors).
    m_panel->panel()->commitPendingEdits();
    // Until the clips are read, what applying would change is not known.
    if (m_reading || m_changes.count() == 0)
        return;
    m_draft->applyInBackground(m_store);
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
    // A whole library's entries, tags and values are freed off the GUI
    // thread, not with the sheet.
    letGoOn(workPool(), std::exchange(m_clips, {}), [](const BulkChanges::Source &) {
        return false;
    });
    replaceOnPool(m_entries, EntryList(), [](const EntryList &entries) {
        return entries.size() <= ClipProperties::kMostReadInline;
    });
    // The panel keeps the draft: a text block saving as it goes writes into
    // the draft (dropped with the sheet), never into the library.
    m_browser.setShowBulkEdit(false);
    done(result);
}

} // namespace frondel
