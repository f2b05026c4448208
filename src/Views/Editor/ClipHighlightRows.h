#pragma once
// The highlight area of the clip page: one ClipHighlightRow per highlight of
// the page's controller, in its order, at most three rows high and
// scrolling beyond; in edit mode, under the rows, "Add Highlight" and
// "Split at Playhead". A row shows the highlight's name and times (viewing:
// a click jumps to its start) or a name field, its times or "Removed by the
// trim" and a remove button (editing), over its HighlightRangeBar.
//
// Renames, moves and removals change only the controller's rows; the page
// writes them on Save. Borrows the controller. GUI thread only.
#include "Playback/TrimController.h"

#include <QHash>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace frondel {

class AddHighlightButton;
class HighlightRangeBar;

class ClipHighlightRow final : public QWidget
{
    Q_OBJECT

public:
    ClipHighlightRow(TrimController &controller, QString highlightID, QWidget *parent = nullptr);

    // A row that the pending trim removes is drawn at this opacity.
    static constexpr double kRemovedOpacity = 0.4;

    void setEditable(bool editable);
    const QString &highlightID() const { return m_id; }
    bool removedByTrim() const;
    // kRemovedOpacity while removedByTrim(), else 1.
    double opacity() const { return m_opacity; }
    // "0:05 – 0:12 · 0:07".
    static QString rangeText(double start, double end);
    QLineEdit *nameField() const { return m_nameField; }
    HighlightRangeBar *bar() const { return m_bar; }
    QString viewingName() const;
    QString timesText() const;
    // Asks before removing ("Remove “…”?"), through Alerts.
    void confirmRemove();

signals:
    // While viewing: the left button went down on the row, and then moved
    // far enough to drag it out (the release then does not jump).
    void pressed();
    void dragRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();
    QColor faded(QColor color) const;
    void fadeParts();

    TrimController &m_controller;
    const QString m_id;
    bool m_editable = false;
    double m_opacity = 1.0;
    bool m_colored = false; // the parts have their colours for m_opacity
    bool m_pressed = false; // a press that may still become a click or a drag
    QPoint m_pressAt;
    QWidget *m_viewing = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_range = nullptr;
    QWidget *m_editing = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLabel *m_editRange = nullptr;
    QToolButton *m_remove = nullptr;
    HighlightRangeBar *m_bar = nullptr;
};

class ClipHighlightRows final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kVisibleRows = 3;

    // `addHighlight`: the browser's add-highlight command; `split`: shows
    // the split sheet; `canSplit`: whether splitting is allowed now.
    ClipHighlightRows(TrimController &controller, std::function<void()> addHighlight, std::function<void()> split,
                      std::function<bool()> canSplit, QWidget *parent = nullptr);

    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    // Re-reads canSplit and the split button's tooltip.
    void refreshSplit();
    // The scroll area's height: the tallest row × 3, or all rows if fewer,
    // and never more than the limit.
    int visibleRowsHeight() const;
    // The most the rows may take (the page gives what its window leaves);
    // beyond it they scroll. No limit at first.
    void setRowsHeightLimit(int limit);
    QList<ClipHighlightRow *> rows() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    QPushButton *splitButton() const { return m_split; }
    AddHighlightButton *addButton() const { return m_add; }
    // The row of the add and split buttons (edit mode only).
    QWidget *editRow() const { return m_editRow; }

signals:
    // A row's press and drag, by highlight id (viewing only).
    void highlightPressed(const QString &highlightID);
    void highlightDragRequested(const QString &highlightID);

private:
    void rebuild();
    void fitScrollArea();

    TrimController &m_controller;
    std::function<bool()> m_canSplit;
    bool m_editable = false;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rowsBox = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QHash<QString, ClipHighlightRow *> m_rows;
    QWidget *m_editRow = nullptr;
    AddHighlightButton *m_add = nullptr;
    QPushButton *m_split = nullptr;
    qsizetype m_count = 0;
    int m_rowsHeightLimit = QWIDGETSIZE_MAX;
};

} // namespace frondel
