#pragma once
// AIQueueStatus: the block at the foot of the sidebar that tells what AI
// tagging is doing. While clips are tagged or waiting, a progress row: a
// ring, "Tagging with AI" and "<done> of <total>" for the current batch.
// While clips have failed (the window's sidebar counts), a row with the
// number, "Retry" (queues every failed clip again) and a list button. Either
// list button opens the AI queue sheet. With nothing to report the block,
// divider included, is hidden.
//
// It follows the store's tagging queue as it comes and goes with the
// library. GUI thread only; the store and the browser outlive it.
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace frondel {

class AIQueueSheet;
class AITagger;
class BrowserState;
class LibraryStore;

// A small circular progress indicator: an empty track and an arc for the
// fraction done. Shared by the sidebar block; GUI thread only.
class ProgressRing final : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressRing(QWidget *parent = nullptr);
    void setValue(double fraction); // 0…1
    double value() const { return m_value; }
    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value = 0;
};

class AIQueueStatus final : public QWidget
{
    Q_OBJECT

public:
    AIQueueStatus(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);

    // What the rows show, for tests.
    bool isProgressRowShown() const;
    bool isFailedRowShown() const;
    QString progressText() const;
    QString failedText() const;
    double ringValue() const;
    QPushButton *retryButton() const { return m_retry; }
    QToolButton *progressListButton() const { return m_progressList; }
    QToolButton *failedListButton() const { return m_failedList; }
    // The open queue sheet, if any.
    AIQueueSheet *sheet() const;

    // Retry: every failed clip is queued again.
    void retry();
    // Opens the queue sheet over this window (one at a time).
    void showQueue();

private:
    void followTagger();
    void refresh();

    LibraryStore &m_store;
    BrowserState &m_browser;
    QPointer<AITagger> m_tagger;
    QPointer<AIQueueSheet> m_sheet;
    QWidget *m_progressRow = nullptr;
    QWidget *m_failedRow = nullptr;
    ProgressRing *m_ring = nullptr;
    QLabel *m_progressText = nullptr;
    QLabel *m_failedText = nullptr;
    QPushButton *m_retry = nullptr;
    QToolButton *m_progressList = nullptr;
    QToolButton *m_failedList = nullptr;
};

} // namespace frondel
