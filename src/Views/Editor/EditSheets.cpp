/*
 * Builds the two sheets that ask before a clip's file is cut, and counts what the cut does to the
 * highlights so that the text can say so. Each constructor puts its sentences together from the
 * static counting functions and passes them to build(), which makes the widgets and connects the
 * buttons. The sheets cut nothing themselves: on confirming they close and call the given function
 * with the state of the AI toggle.
 */
#include "Views/Editor/EditSheets.h"

#include "Store/AIDraftConfirmation.h"
#include "Support/TimeText.h"
#include "Views/Common/TextStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace frondel {

namespace {

// Taken from AIDraftConfirmation so that the wording is kept in one place. The message must stay
// within Latin-1 to convert correctly.
const QString kRetagTip = QString::fromLatin1(AIDraftConfirmation::kReplaceMessage);

// The shared frame of both sheets: a title, wrapped secondary lines, the
// optional AI toggle and the Cancel/confirm row.
void build(QDialog &sheet, int width, const QString &title, const QStringList &lines, bool offersRetag,
           const QString &toggleTitle, const QString &confirmTitle, QList<QLabel *> &labels, QCheckBox *&retag,
           std::function<void(bool)> action)
{
    // Blocks only the window the sheet belongs to, so other windows stay usable.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setFixedWidth(width);
    auto *column = new QVBoxLayout(&sheet);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *heading = new QLabel(title, &sheet);
    heading->setFont(TextStyle::font(TextStyle::Style::Headline));
    heading->setWordWrap(true);
    column->addWidget(heading);
    labels.append(heading);
    for (const QString &line : lines) {
        auto *label = new QLabel(line, &sheet);
        label->setFont(TextStyle::font(TextStyle::Style::Callout));
        TextStyle::setColor(label, TextStyle::secondary(sheet.palette()));
        label->setWordWrap(true);
        column->addWidget(label);
        labels.append(label);
    }
    // When the toggle is not offered, retag keeps the value the caller gave it, and a null there
    // makes the answer false below.
    if (offersRetag) {
        retag = new QCheckBox(toggleTitle, &sheet);
        retag->setToolTip(kRetagTip);
        column->addWidget(retag);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &sheet);
    auto *confirm = new QPushButton(confirmTitle, &sheet);
    // Enter confirms. With auto-default off, Cancel doesn't take over that role when it has the
    // focus.
    confirm->setDefault(true);
    confirm->setAutoDefault(true);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // Escape rejects (QDialog's own handling).
    QObject::connect(cancel, &QPushButton::clicked, &sheet, &QDialog::reject);
    // retag refers to the caller's variable and is read only at the click, so that variable must
    // live as long as the sheet; both callers pass a member of the sheet. The box is read first,
    // then the sheet closes, and only then does the action run.
    QObject::connect(confirm, &QPushButton::clicked, &sheet, [&sheet, &retag, action = std::move(action)] {
        const bool value = retag && retag->isChecked();
        sheet.accept();
        if (action)
            action(value);
    });
}

// The title comes first and then the lines in the order shown; the toggle and the buttons are not
// included.
QStringList textsOf(const QList<QLabel *> &labels)
{
    QStringList texts;
    for (const QLabel *label : labels)
        texts.append(label->text());
    return texts;
}

} // namespace

// Counts highlights with nothing left inside the kept range. Touching is not overlapping: a
// highlight from 5 to 12 is removed by a kept range of 12 to 20, and also by one of 0 to 5.
int TrimSheet::removed(const QList<TrimController::HighlightRange> &highlights, TrimController::TimeRange kept)
{
    return int(std::count_if(highlights.begin(), highlights.end(), [&](const TrimController::HighlightRange &h) {
        return kept.lower >= h.end || kept.upper <= h.start;
    }));
}

// Counts highlights that lose a part but not all. A kept range of 8 to 20 shortens one from 5 to
// 12; a range of exactly 5 to 12 leaves it whole. A highlight cut at both ends counts once, and a
// removed one never counts here, so the two numbers can be shown side by side.
int TrimSheet::shortened(const QList<TrimController::HighlightRange> &highlights, TrimController::TimeRange kept)
{
    return int(std::count_if(highlights.begin(), highlights.end(), [&](const TrimController::HighlightRange &h) {
        const bool gone = kept.lower >= h.end || kept.upper <= h.start;
        return !gone && (kept.lower > h.start || h.end > kept.upper);
    }));
}

// For 2 and 1 this gives "2 highlights removed, 1 shortened."; for 0 and 1, "1 shortened." With
// nothing to report it is empty, and the constructor then leaves the line out.
QString TrimSheet::highlightsLine(int removed, int shortened)
{
    QStringList parts;
    if (removed >= 1)
        parts.append(QStringLiteral("%1 highlight%2 removed").arg(removed).arg(removed == 1 ? "" : "s"));
    if (shortened > 0)
        parts.append(QStringLiteral("%1 shortened").arg(shortened));
    return parts.isEmpty() ? QString() : parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

TrimSheet::TrimSheet(const QString &name, TrimController::TimeRange kept,
                     const QList<TrimController::HighlightRange> &highlights, bool offersRetag,
                     std::function<void(bool)> trim, QWidget *parent)
    : QDialog(parent)
{
    QStringList lines{QStringLiteral("The original file is cut to %1 – %2. The footage outside can't be recovered.")
                          .arg(TimeText::format(kept.lower), TimeText::format(kept.upper))};
    const QString line = highlightsLine(removed(highlights, kept), shortened(highlights, kept));
    if (!line.isEmpty())
        lines.append(line);
    build(*this, 380,
          QStringLiteral("Trim “%1” to %2?").arg(name, TimeText::format(kept.upper - kept.lower)), lines,
          offersRetag, QStringLiteral("Tag with AI again"), QStringLiteral("Trim"), m_labels, m_retag,
          std::move(trim));
}

QStringList TrimSheet::texts() const { return textsOf(m_labels); }

// Only a cut strictly inside a highlight counts: one from 5 to 12 is crossed at 8, but not at 5 or
// 12, where it lies whole on one side.
int SplitSheet::across(const QList<TrimController::HighlightRange> &highlights, double at)
{
    return int(std::count_if(highlights.begin(), highlights.end(),
                             [at](const TrimController::HighlightRange &h) { return at > h.start && at < h.end; }));
}

SplitSheet::SplitSheet(const QString &name, double at, double duration,
                       const QList<TrimController::HighlightRange> &highlights, bool offersRetag,
                       std::function<void(bool)> split, QWidget *parent)
    : QDialog(parent)
{
    // The split time fills %2 both times, as the end of the first clip and the start of the
    // second: at 8 in a clip of 20 seconds the parts are 0 to 8 and 8 to 20.
    QStringList lines{QStringLiteral("Two clips: %1 – %2 and %2 – %3, each with its highlights. The cut lands on "
                                     "the nearest keyframe and can't be undone.")
                          .arg(TimeText::format(0), TimeText::format(at), TimeText::format(duration))};
    // Singular and plural are separate sentences because the verbs change as well as the noun.
    // With no highlight across the cut, no line is added.
    const int count = across(highlights, at);
    if (count == 1)
        lines.append(QStringLiteral("1 highlight lies across the cut and becomes one on each side."));
    else if (count > 1)
        lines.append(
            QStringLiteral("%1 highlights lie across the cut and become one on each side.").arg(count));
    build(*this, 400, QStringLiteral("Split “%1” at %2?").arg(name, TimeText::format(at)), lines, offersRetag,
          QStringLiteral("Tag both clips with AI"), QStringLiteral("Split"), m_labels, m_retag, std::move(split));
}

QStringList SplitSheet::texts() const { return textsOf(m_labels); }

} // namespace frondel
