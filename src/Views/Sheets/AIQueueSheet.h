#pragma once
// AIQueueSheet: the window-modal sheet that lists what the tagging queue is
// working on ("Tagging"), what waits ("Queue · n", numbered in queue order)
// and what failed ("Failed · n", by title, with the failure), and lets the
// user take clips back out (Cancel, Cancel All), ask again (Retry) or forget
// a failure. Every action goes to the store; the sheet keeps no state of its
// own and redraws from the queue and a fresh read of the failed clips.
//
// Rows are a list model (AIQueueModel) painted by AIQueueDelegate; the
// delegate's controls are hit-tested in the row, so a list of thousands of
// waiting clips costs values, not widgets.
//
// GUI thread only; the store outlives the sheet, the queue may not (a sheet
// whose queue went shows its failed clips only).
#include <QAbstractListModel>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStyledItemDelegate>

class QLabel;
class QListView;
class QPushButton;
class QTimer;

namespace frondel {

class AITagger;
class LibraryStore;

class AIQueueModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Kind { Section, Running, Waiting, Failed, Empty };
    enum Role {
        KindRole = Qt::UserRole + 1,
        ClipIdRole,
        DetailRole,
        PositionRole, // waiting rows: 1, 2, …
        ThumbnailRole, // QImage, null while loading or without a library
    };
    // What a control of a row does.
    enum class Action { Cancel, Retry, Forget };

    AIQueueModel(LibraryStore &store, AITagger *tagger, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Re-reads the queue and the failed clips.
    void reload();
    // The section titles and row titles, one line each, for tests and logs:
    // "Tagging", "  clip.mov", "Queue · 2", "  1 a.mov", …
    QStringList outline() const;

    int runningCount() const { return m_running; }
    int waitingCount() const { return m_waiting; }
    int failedCount() const { return m_failed; }

    // Runs a row's control.
    void trigger(Action action, const QString &clipId);

private:
    struct Row
    {
        Kind kind = Kind::Empty;
        QString clipId;
        QString title;
        QString detail;
        int position = 0;
        QString thumbnailPath;
        QString version;
    };
    QImage thumbnail(const Row &row) const;

    LibraryStore &m_store;
    QPointer<AITagger> m_tagger;
    QList<Row> m_rows;
    int m_running = 0;
    int m_waiting = 0;
    int m_failed = 0;
    mutable QHash<QString, QString> m_requested; // path → version being decoded
};

class AIQueueDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit AIQueueDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where a row's controls are, right to left, in view coordinates.
    struct Control
    {
        AIQueueModel::Action action;
        QRect rect;
        QString text; // empty for the forget mark
        QString tip;
    };
    QList<Control> controls(const QRect &row, const QModelIndex &index) const;

    // A failed row's detail as painted in `row`: at most two lines, broken
    // between words, the second ending in "…" when the text goes on (the
    // whole text is the row's tooltip). Empty for rows without a detail.
    QStringList shownDetail(const QRect &row, const QModelIndex &index) const;

    // The angle of the running rows' spinner, in degrees.
    void setSpin(int degrees) { m_spin = degrees; }
    // Whether a library is open: Retry is disabled and no thumbnail shows
    // without one.
    void setLibraryOpen(bool open) { m_libraryOpen = open; }

signals:
    void triggered(AIQueueModel::Action action, const QString &clipId);

protected:
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    // Where the title and detail go in `row`, between the thumbnail and
    // the controls.
    QRect textBox(const QRect &row, const QModelIndex &index) const;

    int m_spin = 0;
    bool m_libraryOpen = true;
};

class AIQueueSheet final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 520;
    static constexpr int kListMinHeight = 260;
    static constexpr int kListMaxHeight = 520;

    AIQueueSheet(LibraryStore &store, AITagger &tagger, QWidget *parent = nullptr);

    AIQueueModel &model() const { return *m_model; }
    QListView &list() const { return *m_list; }
    AIQueueDelegate &delegate() const { return *m_delegate; }
    QString progressText() const; // empty while hidden
    QPushButton *cancelAllButton() const { return m_cancelAll; }
    QPushButton *doneButton() const { return m_done; }

    // "Cancel All": every clip the database marks queued or processing.
    void cancelAll();

private:
    void refresh();

    LibraryStore &m_store;
    QPointer<AITagger> m_tagger;
    AIQueueModel *m_model = nullptr;
    AIQueueDelegate *m_delegate = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_progress = nullptr;
    QPushButton *m_cancelAll = nullptr;
    QPushButton *m_done = nullptr;
    QTimer *m_spinner = nullptr;
};

} // namespace frondel
