/*
 * Picks one of three stacked pages (placeholder, single clip, multi-selection) from the window's
 * browser state. Signals from the state and the store lead to schedule(), which runs compare()
 * after a delay; compare() asks current() for the wanted value and calls display() if it differs
 * from m_shown. display() is where m_shown changes, so that value and the visible page stay
 * together. Export requests of both content pages are passed on as this view's own signal.
 */
#include "Views/Inspector/InspectorView.h"

#include "Browser/BrowserState.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "Views/Common/TextStyle.h"
#include "Views/Inspector/MultiSelectionInspector.h"
#include "Views/Inspector/SingleItemInspector.h"

#include <QKeySequence>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace frondel {

QString InspectorView::placeholderText(const Shown &shown)
{
    if (std::holds_alternative<Nothing>(shown))
        return QStringLiteral("Nothing selected.");
    return QStringLiteral("Select a clip to see its details.");
}

QString InspectorView::placeholderHint(const Shown &shown)
{
    // Only None gets the hint; Nothing means that one id is selected already, so tips on how to
    // select would not fit.
    if (!std::holds_alternative<None>(shown))
        return QString();
    return QStringLiteral("Arrow keys move, space previews, %1 selects all.")
        .arg(QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText));
}

InspectorView::Shown InspectorView::current(const BrowserState &browser)
{
    // The page's entry is tested first and so wins over any selection. After that the count
    // decides: 0 gives None, 1 gives Single, or Nothing when the id has no entry, and 3 gives
    // Multi{3}.
    if (const std::optional<LibraryEntry> &page = browser.pageEntry())
        return Single{*page, true};
    const qsizetype count = browser.selectedItemIDs().size();
    if (count == 0)
        return None{};
    if (count == 1) {
        if (const std::optional<LibraryEntry> entry = browser.selectedItem())
            return Single{*entry, false};
        return Nothing{};
    }
    return Multi{int(count)};
}

InspectorView::InspectorView(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser)
{
    setObjectName(QStringLiteral("inspector"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_placeholder = new QWidget(m_stack);
    auto *column = new QVBoxLayout(m_placeholder);
    column->setSpacing(6);
    column->addStretch(1);
    m_text = new QLabel(m_placeholder);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    TextStyle::setColor(m_text, TextStyle::secondary(palette()));
    column->addWidget(m_text);
    m_hint = new QLabel(m_placeholder);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(m_hint, TextStyle::tertiary(palette()));
    column->addWidget(m_hint);
    column->addStretch(1);
    m_stack->addWidget(m_placeholder);

    m_single = new SingleItemInspector(m_store, m_browser, m_stack);
    m_stack->addWidget(m_single);
    m_multi = new MultiSelectionInspector(m_store, m_browser, m_stack);
    m_stack->addWidget(m_multi);
    connect(m_single, &SingleItemInspector::exportRequested, this, &InspectorView::exportRequested);
    connect(m_multi, &MultiSelectionInspector::exportRequested, this, &InspectorView::exportRequested);

    // The braced list needs one common pointer type, so a signal with other parameters has to get
    // its own connect().
    for (auto signal : {&BrowserState::itemsChanged, &BrowserState::selectedItemIDsChanged,
                        &BrowserState::pageEntryChanged, &BrowserState::pageChanged})
        connect(&m_browser, signal, this, &InspectorView::schedule);
    connect(&m_store, &LibraryStore::revisionChanged, this, &InspectorView::schedule);

    // The first look takes the state at once.
    display(None{});
    // m_shown already starts as None, so a comparison alone would leave the placeholder labels
    // unfilled; the display(None{}) above fills them. A second display follows only when the state
    // calls for something else.
    const Shown now = current(m_browser);
    if (!(now == m_shown))
        display(now);
    // The displays made during construction do not count as switches.
    m_switches = 0;
}

void InspectorView::schedule()
{
    // Each signal adds its own delayed comparison. Five signals in a burst give five calls to
    // compare(); once one has caught up with the state, the rest find equal values and switch
    // nothing.
    Scheduler::shared().after(std::chrono::milliseconds(kDelayMs), this, [this]() { compare(); });
}

void InspectorView::compare()
{
    const Shown now = current(m_browser);
    if (!(now == m_shown)) {
        // display() has already refreshed the multi inspector if it is the new page, so going on
        // would read the clips twice.
        display(now);
        return;
    }
    // The same count of another selection, or the same selection after a
    // store change: the multi inspector reads its clips again.
    if (std::holds_alternative<Multi>(m_shown))
        m_multi->refresh();
}

void InspectorView::display(const Shown &shown)
{
    // The hidden multi inspector would go on following a selection of maybe
    // a whole library through every store change.
    if (std::holds_alternative<Multi>(m_shown) && !std::holds_alternative<Multi>(shown))
        m_multi->clear();
    // Set only after the check above, which needs the previous value to see that the multi page is
    // being left.
    m_shown = shown;
    ++m_switches;
    // This branch also runs when the shown clip's entry or its open flag changes, since Single
    // compares both; the page then stays and just receives the new item.
    if (const Single *single = std::get_if<Single>(&shown)) {
        m_single->setItem(single->entry, single->isOpen);
        m_stack->setCurrentWidget(m_single);
    } else if (const Multi *multi = std::get_if<Multi>(&shown)) {
        m_multi->setCount(multi->count);
        m_multi->refresh();
        m_stack->setCurrentWidget(m_multi);
    } else {
        m_text->setText(placeholderText(shown));
        const QString hint = placeholderHint(shown);
        m_hint->setText(hint);
        // A hidden label takes no room in the layout, so the text alone stays centred between the
        // two stretches.
        m_hint->setVisible(!hint.isEmpty());
        m_stack->setCurrentWidget(m_placeholder);
    }
}

QWidget *InspectorView::visibleContent() const { return m_stack->currentWidget(); }

} // namespace frondel
