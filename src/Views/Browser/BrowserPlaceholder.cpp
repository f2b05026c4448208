/*
 * Decides what an empty clip list says and shows it. BrowserEmptyState::of() tests its cases one
 * after another, starting with an empty library and ending with a general text, and the first that
 * fits wins, so their order is part of the result. setState() copies that result into the labels
 * and rebuilds the buttons, while the symbol is painted by paintEvent() in the place an empty
 * child widget reserves for it. A button press leaves as actionTriggered().
 */
#include "Views/Browser/BrowserPlaceholder.h"

#include "Support/AppEvents.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace frondel {

namespace {

// Serves both as the label's fixed width and as the width its height is computed for. The two must
// stay equal, or wrapped lines could be cut off.
constexpr int kDescriptionWidth = 380;

// "(Ctrl+I)": a shortcut as the platform writes it.
QString shortcut(QKeyCombination keys)
{
    return QLatin1Char('(') + QKeySequence(keys).toString(QKeySequence::NativeText) + QLatin1Char(')');
}

// Explains a filter that leaves nothing to show. One built by Ask is named first, whatever its
// conditions are; then come filters with search text, and last those with other conditions only.
QString filteredDescription(const BrowserEmptyState::Inputs &inputs)
{
    if (inputs.filterFromAsk) {
        return QStringLiteral("This is the filter Ask built for “") + *inputs.filterFromAsk
            + QStringLiteral("”. Edit it above, or ask again ") + shortcut(Qt::CTRL | Qt::Key_K)
            + QLatin1Char('.');
    }
    QString firstText;
    bool hasText = false;
    if (inputs.filters.predicate) {
        for (const FilterNode::TextQuery &query : inputs.filters.predicate->textQueries()) {
            const QString trimmed = query.text.trimmed();
            if (trimmed.isEmpty())
                continue;
            // Only the first query that holds more than spaces is quoted: for "  ", " red car "
            // and "dog" the message names "red car".
            if (!hasText)
                firstText = trimmed;
            hasText = true;
        }
    }
    // Has to come before the no-match text, which would also apply here but advises rewording a
    // search that has no descriptions to read.
    if (hasText && inputs.describedClipCount == 0) {
        return QStringLiteral("None of your clips has a description yet. Tag them with AI, or write one, and meaning "
                              "search has something to read.");
    }
    if (hasText) {
        return QStringLiteral("Nothing matches “") + firstText
            + QStringLiteral("”. Put it another way, try another match mode, or drop a condition.");
    }
    return QStringLiteral("Remove a condition, or clear the filter.");
}

} // namespace

BrowserEmptyState BrowserEmptyState::of(const Inputs &inputs)
{
    using S = SymbolGlyphs::Symbol;
    const Button import{QStringLiteral("Import…"), Action::Import};
    const bool filtered = inputs.filters.predicate.has_value();
    const bool onShelf = inputs.selection.kind() == SidebarSelection::Kind::Shelf;
    const Shelf shelf = inputs.selection.shelfValue();

    // Comes before the shelves and the filter: in a library without clips, clearing a filter would
    // only lead to another empty list.
    if (inputs.clipCount == 0) {
        return {QStringLiteral("No Clips Yet"), S::FilmStack,
                QStringLiteral("Import videos ") + shortcut(Qt::CTRL | Qt::Key_I) + QStringLiteral(" or drop them here."),
                {import}};
    }
    // The three shelf texts require that no filter is set, because a filter may be hiding clips
    // the shelf does hold. With one set, control falls through to the filtered case.
    if (onShelf && shelf == Shelf::InProgress && !filtered) {
        return {QStringLiteral("All Caught Up"), S::Tray,
                QStringLiteral("Nothing to sort out. Drop videos here, or import them ") + shortcut(Qt::CTRL | Qt::Key_I)
                    + QStringLiteral(" — they land here as New."),
                {import}};
    }
    if (onShelf && shelf == Shelf::Library && !filtered) {
        // A status missing from the hash counts as 0, and the sum is made in 64 bits. New 2 and
        // Draft 1 give "3 clips are in progress"; a sum of one gets its own singular sentence, and
        // zero gets the import advice.
        const qint64 n = qint64(inputs.byStatus.value(ClipStatus::New, 0)) + inputs.byStatus.value(ClipStatus::Draft, 0);
        const Button showInProgress{QStringLiteral("Show In Progress"), Action::ShowInProgress};
        if (n == 0) {
            return {QStringLiteral("Nothing in the Library Yet"), S::FilmStack,
                    QStringLiteral("Import videos ") + shortcut(Qt::CTRL | Qt::Key_I)
                        + QStringLiteral(", tag them, and mark them Ready — they show up here."),
                    {import}};
        }
        if (n == 1) {
            return {QStringLiteral("Nothing in the Library Yet"), S::FilmStack,
                    QStringLiteral("One clip is in progress. Mark it Ready and it shows up here."), {showInProgress}};
        }
        return {QStringLiteral("Nothing in the Library Yet"), S::FilmStack,
                QStringLiteral("%1 clips are in progress. Mark them Ready and they show up here.").arg(n),
                {showInProgress}};
    }
    if (onShelf && shelf == Shelf::Archive && !filtered) {
        return {QStringLiteral("Nothing Archived"), S::ArchiveBox,
                QStringLiteral("Archive keeps clips out of the Library without deleting them. Set a clip's status to "
                               "Archive from its status menu."),
                {}};
    }
    if (filtered) {
        QList<Button> buttons;
        if (inputs.filterFromAsk)
            buttons.append({QStringLiteral("Ask Again"), Action::AskAgain});
        buttons.append({QStringLiteral("Clear Filter"), Action::ClearFilter});
        return {QStringLiteral("No Matching Clips"), S::FilterCircle, filteredDescription(inputs), buttons};
    }
    // Reached when the library has clips, no filter is set and the row is none of the three
    // shelves above.
    return {QStringLiteral("No Clips Here"), S::RectangleStack,
            QStringLiteral("Import videos to get started — drag files in, or use Import ")
                + shortcut(Qt::CTRL | Qt::Key_I) + QLatin1Char('.'),
            {}};
}

// ---------------------------------------------------------------------------
// BrowserPlaceholder

BrowserPlaceholder::BrowserPlaceholder(QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_description(new QLabel(this)), m_buttonRow(new QWidget(this)),
      m_buttons(new QHBoxLayout(m_buttonRow)), m_symbolArea(new QWidget(this))
{
    setBackgroundRole(QPalette::Base);
    // Without this the widget would let its parent's background show and the role set above would
    // have no effect.
    setAutoFillBackground(true);

    // Stays empty; its geometry tells paintEvent() where to draw, so the layout moves the symbol
    // together with the texts.
    m_symbolArea->setFixedSize(44, 44);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setFixedWidth(kDescriptionWidth);
    m_description->setForegroundRole(QPalette::PlaceholderText);
    m_buttons->setContentsMargins(0, 8, 0, 0);
    m_buttons->setSpacing(8);

    auto *column = new QVBoxLayout(this);
    // This stretch and the equal one at the end keep the block centred vertically.
    column->addStretch(1);
    column->addWidget(m_symbolArea, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addWidget(m_description, 0, Qt::AlignHCenter);
    column->addWidget(m_buttonRow, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void BrowserPlaceholder::setState(const BrowserEmptyState &state)
{
    // Kept because paintEvent() needs the symbol later, long after the caller's object may be
    // gone.
    m_state = state;
    m_title->setText(state.title);
    m_description->setText(state.description);
    // A wrapped label placed with an alignment gets no height for its width
    // from the layout: give it the height its lines need (none without text,
    // where the label answers -1).
    m_description->setMinimumHeight(std::max(0, m_description->heightForWidth(kDescriptionWidth)));
    // takeAt() hands over only the layout item. The button in it is still a child of m_buttonRow,
    // so it is deleted separately.
    while (QLayoutItem *item = m_buttons->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const BrowserEmptyState::Button &button : state.buttons) {
        auto *push = new QPushButton(button.title, m_buttonRow);
        // Copied for the lambda, since the loop variable refers into the caller's list, which need
        // not exist when the button is pressed.
        const BrowserEmptyState::Action action = button.action;
        connect(push, &QPushButton::clicked, this, [this, action] {
            if (action == BrowserEmptyState::Action::Import)
                emit AppEvents::shared().importFiles();
            emit actionTriggered(action);
        });
        m_buttons->addWidget(push);
    }
    // A hidden row takes no room in the layout, so a text without buttons stays centred.
    m_buttonRow->setVisible(!state.buttons.isEmpty());
    // The labels repaint themselves when their text changes, but the symbol belongs to this
    // widget's own painting.
    update();
}

void BrowserPlaceholder::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    QColor color = palette().color(QPalette::PlaceholderText);
    // geometry() is relative to the parent, which is this widget, so the rectangle can be painted
    // to without mapping.
    SymbolGlyphs::paint(painter, m_state.symbol, QRectF(m_symbolArea->geometry()), color);
}

} // namespace frondel
