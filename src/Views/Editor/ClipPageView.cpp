/*
 * Connects one TrimController to the player, the filmstrip and the highlight rows, and turns what
 * the user does with them into calls on the store and the browser. The page and entry come in from
 * outside: update() keeps them, and onEditFlagChanged(), refreshToolbar() and layoutPanel() work
 * out from them what shows. Unsaved highlights and the trim range stay in the controller until
 * save() or a split copies them out through specs(). A cut runs on a later turn of the event loop,
 * with its own copies of the data, because edit mode has to end first.
 */
#include "Views/Editor/ClipPageView.h"

#include "Browser/BrowserState.h"
#include "Media/LibraryService.h"
#include "Playback/PlayerBackend.h"
#include "Playback/TrimController.h"
#include "Store/EditSession.h"
#include "Support/WindowOpener.h"
#include "Browser/PageRequest.h"
#include "Views/Common/HighlightDrag.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Editor/ClipHighlightRows.h"
#include "Views/Editor/EditSheets.h"
#include "Views/Editor/EditorMarks.h"
#include "Views/Editor/FilmstripTransport.h"
#include "Views/Editor/PreviewPlayerView.h"
#include "Views/Editor/TransportPanel.h"
#include "Views/Editor/WindowKeyHandler.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace frondel {

namespace {

// Takes the store instead of being a member, because the trim and split callbacks that use it may
// run after the page is gone.
void requestRetag(LibraryStore &store, const QSet<QString> &ids)
{
    store.requestAIDraft(ids);
}

} // namespace

QString ClipPageView::displayName(const MediaItem &clip)
{
    return clip.name.isEmpty() ? clip.filename : clip.name;
}

// Copies the controller's rows in their order, with names and times not yet saved. The times stay
// those of the uncut clip even when a trim range is set; saveEdits() hands that range to the store
// separately.
QList<LibraryStore::HighlightSpec> ClipPageView::specs(const TrimController &controller)
{
    QList<LibraryStore::HighlightSpec> specs;
    for (const TrimController::HighlightRange &h : controller.highlights())
        specs.append({h.id, MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(h.start), MediaTime::fromSeconds(h.end)),
                      h.name});
    return specs;
}

ClipPageView::ClipPageView(LibraryStore &store, BrowserState &browser, const LibraryStore::Page &page,
                           const LibraryEntry &entry, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser), m_page(page), m_entry(entry)
{
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    setPalette(dark);
    // Made before the player, the panel, the filmstrip and the rows, which all take a reference to
    // it.
    m_trim = new TrimController(this);

    m_player = new PreviewPlayerView(*m_trim, this);
    m_player->setShowsControls(false);

    m_panel = new TransportPanel(*m_trim, this);
    QWidget *stack = m_panel->stack();
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_play = new QToolButton(stack);
    m_play->setAutoRaise(true);
    m_play->setFixedSize(30, 44);
    m_play->setIconSize(QSize(18, 18));
    m_play->setToolTip(QStringLiteral("Play or pause (space)"));
    connect(m_play, &QToolButton::clicked, m_trim, &TrimController::togglePlayback);
    row->addWidget(m_play, 0, Qt::AlignBottom);
    m_transport = new FilmstripTransport(*m_trim, false, false, m_page.edit, stack);
    row->addWidget(m_transport, 1, Qt::AlignBottom);
    column->addLayout(row);
    m_rows = new ClipHighlightRows(
        *m_trim, [this] { m_browser.addHighlight(); }, [this] { showSplitSheet(); }, [this] { return canSplit(); },
        stack);
    column->addWidget(m_rows);
    // The line marks time on the filmstrip and the rows, not across the
    // buttons and the hint under them.
    m_panel->setPlayheadEnd(m_rows->editRow());
    // A stored highlight's row drags out as its movie file while viewing;
    // the page, not the row, is the drag's source (rows are rebuilt when
    // the store changes).
    connect(m_rows, &ClipHighlightRows::highlightPressed, this, [this](const QString &id) {
        if (const std::optional<HighlightEntry> entry = storedHighlight(id))
            HighlightDrag::prepare(m_store, *entry);
    });
    // The id is looked up again here and not kept from the press, so the drag uses the entry as it
    // stands now. An id that is no longer stored starts nothing.
    connect(m_rows, &ClipHighlightRows::highlightDragRequested, this, [this](const QString &id) {
        if (const std::optional<HighlightEntry> entry = storedHighlight(id))
            HighlightDrag::start(this, {*entry}, m_store);
    });
    // The panel fades while playing with the pointer off the page, never
    // while editing.
    m_panel->trackPointer(this);

    // The toolbar items.
    m_toolbar = new QWidget;
    auto *bar = new QHBoxLayout(m_toolbar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    m_edit = new QPushButton(QStringLiteral("Edit"), m_toolbar);
    connect(m_edit, &QPushButton::clicked, this, [this] { m_browser.beginEditing(m_trim); });
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_toolbar);
    connect(m_cancel, &QPushButton::clicked, this, &ClipPageView::cancel);
    m_save = new QPushButton(QStringLiteral("Save"), m_toolbar);
    m_save->setDefault(true);
    // Qt fires a button's shortcut only while the button is visible, so Ctrl+S works in edit mode
    // alone: refreshToolbar() hides Save otherwise.
    m_save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_save->setToolTip(QStringLiteral("Save the clip's properties and highlights"));
    connect(m_save, &QPushButton::clicked, this, &ClipPageView::save);
    m_progress = new QWidget(m_toolbar);
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    auto *spinner = new QProgressBar(m_progress);
    // An empty range makes Qt show a busy indicator, as no percentage is known here.
    spinner->setRange(0, 0);
    spinner->setFixedSize(48, 10);
    spinner->setTextVisible(false);
    progress->addWidget(spinner);
    m_progressText = new QLabel(m_progress);
    TextStyle::setColor(m_progressText, TextStyle::secondary(palette()));
    progress->addWidget(m_progressText);
    m_progress->setToolTip(QStringLiteral("The clip's file is being cut"));
    bar->addWidget(m_progress);
    bar->addWidget(m_edit);
    bar->addWidget(m_cancel);
    bar->addWidget(m_save);

    // The first function acts on a key and the second only tells whether the page would want it.
    // Both rest on isPageKey(), so they can't disagree.
    m_keys = new WindowKeyHandler(
        this, [this](const QKeyEvent &event) { return handleKey(event); },
        [](const QKeyEvent &event) { return isPageKey(event); });

    connect(m_trim, &TrimController::isPlayingChanged, this, [this] {
        m_play->setIcon(SymbolIcons::icon(m_trim->isPlaying() ? SymbolIcons::Symbol::Pause : SymbolIcons::Symbol::Play,
                                          QColor(235, 235, 240)));
    });
    // The signal above comes only with a change, so the first icon is set by hand.
    m_play->setIcon(SymbolIcons::icon(SymbolIcons::Symbol::Play, QColor(235, 235, 240)));
    connect(&m_store, &LibraryStore::trimmingClipIDsChanged, this, &ClipPageView::refreshToolbar);
    connect(&m_store, &LibraryStore::splittingClipIDsChanged, this, &ClipPageView::refreshToolbar);
    connect(&m_store, &LibraryStore::trimmingClipIDsChanged, m_rows, &ClipHighlightRows::refreshSplit);
    connect(&m_store, &LibraryStore::splittingClipIDsChanged, m_rows, &ClipHighlightRows::refreshSplit);
    // layoutPanel() uses the player, the panel and the rows, so this connection must come after
    // they are made.
    connect(m_trim, &TrimController::highlightsChanged, this, &ClipPageView::layoutPanel);

    // Appearing: the stored rows, then edit mode for a window opened to edit.
    m_trim->setRows(m_entry.highlights);
    loadPlayer();
    refreshToolbar();
    // update() reacts only to a change of the edit flag, so a page built with the flag already set
    // enters edit mode here. The stored rows go in first, so that a pending highlight is added to
    // them and not replaced by them.
    if (m_page.edit)
        onEditFlagChanged(false);
    layoutPanel();
}

ClipPageView::~ClipPageView()
{
    // The toolbar widget has no parent until the window places it. If the window has already
    // destroyed it, the QPointer is null and the delete does nothing.
    delete m_toolbar.data();
}

TrimSheet *ClipPageView::trimSheet() const { return m_trimSheet.data(); }

SplitSheet *ClipPageView::splitSheet() const { return m_splitSheet.data(); }

void ClipPageView::loadPlayer()
{
    const Library *library = m_store.library();
    m_player->setVisible(library != nullptr);
    if (!library)
        return;
    try {
        const QString path = LibraryService(*library).originalPath(m_entry.clip.relativePath);
        m_player->load(path, m_entry.clip.fileHash);
    } catch (const Error &) {
        // A stored path that leaves the originals folder plays nothing.
    }
}

std::optional<HighlightEntry> ClipPageView::storedHighlight(const QString &highlightID) const
{
    if (m_page.edit)
        return std::nullopt;
    for (const Highlight &highlight : m_entry.highlights) {
        if (highlight.id == highlightID)
            return HighlightEntry{highlight, m_entry.clip};
    }
    return std::nullopt;
}

void ClipPageView::update(const LibraryStore::Page &page, const LibraryEntry &entry)
{
    // Both comparisons need the old values, so they come before the members are replaced. The
    // calls below read m_page and m_entry, so they come after.
    const bool wasEditing = m_page.edit;
    const bool highlightsChanged = entry.highlights != m_entry.highlights;
    m_page = page;
    m_entry = entry;
    loadPlayer();
    if (page.edit != wasEditing)
        onEditFlagChanged(wasEditing);
    // Stored highlights are not loaded while editing, since they would overwrite changes the user
    // has not saved yet.
    if (highlightsChanged && !m_page.edit)
        m_trim->setRows(m_entry.highlights);
    refreshToolbar();
}

// Reads the new state from m_page.edit, which must be set before the call. The constructor and
// update() both come through here.
void ClipPageView::onEditFlagChanged(bool wasEditing)
{
    Q_UNUSED(wasEditing);
    m_transport->setTrimmable(m_page.edit);
    m_rows->setEditable(m_page.edit);
    if (m_page.edit) {
        // After a click on Edit the browser has had this call already; a page opened straight into
        // edit mode has not, and hands over its controller here.
        m_browser.beginEditing(m_trim);
        if (const std::optional<QString> name = m_browser.takePendingHighlightName())
            m_trim->addHighlight(*name);
    }
    m_panel->setHeldOpaque(m_page.edit);
    layoutPanel();
    refreshToolbar();
}

void ClipPageView::refreshToolbar()
{
    const bool trimming = m_store.trimmingClipIDs().contains(m_page.id);
    const bool splitting = m_store.splittingClipIDs().contains(m_page.id);
    // One of three sets shows: Cancel and Save while editing, the progress while the file is being
    // cut, and Edit otherwise. Edit mode wins over a running cut, and "Trimming…" wins if the clip
    // is in both sets.
    const bool cutting = !m_page.edit && (trimming || splitting);
    m_cancel->setVisible(m_page.edit);
    m_save->setVisible(m_page.edit);
    m_progress->setVisible(cutting);
    m_progressText->setText(trimming ? QStringLiteral("Trimming…") : QStringLiteral("Splitting…"));
    m_edit->setVisible(!m_page.edit && !cutting);
    const bool busy = BrowserState::isBusyWithAI(m_entry.clip);
    m_edit->setEnabled(!busy);
    m_edit->setToolTip(busy ? QStringLiteral("With the AI — wait for it, or cancel")
                            : QStringLiteral("Edit the clip's properties and highlights (%1)")
                                  .arg(QKeySequence(Qt::CTRL | Qt::Key_E).toString(QKeySequence::NativeText)));
}

void ClipPageView::resizeEvent(QResizeEvent *) { layoutPanel(); }

bool ClipPageView::event(QEvent *event)
{
    // The panel has no layout above it: when its content changes size (edit
    // mode shows the add and split row, rows come and go), its request
    // lands here.
    if (event->type() == QEvent::LayoutRequest)
        layoutPanel();
    return QWidget::event(event);
}

void ClipPageView::layoutPanel()
{
    m_player->setGeometry(rect());
    // Shown or hidden before measuring: the panel's height depends on it.
    m_rows->setVisible(!m_trim->highlights().isEmpty() || m_page.edit);
    // Brings the panel's layout up to date with the rows just shown or hidden, so that the size
    // hint read below fits them.
    m_panel->layout()->activate();
    // The highlight rows give up height before anything else, so the
    // filmstrip and the add and split buttons stay on the page however
    // short it is; the rows then scroll. A measure still cached from before
    // a change is put right by the layout request that change posts.
    const int rowsNow = m_rows->isVisibleTo(this) ? m_rows->scrollArea()->minimumHeight() : 0;
    // What the panel needs without the rows. With a hint of 270 and rows of 120, others is 150; a
    // page 600 high then lets the rows take up to 450, and the panel is 270 high from y = 330. On
    // a page 200 high the rows get 50 and the panel fills the page.
    const int others = m_panel->sizeHint().height() - rowsNow;
    m_rows->setRowsHeightLimit(this->height() - others);
    const int height = std::min(others + (m_rows->isVisibleTo(this) ? m_rows->visibleRowsHeight() : 0), this->height());
    m_panel->setGeometry(0, this->height() - height, width(), height);
    m_panel->raise();
}

bool ClipPageView::canSplit() const
{
    // The playhead must be at least half a second from both ends: in a 10-second clip 9.5 passes
    // and 9.6 does not, and a clip shorter than one second can't be split at all. A pending trim
    // or a cut already under way also rules it out.
    return m_trim->duration() > 0 && !m_trim->trimsClip() && !m_store.trimmingClipIDs().contains(m_page.id)
           && !m_store.splittingClipIDs().contains(m_page.id) && m_trim->currentTime() >= 0.5
           && m_trim->duration() - m_trim->currentTime() >= 0.5;
}

void ClipPageView::save()
{
    // With a trim range nothing is written yet: only the sheet's confirm button goes on to
    // saveEdits(), and closing the sheet otherwise leaves the page in edit mode with its changes.
    if (m_trim->trimsClip()) {
        const TrimController::TimeRange kept = m_trim->keptRange();
        m_trimSheet = new TrimSheet(displayName(m_entry.clip), kept, m_trim->highlights(), m_store.library() != nullptr,
                                    [this](bool retag) { saveEdits(true, retag); }, window());
        // The sheet deletes itself on closing, which clears the QPointer, so trimSheet() gives
        // null from then on.
        m_trimSheet->setAttribute(Qt::WA_DeleteOnClose);
        m_trimSheet->open();
        return;
    }
    saveEdits(false, false);
}

void ClipPageView::saveEdits(bool trimming, bool retag)
{
    // The clip, the rows and the kept range are copied before edit mode ends: the range is cleared
    // below, and update() may load the stored highlights again once the page is no longer editing.
    // The queued lambda holds no pointer to the page, so the cut goes on if the page closes, and
    // the store as the timer's context drops it if the store goes first.
    const MediaItem clip = m_entry.clip;
    const QList<LibraryStore::HighlightSpec> rows = specs(*m_trim);
    LibraryStore &store = m_store;
    if (trimming) {
        const TrimController::TimeRange kept = m_trim->keptRange();
        // The draft is written first (below); the trim starts on the next turn.
        QTimer::singleShot(0, &store, [&store, clip, kept, rows, retag] {
            store.trimClip(clip, kept.lower, kept.upper, rows, [&store, id = clip.id, retag](bool trimmed) {
                if (trimmed && retag)
                    requestRetag(store, {id});
            });
        });
    } else {
        store.saveHighlights(clip, rows);
    }
    m_trim->setClipRange(std::nullopt);
    m_browser.endEditing(true);
}

void ClipPageView::showSplitSheet()
{
    if (!canSplit())
        return;
    // The cut lands where the playhead stood when the sheet showed, so the
    // player stops there.
    if (PlayerBackend *player = m_trim->player())
        player->pause();
    const double at = m_trim->currentTime();
    // The sheet belongs to the window and not to the page, so the page may be gone when the user
    // confirms; the split is then dropped.
    QPointer<ClipPageView> self(this);
    m_splitSheet = new SplitSheet(
        displayName(m_entry.clip), at, m_trim->duration(), m_trim->highlights(), m_store.library() != nullptr,
        [self, at](bool retag) {
            if (self)
                self->splitAt(at, retag);
        },
        window());
    m_splitSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_splitSheet->open();
}

// Cuts at the present playhead without a sheet. The caller asks canSplit() first.
void ClipPageView::split(bool retag) { splitAt(m_trim->currentTime(), retag); }

void ClipPageView::splitAt(double at, bool retag)
{
    // Read before endEditing(), since update() may put the stored highlights back once edit mode
    // is over.
    const QList<LibraryStore::HighlightSpec> rows = specs(*m_trim);
    m_trim->setClipRange(std::nullopt);
    m_browser.endEditing(true);
    LibraryStore &store = m_store;
    const MediaItem clip = m_entry.clip;
    QTimer::singleShot(0, &store, [&store, clip, at, rows, retag] {
        // The store passes no second clip when there is none to show, and then no window opens and
        // nothing is tagged. Otherwise the new clip opens in a page window, and retagging covers
        // both halves.
        store.splitClip(clip, at, rows, [&store, id = clip.id, retag](std::optional<MediaItem> second) {
            if (!second)
                return;
            WindowOpener::shared().openPageWindow(PageRequest{second->id, false});
            if (retag)
                requestRetag(store, {id, second->id});
        });
    });
}

void ClipPageView::cancel()
{
    // Puts the stored highlights back and drops the trim range here, because update() reloads the
    // rows only when the stored ones have changed. Edit mode is ended only if the browser still
    // has a page.
    m_trim->setRows(m_entry.highlights);
    m_trim->setClipRange(std::nullopt);
    m_browser.clearEditSession();
    if (m_browser.page())
        m_browser.endEditing(false);
}

bool ClipPageView::isPageKey(const QKeyEvent &event)
{
    // Shift is not among these modifiers, so Shift+S counts as S. Ctrl+S is refused and stays free
    // for the Save button's shortcut.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return event.key() == Qt::Key_S || event.key() == Qt::Key_Space;
}

bool ClipPageView::handleKey(const QKeyEvent &event)
{
    if (!isPageKey(event))
        return false;
    if (event.key() == Qt::Key_S)
        m_trim->setSkimmingEnabled(!m_trim->skimmingEnabled());
    else
        m_trim->togglePlayback();
    return true;
}

} // namespace frondel
