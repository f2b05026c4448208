// BrowserState: the Ask flow of one window (sentence → planner → outcome →
// filters), its history and the Ask panel's visibility.
#include "Browser/BrowserState.h"

#include "Search/Ask/SearchPlanner.h"
#include "Search/Ask/SearchSchema.h"
#include "Support/AppDefaults.h"
#include "Support/AskPanelHost.h"
#include "Support/Error.h"

#include <QLocale>

namespace frondel {

namespace {

// Turns a typed sentence into the window's filters, sort and layout. ask() sends it with a schema
// of the library to the planner, and onPlan() takes the answer, applies its outcome, records the
// sentence and sums it up for the panel, which closes after a delay. askByMeaning() skips the
// planner and searches for the whole sentence by meaning. The paths share m_askGeneration:
// cancelAsk() raises it, so an answer or delayed close holding an older number does nothing.
bool isProseText(const FilterNode &node)
{
    const FilterNode::Text *text = node.as<FilterNode::Text>();
    return text && text->target == FilterNode::TextTarget::prose();
}

FilterNode meaningSearch(const QString &text)
{
    return FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Meaning, text);
}

// Trimmed of spaces and tabs only, as the summary checks a meaning text.
bool hasWords(const QString &text)
{
    for (QChar c : text) {
        if (c != u' ' && c != u'\t')
            return true;
    }
    return false;
}

} // namespace

QStringList BrowserState::loadAskHistory() { return AppDefaults::stringList(QString::fromLatin1(kAskHistoryKey)); }

// Both opening and closing drop a running Ask, but a call that changes nothing returns first and
// leaves it running. Opening also clears the last note and summary. The draft is not touched here;
// closeAskBar() empties it.
void BrowserState::setShowAskBar(bool show)
{
    assertGuiThread();
    if (show == m_showAskBar)
        return;
    m_showAskBar = show;
    emit showAskBarChanged();
    cancelAsk();
    setIsAsking(false);
    if (show) {
        setAskNote(std::nullopt);
        setAskSummary(std::nullopt);
        AskPanelHost::shared().present(m_store, *this);
    } else {
        AskPanelHost::shared().dismiss();
    }
}

// Leaves m_isAsking as it is: each caller sets it afterwards, to true in ask() and to false
// elsewhere.
void BrowserState::cancelAsk()
{
    // Raised as well as aborting the call, so that a result already on its way is still recognised
    // as old.
    ++m_askGeneration;
    m_askCall.abort();
    m_askCall = QuilletCall();
    m_askClose.cancel();
}

void BrowserState::ask(const QString &sentence)
{
    assertGuiThread();
    const QString trimmed = sentence.trimmed();
    if (trimmed.isEmpty())
        return;
    // Checked before cancelAsk(): without a planner, as with a blank sentence, an Ask already
    // running goes on.
    SearchPlanner *planner = m_store.searchPlanner();
    if (!planner)
        return;
    cancelAsk();
    setIsAsking(true);
    setAskNote(std::nullopt);
    const SearchSchema schema = SearchSchema::make(m_store.fields(), m_store.tags(), m_sidebarCounts.byTag,
                                                   Scheduler::shared().now(), m_store.libraryDescription());
    // Read after cancelAsk() has raised it; a number taken earlier would make onPlan() reject this
    // Ask's own answer.
    const quint64 generation = m_askGeneration;
    m_askCall = planner->plan(trimmed, schema, this, [this, generation, trimmed](Result<SearchPlan> result) {
        onPlan(generation, trimmed, std::move(result));
    });
}

void BrowserState::onPlan(quint64 generation, const QString &sentence, Result<SearchPlan> result)
{
    // A cancelled Ask (a newer one, Esc, the bar closing) shows nothing.
    if (generation != m_askGeneration)
        return;
    m_askCall = QuilletCall();
    SearchPlan plan;
    // get() throws when planning failed. The error becomes the note, and filters, sort and history
    // stay as they were.
    try {
        plan = std::move(result).get();
    } catch (...) {
        setIsAsking(false);
        setAskNote(describe(std::current_exception()));
        return;
    }
    SearchPlan::Outcome outcome = plan.outcome(m_store.fields(), m_store.tags(), QLocale(), Scheduler::shared().now());
    // A plan that yields nothing falls back to the sentence itself: "kites at dusk" becomes one
    // meaning condition, and the summary reads about “kites at dusk”.
    if (outcome.isEmpty())
        outcome.filters = {meaningSearch(sentence)};
    setIsAsking(false);
    remember(sentence);
    m_applyingAsk = true;
    apply(outcome);
    m_applyingAsk = false;
    setFilterFromAsk(sentence);
    setAskSummary(summary(outcome));
    // The summary stays readable until the delay ends. A new Ask in that time raises the
    // generation, so this timer cannot close the panel under it.
    m_askClose = Scheduler::shared().after(kAskCloseDelay, this, [this, generation]() {
        if (generation == m_askGeneration)
            closeAskBar();
    });
}

void BrowserState::apply(const SearchPlan::Outcome &outcome)
{
    assertGuiThread();
    closePage();

    // One condition on status is enough to move the window to the All shelf; otherwise the Library
    // shelf is used, whichever row was selected before.
    const bool mentionsStatus = std::any_of(outcome.filters.cbegin(), outcome.filters.cend(),
                                            [](const FilterNode &node) { return node.mentionsStatus(); });
    const SidebarSelection shelf = SidebarSelection::shelf(mentionsStatus ? Shelf::All : Shelf::Library);
    if (m_sidebarSelection != shelf)
        setSidebarSelection(shelf);

    // Works on a copy, so the blank condition added below stays out of the outcome that onPlan()
    // later sums up. A plan with just a tag filter gives two conditions here: the tag and an empty
    // meaning text.
    QList<FilterNode> conditions = outcome.filters;
    if (std::none_of(conditions.cbegin(), conditions.cend(), isProseText))
        conditions.append(meaningSearch(QString()));
    const std::optional<FilterNode> joined = FilterNode::conjunction(conditions);

    // A plan that names no layout goes back to the grid, even from a table.
    setLayout(outcome.layout.value_or(BrowserLayout::Grid));
    setFilters(ActiveFilters{joined});

    // The plan's own sort wins; next comes relevance, if the joined filter has text queries; the
    // newest import first is left for the rest.
    ClipSortOrder sort = ClipSortOrder::newestImportFirst();
    if (outcome.sort)
        sort = *outcome.sort;
    else if (joined && !joined->textQueries().isEmpty())
        sort = ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Relevance), false};
    if (sort != m_sortOrder)
        setSortOrder(sort);

    if (joined)
        setShowFilterBuilder(true);
}

QString BrowserState::summary(const SearchPlan::Outcome &outcome) const
{
    QStringList parts;
    for (const FilterNode &node : outcome.filters) {
        const FilterNode::Text *text = node.as<FilterNode::Text>();
        // Meaning conditions on prose are quoted, and blank ones add nothing. Prose text in
        // another mode takes its label like other conditions.
        if (text && text->target == FilterNode::TextTarget::prose() && text->mode == FilterNode::TextMode::Meaning) {
            if (hasWords(text->text))
                parts.append(QStringLiteral("about \u201C") + text->text + QStringLiteral("\u201D"));
            continue;
        }
        parts.append(node.label(m_store.labelCatalog()));
    }
    if (outcome.sort)
        parts.append(m_store.sortLabel(*outcome.sort).toLower() + QStringLiteral(" first"));
    // False for an unset layout too; a grid is not mentioned.
    if (outcome.layout == BrowserLayout::Table)
        parts.append(QStringLiteral("as a table"));
    if (parts.isEmpty())
        return QStringLiteral("Every clip");
    return parts.join(QStringLiteral(" \u00B7 "));
}

void BrowserState::remember(const QString &sentence)
{
    QStringList history = m_askHistory;
    // Case is ignored, so asking "Red Kites" after "red kites" leaves one entry, at the front in
    // the new spelling. The limit then cuts the oldest entries.
    history.removeIf([&](const QString &entry) { return entry.compare(sentence, Qt::CaseInsensitive) == 0; });
    history.prepend(sentence);
    setAskHistory(history.mid(0, kAskHistoryLimit));
}

void BrowserState::forget(const QString &sentence)
{
    assertGuiThread();
    QStringList history = m_askHistory;
    // Matches the exact spelling, unlike remember().
    history.removeAll(sentence);
    setAskHistory(history);
}

// Stops a running Ask first, so its plan cannot replace these filters later. The bar closes at
// once, without a summary.
void BrowserState::askByMeaning(const QString &sentence)
{
    assertGuiThread();
    const QString trimmed = sentence.trimmed();
    if (trimmed.isEmpty())
        return;
    cancelAsk();
    setIsAsking(false);
    remember(trimmed);
    m_applyingAsk = true;
    apply(SearchPlan::Outcome{{meaningSearch(trimmed)}, std::nullopt, std::nullopt});
    m_applyingAsk = false;
    setFilterFromAsk(trimmed);
    closeAskBar();
}

void BrowserState::closeAskBar()
{
    assertGuiThread();
    setShowAskBar(false);
    m_askDraft->setText(QString());
}

// Each press undoes one step: the first stops a running Ask, the next clears the typed text, and
// one with an empty draft closes the bar. Kept means that the bar is still open.
BrowserState::AskClose BrowserState::escapeAsk()
{
    assertGuiThread();
    if (m_isAsking) {
        cancelAsk();
        setIsAsking(false);
        return AskClose::Kept;
    }
    if (m_askDraft->text().isEmpty()) {
        closeAskBar();
        return AskClose::Closed;
    }
    m_askDraft->setText(QString());
    return AskClose::Kept;
}

// Unlike escapeAsk(), typed text does not hold the bar open; just a running Ask does, and that is
// stopped instead.
BrowserState::AskClose BrowserState::requestAskClose()
{
    assertGuiThread();
    if (!m_isAsking) {
        closeAskBar();
        return AskClose::Closed;
    }
    cancelAsk();
    setIsAsking(false);
    return AskClose::Kept;
}

void BrowserState::setAskHistory(const QStringList &history)
{
    // Written whole after every change, equal or not: the window that
    // writes last decides what is stored.
    AppDefaults::setStringList(QString::fromLatin1(kAskHistoryKey), history);
    if (history == m_askHistory)
        return;
    m_askHistory = history;
    emit askHistoryChanged();
}

void BrowserState::setIsAsking(bool asking)
{
    if (asking == m_isAsking)
        return;
    m_isAsking = asking;
    emit isAskingChanged();
}

void BrowserState::setAskSummary(const std::optional<QString> &summary)
{
    if (summary == m_askSummary)
        return;
    m_askSummary = summary;
    emit askSummaryChanged();
}

void BrowserState::setAskNote(const std::optional<QString> &note)
{
    if (note == m_askNote)
        return;
    m_askNote = note;
    emit askNoteChanged();
}

} // namespace frondel
