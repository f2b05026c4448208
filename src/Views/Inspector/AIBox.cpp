/*
 * Shows the progress or the failure of an AI request for a set of clips. The constructor builds
 * the widgets of both forms once, and setState() then picks which are visible, sets the texts and
 * stores the clips. The buttons act on those stored clips through the store; a click doesn't
 * change the form here, which waits for the host's next setState(). The frame takes its colour
 * from the same stored form.
 */
#include "Views/Inspector/AIBox.h"

#include "Store/LibraryStore.h"
#include "Support/Theme.h"
#include "Views/Common/AIDraftButton.h"
#include "Views/Common/MiniSpinner.h"
#include "Views/Common/StatusTag.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace frondel {

// The state is tested first, so a retry in progress hides the error of the earlier attempt.
// Presence is what counts: an error holding an empty string still gives Failed.
AIBox::Form AIBox::form(std::optional<AIState> state, const std::optional<QString> &error)
{
    if (state)
        return Form::Working;
    if (error)
        return Form::Failed;
    return Form::None;
}

AIBox::AIBox(LibraryStore &store, std::function<void(const QSet<QString> &)> asking, QWidget *parent)
    : QWidget(parent), m_store(store), m_asking(std::move(asking))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    m_clock = new QLabel(this);
    m_clock->setPixmap(SymbolIcons::icon(QStringLiteral("clock"), Theme::ai()).pixmap(14, 14));
    row->addWidget(m_clock, 0, Qt::AlignVCenter);
    m_spinner = new MiniSpinner(this);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_warning = new QLabel(this);
    m_warning->setPixmap(
        SymbolIcons::icon(QStringLiteral("exclamationmark.triangle.fill"), StatusColors::red()).pixmap(14, 14));
    row->addWidget(m_warning, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = new QLabel(this);
    QFont medium = TextStyle::font(TextStyle::Style::Callout);
    medium.setWeight(QFont::Medium);
    m_title->setFont(medium);
    texts->addWidget(m_title);
    m_subtitle = new QLabel(this);
    // Error text comes from outside the box. Plain text shows it literally, where the label could
    // otherwise take angle brackets for markup.
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(TextStyle::font(TextStyle::Style::Caption));
    m_subtitle->setWordWrap(true);
    TextStyle::setColor(m_subtitle, TextStyle::secondary(palette()));
    texts->addWidget(m_subtitle);
    // The texts alone stretch, which gives them the spare width and keeps the buttons at the right
    // edge.
    row->addLayout(texts, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setToolTip(QStringLiteral("Take the request back — the clip stays as it is"));
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    m_retry = new QPushButton(QStringLiteral("Retry"), this);
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    m_forget = new QToolButton(this);
    m_forget->setAutoRaise(true);
    m_forget->setIcon(SymbolIcons::icon(QStringLiteral("xmark.circle.fill"), TextStyle::tertiary(palette())));
    m_forget->setToolTip(QStringLiteral("Forget this"));
    row->addWidget(m_forget, 0, Qt::AlignVCenter);
    for (QPushButton *button : {m_cancel, m_retry}) {
        QFont small = button->font();
        // Scales from the button's own font so it follows the desktop's size: 13 points become 11,
        // 10 become about 8.5. The product is a double before the division, so nothing is
        // truncated.
        small.setPointSizeF(small.pointSizeF() * 11 / 13);
        button->setFont(small);
    }

    // The clicks read the clip set when they happen, so the connections made here serve whatever
    // the latest setState() stored.
    connect(m_cancel, &QPushButton::clicked, this, [this]() { m_store.cancelAIDraft(m_clipIDs); });
    connect(m_retry, &QPushButton::clicked, this,
            [this]() { AIDraftButton::request(m_clipIDs, m_store, m_asking); });
    connect(m_forget, &QToolButton::clicked, this, [this]() {
        // Loops over a copy: clearing an error may lead the host to call setState(), which
        // replaces the set in the middle of the loop. The copy shares its data, so it costs
        // little.
        for (const QString &id : QSet<QString>(m_clipIDs))
            m_store.clearAIError(id);
    });
    connect(&m_store, &LibraryStore::libraryChanged, this, &AIBox::refreshEnabled);
    // Agrees with the initial Form::None, so the box takes no room before the first setState().
    hide();
}

// The form is settled first, since the visibility, the texts and the painting all depend on it.
// With None the old texts stay in the labels, unseen because the whole box is hidden.
void AIBox::setState(const QSet<QString> &clipIDs, std::optional<AIState> state, const std::optional<QString> &error)
{
    m_clipIDs = clipIDs;
    m_form = form(state, error);
    setVisible(m_form != Form::None);
    const bool working = m_form == Form::Working;
    m_clock->setVisible(working && state == AIState::Queued);
    m_spinner->setVisible(working && state == AIState::Processing);
    m_warning->setVisible(m_form == Form::Failed);
    m_cancel->setVisible(working);
    m_retry->setVisible(m_form == Form::Failed);
    m_forget->setVisible(m_form == Form::Failed);
    if (working) {
        const bool queued = state == AIState::Queued;
        m_title->setText(queued ? QStringLiteral("Pending") : QStringLiteral("Tagging with AI"));
        m_subtitle->setText(queued ? QStringLiteral("Waiting in the queue")
                                   : QStringLiteral("Naming, describing and tagging the clip"));
    } else if (m_form == Form::Failed) {
        m_title->setText(QStringLiteral("AI failed"));
        // Whole, wrapped: the end of the message is often what says what to
        // do ("… in QUILLET_API.").
        m_subtitle->setText(error.value_or(QString()));
    }
    // Must follow the new text, whose length decides how many lines are needed.
    fitSubtitle();
    refreshEnabled();
    // The frame's colour depends on the form, so it has to be painted again.
    update();
}

void AIBox::fitSubtitle()
{
    // The inspector's column does not ask a wrapped label for the height
    // its width needs: ask it here, for every line of the text.
    if (m_subtitle->width() > 0)
        m_subtitle->setMinimumHeight(std::max(0, m_subtitle->heightForWidth(m_subtitle->width())));
}

// A narrower box wraps the message onto more lines, so the height is asked for again.
void AIBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitSubtitle();
}

// Retry needs an open library. Runs on each library change as well as from setState(), so the
// button is right even if the host sends no new state.
void AIBox::refreshEnabled() { m_retry->setEnabled(m_store.library() != nullptr); }

void AIBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_form == Form::Failed ? StatusColors::red() : Theme::ai();
    QColor fill = color;
    fill.setAlphaF(0.08);
    QColor border = color;
    border.setAlphaF(0.3);
    QPainterPath shape;
    // A pen 1 wide is centred on the path. Inset by half a pixel, a box 200 wide gets its path
    // from 0.5 to 199.5 and its border on whole pixels inside the widget, neither blurred nor cut
    // off.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(shape, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
}

} // namespace frondel
