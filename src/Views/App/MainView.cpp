#include "Views/App/MainView.h"

#include "Browser/BrowserState.h"
#include "Store/LibraryStore.h"
#include "Support/Alerts.h"
#include "Support/AppEvents.h"
#include "Support/Panels.h"
#include "Views/Browser/BrowserClipArea.h"
#include "Views/Browser/FilterBar.h"
#include "Views/Browser/FilterBuilderView.h"
#include "Views/Browser/FilterPanel.h"
#include "Views/Browser/RelevanceFooter.h"
#include "Views/Inspector/InspectorView.h"
#include "Views/Inspector/MultiSelectionInspector.h"
#include "Browser/RelevanceStatus.h"
#include "Views/App/ColumnSplitter.h"
#include "Views/App/ExportPanel.h"
#include "Views/App/ImportFailuresView.h"
#include "Views/App/ImportProgressBar.h"
#include "Views/Sheets/BulkEditSheet.h"
#include "Views/Sheets/ImportSheet.h"
#include "Views/Sheets/MetadataPasteSheet.h"
#include "Views/Sheets/ViewDropSheet.h"
#include "Views/App/RequestTarget.h"
#include "Views/Sidebar/SidebarView.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace frondel {

namespace {

QList<QUuid> idsOf(const QList<LibraryStore::ImportFailure> &failures)
{
    QList<QUuid> ids;
    for (const LibraryStore::ImportFailure &failure : failures)
        ids.append(failure.id);
    return ids;
}

// The failures list closed last, for every window of the process.
QList<QUuid> &dismissedFailures()
{
    static QList<QUuid> ids;
    return ids;
}

QList<MainView *> &liveViews()
{
    static QList<MainView *> views;
    return views;
}
constexpr int kAnimationMs = 220;

QFrame *makeDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Mid));
    line->setPalette(pal);
    return line;
}

} // namespace

MainView::MainView(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser)
{
    liveViews().append(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_columns = new ColumnSplitter(this);
    layout->addWidget(m_columns);

    m_sidebar = new SidebarView(m_store, m_browser, m_columns);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setMinimumWidth(kSidebarMinimumWidth);
    m_sidebar->setMaximumWidth(kSidebarMaximumWidth);

    m_detail = new QWidget(m_columns);
    m_detail->setObjectName(QStringLiteral("detail"));
    auto *detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    m_filterBar = new FilterBar(m_store, m_browser, m_detail);
    detail->addWidget(m_filterBar);
    m_panelDivider = makeDivider(m_detail);
    detail->addWidget(m_panelDivider);
    m_filterPanel = new FilterPanel(m_store, m_browser, FilterPanel::kCap, m_detail);
    detail->addWidget(m_filterPanel);
    detail->addWidget(makeDivider(m_detail));
    m_detailStack = new QStackedWidget(m_detail);
    m_clipArea = new BrowserClipArea(m_store, m_browser, m_detailStack);
    m_detailStack->addWidget(m_clipArea);
    detail->addWidget(m_detailStack, 1);
    m_footerDivider = makeDivider(m_detail);
    detail->addWidget(m_footerDivider);
    m_footer = new RelevanceFooter(m_store, m_browser, m_detail);
    detail->addWidget(m_footer);
    connect(&m_browser, &BrowserState::filtersChanged, this, &MainView::placeFilterViews);
    connect(&m_browser, &BrowserState::showFilterBuilderChanged, this, &MainView::placeFilterViews);
    connect(m_filterBar, &FilterBar::searchFieldWanted, this, [this]() {
        placeFilterViews();
        m_filterPanel->builder()->focusTopLevelText();
    });
    placeFilterViews();

    m_inspector = new InspectorView(m_store, m_browser, m_columns);
    m_inspector->setFixedWidth(kInspectorWidth);
    connect(m_inspector, &InspectorView::exportRequested, this,
            [this](const QSet<QString> &ids) { ExportPanel::present(m_store, ids, window()); });

    m_columns->addColumn(m_sidebar, 0);
    m_columns->addColumn(m_detail, 1);
    m_columns->addColumn(m_inspector, 0);

    // The progress bar floats over the content; it is placed by hand.
    m_progressBar = new ImportProgressBar(this);
    auto *opacity = new QGraphicsOpacityEffect(m_progressBar);
    opacity->setOpacity(0);
    m_progressBar->setGraphicsEffect(opacity);
    m_progressBar->hide();
    m_slide = new QPropertyAnimation(m_progressBar, "pos", this);
    m_fade = new QPropertyAnimation(opacity, "opacity", this);
    for (QPropertyAnimation *animation : {m_slide, m_fade}) {
        animation->setDuration(kAnimationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
    }
    connect(m_fade, &QPropertyAnimation::finished, this, [this]() {
        if (!m_progressShown)
            m_progressBar->hide();
    });
    connect(m_progressBar, &ImportProgressBar::cancelClicked, this, [this]() { m_store.cancelJob(); });

    connect(&m_store, &LibraryStore::importProgressChanged, this, &MainView::onImportProgressChanged);
    connect(&m_store, &LibraryStore::importFailuresChanged, this, &MainView::onImportFailuresChanged);
    connect(&m_browser, &BrowserState::pendingImportChanged, this, &MainView::onPendingImportChanged);
    connect(&m_browser, &BrowserState::pendingMetadataPasteChanged, this, &MainView::onPendingMetadataPasteChanged);
    connect(&m_browser, &BrowserState::pendingDeletionChanged, this, &MainView::onPendingDeletionChanged);
    connect(&m_browser, &BrowserState::pendingViewDropChanged, this, &MainView::onPendingViewDropChanged);
    connect(&m_browser, &BrowserState::showBulkEditChanged, this, &MainView::onShowBulkEditChanged);
    connect(&AppEvents::shared(), &AppEvents::importFiles, this, [this]() {
        if (RequestTarget::browserForRequests(m_store) == &m_browser)
            presentImportPanel();
    });
    onImportProgressChanged();
    onImportFailuresChanged();
    onPendingImportChanged();
    onPendingDeletionChanged();
    onPendingViewDropChanged();
    // A window that comes up with the flag on presents the sheet too.
    if (m_browser.showBulkEdit())
        QTimer::singleShot(0, this, &MainView::onShowBulkEditChanged);
}

MainView::~MainView()
{
    liveViews().removeOne(this);
    // A close or a switch deletes the view with a whole library selected,
    // maybe: the inspector lets go of the selection's entries, sets and
    // property target on the pool first, as it does for a new selection,
    // instead of its widgets freeing them here when they go.
    if (m_inspector && m_inspector->multi())
        m_inspector->multi()->clear();
    delete m_failuresSheet;
    delete m_importSheet.data();
    delete m_viewDropSheet.data();
}

void MainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_sidebarWidthApplied)
        return;
    m_sidebarWidthApplied = true;
    // Once the columns have their real width, one turn later: the sidebar
    // opens at 230 and the inspector keeps 300; the user's drags stand
    // after that.
    QTimer::singleShot(0, this, [this]() {
        const int total = m_columns->width();
        m_columns->setSizes({kSidebarWidth, qMax(0, total - kSidebarWidth - kInspectorWidth), kInspectorWidth});
    });
}

void MainView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeProgressBar();
}

QPoint MainView::progressBarRestingPosition() const
{
    const int spacing = style()->pixelMetric(QStyle::PM_LayoutBottomMargin);
    const QSize size = m_progressBar->sizeHint();
    return QPoint((width() - size.width()) / 2, height() - size.height() - spacing);
}

void MainView::placeProgressBar()
{
    m_progressBar->resize(m_progressBar->sizeHint());
    if (m_slide->state() != QAbstractAnimation::Running && m_progressShown)
        m_progressBar->move(progressBarRestingPosition());
}

void MainView::onImportProgressChanged()
{
    const std::optional<LibraryStore::ImportProgress> &progress = m_store.importProgress();
    if (progress) {
        m_progressBar->setProgress(*progress);
        placeProgressBar();
    }
    const bool show = progress.has_value();
    if (show == m_progressShown)
        return;
    m_progressShown = show;
    animateProgressBar(show);
}

void MainView::animateProgressBar(bool in)
{
    // In from the bottom edge while fading in; out the same way.
    const QPoint resting = progressBarRestingPosition();
    const QPoint below(resting.x(), height());
    m_slide->stop();
    m_fade->stop();
    m_progressBar->resize(m_progressBar->sizeHint());
    m_slide->setStartValue(in ? below : m_progressBar->pos());
    m_slide->setEndValue(in ? resting : below);
    auto *opacity = static_cast<QGraphicsOpacityEffect *>(m_progressBar->graphicsEffect());
    m_fade->setStartValue(opacity->opacity());
    m_fade->setEndValue(in ? 1.0 : 0.0);
    if (in) {
        m_progressBar->move(below);
        m_progressBar->show();
        m_progressBar->raise();
    }
    m_slide->start();
    m_fade->start();
}

void MainView::onImportFailuresChanged()
{
    const QList<LibraryStore::ImportFailure> &failures = m_store.importFailures();
    if (failures.isEmpty() || idsOf(failures) == dismissedFailures()) {
        if (m_failuresSheet) {
            ImportFailuresView *sheet = m_failuresSheet;
            m_failuresSheet = nullptr;
            sheet->blockSignals(true);
            sheet->close();
            sheet->deleteLater();
        }
        return;
    }
    if (!m_failuresSheet) {
        m_failuresSheet = new ImportFailuresView(window());
        m_failuresSheet->setWindowModality(Qt::WindowModal);
        connect(m_failuresSheet, &ImportFailuresView::dismissed, this, &MainView::dismissImportFailures);
        m_failuresSheet->open();
    }
    m_failuresSheet->setFailures(failures);
}

void MainView::dismissImportFailures()
{
    // The list is over for every window: closing it on one closes it on all.
    // The store offers no way to empty its list from here, so the dismissed
    // list is remembered instead and shown again by no window; the next
    // import publishes new failures (every failure has a fresh id).
    dismissedFailures() = idsOf(m_store.importFailures());
    for (MainView *view : std::as_const(liveViews()))
        view->onImportFailuresChanged();
}

ImportSheet *MainView::importSheet() const { return m_importSheet.data(); }

QString MainView::deletionTitle(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("Move this clip to the Trash?");
    return QStringLiteral("Move ") + QString::number(count) + QStringLiteral(" clips to the Trash?");
}

void MainView::presentImportPanel()
{
    Panels::OpenPanel panel;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = true;
    panel.message = QStringLiteral("Choose video files or folders to import.");
    // Asked from a page window, the panel belongs to this browser window:
    // bring it forward first.
    if (!window()->isActiveWindow()) {
        window()->raise();
        window()->activateWindow();
    }
    const QStringList chosen = Panels::shared().runOpenPanel(panel, window());
    // Folders are expanded by the import itself.
    if (!chosen.isEmpty())
        m_browser.requestImport(chosen);
}

void MainView::onPendingImportChanged()
{
    const std::optional<BrowserState::PendingImport> &request = m_browser.pendingImport();
    if (m_importSheet && (!request || m_importSheet->request().id != request->id)) {
        // Cleared (the sheet's own ways out clear it) or replaced by a newer
        // request: this sheet is over.
        ImportSheet *old = m_importSheet;
        m_importSheet = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (!request || m_importSheet)
        return;
    m_importSheet = new ImportSheet(m_store, m_browser, *request, window());
    m_importSheet->setWindowModality(Qt::WindowModal);
    m_importSheet->open();
}

MetadataPasteSheet *MainView::metadataPasteSheet() const { return m_metadataPasteSheet.data(); }

void MainView::onPendingMetadataPasteChanged()
{
    const std::optional<MetadataPasteRequest> &request = m_browser.pendingMetadataPaste();
    if (m_metadataPasteSheet && (!request || m_metadataPasteSheet->request().id != request->id)) {
        // Cleared (the sheet's own ways out clear it, so does a library
        // change) or replaced by a newer paste: this sheet is over.
        MetadataPasteSheet *old = m_metadataPasteSheet;
        m_metadataPasteSheet = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (!request || m_metadataPasteSheet)
        return;
    QPointer<BrowserState> browser(&m_browser);
    const QUuid id = request->id;
    m_metadataPasteSheet = new MetadataPasteSheet(
        *request,
        [browser, id]() {
            // Only this request's sheet clears it.
            if (browser && browser->pendingMetadataPaste() && browser->pendingMetadataPaste()->id == id)
                browser->setPendingMetadataPaste(std::nullopt);
        },
        window());
    m_metadataPasteSheet->setWindowModality(Qt::WindowModal);
    m_metadataPasteSheet->open();
}

ViewDropSheet *MainView::viewDropSheet() const { return m_viewDropSheet.data(); }

void MainView::onPendingViewDropChanged()
{
    const std::optional<LibraryStore::ViewDropRequest> &request = m_browser.pendingViewDrop();
    if (m_viewDropSheet && (!request || m_viewDropSheet->request().id != request->id)) {
        // Cleared (the sheet's own ways out, a library change) or replaced
        // by a newer drop: this sheet is over; each request gets a new one.
        ViewDropSheet *old = m_viewDropSheet;
        m_viewDropSheet = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (!request || m_viewDropSheet)
        return;
    m_viewDropSheet = new ViewDropSheet(m_store, m_browser, *request, window());
    m_viewDropSheet->open();
}

BulkEditSheet *MainView::bulkEditSheet() const { return m_bulkEditSheet.data(); }

void MainView::onShowBulkEditChanged()
{
    if (!m_browser.showBulkEdit()) {
        // The sheet's own ways out clear the flag; anything else closing it
        // (a library change) drops the sheet and its draft.
        if (BulkEditSheet *old = m_bulkEditSheet) {
            m_bulkEditSheet = nullptr;
            old->hide();
            old->deleteLater();
        }
        return;
    }
    if (m_bulkEditSheet || m_browser.selectedItemIDs().isEmpty())
        return;
    m_bulkEditSheet = new BulkEditSheet(m_store, m_browser, m_browser.selectedItemIDs(), window());
    m_bulkEditSheet->setWindowModality(Qt::WindowModal);
    m_bulkEditSheet->open();
}

void MainView::onPendingDeletionChanged()
{
    // Asked one turn later, so the question never runs its modal loop
    // inside the command or key press that asked for it.
    if (!m_browser.pendingDeletion() || m_deletionScheduled)
        return;
    m_deletionScheduled = true;
    QMetaObject::invokeMethod(this, &MainView::confirmDeletion, Qt::QueuedConnection);
}

void MainView::confirmDeletion()
{
    m_deletionScheduled = false;
    const std::optional<BrowserState::PendingDeletion> pending = m_browser.pendingDeletion();
    if (!pending)
        return;
    Alerts::Alert alert;
    alert.style = Alerts::Style::Confirmation;
    alert.title = deletionTitle(pending->ids.size());
    alert.message = QStringLiteral("The originals go to the Trash; the clips, with their tags, highlights and "
                                   "descriptions, are removed from the library.");
    alert.buttons = {Alerts::Button{QStringLiteral("Move to Trash"), Alerts::Role::Destructive},
                     Alerts::Button{QStringLiteral("Cancel"), Alerts::Role::Cancel}};
    const int choice = Alerts::shared().run(alert, window());
    // Only the clips that were asked about are moved, whatever happened to
    // the request while the question was up.
    if (choice == 0)
        m_store.deleteItems(pending->ids);
    if (m_browser.pendingDeletion() == pending)
        m_browser.setPendingDeletion(std::nullopt);
}

void MainView::placeFilterViews()
{
    const ActiveFilters filters = m_browser.filters();
    const bool panel = m_browser.showFilterBuilder() || filters.predicate.has_value();
    m_panelDivider->setVisible(panel);
    m_filterPanel->setVisible(panel);
    const bool footer = RelevanceStatus::shows(filters.predicate);
    m_footerDivider->setVisible(footer);
    m_footer->setVisible(footer);
}

} // namespace frondel
