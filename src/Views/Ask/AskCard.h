#pragma once
// AskCard: the floating card where the user types one sentence describing
// the clips they want. It edits the browser's AskDraft and calls the
// browser's Ask operations; it runs no search itself. What it shows follows
// BrowserState (isAsking, askSummary, askNote, askHistory) and the store
// (catalog, clip counts), rebuilt whenever one of them changes.
//
// It tells AskPanelHost::shared() its height whenever that changes and
// asks it to shake on each new note. The panel makes a new card on every
// opening, so the arrow-key browsing starts empty each time.
//
// Borrows the store and the browser, which outlive it (the panel goes with
// the bar). GUI thread only.
#include "Views/Ask/AskCardRules.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace frondel {

class BrowserState;
class LibraryStore;
class MiniSpinner;

class AskCard final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 680;
    static constexpr int kPadding = 18;
    static constexpr int kRefocusDelayMs = 60;

    AskCard(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);

    // The shortcut rows: the history, else the examples. Never empty.
    QStringList shortcuts() const;
    bool showsHistory() const;
    // One arrow key; whether it was handled.
    bool browse(int step);
    const AskCardRules::Browsing &browsing() const { return m_browsing; }

    // The pieces, for tests and the panel.
    QLineEdit *field() const { return m_field; }
    // What the status area and the footer say now, as text.
    QString statusText() const;
    QString hintsText() const;
    // Focuses the field now and again kRefocusDelayMs later.
    void focusField();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void rebuildStatus();
    void rebuildFooter();
    void reportHeight();
    void onDraftChanged();
    void onNoteChanged();
    void tagWithAI(const QSet<QString> &ids);

    LibraryStore &m_store;
    QPointer<BrowserState> m_browser;

    QLabel *m_stateIcon = nullptr;
    MiniSpinner *m_spinner = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_cancel = nullptr;
    QToolButton *m_clear = nullptr;
    QWidget *m_status = nullptr;
    QVBoxLayout *m_statusLayout = nullptr;
    QWidget *m_footer = nullptr;
    QHBoxLayout *m_footerLayout = nullptr;

    AskCardRules::Browsing m_browsing;
    bool m_isBrowsing = false; // the arrow keys are changing the text
    std::optional<QString> m_hoveredRecent;
    std::optional<QString> m_lastNote;
    int m_reportedHeight = -1;
    QString m_statusText;
};

} // namespace frondel
