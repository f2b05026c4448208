/*
 * Draws the browser's Ask state and routes keys and clicks back to it. Typing is written to the
 * draft, the draft's change signal comes back through onDraftChanged, and refresh then redraws the
 * icon, buttons, status area and footer before it reports the height. Return, Clear and the
 * shortcut rows work on the draft, and the field follows it. Arrow keys come in through an event
 * filter and go to browse, which leaves the choice of row to AskCardRules::move and sets
 * m_isBrowsing so that its own text change does not reset the highlight. Status and footer
 * contents are thrown away and built anew on each refresh, so no pointer to them may be kept.
 */
#include "Views/Ask/AskCard.h"

#include "Browser/BrowserState.h"
#include "Store/AIDraftConfirmation.h"
#include "Store/LibraryStore.h"
#include "Support/AskPanelHost.h"
#include "Support/Scheduler.h"
#include "Support/Theme.h"
#include "Views/Common/GlassPainter.h"
#include "Views/Common/MiniSpinner.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace frondel {

namespace {

constexpr int kRowSpacing = 12;
constexpr int kIconSize = 22;

QLabel *label(const QString &text, TextStyle::Style style, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(TextStyle::font(style));
    TextStyle::setColor(l, color);
    return l;
}

QPixmap symbol(SymbolIcons::Symbol s, const QColor &color, int size)
{
    return SymbolIcons::icon(s, color).pixmap(size, size);
}

// One shortcut row: a flat button filling the row, and for a recent
// sentence a remove button that shows on hover or while the row is chosen
// (and takes clicks even while it does not show).
class ShortcutRow final : public QWidget
{
public:
    ShortcutRow(const QString &text, bool recent, bool highlighted, std::function<void()> pick,
                std::function<void()> remove, std::function<void(bool)> hovered, QWidget *parent)
        : QWidget(parent), m_recent(recent), m_highlighted(highlighted), m_hovered(std::move(hovered))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 3, 6, 3);
        row->setSpacing(4);
        const QColor accent = palette().color(QPalette::Highlight);
        auto *button = new QPushButton(text, this);
        button->setFlat(true);
        // Without focus of its own, a click on the row leaves the keyboard with the text field.
        // The remove button below does the same.
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setIcon(SymbolIcons::icon(
            recent ? SymbolIcons::Symbol::Clock : SymbolIcons::Symbol::ArrowTurnDownRight, accent));
        button->setFont(TextStyle::font(TextStyle::Style::Caption));
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0; color: %1; }")
                                  .arg(accent.name()));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QObject::connect(button, &QPushButton::clicked, this, std::move(pick));
        row->addWidget(button, 1);
        if (recent) {
            m_remove = new QToolButton(this);
            m_remove->setAutoRaise(true);
            m_remove->setFocusPolicy(Qt::NoFocus);
            m_remove->setToolTip(QStringLiteral("Remove from Recent"));
            m_remove->setIconSize(QSize(9, 9));
            QObject::connect(m_remove, &QToolButton::clicked, this, std::move(remove));
            row->addWidget(m_remove);
            // The first state follows the highlight, since a row is built anew whenever the
            // highlight moves.
            showRemove(highlighted);
        }
    }

    void showRemove(bool shown)
    {
        // Swaps the icon and does not hide the button, so the button keeps its place in the row
        // and the sentence beside it does not shift. Example rows have no remove button and leave
        // m_remove null.
        if (m_remove)
            m_remove->setIcon(shown ? SymbolIcons::icon(SymbolIcons::Symbol::Xmark, TextStyle::secondary()) : QIcon());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Only the row chosen with the arrow keys gets a fill; hovering changes just the remove
        // icon.
        if (!m_highlighted)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    void enterEvent(QEnterEvent *) override
    {
        showRemove(true);
        m_hovered(true);
    }
    void leaveEvent(QEvent *) override
    {
        // Goes back to the highlight's state, not to hidden: a chosen row keeps its icon after the
        // pointer leaves.
        showRemove(m_highlighted);
        m_hovered(false);
    }

private:
    bool m_recent;
    bool m_highlighted;
    std::function<void(bool)> m_hovered;
    QToolButton *m_remove = nullptr;
};

} // namespace

AskCard::AskCard(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(&browser)
{
    // The card paints its own panel in paintEvent, so what lies outside that shape has to stay
    // see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // With the width fixed, only the height varies with the content, and that is the one number
    // reportHeight passes on.
    setFixedWidth(kWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kRowSpacing);
    // Keeps the card from being made smaller than its rows need after a rebuild adds some.
    column->setSizeConstraint(QLayout::SetMinimumSize);

    auto *input = new QHBoxLayout;
    input->setSpacing(12);
    m_stateIcon = new QLabel(this);
    m_stateIcon->setFixedSize(kIconSize, kIconSize);
    m_spinner = new MiniSpinner(this);
    m_spinner->setFixedSize(kIconSize, kIconSize);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Describe the clips you want"));
    m_field->setFrame(false);
    m_field->setFont(TextStyle::sized(22));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // The card sees the field's key presses first, which lets eventFilter take Up, Down and Esc
    // before the line edit does.
    m_field->installEventFilter(this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setToolTip(QStringLiteral("Clear (Esc)"));
    m_clear->setIcon(SymbolIcons::icon(SymbolIcons::Symbol::XmarkCircle, TextStyle::secondary()));
    m_clear->setIconSize(QSize(18, 18));
    input->addWidget(m_stateIcon);
    input->addWidget(m_spinner);
    input->addWidget(m_field, 1);
    input->addWidget(m_cancel);
    input->addWidget(m_clear);
    column->addLayout(input);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    TextStyle::setColor(divider, TextStyle::quaternary());
    column->addWidget(divider);

    m_status = new QWidget(this);
    m_statusLayout = new QVBoxLayout(m_status);
    m_statusLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_status);

    m_footer = new QWidget(this);
    m_footerLayout = new QHBoxLayout(m_footer);
    m_footerLayout->setContentsMargins(0, 2, 0, 0);
    m_footerLayout->setSpacing(14);
    column->addWidget(m_footer);

    // textEdited fires for the user's edits but not for setText, so the setText in onDraftChanged
    // does not write back into the draft and start a loop.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_browser)
            m_browser->askDraft().setText(text);
    });
    // Reads the draft, not the field; each edit has already been copied there by the handler
    // above.
    connect(m_field, &QLineEdit::returnPressed, this, [this]() {
        if (m_browser)
            m_browser->ask(m_browser->askDraft().text());
    });
    connect(m_cancel, &QPushButton::clicked, this, [this]() {
        // Esc while asking: stops the Ask and keeps the card.
        if (m_browser)
            m_browser->escapeAsk();
        // The field is disabled while an Ask runs and a disabled widget cannot hold the focus, so
        // it has to be given back for the user to type on.
        focusField();
    });
    connect(m_clear, &QToolButton::clicked, this, [this]() {
        // Empties the draft only; the field is emptied by onDraftChanged when the draft reports
        // its change.
        if (m_browser)
            m_browser->askDraft().setText(QString());
        focusField();
    });

    connect(&browser.askDraft(), &AskDraft::textChanged, this, &AskCard::onDraftChanged);
    // These signals need no more than a redraw. The draft and the note have slots of their own
    // because they also update the browsing state and the shake.
    for (auto signal : {&BrowserState::isAskingChanged, &BrowserState::askSummaryChanged,
                        &BrowserState::askHistoryChanged})
        connect(&browser, signal, this, &AskCard::refresh);
    connect(&browser, &BrowserClient::sidebarCountsChanged, this, &AskCard::refresh);
    connect(&browser, &BrowserState::askNoteChanged, this, &AskCard::onNoteChanged);
    connect(&store, &LibraryStore::catalogChanged, this, &AskCard::refresh);
    connect(&store, &LibraryStore::clipCountChanged, this, &AskCard::refresh);
    connect(&store, &LibraryStore::describedClipCountChanged, this, &AskCard::refresh);

    // The draft belongs to the browser and may already hold text when a card is made, so the field
    // starts from it.
    m_field->setText(browser.askDraft().text());
    // Taken before any signal arrives, so a note that was there when the card opened does not
    // count as new and causes no shake.
    m_lastNote = browser.askNote();
    refresh();
}

// History wins over examples as a whole; the two are never mixed. With the browser gone, the
// generic sentences keep the list filled. Rows are addressed by their index here, so rebuildStatus
// and browse must both take their list from this method.
QStringList AskCard::shortcuts() const
{
    if (!m_browser)
        return AskCardRules::genericExamples();
    if (!m_browser->askHistory().isEmpty())
        return m_browser->askHistory();
    return AskCardRules::examples(m_store.fields(), m_store.tags(), m_browser->sidebarCounts().byTag);
}

bool AskCard::showsHistory() const { return m_browser && !m_browser->askHistory().isEmpty(); }

// Returning false leaves the key to the line edit, as eventFilter passes this result on. That
// happens while an Ask runs, while a note shows, or when the browser is gone.
bool AskCard::browse(int step)
{
    if (!m_browser)
        return false;
    const bool blocked = m_browser->isAsking() || m_browser->askNote().has_value();
    const AskCardRules::Move result =
        AskCardRules::move(step, m_browsing, shortcuts(), blocked, m_browser->askDraft().text());
    if (!result.handled)
        return false;
    // Setting the draft below can call onDraftChanged before it returns. The flag tells that slot
    // that the text comes from a row, so it keeps m_browsing; without it, each arrow key would
    // start again from no highlight.
    m_isBrowsing = true;
    // Stored before the text is set, because a refresh from inside setText already draws the
    // highlight from this field.
    m_browsing = result.browsing;
    if (result.text)
        m_browser->askDraft().setText(*result.text);
    m_isBrowsing = false;
    // Redraws even if the row's text equals the draft, where the highlight moves although the text
    // does not.
    refresh();
    return true;
}

void AskCard::onDraftChanged()
{
    if (!m_browser)
        return;
    // QLineEdit::setText moves the cursor to the end. The comparison skips it when the change came
    // from typing, so an edit in the middle of the sentence keeps its place.
    if (m_field->text() != m_browser->askDraft().text())
        m_field->setText(m_browser->askDraft().text());
    // Any change not made by an arrow key ends the browsing: both the highlight and the saved
    // typed text are dropped, and the next arrow key starts afresh.
    if (!m_isBrowsing)
        m_browsing = {};
    refresh();
}

void AskCard::onNoteChanged()
{
    if (!m_browser)
        return;
    const std::optional<QString> note = m_browser->askNote();
    // Shakes for a note that differs from the last one seen. A cleared note is remembered as
    // empty, so the sequence "A", none, "A" shakes twice, while "A" reported twice in a row shakes
    // once.
    if (note && note != m_lastNote)
        AskPanelHost::shared().shake();
    m_lastNote = note;
    refresh();
}

void AskCard::focusField()
{
    m_field->setFocus(Qt::OtherFocusReason);
    // The second focus runs later, when the field may already be destroyed; the QPointer turns
    // null in that case and the call is skipped.
    QPointer<QLineEdit> field(m_field);
    Scheduler::shared().after(std::chrono::milliseconds(kRefocusDelayMs), this, [field]() {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

// Can be called at any time and as often as needed, since it derives everything from the present
// state. The null check here also covers rebuildStatus and rebuildFooter, which use m_browser
// without testing it, so they must be called from here.
void AskCard::refresh()
{
    if (!m_browser)
        return;
    const BrowserState &b = *m_browser;
    const bool asking = b.isAsking();
    const bool summary = b.askSummary().has_value();
    const QString &draft = b.askDraft().text();

    // Spinner and icon share one place at the left of the field; exactly one of them is visible.
    m_spinner->setVisible(asking);
    m_stateIcon->setVisible(!asking);
    // A summary takes precedence over a note, in the same order as in rebuildStatus, so icon and
    // text agree.
    if (summary)
        m_stateIcon->setPixmap(symbol(SymbolIcons::Symbol::CheckmarkCircle, QColor(0x34, 0xC7, 0x59), kIconSize));
    else if (b.askNote())
        m_stateIcon->setPixmap(symbol(SymbolIcons::Symbol::WarningTriangle, QColor(0xFF, 0x95, 0x00), kIconSize));
    else
        m_stateIcon->setPixmap(symbol(SymbolIcons::Symbol::Sparkles, palette().color(QPalette::Highlight), kIconSize));

    // Locked while asking and also once a summary shows, so the sentence cannot change under the
    // result being shown.
    m_field->setEnabled(!asking && !summary);
    m_cancel->setVisible(asking);
    m_clear->setVisible(!asking && !summary && !draft.isEmpty());

    rebuildStatus();
    rebuildFooter();
    // Comes last because the height depends on the rows both rebuilds have just added.
    reportHeight();
}

// Shows one of five states, tested in this order: summary, running Ask, nothing tagged yet, note,
// and otherwise the hint with the shortcut rows. A note is excluded from the third test so that it
// is shown even in a library without tags. Each branch also writes m_statusText, which has to be
// kept in step with the widgets.
void AskCard::rebuildStatus()
{
    // A rebuild can start from the click of a button inside these rows, so the widgets are deleted
    // later, once that click has been handled. Until then they are out of the layout but would
    // still be painted, hence the hide. The layout item is no widget and can go at once.
    while (QLayoutItem *item = m_statusLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const BrowserState &b = *m_browser;
    const QString draft = b.askDraft().text();
    const QColor secondary = TextStyle::secondary(palette());
    const auto labelRow = [&](SymbolIcons::Symbol s, const QString &text) {
        auto *row = new QWidget(m_status);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        auto *icon = new QLabel(row);
        icon->setPixmap(symbol(s, secondary, 14));
        icon->setAlignment(Qt::AlignTop);
        QLabel *words = label(text, TextStyle::Style::Callout, secondary, row);
        words->setWordWrap(true);
        h->addWidget(icon);
        h->addWidget(words, 1);
        return row;
    };

    const bool tagged = !AskCardRules::nothingTagged(m_store.clipCount(), m_store.describedClipCount(),
                                                     b.sidebarCounts().byTag);
    m_statusLayout->setSpacing(8);
    if (b.askSummary()) {
        m_statusText = *b.askSummary();
        QWidget *row = labelRow(SymbolIcons::Symbol::CheckmarkCircle, *b.askSummary());
        m_statusLayout->addWidget(row);
    } else if (b.isAsking()) {
        m_statusText = AskCardRules::askingLine(draft);
        m_statusLayout->addWidget(label(m_statusText, TextStyle::Style::Callout, secondary, m_status));
    } else if (!tagged && !b.askNote()) {
        m_statusText = AskCardRules::nothingTaggedAdvice(m_store.clipCount());
        m_statusLayout->addWidget(labelRow(SymbolIcons::Symbol::Sparkles, m_statusText));
        const QSet<QString> untagged = m_store.untaggedClipIDs();
        if (!untagged.isEmpty()) {
            auto *button = new QPushButton(AskCardRules::tagButtonTitle(untagged.size()), m_status);
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(Theme::ai().name()));
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // The button keeps its own copy of the set, so the clips passed on are the ones
            // counted in its title even if the store changes meanwhile.
            connect(button, &QPushButton::clicked, this, [this, untagged]() { tagWithAI(untagged); });
            m_statusLayout->addWidget(button, 0, Qt::AlignLeft);
            m_statusText += u'\n' + button->text();
        }
    } else if (b.askNote()) {
        m_statusText = *b.askNote();
        m_statusLayout->addWidget(labelRow(SymbolIcons::Symbol::WarningTriangle, *b.askNote()));
        // A draft of spaces alone holds no words to search for, so the note then appears without
        // the button.
        if (!draft.trimmed().isEmpty()) {
            auto *button = new QPushButton(QStringLiteral("Search by meaning instead"), m_status);
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            connect(button, &QPushButton::clicked, this, [this]() {
                if (m_browser)
                    m_browser->askByMeaning(m_browser->askDraft().text());
            });
            m_statusLayout->addWidget(button, 0, Qt::AlignLeft);
            m_statusText += u'\n' + button->text();
        }
    } else {
        m_statusLayout->setSpacing(4);
        const QString hint = QStringLiteral("Tags, dates, orientation, what happens in the footage, and how to show "
                                            "it \u2014 in one sentence. Return to search.");
        QLabel *hintLabel = label(hint, TextStyle::Style::Callout, secondary, m_status);
        hintLabel->setWordWrap(true);
        m_statusLayout->addWidget(hintLabel);
        m_statusText = hint;
        auto *list = new QWidget(m_status);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(-6, 2, -6, 0);
        rows->setSpacing(1);
        // One answer for the whole list: it decides the header, the row icon and whether rows can
        // be removed, so examples never get a remove button.
        const bool recent = showsHistory();
        if (recent) {
            QLabel *header = label(QStringLiteral("Recent"), TextStyle::Style::Caption2, TextStyle::tertiary(palette()), list);
            header->setContentsMargins(6, 2, 0, 0);
            rows->addWidget(header);
            m_statusText += QStringLiteral("\nRecent");
        }
        const QStringList items = shortcuts();
        for (int i = 0; i < items.size(); ++i) {
            // The callbacks below capture this copy, as they run long after the loop and its list
            // are gone.
            const QString text = items[i];
            // An empty highlight equals no index, so without browsing no row is marked.
            auto *row = new ShortcutRow(
                text, recent, m_browsing.highlighted == i,
                [this, text]() {
                    if (!m_browser)
                        return;
                    // The draft is set first so that the field and the asking line show the
                    // sentence being asked. This also ends any browsing through onDraftChanged,
                    // because m_isBrowsing is false during a click.
                    m_browser->askDraft().setText(text);
                    m_browser->ask(text);
                },
                [this, text]() {
                    // Removing a row moves up the ones below it, so a kept index would mark a
                    // different sentence.
                    m_browsing.highlighted = std::nullopt;
                    if (m_browser)
                        m_browser->forget(text);
                },
                [this, text](bool entered) {
                    if (entered)
                        m_hoveredRecent = text;
                    else if (m_hoveredRecent == text)
                        m_hoveredRecent = std::nullopt;
                },
                list);
            rows->addWidget(row);
            m_statusText += (m_browsing.highlighted == i ? QStringLiteral("\n> ") : QStringLiteral("\n- ")) + text;
        }
        m_statusLayout->addWidget(list);
    }
}

void AskCard::rebuildFooter()
{
    while (QLayoutItem *item = m_footerLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const BrowserState &b = *m_browser;
    const QColor tertiary = TextStyle::tertiary(palette());
    // The third argument is fixed at true because shortcuts() always gives at least one row.
    // hintsText passes the same arguments and must go on doing so to match what is drawn.
    for (const AskCardRules::KeyHint &hint :
         AskCardRules::keyHints(b.isAsking(), b.askSummary().has_value(), true, b.askDraft().text())) {
        auto *pair = new QWidget(m_footer);
        auto *h = new QHBoxLayout(pair);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        if (!hint.key.isEmpty()) {
            QLabel *cap = label(hint.key, TextStyle::Style::Caption2, tertiary, pair);
            QFont mono = cap->font();
            // The style hint lets Qt choose a fixed-width font where no family of the name below
            // exists.
            mono.setStyleHint(QFont::Monospace);
            mono.setFamily(QStringLiteral("monospace"));
            cap->setFont(mono);
            QColor fill = TextStyle::quaternary(palette());
            // Scales the colour's own opacity and does not replace it: an alpha of 0.2 becomes
            // 0.14.
            fill.setAlphaF(fill.alphaF() * 0.7);
            cap->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 3px; "
                                              "padding: 1px 4px; }")
                                   .arg(fill.red())
                                   .arg(fill.green())
                                   .arg(fill.blue())
                                   .arg(fill.alphaF()));
            h->addWidget(cap);
        }
        h->addWidget(label(hint.label, TextStyle::Style::Caption2, tertiary, pair));
        m_footerLayout->addWidget(pair);
    }
    m_footerLayout->addStretch(1);
}

QString AskCard::statusText() const { return m_statusText; }

// Works from the browser's state and not from the widgets. For an idle card with an empty draft it
// gives "↑↓ recent, ↵ ask, esc close".
QString AskCard::hintsText() const
{
    if (!m_browser)
        return {};
    QStringList parts;
    for (const AskCardRules::KeyHint &hint : AskCardRules::keyHints(
             m_browser->isAsking(), m_browser->askSummary().has_value(), true, m_browser->askDraft().text()))
        parts.append(hint.key.isEmpty() ? hint.label : hint.key + u' ' + hint.label);
    return parts.join(QStringLiteral(", "));
}

void AskCard::reportHeight()
{
    // The rebuild has only marked the layout as changed; activating it makes the size hint below
    // count the new rows.
    if (QLayout *l = layout())
        l->activate();
    const int height = sizeHint().height();
    // Most refreshes leave the height alone and stop here. The starting value of -1 matches no
    // real height, so the constructor's refresh always reports.
    if (height == m_reportedHeight)
        return;
    m_reportedHeight = height;
    AskPanelHost::shared().resize(height);
}

// Closes the Ask bar only if the request returns true; otherwise the card stays open with its
// button.
void AskCard::tagWithAI(const QSet<QString> &ids)
{
    // Tagging replaces names, values, tags and highlights: ask first when
    // a clip holds any.
    if (!AIDraftConfirmation::request(m_store, ids, window()))
        return;
    if (m_browser)
        m_browser->closeAskBar();
}

void AskCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    GlassPainter::paintPanel(p, QRectF(rect()), GlassPainter::kCardRadius, palette());
}

// Returning true ends the key's journey, false lets the line edit handle it. Up and Down return
// what browse says, while Esc is always consumed as long as the browser exists.
bool AskCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Down)
            return browse(+1);
        if (key->key() == Qt::Key_Up)
            return browse(-1);
        if (key->key() == Qt::Key_Escape && m_browser) {
            // While asking this is the Cancel button; otherwise the panel's
            // Esc (clear, then close).
            const bool asking = m_browser->isAsking();
            // The state is read before this call, which may end the Ask; read afterwards, it could
            // no longer tell whether the focus has to be given back.
            m_browser->escapeAsk();
            if (asking)
                focusField();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace frondel
