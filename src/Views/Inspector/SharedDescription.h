#pragma once
// SharedDescription: the description section of a selection. One shared
// non-empty description is shown itself with "The same on all 3"; none at
// all reads "No descriptions"; otherwise "Differs across the 3 clips",
// with " — 2 without one" when some have none. The MIXED mark follows the
// title when the descriptions differ (an empty one counts as one of them).
//
// FilesSummary: the "Files" facts of a selection: Clips, Total duration
// (only a positive sum of the known, finite durations), Total size, Shot
// (the local day, or "first – last"; a clip without a capture date counts
// with its import date), Orientation ("8 landscape · 3 portrait", larger
// groups first, ties in the order portrait, landscape, square), Camera or
// Cameras, Highlights.
//
// GUI thread only (the widgets); summary() and facts() are pure and run on
// any thread (a whole library's selection is summed up off the GUI thread),
// each in one pass over the entries.
#include "Models/LibraryEntry.h"
#include "Query/EntryList.h"
#include "Views/Inspector/FactGrid.h"

#include <QLocale>
#include <QWidget>

class QLabel;

namespace frondel {

class SharedDescription final : public QWidget
{
    Q_OBJECT

public:
    struct Summary
    {
        bool mixed = false;
        QString text;    // the shared description, or the note about them
        QString caption; // "The same on all 3", or empty
        bool shared = false; // `text` is the clips' own description
        friend bool operator==(const Summary &, const Summary &) = default;
    };
    static Summary summary(const EntryList &entries);

    explicit SharedDescription(QWidget *parent = nullptr);
    void setEntries(const EntryList &entries);
    // Shows a summary worked out elsewhere (summary() of the entries).
    void setSummary(const Summary &summary);
    const Summary &current() const { return m_summary; }

private:
    Summary m_summary;
    QWidget *m_mixed = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_caption = nullptr;
};

class FilesSummary final : public QWidget
{
    Q_OBJECT

public:
    static QList<Fact> facts(const EntryList &entries, const QLocale &locale = QLocale());

    explicit FilesSummary(QWidget *parent = nullptr);
    void setEntries(const EntryList &entries);
    // Shows facts worked out elsewhere (facts() of the entries).
    void setFacts(const QList<Fact> &facts);
    FactGrid *grid() const { return m_grid; }

private:
    FactGrid *m_grid = nullptr;
};

} // namespace frondel
