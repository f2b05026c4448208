/*
 * Builds the quick preview's content and keeps it in step with the browser's preview clip. Browser
 * and library signals lead to refresh(), which hands the clip's highlights to the trim controller,
 * its file to the player view, and chooses between player and placeholder. The controller's own
 * signals drive the play icon and the highlight bars. Keys and the button act on the browser or
 * close the window, so a new clip comes back in through the same signals.
 */
#include "Views/Editor/PreviewWindowView.h"

#include "Browser/BrowserState.h"
#include "Browser/PageRequest.h"
#include "Library/Library.h"
#include "Media/LibraryService.h"
#include "Playback/PlayerBackend.h"
#include "Playback/TrimController.h"
#include "Store/LibraryStore.h"
#include "Support/AppEvents.h"
#include "Views/Browser/BrowserPlaceholder.h"
#include "Views/Common/HighlightDrag.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Editor/FilmstripTransport.h"
#include "Views/Editor/PreviewHighlightBar.h"
#include "Views/Editor/PreviewPlayerView.h"
#include "Views/Editor/TransportPanel.h"
#include "Views/Editor/WindowKeyHandler.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace frondel {

namespace {

const QColor kLight(235, 235, 240);

} // namespace

PreviewWindowView::PreviewWindowView(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(&browser)
{
    setMinimumSize(480, 360);
    m_trim = new TrimController(this);
    m_trim->setPausesOnScrub(false);

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_placeholder = new BrowserPlaceholder(this);
    BrowserEmptyState empty;
    empty.title = QStringLiteral("Nothing to Preview");
    empty.symbol = SymbolGlyphs::Symbol::PhotoOnRectangle;
    m_placeholder->setState(empty);
    m_stack->addWidget(m_placeholder);

    // The player area: the video on black, the overlay and "Open Clip".
    m_area = new QWidget(this);
    m_area->setAutoFillBackground(true);
    QPalette black = m_area->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_area->setPalette(black);
    m_area->setMouseTracking(true);
    m_stack->addWidget(m_area);
    // The video, the panel and the button overlap, so no layout holds them; layoutOverlay() places
    // all three by hand.
    m_player = new PreviewPlayerView(*m_trim, m_area);
    m_player->setShowsControls(false);

    m_panel = new TransportPanel(*m_trim, m_area);
    auto *column = new QVBoxLayout(m_panel->stack());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_play = new QToolButton(m_panel->stack());
    m_play->setAutoRaise(true);
    m_play->setFixedSize(30, 44);
    m_play->setIconSize(QSize(18, 18));
    m_play->setToolTip(QStringLiteral("Play or pause"));
    m_play->setIcon(SymbolIcons::icon(SymbolIcons::Symbol::Play, kLight));
    connect(m_play, &QToolButton::clicked, m_trim, &TrimController::togglePlayback);
    row->addWidget(m_play, 0, Qt::AlignBottom);
    m_transport = new FilmstripTransport(*m_trim, false, false, false, m_panel->stack());
    row->addWidget(m_transport, 1, Qt::AlignBottom);
    column->addLayout(row);
    // Stays empty here; rebuildBars() fills it whenever the controller's highlights change.
    m_barRows = new QVBoxLayout;
    m_barRows->setContentsMargins(0, 0, 0, 0);
    m_barRows->setSpacing(8);
    column->addLayout(m_barRows);

    m_panel->trackPointer(this);

    m_openClip = new QPushButton(QStringLiteral("Open Clip"), m_area);
    m_openClip->setToolTip(QStringLiteral("Open the clip in its own window"));
    m_openClip->setCursor(Qt::PointingHandCursor);
    QFont callout = TextStyle::font(TextStyle::Style::Callout);
    callout.setWeight(QFont::Medium);
    m_openClip->setFont(callout);
    m_openClip->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgb(235,235,240); background: rgba(60,60,64,0.72); border: none;"
        " border-radius: 12px; padding: 5px 10px; }"
        "QPushButton:hover { background: rgba(80,80,86,0.8); }"
        "QPushButton:pressed { background: rgba(100,100,106,0.85); }"));
    connect(m_openClip, &QPushButton::clicked, this, &PreviewWindowView::openClip);

    m_keys = new WindowKeyHandler(
        this, [this](const QKeyEvent &event) { return handleKey(event); },
        [](const QKeyEvent &event) { return isWindowKey(event); }, QString(), [this] { stopPlayback(); });

    // The icon follows the controller's state rather than the click, so playback started or
    // stopped elsewhere shows as well.
    connect(m_trim, &TrimController::isPlayingChanged, this, [this] {
        m_play->setIcon(SymbolIcons::icon(m_trim->isPlaying() ? SymbolIcons::Symbol::Pause : SymbolIcons::Symbol::Play,
                                          kLight));
    });
    connect(m_trim, &TrimController::highlightsChanged, this, &PreviewWindowView::rebuildBars);
    connect(&browser, &BrowserState::previewItemIDChanged, this, &PreviewWindowView::refresh);
    connect(&browser, &BrowserState::itemsChanged, this, &PreviewWindowView::refresh);
    connect(&m_store, &LibraryStore::libraryChanged, this, [this] {
        if (!m_store.library())
            closeWindow();
        else
            refresh();
    });

    // Comes after the connections, so that whatever the controller signals during this first pass
    // is already handled.
    refresh();
}

PreviewWindowView::~PreviewWindowView()
{
    // The content going away repeats the window's stop and clear.
    stopPlayback();
}

// May run more than once, hence the check for a player. It is usable from the destructor because
// m_trim is a child object, and children are deleted only after the destructor's body has run.
void PreviewWindowView::stopPlayback()
{
    if (PlayerBackend *player = m_trim->player())
        player->pause();
    m_trim->detach();
    m_trim->setHighlights({});
}

void PreviewWindowView::closeWindow()
{
    // A view without a parent is its own window and is left open.
    if (QWidget *top = window(); top && top != this)
        top->close();
}

QString PreviewWindowView::title() const
{
    if (!m_entry)
        return QStringLiteral("Quick Look");
    return m_entry->clip.name.isEmpty() ? m_entry->clip.filename : m_entry->clip.name;
}

bool PreviewWindowView::showsPlayer() const { return m_stack->currentWidget() == m_area; }

QList<PreviewHighlightBar *> PreviewWindowView::highlightBars() const
{
    // The bars are looked up among the panel's children instead of being kept in a list, which
    // would have to follow every rebuild.
    return m_panel->stack()->findChildren<PreviewHighlightBar *>();
}

// Runs on signals that need not concern the shown clip, so it compares the new entry with the one
// kept from last time and touches the controller only where they differ.
void PreviewWindowView::refresh()
{
    const std::optional<LibraryEntry> entry = m_browser ? m_browser->previewItem() : std::nullopt;
    const std::optional<QString> oldID = m_entry ? std::optional<QString>(m_entry->clip.id) : std::nullopt;
    const std::optional<QString> newID = entry ? std::optional<QString>(entry->clip.id) : std::nullopt;
    // Must be worked out before m_entry is overwritten below. A missing entry on either side
    // counts as a change.
    const bool highlightsChanged = !m_entry || !entry || m_entry->highlights != entry->highlights;
    m_entry = entry;
    m_keys->setTitle(title());

    const bool present = entry && m_store.library();
    // From clip A to clip B the ids differ, so the old player is detached and the rows are
    // replaced. When the same clip has edited highlights, only the rows are set and playback goes
    // on. The first clip ever shown takes the second branch too, as there is nothing to detach.
    if (m_appeared && oldID != newID) {
        // Another clip: its rows replace the last one's; the player view
        // installs its media.
        m_trim->detach();
        if (entry)
            m_trim->setRows(entry->highlights);
    } else if (present && (!m_appeared || highlightsChanged)) {
        m_trim->setRows(entry->highlights);
    }
    // Never goes back to false: after the first clip, going from no clip to a clip counts as a
    // change of clip and takes the first branch above.
    if (present)
        m_appeared = true;

    if (!present) {
        // The placeholder hides the video but would not silence it, so a remaining player is
        // paused.
        if (PlayerBackend *player = m_trim->player())
            player->pause();
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    m_stack->setCurrentWidget(m_area);
    // Cheap to call on each refresh, since the player view ignores a path and hash it has already
    // been given.
    loadPlayer();
    layoutOverlay();
}

void PreviewWindowView::loadPlayer()
{
    const Library *library = m_store.library();
    if (!library || !m_entry)
        return;
    try {
        const QString path = LibraryService(*library).originalPath(m_entry->clip.relativePath);
        m_player->load(path, m_entry->clip.fileHash);
    } catch (const Error &) {
        // A stored path that leaves the originals folder plays nothing.
    }
}

void PreviewWindowView::rebuildBars()
{
    // takeAt() hands ownership to the caller, and deleting a layout item does not delete its
    // widget, so the bars have to be deleted one by one.
    while (QLayoutItem *item = m_barRows->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *child = row->takeAt(0)) {
                // The leading space has no widget; deleting null does nothing.
                delete child->widget();
                delete child;
            }
        }
        // For a row the item is the row layout itself, emptied above, so this deletes the row.
        delete item;
    }
    for (const TrimController::HighlightRange &range : m_trim->highlights()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // Lines the bars up with the filmstrip beside the play button.
        row->addSpacing(30);
        auto *bar = new PreviewHighlightBar(*m_trim, range, m_panel->stack());
        // The highlight is looked up at the press and again at the drag instead of being captured
        // here, so each uses the entry as it is at that moment. A range with no stored highlight
        // behind it does nothing.
        connect(bar, &PreviewHighlightBar::pressed, this, [this](const QString &highlightID) {
            if (const std::optional<HighlightEntry> entry = storedHighlight(highlightID))
                HighlightDrag::prepare(m_store, *entry);
        });
        // The view, not the bar, is the drag's source: the bars are rebuilt
        // when the highlights change.
        connect(bar, &PreviewHighlightBar::dragRequested, this, [this](const QString &highlightID) {
            if (const std::optional<HighlightEntry> entry = storedHighlight(highlightID))
                HighlightDrag::start(this, {*entry}, m_store);
        });
        row->addWidget(bar, 1, Qt::AlignVCenter);
        m_barRows->addLayout(row);
    }
    // The number of rows changes the panel's height, so the overlay is placed again.
    layoutOverlay();
}

// Finds the clip's highlight with this id and pairs it with its clip, the form HighlightDrag
// takes. Gives nothing when no clip is shown or the id is not among its highlights.
std::optional<HighlightEntry> PreviewWindowView::storedHighlight(const QString &highlightID) const
{
    if (!m_entry)
        return std::nullopt;
    for (const Highlight &stored : m_entry->highlights) {
        if (stored.id == highlightID)
            return HighlightEntry{stored, m_entry->clip};
    }
    return std::nullopt;
}

void PreviewWindowView::layoutOverlay()
{
    const QRect area = m_area->rect();
    m_player->setGeometry(area);
    // Applies pending layout changes now, so that the size hint below counts rows that were only
    // just added or removed.
    m_panel->layout()->activate();
    // The panel sits on the bottom edge: in an area 600 high, a hint of 120 puts its top at 480.
    // The limit keeps a tall panel from starting above the area.
    const int height = std::min(m_panel->sizeHint().height(), area.height());
    m_panel->setGeometry(0, area.height() - height, area.width(), height);
    m_panel->raise();
    m_openClip->adjustSize();
    // Keeps the right edge 14 from the area's edge: a button 90 wide in an area of 760 starts at
    // 656. adjustSize() has to come first, as the position depends on the width.
    m_openClip->move(area.width() - 14 - m_openClip->width(), 34);
    m_openClip->raise();
}

void PreviewWindowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutOverlay();
}

bool PreviewWindowView::isWindowKey(const QKeyEvent &event)
{
    // Combinations with these modifiers are left for shortcuts. Shift is not among them, so Shift
    // with Space still counts as a window key.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Space:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

bool PreviewWindowView::handleKey(const QKeyEvent &event)
{
    if (!isWindowKey(event))
        return false;
    switch (event.key()) {
    // The arrows only move the browser's preview clip; the view changes when the browser signals
    // it. With the browser gone the key is still consumed.
    case Qt::Key_Left:
        if (m_browser)
            m_browser->stepPreview(-1);
        break;
    case Qt::Key_Right:
        if (m_browser)
            m_browser->stepPreview(1);
        break;
    // Only Space and Escape get here, because isWindowKey() has turned away everything else.
    default:
        closeWindow();
        break;
    }
    return true;
}

void PreviewWindowView::openClip()
{
    if (!m_entry)
        return;
    // The id is copied out first, so the request does not depend on what closing does to the
    // entry. The window closes before the page is asked for, but Qt deletes it only when control
    // is back in the event loop, so finishing this method is fine.
    const QString id = m_entry->clip.id;
    closeWindow();
    emit AppEvents::shared().openPageWindow(PageRequest{id, false});
}

} // namespace frondel
