/*
 * Sums up a selection of clips into one Digest and shows it in the inspector's head, thumbnails
 * and sections. refresh() takes the selection, list, store revision and library as a key, returns
 * if that key is already handled, and otherwise runs digest() at once or on the pool depending on
 * the selection's size. Either way the result goes through showDigest(), which swaps the members,
 * refills the parts and ends in showControls(). A generation number, raised by each new digest and
 * by clear(), decides whether a result from the pool may still be shown. The property panel reads
 * separately, and readingMayHaveChanged() joins the two reads into one state.
 */
#include "Views/Inspector/MultiSelectionInspector.h"

#include "Browser/BrowserState.h"
#include "Library/Library.h"
#include "Store/ClipHoldings.h"
#include "Store/ClipProperties.h"
#include "Store/LibraryStore.h"
#include "Support/OffThread.h"
#include "Support/Theme.h"
#include "Views/Common/AIDraftButton.h"
#include "Views/Common/MiniSpinner.h"
#include "Views/Common/StatusConfirmation.h"
#include "Views/Common/StatusDropdown.h"
#include "Views/Common/StatusTag.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Common/ToolButton.h"
#include "Views/Inspector/SelectionMosaic.h"
#include "Views/Inspector/StorePropertyPanel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>

namespace frondel {

namespace {

// The working and failed boxes: the colour at 0.08 inside a 0.3 border.
class TintedBox final : public QWidget
{
public:
    TintedBox(QColor color, QWidget *parent) : QWidget(parent), m_color(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(0.08);
        QColor border = m_color;
        border.setAlphaF(0.3);
        QPainterPath shape;
        // The pen is 1 wide and centred on the path, so the path is moved in by half a pixel: in a
        // box 100 wide it runs from 0.5 to 99.5, and the stroke fills the outermost pixels without
        // being cut off at the edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(shape, fill);
        p.setPen(QPen(border, 1));
        p.drawPath(shape);
    }

private:
    QColor m_color;
};

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette pal = line->palette();
    // A plain QFrame line is drawn in the WindowText colour, so the tint is set on the line's own
    // palette and nothing else is recoloured.
    pal.setColor(QPalette::WindowText, TextStyle::quaternary(pal));
    line->setPalette(pal);
    return line;
}

QPushButton *smallButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    QFont small = button->font();
    // Scales from the button's own font rather than setting a fixed size: 13 points become 11, and
    // 26 would become 22.
    small.setPointSizeF(small.pointSizeF() * 11 / 13);
    button->setFont(small);
    return button;
}

} // namespace

// --- Decisions ---------------------------------------------------------------

MultiSelectionInspector::AIMenu MultiSelectionInspector::aiMenu(const ClipBatch &batch,
                                                                const std::optional<QSet<QString>> &emptyIDs,
                                                                bool hasLibrary)
{
    AIMenu menu;
    menu.all = int(batch.draftable.size());
    // A failed read leaves menu.empty unset while the texts fall back to 0. With 5 draftable clips
    // of which 2 are empty the titles end in (5) and (2); with the empty ones unknown they end in
    // (5) and (0), and the second action is disabled.
    if (emptyIDs)
        menu.empty = int(emptyIDs->size());
    const int empty = menu.empty.value_or(0);
    menu.allEnabled = menu.all > 0;
    menu.emptyEnabled = empty > 0;
    menu.menuEnabled = hasLibrary;
    menu.allTitle = QStringLiteral("Tag All with AI (%1)").arg(menu.all);
    menu.emptyTitle = QStringLiteral("Tag Empty with AI (%1)").arg(empty);
    menu.help = QStringLiteral("Tag with AI — all %1 not with it yet, or only the %2 with nothing on them")
                    .arg(menu.all)
                    .arg(empty);
    return menu;
}

MultiSelectionInspector::EditState MultiSelectionInspector::editButton(const ClipBatch &batch, int count)
{
    // One clip with the AI is enough to block the edit of the whole selection.
    if (!batch.withAI.isEmpty())
        return {false, QStringLiteral("With the AI — wait for it, or cancel")};
    return {true, QStringLiteral("Edit the properties of all %1 at once (%2)")
                      .arg(count)
                      .arg(QKeySequence(Qt::CTRL | Qt::Key_E).toString(QKeySequence::NativeText))};
}

MultiSelectionInspector::Digest MultiSelectionInspector::digest(const EntryList &items, const QSet<QString> &selected,
                                                                const HoldingRead &holding,
                                                                const std::function<bool()> &wanted)
{
    // Asks on steps 0, 4096, 8192 and so on, so that the cost of the call stays small beside the
    // loop. Without a `wanted` function it never stops the pass.
    const auto unwanted = [&wanted](qsizetype step) { return wanted && step % 4096 == 0 && !wanted(); };
    Digest d;
    d.selected = selected;
    // The smaller of the two is an upper bound unless the list repeats ids: selected ids may be
    // absent from the list, and the list may be longer than the selection.
    d.entries.reserve(std::min(items.size(), selected.size()));
    // The division is a whole-number one: for 8000 listed clips, 999 selected ones go by row and
    // 1000 take the scan. A list with repeated ids must be scanned, because rowOf() gives a single
    // row per id and the other rows of that id would be missed.
    if (items.hasRowIndex() && !items.hasRepeatedIds() && selected.size() < items.size() / 8) {
        // A few clips of a long list: their rows, in list order, rather than
        // a look at every listed clip.
        QList<qsizetype> rows;
        rows.reserve(selected.size());
        for (const QString &id : selected) {
            if (unwanted(rows.size()))
                return d;
            // A selected id that the list does not hold is skipped, so the digest can have fewer
            // entries than the selection has ids.
            if (const std::optional<qsizetype> row = items.rowOf(id))
                rows.append(*row);
        }
        // A QSet is walked in no particular order; sorting the rows brings back the list order
        // that the other branch gets by itself.
        std::sort(rows.begin(), rows.end());
        for (const qsizetype row : std::as_const(rows))
            d.entries.append(items.handle(row));
    } else {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (unwanted(i))
                return d;
            if (selected.contains(items[i].id()))
                d.entries.append(items.handle(i));
        }
    }
    // The last question before the batch, the holdings read and the summaries. A digest that stops
    // here or earlier has its selection and perhaps some entries, but an empty batch, so it must
    // not be shown; refresh() sees to that by its generation.
    if (wanted && !wanted())
        return d;
    d.batch = ClipBatch(d.entries);
    // Which draftable clips hold nothing; unknown when the read fails.
    if (const std::optional<QSet<QString>> holds = holding(d.batch.draftable))
        d.emptyIDs = d.batch.draftable - *holds;
    d.description = SharedDescription::summary(d.entries);
    d.files = FilesSummary::facts(d.entries);
    return d;
}

// --- The view ----------------------------------------------------------------

MultiSelectionInspector::MultiSelectionInspector(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // The content takes the width of the viewport, which is why the horizontal scroll bar can be
    // off, and only its height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("multiContent"));
    auto *stack = new QVBoxLayout(content);
    const int vertical = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    stack->setContentsMargins(12, vertical, 12, vertical);
    stack->setSpacing(16);

    m_stack = new SelectionStack(m_store, 150, content);
    stack->addWidget(m_stack);

    auto *head = new QVBoxLayout;
    head->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    m_status = new StatusDropdown(m_store, content);
    row->addWidget(m_status, 1);
    m_aiButton = new ToolButton(QStringLiteral("sparkles"), Theme::ai(), content);
    m_aiButton->setTrailingSymbol(QStringLiteral("chevron.down"));
    m_aiMenu = new QMenu(m_aiButton);
    // Both actions start without a text; showDigest() writes their titles with the counts and
    // enables or disables them.
    m_tagAll = m_aiMenu->addAction(QString(), this, &MultiSelectionInspector::tagAll);
    m_tagEmpty = m_aiMenu->addAction(QString(), this, &MultiSelectionInspector::tagEmpty);
    m_aiButton->setToolMenu(m_aiMenu);
    row->addWidget(m_aiButton);
    m_editButton = new ToolButton(QStringLiteral("pencil"), std::nullopt, content);
    connect(m_editButton, &QToolButton::clicked, this, [this]() { m_browser.setShowBulkEdit(true); });
    row->addWidget(m_editButton);
    m_actionsButton = new ToolButton(QStringLiteral("ellipsis"), std::nullopt, content);
    m_actions = new QMenu(m_actionsButton);
    const QColor menuIcon = palette().color(QPalette::WindowText);
    m_reset = m_actions->addAction(SymbolIcons::icon(QStringLiteral("arrow.counterclockwise"), menuIcon), QString(),
                                   this, [this]() { setPendingStart(m_batch.all); });
    m_actions->addSeparator();
    m_actions->addAction(SymbolIcons::icon(QStringLiteral("folder"), menuIcon), QStringLiteral("Export to Folder…"),
                         this, [this]() { emit exportRequested(m_browser.selectedItemIDs()); });
    m_actions->addSeparator();
    m_actions->addAction(SymbolIcons::icon(QStringLiteral("trash"), StatusColors::red()),
                         QStringLiteral("Move to Trash…"), this, &MultiSelectionInspector::moveToTrash);
    m_actionsButton->setToolMenu(m_actions);
    row->addWidget(m_actionsButton);
    head->addLayout(row);

    m_countLabel = new QLabel(content);
    m_countLabel->setFont(TextStyle::font(TextStyle::Style::Headline));
    head->addWidget(m_countLabel);

    QFont medium = TextStyle::font(TextStyle::Style::Callout);
    medium.setWeight(QFont::Medium);
    m_working = new TintedBox(Theme::ai(), content);
    auto *working = new QHBoxLayout(m_working);
    working->setContentsMargins(8, 8, 8, 8);
    working->setSpacing(8);
    working->addWidget(new MiniSpinner(m_working), 0, Qt::AlignVCenter);
    auto *workingTexts = new QVBoxLayout;
    workingTexts->setSpacing(1);
    m_workingLabel = new QLabel(m_working);
    m_workingLabel->setFont(medium);
    workingTexts->addWidget(m_workingLabel);
    auto *waits = new QLabel(QStringLiteral("Editing waits until they're done"), m_working);
    waits->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(waits, TextStyle::secondary(palette()));
    workingTexts->addWidget(waits);
    working->addLayout(workingTexts, 1);
    m_cancel = smallButton(QStringLiteral("Cancel"), m_working);
    m_cancel->setToolTip(QStringLiteral("Take every request in the selection back"));
    connect(m_cancel, &QPushButton::clicked, this, &MultiSelectionInspector::cancelWithAI);
    working->addWidget(m_cancel, 0, Qt::AlignVCenter);
    head->addWidget(m_working);

    m_failed = new TintedBox(StatusColors::red(), content);
    auto *failed = new QHBoxLayout(m_failed);
    failed->setContentsMargins(8, 8, 8, 8);
    failed->setSpacing(8);
    auto *warning = new QLabel(m_failed);
    warning->setPixmap(
        SymbolIcons::icon(QStringLiteral("exclamationmark.triangle.fill"), StatusColors::red()).pixmap(14, 14));
    failed->addWidget(warning, 0, Qt::AlignVCenter);
    m_failedLabel = new QLabel(m_failed);
    m_failedLabel->setFont(medium);
    failed->addWidget(m_failedLabel, 1);
    m_retry = smallButton(QStringLiteral("Retry"), m_failed);
    m_retry->setToolTip(QStringLiteral("Ask again for every clip in the selection whose request failed"));
    connect(m_retry, &QPushButton::clicked, this, &MultiSelectionInspector::retryFailed);
    failed->addWidget(m_retry, 0, Qt::AlignVCenter);
    head->addWidget(m_failed);
    stack->addLayout(head);

    // While a new selection is read, in place of the sections.
    m_readingLine = new QWidget(content);
    auto *reading = new QHBoxLayout(m_readingLine);
    reading->setContentsMargins(0, 0, 0, 0);
    reading->setSpacing(8);
    reading->addWidget(new MiniSpinner(m_readingLine), 0, Qt::AlignVCenter);
    m_readingLabel = new QLabel(m_readingLine);
    m_readingLabel->setFont(TextStyle::font(TextStyle::Style::Callout));
    TextStyle::setColor(m_readingLabel, TextStyle::secondary(palette()));
    reading->addWidget(m_readingLabel, 1);
    m_readingLine->hide();
    stack->addWidget(m_readingLine);

    m_sections = new QWidget(content);
    auto *sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(stack->spacing());
    sections->addWidget(divider(m_sections));
    m_description = new SharedDescription(m_sections);
    sections->addWidget(m_description);
    sections->addWidget(divider(m_sections));
    m_files = new FilesSummary(m_sections);
    sections->addWidget(m_files);
    sections->addWidget(divider(m_sections));
    m_properties = new StorePropertyPanel(m_store, m_sections);
    m_properties->setHeader(QStringLiteral("Properties"),
                            QStringLiteral("Solid chips are on every clip, dimmed on some. Edit changes them all at once."));
    m_properties->setEditable(false);
    sections->addWidget(m_properties);
    stack->addWidget(m_sections);
    stack->addStretch(1);
    // Set once the content has its layout and children; from here on the scroll area owns the
    // content.
    scroll->setWidget(content);

    // A child of the inspector itself, not of the scrolled content, so it stays in the corner
    // while the rest scrolls. No layout holds it: resizeEvent() and showEvent() place it.
    m_close = new CloseSelectionButton(m_browser, this);
    // The store's changes arrive here by signal; for the browser's selection and list, the
    // constructor connects nothing, so those changes need a call to refresh().
    connect(&m_store, &LibraryStore::libraryChanged, this, &MultiSelectionInspector::refresh);
    connect(m_properties, &StorePropertyPanel::readingChanged, this, &MultiSelectionInspector::readingMayHaveChanged);
}

void MultiSelectionInspector::setCount(int count)
{
    // The count is set apart from the digest, so it can be right while the clips are still being
    // read. The edit button's tooltip and the reading line both contain it, hence showControls().
    m_count = count;
    m_countLabel->setText(QStringLiteral("%1 clips selected").arg(count));
    showControls();
}

void MultiSelectionInspector::refresh()
{
    const QSet<QString> selected = m_browser.selectedItemIDs();
    const EntryList items = m_browser.items();
    const Library *library = m_store.library();
    // The key takes its own copies, so `selected` and `items` can still be used below after the
    // key is moved away.
    DigestKey key{selected, items, m_store.revision(), library};
    if (key == m_digestKey)
        return; // what is shown, or on its way, is of the same
    replaceOnPool(m_digestKey, std::optional<DigestKey>(std::move(key)), isSmallKey);
    ++m_digestCount;
    // Raised before the branches, so that a digest worked out at once, or a closed library, also
    // overtakes one still running on the pool. m_latest must follow each change of m_generation,
    // or a worker would go on with an overtaken digest or stop a wanted one.
    const quint64 generation = ++m_generation;
    m_latest->store(generation);
    m_properties->setItemIDs(selected);
    if (!library) {
        // Closed (the window lets go of its selection right after): nothing
        // of the old library is summed up, however much was selected.
        showDigest(Digest{});
        return;
    }
    if (selected.size() <= ClipProperties::kMostReadInline) {
        // No `wanted` is passed: this runs to its end within the call and nothing can overtake it.
        showDigest(digest(items, selected, [this](const QSet<QString> &ids) { return ClipHoldings::read(m_store, ids); }));
        return;
    }
    // A whole library's selection: summed up off the GUI thread, from the
    // list and the selection as they are now.
    if (!m_readingNewSelection && !(selected == m_shownSelection)) {
        m_readingNewSelection = true;
        m_stack->setEntries({});
        // The sections stay in place (showing them again would lay out
        // every chip of the panel at once), emptied of the last selection.
        m_description->setSummary({});
        m_files->setFacts({});
    }
    // Comes after the flag above, since it runs showControls(), which disables the controls and
    // shows the reading line by that flag.
    setDigestReading(true);
    runOffThread<Digest>(
        workPool(), this,
        [items, selected, database = library->database(), latest = m_latest, generation]() {
            // Unknown holdings (nothing) make "Tag Empty" offer nothing.
            return digest(
                items, selected,
                [&database](const QSet<QString> &ids) { return ClipHoldings::read(*database, ids); },
                [&latest, generation]() { return latest->load() == generation; });
        },
        [this, generation](Result<Digest> result) {
            // This check also keeps half-finished digests out: a worker stops early only when
            // m_latest has moved on, and then m_generation has moved on with it.
            if (generation != m_generation) {
                // Overtaken by another refresh; a whole library's worth of
                // sets is freed off the GUI thread.
                if (result.hasValue())
                    letGoOn(workPool(), std::move(result).get(), [](const Digest &) { return false; });
                return;
            }
            try {
                showDigest(std::move(result).get());
            } catch (...) {
                // Without this the key would still match, and refresh() would return early with
                // the empty digest on screen.
                replaceOnPool(m_digestKey, {}, isSmallKey); // the next refresh tries again
                showDigest(Digest{}); // out of memory: nothing to show
            }
        });
}

bool MultiSelectionInspector::isSmallKey(const std::optional<DigestKey> &key)
{
    // Both sizes count, because the key holds the list as well as the selection: two clips
    // selected in a very long list still make a large key. No key at all is small.
    return !key || (key->selected.size() <= ClipProperties::kMostReadInline
                    && key->items.size() <= ClipProperties::kMostReadInline);
}

void MultiSelectionInspector::clear()
{
    // Makes any digest under way out of date, for the worker and for the callback alike. With the
    // key dropped as well, a later refresh() of the very same selection reads it again instead of
    // returning early.
    m_latest->store(++m_generation);
    replaceOnPool(m_digestKey, {}, isSmallKey);
    m_properties->setItemIDs({});
    showDigest(Digest{});
}

// The two reads end in either order; the view counts as reading until both are done.
bool MultiSelectionInspector::isReading() const { return m_digestReading || m_properties->isReading(); }

void MultiSelectionInspector::showDigest(Digest digest)
{
    // The sets of a whole library's selection are freed off the GUI thread.
    const auto small = [](const auto &sets) { return sets.size() <= ClipProperties::kMostReadInline; };
    QThreadPool &pool = workPool();
    // The exchange puts the new value in place first and passes the old one on, so the member is
    // never left without a valid value.
    letGoOn(pool, std::exchange(m_shownSelection, std::move(digest.selected)), small);
    letGoOn(pool, std::exchange(m_entries, std::move(digest.entries)), small);
    // Kept in a local rather than let go of at once, because the status dropdown still shares it
    // until setBatch() below.
    ClipBatch shownBatch = std::exchange(m_batch, std::move(digest.batch));
    m_emptyIDs = std::move(digest.emptyIDs);

    // While a new selection is being read the thumbnails wait for the property panel too, and
    // readingMayHaveChanged() sets them then. Otherwise they are set here.
    if (!m_readingNewSelection)
        m_stack->setEntries(m_entries);
    // The dropdown lets go of its share of the last batch first, so the
    // last share (a whole library's sets, maybe) is freed on the pool.
    m_status->setBatch(m_batch);
    letGoOn(pool, std::move(shownBatch),
            [](const ClipBatch &batch) { return batch.all.size() <= ClipProperties::kMostReadInline; });
    const bool hasLibrary = m_store.library() != nullptr;
    m_aiState = aiMenu(m_batch, m_emptyIDs, hasLibrary);
    m_tagAll->setText(m_aiState.allTitle);
    m_tagAll->setEnabled(m_aiState.allEnabled);
    m_tagEmpty->setText(m_aiState.emptyTitle);
    m_tagEmpty->setEnabled(m_aiState.emptyEnabled);
    m_aiButton->setToolTip(m_aiState.help);
    // Counts the batch, not the selection: with 10 clips selected and 8 of them listed, the label
    // above says 10 and this says 8.
    m_reset->setText(QStringLiteral("Reset %1 Clips…").arg(m_batch.all.size()));
    m_workingLabel->setText(QStringLiteral("%1 with the AI").arg(m_batch.withAI.size()));
    m_failedLabel->setText(QStringLiteral("%1 failed").arg(m_batch.failed.size()));
    m_retry->setEnabled(hasLibrary);

    m_description->setSummary(digest.description);
    m_files->setFacts(digest.files);
    // Must stay last: it leads to showControls(), which reads the batch and the menu state set
    // above. It may also end the reading of a new selection and announce it.
    setDigestReading(false);
}

void MultiSelectionInspector::showControls()
{
    // Until a new selection is read, its batch is unknown: nothing that acts
    // on it is offered.
    const bool known = !m_readingNewSelection;
    m_status->setEnabled(known);
    m_aiButton->setEnabled(known && m_aiState.menuEnabled);
    // Worked out on every call, as it depends on both the batch and the count, and these change at
    // different times.
    const EditState edit = editButton(m_batch, m_count);
    m_editButton->setEnabled(known && edit.enabled);
    m_editButton->setToolTip(edit.help);
    m_reset->setEnabled(known);
    // Each box shows only when the batch has clips of its kind, so both can be visible at once, or
    // neither.
    m_working->setVisible(known && !m_batch.withAI.isEmpty());
    m_failed->setVisible(known && !m_batch.failed.isEmpty());
    m_readingLabel->setText(QStringLiteral("Reading %1 clips…").arg(m_count));
    m_readingLine->setVisible(!known);
}

void MultiSelectionInspector::setDigestReading(bool reading)
{
    m_digestReading = reading;
    // Called even if the flag did not change, as after a digest worked out at once, so that the
    // controls are always brought up to date.
    readingMayHaveChanged();
}

void MultiSelectionInspector::readingMayHaveChanged()
{
    // If the digest lands while the panel still reads, this stays true and the thumbnails remain
    // empty; the panel's own signal then brings control back here to finish.
    const bool reading = isReading();
    if (!reading && m_readingNewSelection) {
        // The new selection is read: its stack of thumbnails shows now.
        m_readingNewSelection = false;
        m_stack->setEntries(m_entries);
    }
    showControls();
    if (reading != m_reading) {
        // Stored before the signal goes out, so a slot that leads back here does not announce the
        // same change twice. Two reads that overlap give one signal at the start and one at the
        // end.
        m_reading = reading;
        emit readingChanged();
    }
}

void MultiSelectionInspector::setPendingAI(const std::optional<QSet<QString>> &ids)
{
    AIDraftButton::setPending(*this, m_pendingAI, ids, m_store);
}

void MultiSelectionInspector::setPendingStart(const std::optional<QSet<QString>> &ids)
{
    StatusConfirmation::confirmReset(m_store, ids, m_pendingStart, this, window());
}

void MultiSelectionInspector::tagAll()
{
    // The callback takes the ids that need an answer first and passes them to setPendingAI().
    AIDraftButton::request(m_batch.draftable, m_store, [this](const QSet<QString> &asked) { setPendingAI(asked); });
}

void MultiSelectionInspector::tagEmpty()
{
    // Only clips known to hold nothing: nothing can be replaced, so no
    // question. An unknown answer offers nothing.
    if (m_emptyIDs && !m_emptyIDs->isEmpty())
        m_store.requestAIDraft(*m_emptyIDs);
}

void MultiSelectionInspector::retryFailed()
{
    AIDraftButton::request(m_batch.failed, m_store, [this](const QSet<QString> &asked) { setPendingAI(asked); });
}

// Takes back only the requests of clips that the shown batch has with the AI; other selected clips
// are not passed on.
void MultiSelectionInspector::cancelWithAI() { m_store.cancelAIDraft(m_batch.withAI); }

void MultiSelectionInspector::moveToTrash()
{
    // Takes the browser's whole selection, listed or not. Nothing is deleted here: the ids are set
    // as a pending deletion on the browser, and an empty selection sets none.
    const QSet<QString> &selected = m_browser.selectedItemIDs();
    if (!selected.isEmpty())
        m_browser.setPendingDeletion(BrowserState::PendingDeletion{selected});
}

void MultiSelectionInspector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the button 2 pixels from the top and right edges: at a width of 300, a button 20 wide
    // goes to x = 278. Raising it keeps it above the scroll area, which fills the whole inspector.
    m_close->move(width() - m_close->width() - 2, 2);
    m_close->raise();
}

void MultiSelectionInspector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Placed again here because a show need not come with a resize, and the position depends on
    // the button's own width too.
    m_close->move(width() - m_close->width() - 2, 2);
    m_close->raise();
}

} // namespace frondel
