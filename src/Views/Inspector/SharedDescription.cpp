/*
 * Turns a selection's entries into plain values and puts these on labels. In both widgets a static
 * function does the summing up in one loop and touches no widget, and a separate setter shows the
 * result; setEntries chains the two for callers that hold the entries, while a result worked out
 * elsewhere goes straight to the setter. The description side keeps the summary it last showed and
 * skips an equal one. The facts side keeps nothing itself and hands its rows to the grid.
 */
#include "Views/Inspector/SharedDescription.h"

#include "Support/ByteCountText.h"
#include "Support/TimeText.h"
#include "Views/Common/MixedMark.h"
#include "Views/Common/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace frondel {

// `first` points into `entries`, so it is good only during this call; the summary takes a copy of
// the text.
SharedDescription::Summary SharedDescription::summary(const EntryList &entries)
{
    // Whether every description equals the first, and how many are empty:
    // all the cases below need of the distinct set.
    const QString *first = nullptr;
    // Stays true for an empty list, where `first` is null. The cases below then reach `empty == n`
    // as 0 == 0 and give "No descriptions".
    bool allSame = true;
    qsizetype empty = 0;
    for (const LibraryEntry &entry : entries) {
        const QString &description = entry.clip.description;
        if (!first)
            first = &description;
        else if (allSame && description != *first)
            allSame = false;
        // Empties are counted even after a difference is found, so the loop can't stop early at
        // the first mismatch.
        if (description.isEmpty())
            ++empty;
    }
    Summary s;
    s.mixed = !allSame;
    const qsizetype n = entries.size();
    // The order of the cases matters. Descriptions that are all empty are also all the same, so
    // the emptiness check here sends them on to the next case. "a", "a", "" fails both and, with
    // empty = 1 and n = 3, gives "Differs across the 3 clips — 1 without one".
    if (first && allSame && !first->isEmpty()) {
        s.text = *first;
        s.caption = QStringLiteral("The same on all %1").arg(n);
        s.shared = true;
    } else if (empty == n) {
        s.text = QStringLiteral("No descriptions");
    } else if (empty >= 1) {
        s.text = QStringLiteral("Differs across the %1 clips — %2 without one").arg(n).arg(empty);
    } else {
        s.text = QStringLiteral("Differs across the %1 clips").arg(n);
    }
    return s;
}

SharedDescription::SharedDescription(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("Description"), this);
    QFont bold = TextStyle::font(TextStyle::Style::Subheadline);
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    m_mixed = new MixedMark(this);
    m_mixed->hide();
    header->addWidget(m_mixed);
    header->addStretch(1);
    column->addLayout(header);
    m_text = new QLabel(this);
    // Descriptions are free text; plain format shows something like "<b>" as typed instead of
    // reading it as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(TextStyle::font(TextStyle::Style::Callout));
    column->addWidget(m_text);
    m_caption = new QLabel(this);
    m_caption->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(m_caption, TextStyle::secondary(palette()));
    column->addWidget(m_caption);
    // Must come last: it ends in setSummary, which uses the mark and both labels.
    setEntries({});
}

void SharedDescription::setEntries(const EntryList &entries) { setSummary(summary(entries)); }

void SharedDescription::setSummary(const Summary &next)
{
    if (next == m_summary && !m_text->text().isEmpty())
        return;
    m_summary = next;
    m_mixed->setVisible(next.mixed);
    m_text->setText(next.text);
    // Only the clips' own words can be selected with the mouse. A note about them can't, and takes
    // the secondary colour.
    m_text->setTextInteractionFlags(next.shared ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    TextStyle::setColor(m_text, next.shared ? palette().color(QPalette::WindowText) : TextStyle::secondary(palette()));
    m_caption->setText(next.caption);
    m_caption->setVisible(!next.caption.isEmpty());
}

// Gathers sums, extremes and sets in one loop, then appends the rows in their display order,
// leaving out a row that has nothing to say. An empty selection still gets Clips and Total size.
QList<Fact> FilesSummary::facts(const EntryList &entries, const QLocale &locale)
{
    QList<Fact> rows;
    rows.append({QStringLiteral("Clips"), QString::number(entries.size())});
    double duration = 0;
    bool anyDuration = false;
    qint64 size = 0;
    qint64 highlights = 0;
    std::optional<QDateTime> first, last;
    int orientations[3] = {0, 0, 0};
    QSet<QString> cameras;
    for (const LibraryEntry &entry : entries) {
        const MediaItem &clip = entry.clip;
        // One NaN or infinite duration would spoil the whole sum, so such a clip is left out of
        // it.
        if (clip.durationSeconds && std::isfinite(*clip.durationSeconds)) {
            anyDuration = true;
            duration += *clip.durationSeconds;
        }
        size += clip.fileSize;
        highlights += entry.highlights.size();
        const QDateTime when = clip.capturedAt && clip.capturedAt->isValid() ? *clip.capturedAt : clip.importedAt;
        if (when.isValid()) {
            if (!first || when < *first)
                first = when;
            if (!last || when > *last)
                last = when;
        }
        // The enumerator is the index into the three counters, so Orientation values must stay
        // within 0 to 2.
        if (const auto orientation = entry.orientation())
            ++orientations[int(*orientation)];
        if (const auto camera = clip.cameraDisplayName())
            cameras.insert(*camera);
    }
    if (anyDuration && duration > 0)
        rows.append({QStringLiteral("Total duration"), TimeText::format(duration)});
    rows.append({QStringLiteral("Total size"), ByteCountText::format(size)});
    if (first && last) {
        // The extremes are compared as instants but the days in local time: clips shot at 23:30
        // and 00:30 local time are an hour apart and still give a range of two dates.
        const bool sameDay = first->toLocalTime().date() == last->toLocalTime().date();
        rows.append({QStringLiteral("Shot"), sameDay ? TimeText::date(*first, locale)
                                                     : TimeText::date(*first, locale) + QStringLiteral(" – ")
                                                           + TimeText::date(*last, locale)});
    }
    // Sorts the indices and not the counts, so that each index still converts back to its
    // Orientation. Counts of 2, 5 and 2 give the order 1, 0, 2.
    QList<int> order{0, 1, 2};
    // Larger groups first; equal ones keep the order of the cases.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return orientations[a] > orientations[b]; });
    QStringList groups;
    for (const int o : order) {
        if (orientations[o] > 0)
            groups << QStringLiteral("%1 %2").arg(orientations[o]).arg(rawValue(MediaItem::Orientation(o)));
    }
    if (!groups.isEmpty())
        rows.append({QStringLiteral("Orientation"), groups.join(QStringLiteral(" · "))});
    // Clips without a camera name don't enter the set: one named camera among ten clips still
    // shows as "Camera".
    if (cameras.size() == 1)
        rows.append({QStringLiteral("Camera"), *cameras.cbegin()});
    else if (cameras.size() >= 2)
        rows.append({QStringLiteral("Cameras"), QString::number(cameras.size())});
    if (highlights > 0)
        rows.append({QStringLiteral("Highlights"), QString::number(highlights)});
    return rows;
}

FilesSummary::FilesSummary(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new FactGrid(QStringLiteral("Files"), this);
    layout->addWidget(m_grid);
}

void FilesSummary::setEntries(const EntryList &entries) { setFacts(facts(entries)); }

void FilesSummary::setFacts(const QList<Fact> &facts) { m_grid->setFacts(facts); }

} // namespace frondel
