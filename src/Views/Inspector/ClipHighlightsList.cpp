/*
 * Lists a clip's highlights from one of two sources: the trim controller while an edit session has
 * one, otherwise the stored entry. watchSession() follows the chain from browser to session to
 * controller and moves its connections along with it. It, setEntry() and the controller's signals
 * all end in rebuild(), which replaces every row. Live rows can remove their highlight; stored
 * rows can be dragged out instead.
 */
#include "Views/Inspector/ClipHighlightsList.h"

#include "Browser/BrowserState.h"
#include "Playback/TrimController.h"
#include "Store/EditSession.h"
#include "Store/LibraryStore.h"
#include "Views/Common/HighlightDrag.h"
#include "Views/Common/TextStyle.h"
#include "Views/Inspector/AddHighlightButton.h"
#include "Views/Inspector/HighlightListRow.h"

#include <QKeySequence>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace frondel {

QString ClipHighlightsList::emptyHint()
{
    return QStringLiteral("No highlights yet. Edit the clip (%1) and add one (%2).")
        .arg(QKeySequence(Qt::CTRL | Qt::Key_E).toString(QKeySequence::NativeText),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H).toString(QKeySequence::NativeText));
}

ClipHighlightsList::ClipHighlightsList(BrowserState &browser, QWidget *parent) : QWidget(parent), m_browser(browser)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Highlights"), this);
    QFont bold = TextStyle::font(TextStyle::Style::Subheadline);
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addLayout(m_rowsLayout);
    // Not compact, so this button carries the shortcut. It is hidden without a session, and Qt
    // doesn't fire the shortcut of a hidden button.
    m_add = new AddHighlightButton(false, [this]() { m_browser.addHighlight(); }, this);
    m_add->setContentsMargins(0, 4, 0, 0);
    column->addWidget(m_add);
    m_hint = new QLabel(emptyHint(), this);
    m_hint->setWordWrap(true);
    m_hint->setFont(TextStyle::font(TextStyle::Style::Callout));
    TextStyle::setColor(m_hint, TextStyle::tertiary(palette()));
    column->addWidget(m_hint);
    connect(&m_browser, &BrowserState::editSessionChanged, this, &ClipHighlightsList::watchSession);
    // Picks up a session that was already open before this list was made, and does the first
    // build.
    watchSession();
}

// An unchanged entry keeps its rows, so a refresh doesn't replace them under the pointer. With no
// rows the rebuild always runs, which covers the first call. During an edit the entry is stored,
// but the rows still come from the controller.
void ClipHighlightsList::setEntry(const LibraryEntry &entry)
{
    if (entry == m_entry && !m_rows.isEmpty())
        return;
    m_entry = entry;
    rebuild();
}

bool ClipHighlightsList::isEditing() const { return m_trim != nullptr; }

// Can be called at any time and any number of times: it looks the whole chain up afresh. A session
// may have no controller yet, and its trimChanged then leads back here.
void ClipHighlightsList::watchSession()
{
    // Dropped before connecting again, so repeated calls never leave two connections to a session.
    // On the first run the connection is empty and this does nothing.
    QObject::disconnect(m_sessionConnection);
    EditSession *session = m_browser.editSession();
    if (session)
        m_sessionConnection = connect(session, &EditSession::trimChanged, this, &ClipHighlightsList::watchSession);
    TrimController *trim = session ? session->trim() : nullptr;
    // The same controller keeps its connections; connecting again would run rebuild() twice for
    // each signal.
    if (trim != m_trim) {
        for (const QMetaObject::Connection &c : std::as_const(m_trimConnections))
            QObject::disconnect(c);
        m_trimConnections.clear();
        m_trim = trim;
        if (trim) {
            m_trimConnections << connect(trim, &TrimController::highlightsChanged, this, &ClipHighlightsList::rebuild)
                              << connect(trim, &TrimController::durationChanged, this, &ClipHighlightsList::rebuild)
                              << connect(trim, &QObject::destroyed, this, &ClipHighlightsList::watchSession);
        }
    }
    rebuild();
}

void ClipHighlightsList::rebuild()
{
    // A row may be in the middle of its own remove action: let it finish.
    for (HighlightListRow *row : std::as_const(m_rows)) {
        // The old rows live until control returns to the event loop, so they are hidden now or
        // they would show beside the new ones.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const bool hasSession = m_browser.editSession() != nullptr;
    TrimController *trim = m_trim.data();
    if (trim && hasSession) {
        for (const TrimController::HighlightRange &range : trim->highlights()) {
            // The length must cover the range even before the controller knows the real one: an
            // end of 12.5 with a duration of 0 gives 12.5, with 60 it gives 60. A NaN or infinite
            // duration is replaced by 0 so that it can't upset the max.
            const double duration = std::max({1.0, range.end, std::isfinite(trim->duration()) ? trim->duration() : 0.0});
            const QString id = range.id;
            QPointer<TrimController> controller(trim);
            // Holds the controller weakly and the highlight by id: the controller may be gone by
            // the time of the click, and the id still fits if the order has changed.
            auto *row = new HighlightListRow(range.name, range.start, range.end, duration, [controller, id]() {
                if (controller)
                    controller->removeHighlight(id);
            }, this);
            m_rowsLayout->addWidget(row);
            m_rows << row;
        }
    } else {
        const std::optional<double> stored = m_entry.clip.durationSeconds;
        for (const Highlight &highlight : m_entry.highlights) {
            // A finite stored length is used as it is. Without one the out point stands in, but at
            // least 1: an out point of 8 gives 8, one of 0.4 gives 1.
            const double duration = stored && std::isfinite(*stored) ? *stored : std::max(1.0, highlight.outSeconds);
            auto *row = new HighlightListRow(highlight.name, highlight.inSeconds, highlight.outSeconds, duration, {}, this);
            row->setCursor(Qt::OpenHandCursor);
            // Copied into both connections, so the press and the drag that follows work on the
            // same values even if the entry is replaced in between.
            const HighlightEntry dragged{highlight, m_entry.clip};
            connect(row, &HighlightListRow::pressed, this,
                    [this, dragged]() { HighlightDrag::prepare(m_browser.store(), dragged); });
            // The list, not the row, is the drag's source: a store change
            // during the drag may rebuild the rows.
            connect(row, &HighlightListRow::dragRequested, this,
                    [this, dragged]() { HighlightDrag::start(this, {dragged}, m_browser.store()); });
            m_rowsLayout->addWidget(row);
            m_rows << row;
        }
    }
    // Counts the source the rows came from. A session still without a controller lists the stored
    // highlights, yet already offers the add button; the hint needs both no session and no stored
    // highlight.
    const qsizetype count = trim && hasSession ? trim->highlights().size() : m_entry.highlights.size();
    m_add->setVisible(hasSession);
    m_add->setFirst(count == 0);
    m_hint->setVisible(!hasSession && m_entry.highlights.isEmpty());
}

} // namespace frondel
