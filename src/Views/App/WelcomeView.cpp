/*
 * Lays out the welcome screen and routes its clicks, the Return key and folder drops to the store,
 * the library open panel or the newest row. The constructor builds the fixed parts, and
 * reloadRecents() fills the recent list, running again on a show, on window activation and when
 * the store or a row reports a change. It compares the stored list with m_shownPaths to choose
 * between refreshing rows in place and replacing them. A drag sets m_targeted, which paintEvent()
 * turns into a border.
 */
#include "Views/App/WelcomeView.h"

#include "Store/LibraryStore.h"
#include "Library/RecentLibraries.h"
#include "Views/App/LibraryOpenPanel.h"
#include "Views/App/RecentLibraryRow.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace frondel {

namespace {

QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    TextStyle::setColor(label, color);
    return label;
}

// Drag enter and drop both filter through here, so they agree on what counts as a usable drop.
// Missing data or URLs that aren't local files yield an empty list, which refuses the drop.
QStringList localPaths(const QMimeData *mime)
{
    QStringList paths;
    if (!mime)
        return paths;
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

WelcomeView::WelcomeView(LibraryStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setAcceptDrops(true);
    // Lets the view itself hold the keyboard focus that showEvent() gives it, so Return reaches
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(60, 60, 60, 60);
    outer->addStretch(1);

    auto *column = new QVBoxLayout;
    column->setSpacing(18);
    column->setAlignment(Qt::AlignHCenter);
    outer->addLayout(column);
    outer->addStretch(1);

    auto *icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::AppIcon).pixmap(112, 112));
    icon->setFixedSize(112, 112);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto *title = makeLabel(QStringLiteral("Every clip you shoot, findable."), TextStyle::sized(30, QFont::Bold),
                            palette().color(QPalette::WindowText), this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);

    auto *explanation = makeLabel(
        QStringLiteral("A library is one folder on your computer. Your originals, thumbnails and the index live "
                       "inside it, so it can be copied, backed up or moved."),
        TextStyle::font(TextStyle::Style::Body), TextStyle::secondary(palette()), this);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    explanation->setFixedWidth(440);
    column->addWidget(explanation, 0, Qt::AlignHCenter);

    // The recent list, with 8 points of extra space above it and 4 below
    // (the space above the buttons that only the list brings).
    m_recents = new QWidget(this);
    m_recents->setFixedWidth(420);
    auto *recents = new QVBoxLayout(m_recents);
    recents->setContentsMargins(0, 8, 0, 4);
    recents->setSpacing(4);
    auto *header = makeLabel(QStringLiteral("Recent Libraries"), TextStyle::sized(11, QFont::Bold),
                             TextStyle::secondary(palette()), m_recents);
    recents->addWidget(header);
    recents->addSpacing(4);
    // The rows have a layout of their own, so reloadRecents() can replace them without touching
    // the header or the spacing above.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(4);
    recents->addLayout(m_rowsLayout);
    column->addWidget(m_recents, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_newLibrary = new QPushButton(QStringLiteral(u"New Library\u2026"), this);
    m_newLibrary->setObjectName(QStringLiteral("newLibrary"));
    m_newLibrary->setMinimumHeight(30);
    m_newLibrary->setStyleSheet(QStringLiteral(
        "QPushButton { padding: 4px 14px; background: palette(highlight); color: palette(highlighted-text);"
        " border: none; border-radius: 6px; font-weight: 600; }"));
    buttons->addWidget(m_newLibrary);
    m_openExisting = new QPushButton(QStringLiteral(u"Open Existing\u2026"), this);
    m_openExisting->setMinimumHeight(30);
    m_openExisting->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 14px; }"));
    buttons->addWidget(m_openExisting);
    auto *buttonRow = new QWidget(this);
    buttonRow->setLayout(buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buttonRow, 0, Qt::AlignHCenter);

    auto *hint = makeLabel(QStringLiteral("Or drop a library folder here"), TextStyle::font(TextStyle::Style::Caption),
                           TextStyle::tertiary(palette()), this);
    column->addWidget(hint, 0, Qt::AlignHCenter);

    connect(m_newLibrary, &QPushButton::clicked, this, [this]() {
        // Each click makes a fresh UUID, so two requests in a row differ even though the rest of
        // their content is the same.
        m_store.setNewLibraryRequest(LibraryStore::NewLibraryRequest{QUuid::createUuid(), std::nullopt});
    });
    connect(m_openExisting, &QPushButton::clicked, this,
            [this]() { LibraryOpenPanel::present(m_store, window()); });
    connect(&m_store, &LibraryStore::recentLibrariesChanged, this, &WelcomeView::reloadRecents);
    // Has to follow the creation of m_recents and m_rowsLayout, which it uses. With no stored
    // libraries the list equals the initially empty m_shownPaths, so this call only hides the
    // section.
    reloadRecents();
}

QList<RecentLibraryRow *> WelcomeView::rows() const { return m_rows; }

// Reads the section's own hidden flag, because isVisible() would also be false while the view
// itself is not on screen.
bool WelcomeView::isRecentListShown() const { return !m_recents->isHidden(); }

void WelcomeView::reloadRecents()
{
    const QStringList paths = RecentLibraries::all();
    m_recents->setVisible(!paths.isEmpty());
    // The comparison includes order: going from A, B to B, A rebuilds the rows, which is needed
    // because the first row is constructed differently from the rest.
    if (paths == m_shownPaths) {
        // Same entries: only their state on disk may have changed.
        for (RecentLibraryRow *row : std::as_const(m_rows))
            row->refresh();
        return;
    }
    m_shownPaths = paths;
    // A row may be the caller (its open or remove button): it goes when
    // control is back in the event loop.
    for (RecentLibraryRow *row : std::as_const(m_rows)) {
        // Hiding takes the old row out of the layout at once, so it doesn't show beside its
        // replacement while its deletion is pending.
        row->hide();
        row->deleteLater();
    }
    // Emptied now, so rows() and activateDefault() can't reach a row that is waiting to be
    // deleted.
    m_rows.clear();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        auto *row = new RecentLibraryRow(m_store, paths[i], i == 0, m_recents);
        connect(row, &RecentLibraryRow::recentsChanged, this, &WelcomeView::reloadRecents);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

void WelcomeView::activateDefault()
{
    // With no recent library, making one is what Return does.
    if (m_rows.isEmpty()) {
        m_newLibrary->click();
        return;
    }
    RecentLibraryRow *first = m_rows.first();
    // Refreshed before the question below, so the answer doesn't rest on the state from the last
    // reload. If the row is not the default, nothing is opened.
    first->refresh();
    if (first->isDefaultButton())
        first->openLibrary();
}

bool WelcomeView::dropPaths(const QStringList &paths)
{
    if (paths.isEmpty())
        return false;
    // Only the first path is used and further ones are ignored. The true returned next means the
    // path was handed over, not that a library was opened.
    LibraryOpenPanel::open(paths.first(), m_store, window());
    return true;
}

void WelcomeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reloadRecents();
    setFocus();
}

void WelcomeView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Coming back to the window is when a reconnected drive is noticed.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        reloadRecents();
}

void WelcomeView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activateDefault();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WelcomeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!localPaths(event->mimeData()).isEmpty()) {
        // Qt delivers the drop only to a widget that accepted the drag on entry; other drags are
        // left unaccepted and show no border.
        event->acceptProposedAction();
        setTargeted(true);
    }
}

void WelcomeView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    setTargeted(false);
}

void WelcomeView::dropEvent(QDropEvent *event)
{
    // A drop is not followed by a leave event, so the border has to be cleared here too, whether
    // or not the drop is taken.
    setTargeted(false);
    if (dropPaths(localPaths(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void WelcomeView::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    update();
}

void WelcomeView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_targeted)
        return;
    // A 3-point border in the tint colour, inside a rounded rectangle inset 8
    // points from the edges.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal width = 3;
    const QRectF shape = QRectF(rect()).adjusted(8, 8, -8, -8);
    p.setPen(QPen(palette().color(QPalette::Highlight), width));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the path moves in by half the width to keep the stroke
    // inside the shape. In a view 400 wide, the shape's left edge is at 8, the path at 9.5 and the
    // stroke covers 8 to 11; the path radius of 10.5 gives an outer radius of 12.
    p.drawRoundedRect(shape.adjusted(width / 2, width / 2, -width / 2, -width / 2), 12 - width / 2, 12 - width / 2);
}

} // namespace frondel
