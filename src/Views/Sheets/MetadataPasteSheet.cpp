#include "Views/Sheets/MetadataPasteSheet.h"

#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace frondel {

namespace {

// The system orange of "replaces …".
const QColor kReplacesColor(255, 149, 0);

QLabel *captionLabel(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(label, color);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// At most two lines of `label`'s text at the sheet's row width: the rest is
// cut with "…" and the text goes into the tooltip. The text may join the
// values of a whole library's clips (hundreds of thousands of letters), so
// only as much of it is measured as two lines could ever hold, and the cut
// is found by halving, a few measures in all.
void limitToTwoLines(QLabel *label, int width)
{
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    // Two lines measure a little over two line spacings (leading): compare
    // with two and a half so exactly two lines still count as two.
    const auto fitsTwoLines = [&](const QString &t) {
        return metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, t).height()
               < 2.5 * metrics.lineSpacing();
    };
    // Three lines of the narrowest letters hold more than two lines can.
    int narrowest = metrics.horizontalAdvance(QLatin1Char(' '));
    for (const QChar letter : {QLatin1Char('.'), QLatin1Char('i'), QLatin1Char('l'), QLatin1Char('|')})
        narrowest = std::min(narrowest, metrics.horizontalAdvance(letter));
    const qsizetype most = std::min<qsizetype>(text.size(), 3 * qsizetype(width) / std::max(1, narrowest) + 1);
    if (most == text.size() && fitsTwoLines(text))
        return;
    // The longest head that fits with "…" after it: `fits` fits, `over` not.
    qsizetype fits = 0, over = most + 1;
    while (over - fits > 1) {
        const qsizetype middle = fits + (over - fits) / 2;
        if (fitsTwoLines(text.left(middle) + QStringLiteral("…")))
            fits = middle;
        else
            over = middle;
    }
    label->setText(text.left(fits) + QStringLiteral("…"));
    label->setToolTip(text.size() > MetadataPasteSheet::kMostToolTipLetters ? text.left(MetadataPasteSheet::kMostToolTipLetters) + QStringLiteral("…") : text);
}

} // namespace

MetadataPasteSheet::MetadataPasteSheet(MetadataPasteRequest request, std::function<void()> dismiss, QWidget *parent)
    : QDialog(parent), m_request(std::move(request)), m_dismiss(std::move(dismiss))
{
    setWindowTitle(QStringLiteral("Paste Metadata"));
    setFixedWidth(kWidth);
    for (const MetadataFieldChange &change : m_request.changes)
        m_checked.insert(change.id);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);

    auto *titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    auto *icon = new QLabel(this);
    const int iconSide = QFontMetrics(TextStyle::font(TextStyle::Style::Headline)).height();
    icon->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::Clipboard, palette().color(QPalette::WindowText))
                        .pixmap(iconSide, iconSide));
    auto *title = new QLabel(QStringLiteral("Paste metadata from “%1”").arg(m_request.sourceName), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(TextStyle::font(TextStyle::Style::Headline));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    titleRow->addWidget(icon, 0, Qt::AlignTop);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    auto *explanation = new QLabel(
        QStringLiteral("Onto %1. Checked fields are written; unchecked ones keep what they have.").arg(m_request.targetName),
        this);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setFont(TextStyle::font(TextStyle::Style::Callout));
    TextStyle::setColor(explanation, TextStyle::secondary(palette()));
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    m_list = new QScrollArea(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *rows = new QWidget(m_list);
    auto *rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(10);
    const int margins = column->contentsMargins().left() + column->contentsMargins().right();
    const int textWidth = kWidth - margins - 20; // leaving room for a scroll bar
    for (const MetadataFieldChange &change : m_request.changes) {
        auto *row = new QWidget(rows);
        auto *stack = new QVBoxLayout(row);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(1);
        // The label is the check box's own text, so clicking it toggles.
        auto *box = new QCheckBox(change.label, row);
        box->setChecked(true);
        stack->addWidget(box);
        QLabel *detail = change.replaces
                             ? captionLabel(QStringLiteral("replaces %1").arg(*change.replaces), kReplacesColor, row)
                             : captionLabel(QStringLiteral("currently empty"), TextStyle::secondary(palette()), row);
        detail->setObjectName(QStringLiteral("detail"));
        // Under the label, past the indicator.
        const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
                           + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        detail->setContentsMargins(indent, 0, 0, 0);
        if (change.replaces)
            limitToTwoLines(detail, textWidth - indent);
        stack->addWidget(detail);
        rowsColumn->addWidget(row);
        m_boxes.insert(change.id, box);
        const QString id = change.id;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { setChecked(id, on); });
    }
    rowsColumn->addStretch(1);
    m_list->setWidget(rows);
    rows->adjustSize();
    m_list->setFixedHeight(qMin(rows->sizeHint().height(), kMaximumListHeight));
    column->addWidget(m_list);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_paste = new QPushButton(QStringLiteral("Paste"), this);
    m_paste->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_paste);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &MetadataPasteSheet::reject);
    connect(m_paste, &QPushButton::clicked, this, &MetadataPasteSheet::paste);
    updatePasteButton();
}

void MetadataPasteSheet::setChecked(const QString &changeId, bool on)
{
    if (!m_boxes.contains(changeId))
        return;
    if (on)
        m_checked.insert(changeId);
    else
        m_checked.remove(changeId);
    QCheckBox *box = m_boxes.value(changeId);
    if (box->isChecked() != on) {
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
    updatePasteButton();
}

void MetadataPasteSheet::updatePasteButton()
{
    // A disabled default button ignores Return, so only Cancel closes then.
    m_paste->setEnabled(!m_checked.isEmpty());
}

void MetadataPasteSheet::paste()
{
    if (m_checked.isEmpty() || m_done)
        return;
    m_done = true;
    if (m_request.apply)
        m_request.apply(m_checked);
    if (m_dismiss)
        m_dismiss();
    QDialog::accept();
}

void MetadataPasteSheet::reject()
{
    if (!m_done) {
        m_done = true;
        if (m_dismiss)
            m_dismiss();
    }
    QDialog::reject();
}

} // namespace frondel
