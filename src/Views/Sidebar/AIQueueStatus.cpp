/*
 * Keeps the sidebar block in step with two sources: the tagging queue, for progress, and the
 * browser's sidebar counts, for failures. The constructor builds both rows once and wires the
 * signals, then followTagger() attaches to the queue the store has at that moment. Every later
 * signal ends in refresh(), which rereads all the numbers and decides which rows show, so no
 * handler needs to know what changed. Clicks go the other way: retry() hands the failed clips to
 * the store, and showQueue() opens a sheet on the current queue.
 */
#include "Views/Sidebar/AIQueueStatus.h"

#include "AI/AITagger.h"
#include "Browser/BrowserState.h"
#include "Store/LibraryStore.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Sheets/AIQueueSheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace frondel {

// The size is fixed to sizeHint(), so a layout can neither stretch the ring into an oval nor
// squeeze it.
ProgressRing::ProgressRing(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
}

void ProgressRing::setValue(double fraction)
{
    // Values out of range are pinned, so 1.2 shows a full ring and -0.1 an empty one.
    fraction = std::clamp(fraction, 0.0, 1.0);
    // The comparison comes after clamping: going from 1.0 to 1.3 counts as no change and costs no
    // repaint.
    if (fraction == m_value)
        return;
    m_value = fraction;
    update();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = 2.5;
    // A stroke is centred on its path, so half the pen plus half a pixel is taken off each side to
    // keep it inside the widget. At 16 pixels the inset is 1.75, which leaves an ellipse 12.5
    // wide.
    const QRectF box = QRectF(rect()).adjusted(pen / 2 + 0.5, pen / 2 + 0.5, -pen / 2 - 0.5, -pen / 2 - 0.5);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15);
    p.setPen(QPen(track, pen));
    p.drawEllipse(box);
    if (m_value > 0) {
        p.setPen(QPen(palette().color(QPalette::Highlight), pen, Qt::SolidLine, Qt::FlatCap));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // Starting at 90 * 16 puts the start at the top, and the negative span runs clockwise:
        // 0.25 gives -1440, a quarter turn ending at three o'clock.
        p.drawArc(box, 90 * 16, -int(std::lround(m_value * 360 * 16)));
    }
}

namespace {

// Shared by both rows so their list buttons look alike; the caller adds the button to a layout and
// connects it.
QToolButton *listButton(const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(SymbolIcons::Symbol::ListBullet, TextStyle::secondary(parent->palette())));
    button->setIconSize(QSize(14, 14));
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

AIQueueStatus::AIQueueStatus(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser)
{
    setObjectName(QStringLiteral("aiQueueStatus"));
    auto *outer = new QVBoxLayout(this);
    // The outer layout has no margins, so the divider reaches both edges of the sidebar; the
    // padding belongs to the inner column alone.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.35);"));
    outer->addWidget(divider);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    outer->addLayout(column);

    // Progress row.
    m_progressRow = new QWidget(this);
    m_progressRow->setToolTip(QStringLiteral("Naming and describing clips, filling properties and marking highlights"));
    auto *progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    m_ring = new ProgressRing(m_progressRow);
    progress->addWidget(m_ring, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    auto *sparkles = new QLabel(m_progressRow);
    // The pixmap is requested at the widget's device pixel ratio, so the 12 by 12 symbol stays
    // sharp on high-density screens.
    sparkles->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::Sparkles, palette().color(QPalette::WindowText))
                            .pixmap(QSize(12, 12), devicePixelRatioF()));
    auto *title = new QLabel(QStringLiteral("Tagging with AI"), m_progressRow);
    title->setFont(TextStyle::font(TextStyle::Style::Callout));
    titleRow->addWidget(sparkles);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    m_progressText = new QLabel(m_progressRow);
    QFont digits = TextStyle::font(TextStyle::Style::Caption);
    m_progressText->setFont(digits);
    TextStyle::setColor(m_progressText, TextStyle::secondary(palette()));
    texts->addWidget(m_progressText);
    progress->addLayout(texts);
    progress->addStretch(1);
    m_progressList = listButton(QStringLiteral(u"See the queue \u2014 what's running, what waits, what failed \u2014 and "
                                               u"cancel from it"),
                                m_progressRow);
    progress->addWidget(m_progressList);
    column->addWidget(m_progressRow);

    // Failed row.
    m_failedRow = new QWidget(this);
    auto *failed = new QHBoxLayout(m_failedRow);
    failed->setContentsMargins(0, 0, 0, 0);
    failed->setSpacing(8);
    auto *warning = new QLabel(m_failedRow);
    warning->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::WarningTriangle, QColor(0xE0, 0x3E, 0x3E))
                           .pixmap(QSize(14, 14), devicePixelRatioF()));
    failed->addWidget(warning);
    m_failedText = new QLabel(m_failedRow);
    m_failedText->setFont(TextStyle::font(TextStyle::Style::Callout));
    failed->addWidget(m_failedText);
    failed->addStretch(1);
    m_retry = new QPushButton(QStringLiteral("Retry"), m_failedRow);
    m_retry->setFont(TextStyle::font(TextStyle::Style::Caption));
    // A small control: as wide as its word.
    m_retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_retry->setStyleSheet(QStringLiteral("QPushButton { padding: 1px 10px; }"));
    m_retry->setToolTip(QStringLiteral("Ask again for every clip whose request failed"));
    failed->addWidget(m_retry);
    m_failedList = listButton(QStringLiteral("See which clips failed, and why"), m_failedRow);
    failed->addWidget(m_failedList);
    column->addWidget(m_failedRow);

    connect(m_retry, &QPushButton::clicked, this, &AIQueueStatus::retry);
    connect(m_progressList, &QToolButton::clicked, this, &AIQueueStatus::showQueue);
    connect(m_failedList, &QToolButton::clicked, this, &AIQueueStatus::showQueue);
    // The store's signal leads to followTagger() and not to refresh(), because the connections to
    // the previous queue have to be moved as well.
    connect(&m_store, &LibraryStore::aiTaggerChanged, this, &AIQueueStatus::followTagger);
    connect(&m_browser, &BrowserState::sidebarCountsChanged, this, &AIQueueStatus::refresh);
    // Comes last because it runs refresh(), which writes to the rows, labels and ring created
    // above. It also picks up a queue that already exists, for which no change signal would
    // arrive.
    followTagger();
}

void AIQueueStatus::followTagger()
{
    // The pointer is a QPointer, so it is null here if the old queue has been destroyed. If that
    // queue is still alive, its connections to this widget are dropped, or it would go on
    // triggering refreshes and, when followed again, trigger each one twice.
    if (m_tagger)
        disconnect(m_tagger, nullptr, this, nullptr);
    m_tagger = m_store.aiTagger();
    if (m_tagger) {
        connect(m_tagger, &AITagger::pendingChanged, this, &AIQueueStatus::refresh);
        connect(m_tagger, &AITagger::processingJobsChanged, this, &AIQueueStatus::refresh);
        connect(m_tagger, &AITagger::batchTotalChanged, this, &AIQueueStatus::refresh);
    }
    // Runs without a queue too, which is how the block gets hidden when the queue goes away.
    refresh();
}

void AIQueueStatus::refresh()
{
    // With no queue the numbers fall back to zero, which hides the progress row and empties the
    // ring.
    const int remaining = m_tagger ? m_tagger->remaining() : 0;
    const int total = m_tagger ? m_tagger->batchTotal() : 0;
    // The sidebar counts are consulted only while a library is open; otherwise the failures count
    // as none.
    const int failed = m_store.hasLibrary() ? m_browser.sidebarCounts().aiFailed : 0;
    m_progressRow->setVisible(remaining >= 1);
    // Failures alone are not enough: without a queue the row stays hidden, whatever the count
    // says.
    m_failedRow->setVisible(m_tagger && failed >= 1);
    // The done part is derived, not stored: a batch of 12 with 5 remaining reads "7 of 12".
    m_progressText->setText(QStringLiteral("%1 of %2").arg(qlonglong(total - remaining)).arg(qlonglong(total)));
    m_ring->setValue(m_tagger ? m_tagger->progress() : 0);
    m_failedText->setText(QStringLiteral("%1 failed").arg(qlonglong(failed)));
    // Hiding the whole widget takes the divider along, which hiding the two rows would not.
    setVisible(m_tagger && (remaining >= 1 || failed >= 1));
}

// Asks isHidden() and not isVisible(), so the answer follows what refresh() decided even while the
// window itself is not on screen.
bool AIQueueStatus::isProgressRowShown() const { return !isHidden() && !m_progressRow->isHidden(); }
bool AIQueueStatus::isFailedRowShown() const { return !isHidden() && !m_failedRow->isHidden(); }
QString AIQueueStatus::progressText() const { return m_progressText->text(); }
QString AIQueueStatus::failedText() const { return m_failedText->text(); }
double AIQueueStatus::ringValue() const { return m_ring->value(); }
AIQueueSheet *AIQueueStatus::sheet() const { return m_sheet; }

void AIQueueStatus::retry()
{
    // The failed clips are looked up at the moment of the click, so the request does not depend on
    // the number last shown in the row.
    m_store.requestAIDraft(m_store.clipIDs(FilterNode::AIStatusFilter::Failed));
}

void AIQueueStatus::showQueue()
{
    // The sheet takes the queue by reference, so there must be one. A sheet that still exists
    // blocks a second.
    if (m_sheet || !m_tagger)
        return;
    m_sheet = new AIQueueSheet(m_store, *m_tagger, window());
    // Closing the sheet deletes it, which resets the QPointer to null and lets the next click open
    // a new one.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

} // namespace frondel
