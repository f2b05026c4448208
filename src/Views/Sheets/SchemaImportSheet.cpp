/*
 * Shows a checked import as either a list of changes or a list of problems, chosen once in the
 * constructor by whether the preview has a summary. Both build methods fill the same vertical
 * layout with a header, an optional list view and a button row. The static helpers turn counts,
 * tag changes and problem strings into display text without touching the sheet. Import goes
 * through accept(), which runs the callback and then closes, while copying the problems leaves the
 * sheet open.
 */
#include "Views/Sheets/SchemaImportSheet.h"

#include "Views/Common/ChangePill.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Sheets/SchemaImportList.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace frondel {

namespace {

using PropertySchemaImport::OptionChange;
using PropertySchemaImport::PropertyChange;
using Style = TextStyle::Style;


QLabel *label(const QString &text, Style style, const QColor &color)
{
    auto *l = new QLabel(text);
    l->setFont(TextStyle::font(style));
    // Names come from the file, so plain text keeps one such as "<b>x" from being read as markup.
    l->setTextFormat(Qt::PlainText);
    TextStyle::setColor(l, color);
    return l;
}

} // namespace

SchemaImportSheet::SchemaImportSheet(Preview preview, std::function<void()> onImport, QWidget *parent)
    : QDialog(parent), m_preview(std::move(preview)), m_onImport(std::move(onImport))
{
    setObjectName(QStringLiteral("SchemaImportSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    // The layout has to exist before either build method runs, since both fetch it with layout()
    // and cast it to QVBoxLayout.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    // The dialog takes its layout's size hint, so its height follows the rows added below and the
    // user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (showsChanges())
        buildChanges();
    else
        buildProblems();
}

QLabel *SchemaImportSheet::titleLabel(const QString &text)
{
    QLabel *title = label(text, Style::Headline, QGuiApplication::palette().color(QPalette::WindowText));
    title->setObjectName(QStringLiteral("title"));
    return title;
}

// The new buttons have no parent yet; they get one when the returned row is added to a layout
// installed on a widget. A caller that passes neither leading nor primary gets just Cancel, pushed
// to the right by the stretch.
QHBoxLayout *SchemaImportSheet::buttonRow(QDialog &sheet, QPushButton *leading, bool hasCancel, QPushButton *primary)
{
    auto *buttons = new QHBoxLayout;
    if (leading) {
        // Push buttons in a dialog are auto-default, and a focused one would take Return away from
        // the primary button.
        leading->setAutoDefault(false);
        buttons->addWidget(leading);
    }
    buttons->addStretch(1);
    if (hasCancel) {
        auto *cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("cancel"));
        cancel->setAutoDefault(false);
        QObject::connect(cancel, &QPushButton::clicked, &sheet, &QDialog::reject);
        buttons->addWidget(cancel);
    }
    if (primary) {
        primary->setObjectName(QStringLiteral("primary"));
        primary->setDefault(true);
        buttons->addWidget(primary);
    }
    return buttons;
}

// Both tests in the loop matter, because a property that is itself Unchanged can still list tag
// changes. A missing summary is not a match, but a summary with no properties is.
bool SchemaImportSheet::matchesLibrary() const
{
    if (!m_preview.summary)
        return false;
    for (const PropertyChange &p : m_preview.summary->properties) {
        if (p.kind != PropertyChange::Kind::Unchanged || !p.options.isEmpty())
            return false;
    }
    return true;
}

// Properties and tags add to the same three totals. A Changed property with two Added tags, one
// Renamed and one Merged gives "+2 new", "2 changed" and "−1 removed": the rename joins the
// property under changed, and the merge counts as a removal.
QList<std::pair<QString, QColor>> SchemaImportSheet::countPills(const PropertySchemaImport::Summary &summary)
{
    int added = 0, changed = 0, removed = 0;
    for (const PropertyChange &p : summary.properties) {
        switch (p.kind) {
        case PropertyChange::Kind::Added: ++added; break;
        case PropertyChange::Kind::Changed: ++changed; break;
        case PropertyChange::Kind::Deleted: ++removed; break;
        case PropertyChange::Kind::Unchanged: break;
        }
        for (const OptionChange &o : p.options) {
            switch (o.kind) {
            case OptionChange::Kind::Added: ++added; break;
            case OptionChange::Kind::Moved:
            case OptionChange::Kind::Renamed:
            case OptionChange::Kind::Edited: ++changed; break;
            case OptionChange::Kind::Merged:
            case OptionChange::Kind::Deleted: ++removed; break;
            }
        }
    }
    QList<std::pair<QString, QColor>> pills;
    if (added > 0)
        pills.append({QStringLiteral("+%1 new").arg(added), ChangePill::green()});
    if (changed > 0)
        pills.append({QStringLiteral("%1 changed").arg(changed), ChangePill::orange()});
    if (removed > 0)
        pills.append({QStringLiteral("−%1 removed").arg(removed), ChangePill::red()});
    return pills;
}

// The second arg() fills both %2 markers with the same suffix, so 1 gives "1 tag assignment or
// value" and 3 gives "3 tag assignments or values".
QString SchemaImportSheet::lostWarning(qint64 count)
{
    const QString s = count == 1 ? QString() : QStringLiteral("s");
    return QStringLiteral("%1 tag assignment%2 or value%2 will be removed by the deletes.").arg(count).arg(s);
}

QString SchemaImportSheet::problemCount(qsizetype count)
{
    return QStringLiteral("%1 problem%2. Nothing was changed. Fix the file and import it again.")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString SchemaImportSheet::unchangedText(int count)
{
    return count == 1 ? QStringLiteral("1 tag unchanged") : QStringLiteral("%1 tags unchanged").arg(count);
}

// A Merged tag with kindDetail "Calm" and the notes "color" and "description" gives "→ Calm ·
// color". Kinds other than Merged and Moved contribute their notes alone.
QString SchemaImportSheet::optionDetail(const OptionChange &option)
{
    QStringList parts;
    if (option.kind == OptionChange::Kind::Merged)
        parts << QStringLiteral("→ ") + option.kindDetail;
    else if (option.kind == OptionChange::Kind::Moved)
        parts << QStringLiteral("from ") + option.kindDetail;
    QStringList notes = option.notes;
    // The list has separate roles for the old and new description, so the note is dropped here,
    // from a copy because the option is const.
    notes.removeAll(QStringLiteral("description"));
    if (!notes.isEmpty())
        parts << notes.join(QStringLiteral(", "));
    return parts.join(QStringLiteral(" · "));
}

// Splits at the first ": " if the text before it looks like a location. "properties[2].name: is
// empty" has it at index 18, so the message starts at 20 and the result is "properties[2].name"
// and "is empty". "Bad value: 7" has no known start and comes back whole, with an empty location.
// Any later ": " stays in the message.
std::pair<QString, QString> SchemaImportSheet::splitProblem(const QString &problem)
{
    const qsizetype at = problem.indexOf(QStringLiteral(": "));
    if (at < 0)
        return {QString(), problem};
    const QString candidate = problem.left(at);
    const bool known = candidate.startsWith(QStringLiteral("properties[")) || candidate.startsWith(QStringLiteral("migration"))
        || candidate.startsWith(QStringLiteral("file")) || candidate.startsWith(QChar(0x201C));
    // A start of more than 89 characters is treated as part of the message, even if it begins like
    // a location.
    if (!known || candidate.size() > 89)
        return {QString(), problem};
    return {candidate, problem.mid(at + 2)};
}

QString SchemaImportSheet::problemsText() const
{
    return m_preview.problems.join(QLatin1Char('\n'));
}

void SchemaImportSheet::copyProblems()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(problemsText());
}

// The callback runs before QDialog::accept() emits finished, because the presenter's finished
// handler clears the store's preview. The problems face and a matching file skip the callback and
// just close.
void SchemaImportSheet::accept()
{
    if (showsChanges() && !matchesLibrary() && m_onImport)
        m_onImport();
    QDialog::accept();
}

// Call this only with a summary present, as the constructor does, since it is dereferenced
// unchecked. When the file matches the library no list is made, so m_list stays null and list()
// returns nullptr.
void SchemaImportSheet::buildChanges()
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    const PropertySchemaImport::Summary &summary = *m_preview.summary;

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(titleLabel(QStringLiteral("Import “%1”").arg(m_preview.fileName)));
    header->addStretch(1);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(6);
    for (const auto &[text, color] : countPills(summary)) {
        auto *pill = new ChangePill(text, color);
        pill->setObjectName(QStringLiteral("countPill"));
        pills->addWidget(pill);
    }
    header->addLayout(pills);
    layout->addLayout(header);

    const bool matches = matchesLibrary();
    if (matches) {
        QLabel *same = label(QStringLiteral("The file matches the library — nothing to change."), Style::Body,
                             TextStyle::secondary());
        same->setObjectName(QStringLiteral("matches"));
        layout->addWidget(same);
    } else {
        // The 32 stands for the two 16-pixel side margins, which leaves the list 620 − 32 = 588
        // pixels.
        m_list = new SchemaImportListView(m_preview, kWidth - 32, kMaxListHeight);
        layout->addWidget(m_list);
        if (summary.lostAssignments >= 1) {
            auto *warning = new QWidget;
            warning->setObjectName(QStringLiteral("lostWarning"));
            auto *row = new QHBoxLayout(warning);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            auto *mark = new QLabel;
            // The icon is as tall as a line of the warning's font, so the two line up in the row.
            const int size = QFontMetrics(TextStyle::font(Style::Callout)).height();
            mark->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::WarningTriangle, ChangePill::orange()).pixmap(size, size));
            row->addWidget(mark);
            QLabel *text = label(lostWarning(summary.lostAssignments), Style::Callout, ChangePill::orange());
            text->setObjectName(QStringLiteral("lostText"));
            row->addWidget(text, 1);
            layout->addWidget(warning);
        }
    }

    auto *primary = new QPushButton(matches ? QStringLiteral("OK") : QStringLiteral("Import"));
    connect(primary, &QPushButton::clicked, this, &SchemaImportSheet::accept);
    layout->addLayout(buttonRow(*this, nullptr, true, primary));
}

// Uses the same list view as the changes face; here its rows come from the preview's problems.
// There is no Cancel button, as nothing is pending, but Escape still closes the dialog.
void SchemaImportSheet::buildProblems()
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *mark = new QLabel;
    const int size = QFontMetrics(TextStyle::sized(22)).height();
    mark->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::WarningTriangle, ChangePill::red()).pixmap(size, size));
    header->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(titleLabel(QStringLiteral("Can't import “%1”").arg(m_preview.fileName)));
    QLabel *count = label(problemCount(m_preview.problems.size()), Style::Caption, TextStyle::secondary());
    count->setObjectName(QStringLiteral("problemCount"));
    texts->addWidget(count);
    header->addLayout(texts, 1);
    layout->addLayout(header);

    m_list = new SchemaImportListView(m_preview, kWidth - 32, kMaxListHeight);
    layout->addWidget(m_list);

    auto *copy = new QPushButton(QStringLiteral("Copy Problems"));
    copy->setObjectName(QStringLiteral("copyProblems"));
    copy->setToolTip(QStringLiteral("Copy the list, e.g. to paste back to the AI that edited the file."));
    connect(copy, &QPushButton::clicked, this, &SchemaImportSheet::copyProblems);
    auto *close = new QPushButton(QStringLiteral("Close"));
    // accept() is virtual, so this runs the sheet's override, which skips the import because this
    // face has no summary.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttonRow(*this, copy, false, close));
}

} // namespace frondel
