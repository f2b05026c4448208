/*
 * Builds the dialog body once, from the preview handed to the constructor: a plan gives the
 * header, pills and property rows, its absence gives the problem list. Both branches make bare row
 * widgets and hand them to one helper, which plates them and stacks them in a scroll area of
 * limited height. The test for whether the plan's diff is non-empty both names the confirming
 * button and decides, on accept, whether the callback runs. The other ways out go through reject
 * and leave the callback unused.
 */
#include "Views/Sheets/ImportPreviewSheet.h"

#include "Views/Common/ChangePill.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace frondel {

namespace {

using Style = TextStyle::Style;
using Kind = SchemaDraft::ImportPlan::Card::Kind;

// Word wrap lets long names, details and problems grow downwards inside the fixed sheet width.
QLabel *label(const QString &text, Style style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(TextStyle::font(style));
    l->setWordWrap(true);
    return l;
}

// A scroll area of rows on quaternary plates, at most `maxHeight` high.
QScrollArea *rowList(const QList<QWidget *> &rows, int maxHeight, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget(area);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (QWidget *row : rows) {
        // Callers create the rows without a parent; from here the content widget owns and deletes
        // them.
        row->setParent(content);
        // Selected by name, so the plate stays off the row's labels.
        if (row->objectName().isEmpty())
            row->setObjectName(QStringLiteral("plateRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("#%1 { background: rgba(128,128,128,48); border-radius: 6px; }")
                               .arg(row->objectName()));
        column->addWidget(row);
    }
    // Takes up the slack when the viewport is taller than the rows, so they keep their own height
    // at the top.
    column->addStretch(1);
    area->setWidget(content);
    content->adjustSize();
    // The height follows the content until the cap: with a cap of 360, a hint of 120 gives 122,
    // while a hint of 500 gives 360 and the rows scroll. The size hint is only useful here because
    // all rows are already in the layout.
    area->setFixedHeight(std::min(maxHeight, content->sizeHint().height() + 2));
    return area;
}

} // namespace

// Takes over the preview and the callback, and installs the column layout before either builder
// runs, since both fetch it back through layout(). Nothing is rebuilt later, which is why the
// preview can be const.
ImportPreviewSheet::ImportPreviewSheet(NewLibraryModel::ImportPreview preview, std::function<void()> onApply,
                                       QWidget *parent)
    : QDialog(parent), m_preview(std::move(preview)), m_onApply(std::move(onApply))
{
    setObjectName(QStringLiteral("importPreviewSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(m_preview.title);
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    if (m_preview.plan)
        buildPlan();
    else
        buildProblems();
}

// False without a plan, and false for a plan whose diff equals a default-made one. Such a plan may
// still have cards to show, so this is not the same test as an empty card list.
bool ImportPreviewSheet::changesSomething() const
{
    return m_preview.plan && m_preview.plan->diff != SchemaDiff{};
}

// Only a count of exactly 1 drops the plural: 1 gives "1 problem. Nothing was changed…", while 0
// and 3 give "0 problems" and "3 problems".
QString ImportPreviewSheet::problemCount(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" problem") + (count == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(". Nothing was changed. Fix the file and try again.");
}

QString ImportPreviewSheet::problemsText() const { return m_preview.problems.join(QLatin1Char('\n')); }

void ImportPreviewSheet::buildPlan()
{
    // The cast relies on the constructor having set a QVBoxLayout on the sheet; another kind of
    // layout there would make it invalid.
    auto *column = static_cast<QVBoxLayout *>(layout());
    // Dereferenced without a test, so this may only run when the preview holds a plan, as the
    // constructor ensures.
    const SchemaDraft::ImportPlan &plan = *m_preview.plan;
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(label(m_preview.title, Style::Headline, this), 1);
    // A zero count gets no pill at all. With 3 added and 0 changed the header shows just "+3 new";
    // with both zero the title stands alone.
    if (plan.diff.added > 0) {
        auto *pill = new ChangePill(QStringLiteral("+") + QString::number(plan.diff.added) + QStringLiteral(" new"),
                                    ChangePill::green(), this);
        pill->setObjectName(QStringLiteral("countPill"));
        header->addWidget(pill);
    }
    if (plan.diff.changed > 0) {
        auto *pill = new ChangePill(QString::number(plan.diff.changed) + QStringLiteral(" changed"), ChangePill::orange(), this);
        pill->setObjectName(QStringLiteral("countPill"));
        header->addWidget(pill);
    }
    column->addLayout(header);

    if (plan.cards.isEmpty()) {
        auto *nothing = label(QStringLiteral("Nothing in it to add."), Style::Body, this);
        TextStyle::setColor(nothing, TextStyle::secondary());
        column->addWidget(nothing);
    } else {
        QList<QWidget *> rows;
        for (const SchemaDraft::ImportPlan::Card &card : plan.cards) {
            // Left without a parent on purpose, because rowList() reparents it into the scroll
            // content. Its object name is also what the plate's style rule selects, so it must be
            // set before that call.
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("planRow"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(10, 6, 10, 6);
            line->setSpacing(8);
            QString badge;
            QColor color;
            switch (card.kind) {
            case Kind::Added:
                badge = QStringLiteral("NEW");
                color = ChangePill::green();
                break;
            case Kind::Merged:
                badge = QStringLiteral("MERGED");
                color = ChangePill::orange();
                break;
            case Kind::Skipped:
                badge = QStringLiteral("SKIPPED");
                color = TextStyle::secondary();
                break;
            }
            auto *b = new QLabel(badge, row);
            b->setFont(TextStyle::sized(10, QFont::DemiBold));
            TextStyle::setColor(b, color);
            // One width for all three badges makes the property names start at the same x in each
            // row.
            b->setFixedWidth(52);
            line->addWidget(b, 0, Qt::AlignTop);
            auto *name = new QLabel(card.name, row);
            name->setFont(TextStyle::sized(12, QFont::Medium));
            line->addWidget(name, 0, Qt::AlignTop);
            // The detail takes the stretch, so it wraps in the space left over by the badge and
            // the name.
            auto *detail = label(QStringLiteral(u"\u00B7 ") + card.detail, Style::Callout, row);
            TextStyle::setColor(detail, TextStyle::secondary());
            line->addWidget(detail, 1, Qt::AlignTop);
            rows << row;
        }
        column->addWidget(rowList(rows, 360, this));
    }
    auto *note = label(QStringLiteral("Ids in the file are ignored: nothing exists yet, so everything is new or merges by name."),
                       Style::Caption, this);
    TextStyle::setColor(note, TextStyle::tertiary());
    column->addWidget(note);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    // Both wordings lead to accept(), which asks changesSomething() again before applying. "OK"
    // therefore closes without calling back, and the label cannot disagree with the effect.
    auto *confirm = new QPushButton(changesSomething() ? m_preview.verb : QStringLiteral("OK"), this);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setDefault(true);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
}

// The counterpart of buildPlan() for a preview without a plan. It has no button that leads to
// accept(), so neither button here can run the callback.
void ImportPreviewSheet::buildProblems()
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::WarningTriangle, ChangePill::red()).pixmap(22, 22));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(m_preview.title, Style::Headline, this));
    auto *count = label(problemCount(m_preview.problems.size()), Style::Caption, this);
    TextStyle::setColor(count, TextStyle::secondary());
    texts->addWidget(count);
    header->addLayout(texts, 1);
    column->addLayout(header);

    QList<QWidget *> rows;
    for (const QString &problem : m_preview.problems) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        auto *text = label(problem, Style::Callout, row);
        // Lets a part of one problem be picked out with the mouse, where the copy button takes the
        // whole list.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(text);
        rows << row;
    }
    column->addWidget(rowList(rows, 300, this));

    auto *buttons = new QHBoxLayout;
    auto *copy = new QPushButton(QStringLiteral("Copy Problems"), this);
    // Push buttons in a dialog are auto-default, so with the focus here Return would copy. Turning
    // that off leaves Return to "OK".
    copy->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this,
            [this]() { QGuiApplication::clipboard()->setText(problemsText()); });
    buttons->addWidget(copy);
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    // "OK" rejects, since there is nothing to accept: the dialog's result then tells its opener
    // that no import was confirmed.
    connect(ok, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    column->addLayout(buttons);
}

void ImportPreviewSheet::accept()
{
    if (changesSomething() && m_onApply) {
        // The member is emptied before the call, so a second accept(), even one made from inside
        // the callback, finds nothing to run. The callback runs while the dialog is still open;
        // closing follows once it returns.
        auto apply = std::exchange(m_onApply, nullptr);
        apply();
    }
    QDialog::accept();
}

} // namespace frondel
