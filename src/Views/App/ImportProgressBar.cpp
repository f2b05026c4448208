/*
 * Turns a job's progress into a small capsule-shaped widget. setProgress() stores the value and
 * calls refresh(), which asks formOf() for the form and textOf() for the wording, then shows
 * either the bar with Cancel or an icon. The static functions depend on their argument alone, so
 * form, text and visible parts follow from the one stored progress. paintEvent() draws only the
 * background; the child widgets draw the rest.
 */
#include "Views/App/ImportProgressBar.h"

#include "Views/Common/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>

namespace frondel {

namespace {

using Kind = LibraryStore::ImportProgress::Kind;

constexpr int kIconSize = 16;

QString verbOf(Kind kind)
{
    switch (kind) {
    case Kind::Importing:
        return QStringLiteral("Importing");
    case Kind::RebuildingMetadata:
        return QStringLiteral("Rebuilding metadata");
    case Kind::Exporting:
        return QStringLiteral("Exporting");
    case Kind::MergingAudio:
        return QStringLiteral("Merging audio");
    }
    return {};
}

// Wording for a finished job. For an import, duplicates and skipped files are taken off the total:
// 10 files with 2 duplicates and 1 skipped read as 7 imported. Exports and merges take off the
// skipped ones only, and a rebuild reports its whole total.
QString resultOf(const LibraryStore::ImportProgress &p)
{
    const auto n = [](qint64 value) { return QString::number(value); };
    switch (p.kind) {
    case Kind::Importing:
        return QStringLiteral("Imported ") + n(p.total - p.duplicates - p.skipped) + QStringLiteral(u" \u00b7 ")
               + n(p.duplicates) + QStringLiteral(u" dup \u00b7 ") + n(p.skipped) + QStringLiteral(" skipped");
    case Kind::RebuildingMetadata:
        return QStringLiteral("Rebuilt metadata for ") + n(p.total) + QStringLiteral(" items");
    case Kind::Exporting:
        return QStringLiteral("Exported ") + n(p.total - p.skipped) + QStringLiteral(" of ") + n(p.total)
               + QStringLiteral(" items");
    case Kind::MergingAudio:
        return QStringLiteral("Merged audio for ") + n(p.total - p.skipped) + QStringLiteral(" of ") + n(p.total)
               + QStringLiteral(" clips");
    }
    return {};
}

} // namespace

ImportProgressBar::ImportProgressBar(QWidget *parent) : QWidget(parent)
{
    // Leaves the area outside the rounded capsule unfilled, so what lies behind shows through at
    // the corners and around the shadow.
    setAttribute(Qt::WA_TranslucentBackground);
    QFont callout = font();
    callout.setPointSizeF(callout.pointSizeF() * 12.0 / 13.0);
    setFont(callout);

    auto *row = new QHBoxLayout(this);
    row->setSpacing(12);
    // 16 × 10 inside the capsule, which leaves room for its shadow.
    row->setContentsMargins(20, 12, 20, 16);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSize, kIconSize);
    m_bar = new QProgressBar(this);
    m_bar->setFixedWidth(160);
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(8);
    m_text = new QLabel(this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_icon);
    row->addWidget(m_bar);
    row->addWidget(m_text);
    row->addWidget(m_cancel);
    // The press is only passed on. The strip keeps its running form until setProgress() brings a
    // progress marked cancelled.
    connect(m_cancel, &QPushButton::clicked, this, &ImportProgressBar::cancelClicked);
    // Lays out the default progress at once, so setProgress() may return early when the first
    // value equals it.
    refresh();
}

ImportProgressBar::Form ImportProgressBar::formOf(const LibraryStore::ImportProgress &progress)
{
    // Tested first, so a job cancelled after its last item still reads as cancelled. A total of 0
    // with nothing done falls through to Finished.
    if (progress.cancelled)
        return Form::Cancelled;
    if (progress.done < progress.total)
        return Form::Running;
    return Form::Finished;
}

QString ImportProgressBar::textOf(const LibraryStore::ImportProgress &progress)
{
    const QString counts = QString::number(progress.done) + QLatin1Char('/') + QString::number(progress.total);
    switch (formOf(progress)) {
    case Form::Cancelled:
        return QStringLiteral("Cancelled at ") + counts;
    case Form::Running:
        return verbOf(progress.kind) + QLatin1Char(' ') + counts;
    case Form::Finished:
        return resultOf(progress);
    }
    return {};
}

QString ImportProgressBar::text() const { return m_text->text(); }

void ImportProgressBar::setProgress(const LibraryStore::ImportProgress &progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    refresh();
}

void ImportProgressBar::refresh()
{
    const Form form = formOf(m_progress);
    m_text->setText(textOf(m_progress));
    // Exactly one side is shown: bar and Cancel while running, the icon otherwise. Hidden children
    // take no room in the row.
    m_bar->setVisible(form == Form::Running);
    m_cancel->setVisible(form == Form::Running);
    m_icon->setVisible(form != Form::Running);
    if (form == Form::Running) {
        // QProgressBar counts in int; the ratio is what it draws.
        constexpr int kSteps = 1000;
        m_bar->setRange(0, kSteps);
        // Multiplying before dividing keeps the fraction: 3 of 10 gives 3 * 1000 / 10 = 300 steps.
        // The test for a positive total guards the division.
        m_bar->setValue(m_progress.total > 0 ? int(m_progress.done * kSteps / m_progress.total) : 0);
    } else {
        const bool cancelled = form == Form::Cancelled;
        const QColor color = cancelled ? palette().color(QPalette::PlaceholderText) : QColor(0x34, 0xC7, 0x59);
        const auto symbol = cancelled ? SymbolIcons::Symbol::XmarkCircle : SymbolIcons::Symbol::CheckmarkCircle;
        m_icon->setPixmap(SymbolIcons::icon(symbol, color).pixmap(kIconSize, kIconSize));
    }
    // Text and visible parts have changed, so the widget resizes itself to its new size hint.
    adjustSize();
}

void ImportProgressBar::paintEvent(QPaintEvent *)
{
    // A capsule of the window colour, slightly translucent, over a soft
    // shadow two points below.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // These insets pair with the layout margins set in the constructor: 20 - 4 = 16 at the sides,
    // 12 - 2 = 10 above and 16 - 6 = 10 below. Change both together.
    const QRectF capsule = QRectF(rect()).adjusted(4, 2, -4, -6);
    const qreal radius = capsule.height() / 2;
    // Three faint layers, largest first, overlap so that the shadow darkens towards the capsule.
    // The largest reaches 3 points out at the sides and 3 + 2 = 5 below, which fits inside the
    // insets of 4 and 6.
    for (int i = 3; i >= 1; --i) {
        QColor shadow(0, 0, 0, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(capsule.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
    }
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.94);
    p.setBrush(fill);
    p.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    p.drawRoundedRect(capsule, radius, radius);
}

} // namespace frondel
