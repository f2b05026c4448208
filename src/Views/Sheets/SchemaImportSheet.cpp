#include "Views/Sheets/SchemaImportSheet.h"

#include "Support/TagPalette.h"
#include "Views/Common/ChangePill.h"
#include "Views/Common/PropertyTypeStyle.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QScrollBar>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace frondel {

namespace {

using PropertySchemaImport::OptionChange;
using PropertySchemaImport::PropertyChange;
using Style = TextStyle::Style;

// A rounded rectangle behind its children.
class RoundedPanel final : public QWidget
{
public:
    RoundedPanel(const QColor &fill, qreal radius, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(fill), m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(path, m_fill);
    }

private:
    QColor m_fill;
    qreal m_radius;
};

// A tag's colour dot: filled in the colour the palette reads, else hollow.
class ColorDot final : public QWidget
{
public:
    explicit ColorDot(const std::optional<QString> &color, QWidget *parent = nullptr)
        : QWidget(parent), m_color(TagPalette::color(color))
    {
        setFixedSize(10, 10);
        setObjectName(m_color ? QStringLiteral("filledDot") : QStringLiteral("hollowDot"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_color) {
            p.setPen(Qt::NoPen);
            p.setBrush(*m_color);
            p.drawEllipse(QRectF(rect()));
        } else {
            p.setPen(QPen(TextStyle::tertiary(palette()), 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    std::optional<QColor> m_color;
};

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QLabel *label(const QString &text, Style style, const QColor &color, bool struck = false, QWidget *parent = nullptr)
{
    auto *l = new QLabel(text, parent);
    QFont font = TextStyle::font(style);
    font.setStrikeOut(struck);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    TextStyle::setColor(l, color);
    return l;
}

QLabel *arrow()
{
    return label(QStringLiteral("→"), Style::Caption2, TextStyle::tertiary());
}

QWidget *indented(QWidget *child, int points)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(points, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child, 1);
    return box;
}

// DescriptionChange: the old text struck through, the new one (orange
// when it replaced another), or "(description removed)"; nothing when there
// is neither.
QWidget *descriptionChange(const QString &now, const std::optional<QString> &old, bool dim)
{
    if (!old && now.isEmpty())
        return nullptr;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("DescriptionChange"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    if (old && !old->isEmpty()) {
        QLabel *l = label(*old, Style::Caption, TextStyle::tertiary(), true);
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    if (!now.isEmpty()) {
        QLabel *l = label(now, Style::Caption, old ? ChangePill::orange() : TextStyle::secondary());
        l->setWordWrap(true);
        layout->addWidget(l);
    } else if (old) {
        layout->addWidget(label(QStringLiteral("(description removed)"), Style::Caption, TextStyle::tertiary()));
    }
    if (dim) {
        for (QLabel *l : box->findChildren<QLabel *>()) {
            QPalette pal = l->palette();
            const QColor c = pal.color(QPalette::WindowText);
            TextStyle::setColor(l, withAlpha(c, c.alphaF() * 0.6));
        }
    }
    return box;
}

std::pair<QString, QColor> optionPill(OptionChange::Kind kind)
{
    switch (kind) {
    case OptionChange::Kind::Moved: return {QStringLiteral("Moved"), ChangePill::blue()};
    case OptionChange::Kind::Merged: return {QStringLiteral("Merged"), ChangePill::orange()};
    case OptionChange::Kind::Renamed: return {QStringLiteral("Renamed"), ChangePill::blue()};
    case OptionChange::Kind::Deleted: return {QStringLiteral("Deleted"), ChangePill::red()};
    case OptionChange::Kind::Edited: return {QStringLiteral("Edited"), ChangePill::gray()};
    case OptionChange::Kind::Added: return {QStringLiteral("New"), ChangePill::green()};
    }
    return {};
}

QWidget *optionChangeRow(const OptionChange &option)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("OptionChangeRow"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 0, 0, 0);
    layout->setSpacing(2);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new ColorDot(option.color), 0, Qt::AlignVCenter);
    if (option.oldName) {
        row->addWidget(label(*option.oldName, Style::Callout, TextStyle::secondary(), true));
        row->addWidget(arrow());
    }
    const bool gone = option.kind == OptionChange::Kind::Merged || option.kind == OptionChange::Kind::Deleted;
    QLabel *name = label(option.name, Style::Callout, gone ? TextStyle::secondary() : QGuiApplication::palette().color(QPalette::WindowText), gone);
    name->setObjectName(QStringLiteral("optionName"));
    row->addWidget(name);
    const QString detail = SchemaImportSheet::optionDetail(option);
    if (!detail.isEmpty())
        row->addWidget(label(detail, Style::Caption, TextStyle::secondary()));
    row->addStretch(1);
    const auto [text, color] = optionPill(option.kind);
    row->addWidget(new ChangePill(text, color));
    layout->addLayout(row);

    if (QWidget *description = descriptionChange(option.description, option.oldDescription, gone))
        layout->addWidget(indented(description, 18));
    return box;
}

QWidget *propertyChangeCard(const PropertyChange &property)
{
    const QColor fill = property.kind == PropertyChange::Kind::Added   ? withAlpha(ChangePill::green(), 0.08)
                      : property.kind == PropertyChange::Kind::Deleted ? withAlpha(ChangePill::red(), 0.08)
                                                                       : withAlpha(QGuiApplication::palette().color(QPalette::WindowText), 0.04);
    auto *card = new RoundedPanel(fill, 8);
    card->setObjectName(QStringLiteral("PropertyChangeCard"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *symbol = new QLabel;
    symbol->setPixmap(PropertyTypeStyle::icon(property.type).pixmap(16, 16));
    header->addWidget(symbol);
    if (property.oldName) {
        header->addWidget(label(*property.oldName, Style::Body, TextStyle::secondary(), true));
        header->addWidget(arrow());
    }
    const bool deleted = property.kind == PropertyChange::Kind::Deleted;
    QLabel *name = label(property.name, Style::Headline,
                         deleted ? TextStyle::secondary() : QGuiApplication::palette().color(QPalette::WindowText), deleted);
    name->setObjectName(QStringLiteral("propertyName"));
    header->addWidget(name);
    auto *typeLabel = new RoundedPanel(withAlpha(TextStyle::quaternary(), 0.6), 7);
    auto *typeLayout = new QHBoxLayout(typeLabel);
    typeLayout->setContentsMargins(6, 1, 6, 1);
    typeLayout->addWidget(label(PropertyTypeStyle::label(property.type), Style::Caption, TextStyle::secondary()));
    header->addWidget(typeLabel);
    header->addStretch(1);
    switch (property.kind) {
    case PropertyChange::Kind::Added: header->addWidget(new ChangePill(QStringLiteral("New"), ChangePill::green())); break;
    case PropertyChange::Kind::Changed: header->addWidget(new ChangePill(QStringLiteral("Changed"), ChangePill::orange())); break;
    case PropertyChange::Kind::Deleted: header->addWidget(new ChangePill(QStringLiteral("Deleted"), ChangePill::red())); break;
    case PropertyChange::Kind::Unchanged: break;
    }
    layout->addLayout(header);

    QStringList notes = property.notes;
    notes.removeAll(QStringLiteral("description"));
    if (!notes.isEmpty()) {
        QLabel *l = label(notes.join(QStringLiteral(" · ")), Style::Caption, TextStyle::secondary());
        l->setObjectName(QStringLiteral("propertyNotes"));
        layout->addWidget(indented(l, 24));
    }
    if (QWidget *description = descriptionChange(property.description, property.oldDescription, deleted))
        layout->addWidget(indented(description, 24));
    for (const OptionChange &option : property.options)
        layout->addWidget(optionChangeRow(option));
    if (property.unchangedOptions > 0) {
        QLabel *l = label(SchemaImportSheet::unchangedText(property.unchangedOptions), Style::Caption, TextStyle::tertiary());
        l->setObjectName(QStringLiteral("unchangedOptions"));
        layout->addWidget(indented(l, 24));
    }
    return card;
}

QWidget *problemRow(const QString &problem)
{
    auto *panel = new RoundedPanel(withAlpha(ChangePill::red(), 0.06), 6);
    panel->setObjectName(QStringLiteral("ProblemRow"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto *mark = new QLabel;
    const int size = QFontMetrics(TextStyle::font(Style::Caption)).height();
    mark->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::XmarkCircle, ChangePill::red()).pixmap(size, size));
    mark->setContentsMargins(0, 3, 0, 0);
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const auto [location, message] = SchemaImportSheet::splitProblem(problem);
    if (!location.isEmpty()) {
        QLabel *l = label(location, Style::Caption, TextStyle::secondary());
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(TextStyle::font(Style::Caption).pointSizeF());
        l->setFont(mono);
        l->setObjectName(QStringLiteral("problemLocation"));
        l->setWordWrap(true);
        texts->addWidget(l);
    }
    QLabel *m = label(message, Style::Callout, QGuiApplication::palette().color(QPalette::WindowText));
    m->setObjectName(QStringLiteral("problemMessage"));
    m->setWordWrap(true);
    m->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m);
    row->addLayout(texts, 1);
    return panel;
}

// A scroll area at most kMaxListHeight high around a column of rows.
QScrollArea *scrollingColumn(const QList<QWidget *> &rows, int spacing)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (QWidget *r : rows)
        column->addWidget(r);
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("list"));
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The sheet's layout sizes itself from its children's hints: the list
    // spans the sheet's width, and its rows wrap inside the viewport.
    scroll->setFixedWidth(SchemaImportSheet::kWidth - 32);
    content->setFixedWidth(SchemaImportSheet::kWidth - 32 - scroll->verticalScrollBar()->sizeHint().width());
    content->adjustSize();
    scroll->setFixedHeight(std::min(content->sizeHint().height(), SchemaImportSheet::kMaxListHeight));
    return scroll;
}

} // namespace

SchemaImportSheet::SchemaImportSheet(Preview preview, std::function<void()> onImport, QWidget *parent)
    : QDialog(parent), m_preview(std::move(preview)), m_onImport(std::move(onImport))
{
    setObjectName(QStringLiteral("SchemaImportSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (showsChanges())
        buildChanges();
    else
        buildProblems();
}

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

QString SchemaImportSheet::optionDetail(const OptionChange &option)
{
    QStringList parts;
    if (option.kind == OptionChange::Kind::Merged)
        parts << QStringLiteral("→ ") + option.kindDetail;
    else if (option.kind == OptionChange::Kind::Moved)
        parts << QStringLiteral("from ") + option.kindDetail;
    QStringList notes = option.notes;
    notes.removeAll(QStringLiteral("description"));
    if (!notes.isEmpty())
        parts << notes.join(QStringLiteral(", "));
    return parts.join(QStringLiteral(" · "));
}

std::pair<QString, QString> SchemaImportSheet::splitProblem(const QString &problem)
{
    const qsizetype at = problem.indexOf(QStringLiteral(": "));
    if (at < 0)
        return {QString(), problem};
    const QString candidate = problem.left(at);
    const bool known = candidate.startsWith(QStringLiteral("properties[")) || candidate.startsWith(QStringLiteral("migration"))
        || candidate.startsWith(QStringLiteral("file")) || candidate.startsWith(QChar(0x201C));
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

void SchemaImportSheet::accept()
{
    if (showsChanges() && !matchesLibrary() && m_onImport)
        m_onImport();
    QDialog::accept();
}

void SchemaImportSheet::buildChanges()
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    const PropertySchemaImport::Summary &summary = *m_preview.summary;

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    QLabel *title = label(QStringLiteral("Import “%1”").arg(m_preview.fileName), Style::Headline,
                          palette().color(QPalette::WindowText));
    title->setObjectName(QStringLiteral("title"));
    header->addWidget(title);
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
        QList<QWidget *> cards;
        for (const PropertyChange &p : summary.properties)
            cards << propertyChangeCard(p);
        layout->addWidget(scrollingColumn(cards, 8));
        if (summary.lostAssignments >= 1) {
            auto *warning = new QWidget;
            warning->setObjectName(QStringLiteral("lostWarning"));
            auto *row = new QHBoxLayout(warning);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            auto *mark = new QLabel;
            const int size = QFontMetrics(TextStyle::font(Style::Callout)).height();
            mark->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::WarningTriangle, ChangePill::orange()).pixmap(size, size));
            row->addWidget(mark);
            QLabel *text = label(lostWarning(summary.lostAssignments), Style::Callout, ChangePill::orange());
            text->setObjectName(QStringLiteral("lostText"));
            row->addWidget(text, 1);
            layout->addWidget(warning);
        }
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto *primary = new QPushButton(matches ? QStringLiteral("OK") : QStringLiteral("Import"));
    primary->setObjectName(QStringLiteral("primary"));
    primary->setDefault(true);
    connect(primary, &QPushButton::clicked, this, &SchemaImportSheet::accept);
    buttons->addWidget(primary);
    layout->addLayout(buttons);
}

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
    QLabel *title = label(QStringLiteral("Can't import “%1”").arg(m_preview.fileName), Style::Headline,
                          palette().color(QPalette::WindowText));
    title->setObjectName(QStringLiteral("title"));
    texts->addWidget(title);
    QLabel *count = label(problemCount(m_preview.problems.size()), Style::Caption, TextStyle::secondary());
    count->setObjectName(QStringLiteral("problemCount"));
    texts->addWidget(count);
    header->addLayout(texts, 1);
    layout->addLayout(header);

    QList<QWidget *> rows;
    for (const QString &problem : m_preview.problems)
        rows << problemRow(problem);
    layout->addWidget(scrollingColumn(rows, 6));

    auto *buttons = new QHBoxLayout;
    auto *copy = new QPushButton(QStringLiteral("Copy Problems"));
    copy->setObjectName(QStringLiteral("copyProblems"));
    copy->setToolTip(QStringLiteral("Copy the list, e.g. to paste back to the AI that edited the file."));
    copy->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, &SchemaImportSheet::copyProblems);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("primary"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

} // namespace frondel
