#pragma once
// The trim and split sheets of the clip page: window-modal dialogs that
// confirm a cut of the clip's original file, which cannot be undone. Both
// take their values when made and keep them while shown; "Cancel" (Escape)
// closes without acting, "Trim"/"Split" (Return) closes, then calls the
// page's action with the AI toggle's value. The toggle shows only while a
// library is open (`offersRetag`) and starts off each time.
//
// GUI thread only; open them with open().
#include "Playback/TrimController.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;

namespace frondel {

class TrimSheet final : public QDialog
{
    Q_OBJECT

public:
    TrimSheet(const QString &name, TrimController::TimeRange kept,
              const QList<TrimController::HighlightRange> &highlights, bool offersRetag,
              std::function<void(bool retag)> trim, QWidget *parent);

    // Highlights wholly outside the kept range (touching counts as outside)
    // and those reaching past one of its ends.
    static int removed(const QList<TrimController::HighlightRange> &highlights, TrimController::TimeRange kept);
    static int shortened(const QList<TrimController::HighlightRange> &highlights, TrimController::TimeRange kept);
    // "2 highlights removed, 1 shortened." or empty.
    static QString highlightsLine(int removed, int shortened);
    // The sheet's texts, top to bottom (for tests and screenshots).
    QStringList texts() const;
    QCheckBox *retagToggle() const { return m_retag; }

private:
    QList<QLabel *> m_labels;
    QCheckBox *m_retag = nullptr;
};

class SplitSheet final : public QDialog
{
    Q_OBJECT

public:
    SplitSheet(const QString &name, double at, double duration,
               const QList<TrimController::HighlightRange> &highlights, bool offersRetag,
               std::function<void(bool retag)> split, QWidget *parent);

    // Highlights the cut passes strictly inside.
    static int across(const QList<TrimController::HighlightRange> &highlights, double at);
    QStringList texts() const;
    QCheckBox *retagToggle() const { return m_retag; }

private:
    QList<QLabel *> m_labels;
    QCheckBox *m_retag = nullptr;
};

} // namespace frondel
