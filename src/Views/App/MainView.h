#pragma once
// The content of a browser window while a library is open: three columns
// (the sidebar, 220 to 320 wide and opening at 230; the detail column; the
// inspector, always 300 wide), none of which can be collapsed, and the long
// job's progress bar laid over the bottom edge while the store shows a
// progress.
//
// The detail column stacks, with no space between them, the filter bar;
// while the builder is open or a filter is set, a divider and the filter
// panel; a divider and the clip area (the grid, or the empty-state
// placeholder); while the filter holds a text query, a divider and the
// relevance footer. The inspector column is the InspectorView.
//
// What hangs on the window's state shows on this window only: the import
// sheet while the state has a pending import, the view drop sheet while it
// has a pending view drop, and the move-to-Trash
// question while it has a pending deletion (each closed by clearing its
// request). What hangs on the store (the progress bar, the list of failed
// imports) shows on every browser window at once; closing the failures list
// on one window closes it on all.
//
// "Import Files…" (AppEvents::importFiles) opens the import panel on one
// window only: the one whose state takes requests (RequestTarget).
//
// Ownership: the root view owns it and makes a new one each time a library
// opens, so the sidebar opens at 230 each time. `store` and `browser` must
// outlive it.
// GUI thread only.
#include <QPointer>
#include <QWidget>

class QPropertyAnimation;
class QStackedWidget;

namespace frondel {

class BrowserClipArea;
class BrowserState;
class ColumnSplitter;
class FilterBar;
class InspectorView;
class FilterPanel;
class RelevanceFooter;
class ImportFailuresView;
class ImportProgressBar;
class ImportSheet;
class MetadataPasteSheet;
class ViewDropSheet;
class BulkEditSheet;
class LibraryStore;

class MainView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSidebarMinimumWidth = 220;
    static constexpr int kSidebarWidth = 230;
    static constexpr int kSidebarMaximumWidth = 320;
    static constexpr int kInspectorWidth = 300;

    MainView(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);
    ~MainView() override;

    ColumnSplitter *columns() const { return m_columns; }
    QWidget *sidebar() const { return m_sidebar; }
    QWidget *detailColumn() const { return m_detail; }
    QStackedWidget *detailStack() const { return m_detailStack; }
    BrowserClipArea *clipArea() const { return m_clipArea; }
    InspectorView *inspector() const { return m_inspector; }
    FilterBar *filterBar() const { return m_filterBar; }
    FilterPanel *filterPanel() const { return m_filterPanel; }
    RelevanceFooter *relevanceFooter() const { return m_footer; }
    ImportProgressBar *progressBar() const { return m_progressBar; }
    // Whether the progress bar is (or is coming) on screen.
    bool isProgressShown() const { return m_progressShown; }
    // The failures sheet while it is open, else nullptr.
    ImportFailuresView *failuresSheet() const { return m_failuresSheet; }
    // The import sheet while it is open, else nullptr.
    ImportSheet *importSheet() const;
    // The metadata paste sheet while it is open, else nullptr.
    MetadataPasteSheet *metadataPasteSheet() const;
    // The bulk edit sheet shown while the browser's showBulkEdit is set.
    BulkEditSheet *bulkEditSheet() const;
    // The view drop sheet while the browser has a pending view drop.
    ViewDropSheet *viewDropSheet() const;

    // "Move this clip to the Trash?", "Move 3 clips to the Trash?".
    static QString deletionTitle(qsizetype count);

    // Runs the import panel and hands the choice to the window's state.
    void presentImportPanel();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onImportProgressChanged();
    void onImportFailuresChanged();
    void dismissImportFailures();
    void onPendingImportChanged();
    void onPendingDeletionChanged();
    void onShowBulkEditChanged();
    void onPendingMetadataPasteChanged();
    void onPendingViewDropChanged();
    void confirmDeletion();
    // Shows or hides the panel and the footer after the browser's filters.
    void placeFilterViews();
    void placeProgressBar();
    QPoint progressBarRestingPosition() const;
    void animateProgressBar(bool in);

    LibraryStore &m_store;
    BrowserState &m_browser;

    ColumnSplitter *m_columns = nullptr;
    QWidget *m_sidebar = nullptr;
    QWidget *m_detail = nullptr;
    QStackedWidget *m_detailStack = nullptr;
    BrowserClipArea *m_clipArea = nullptr;
    InspectorView *m_inspector = nullptr;
    FilterBar *m_filterBar = nullptr;
    QWidget *m_panelDivider = nullptr;
    FilterPanel *m_filterPanel = nullptr;
    QWidget *m_footerDivider = nullptr;
    RelevanceFooter *m_footer = nullptr;
    ImportProgressBar *m_progressBar = nullptr;
    QPropertyAnimation *m_slide = nullptr;
    QPropertyAnimation *m_fade = nullptr;
    bool m_progressShown = false;
    bool m_sidebarWidthApplied = false;
    ImportFailuresView *m_failuresSheet = nullptr;
    QPointer<ImportSheet> m_importSheet;
    QPointer<MetadataPasteSheet> m_metadataPasteSheet;
    QPointer<BulkEditSheet> m_bulkEditSheet;
    QPointer<ViewDropSheet> m_viewDropSheet;
    bool m_deletionScheduled = false;
};

} // namespace frondel
