/*
 * Asks which tags and rating to give dropped items so that they match a saved view, then has the
 * store apply them. The answer lives in m_choice: chip clicks and the rating box change it through
 * toggle() and setRating(), and syncChoice() copies it back to the widgets. Each catalogChanged
 * signal runs refresh(), which rebuilds the texts and chips from the store but prefills the choice
 * just once. apply() and reject() share m_finished, so only the first of them takes effect, and it
 * also clears the browser's pending request.
 */
#include "Views/Sheets/ViewDropSheet.h"

#include "Browser/BrowserState.h"
#include "Views/Common/FlowLayout.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace frondel {

namespace {

using Style = TextStyle::Style;

// An invalid color leaves the label with its normal palette, which the title relies on.
QLabel *text(const QString &content, Style style, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(content, parent);
    label->setFont(TextStyle::font(style));
    label->setWordWrap(true);
    if (color.isValid())
        TextStyle::setColor(label, color);
    return label;
}

// Colours are written as #AARRGGBB because the fill may be translucent and a plain #RRGGBB name
// would lose its alpha.
QString chipStyle(const QPalette &palette)
{
    // A capsule: the primary text on the quaternary fill, or white on the
    // accent while chosen.
    return QStringLiteral("QPushButton { border: none; border-radius: 9px; padding: 3px 8px; "
                          "background-color: %1; color: %2; }"
                          "QPushButton:checked { background-color: %3; color: white; }")
        .arg(TextStyle::quaternary(palette).name(QColor::HexArgb),
             palette.color(QPalette::WindowText).name(QColor::HexArgb),
             palette.color(QPalette::Highlight).name(QColor::HexArgb));
}

} // namespace

// The title, hint and tag column are created empty and filled by the refresh() at the end, which
// therefore has to come after every widget it touches exists.
ViewDropSheet::ViewDropSheet(LibraryStore &store, BrowserState &browser, LibraryStore::ViewDropRequest request,
                             QWidget *parent)
    : QDialog(parent), m_store(store), m_browser(browser), m_request(std::move(request))
{
    setObjectName(QStringLiteral("viewDropSheet"));
    setWindowTitle(QStringLiteral("Add to View"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(14);

    m_title = text(QString(), Style::Headline, QColor(), this);
    m_title->setObjectName(QStringLiteral("title"));
    column->addWidget(m_title);
    column->addWidget(text(QStringLiteral("Apply the following so the items match this view:"), Style::Callout,
                           TextStyle::secondary(), this));

    m_tagArea = new QScrollArea(this);
    m_tagArea->setObjectName(QStringLiteral("tagArea"));
    m_tagArea->setWidgetResizable(true);
    m_tagArea->setFrameShape(QFrame::NoFrame);
    m_tagArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tagArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Only the tags scroll; past this height the title, rating and buttons stay in view.
    m_tagArea->setMaximumHeight(kTagAreaMaxHeight);
    m_tagBox = new QWidget(m_tagArea);
    m_tagColumn = new QVBoxLayout(m_tagBox);
    m_tagColumn->setContentsMargins(0, 0, 0, 0);
    m_tagColumn->setSpacing(10);
    m_tagArea->setWidget(m_tagBox);
    column->addWidget(m_tagArea);

    auto *ratingRow = new QHBoxLayout;
    ratingRow->addWidget(new QLabel(QStringLiteral("Set rating"), this));
    m_rating = new QComboBox(this);
    m_rating->setObjectName(QStringLiteral("rating"));
    m_rating->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each entry carries its star count as item data, with 0 for no change. The rest of the class
    // works with that number rather than the row index.
    m_rating->addItem(QStringLiteral("Leave unchanged"), 0);
    for (int stars = 1; stars <= 5; ++stars)
        m_rating->addItem(QString(stars, QChar(0x2605)), stars);
    ratingRow->addWidget(m_rating);
    ratingRow->addStretch(1);
    column->addLayout(ratingRow);

    m_hintRow = new QWidget(this);
    auto *hintLine = new QHBoxLayout(m_hintRow);
    hintLine->setContentsMargins(0, 0, 0, 0);
    hintLine->setSpacing(5);
    auto *info = new QLabel(m_hintRow);
    const int side = QFontMetrics(TextStyle::font(Style::Caption)).height();
    info->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::InfoCircle, TextStyle::secondary()).pixmap(side, side));
    hintLine->addWidget(info, 0, Qt::AlignTop);
    m_hint = text(QString(), Style::Caption, TextStyle::secondary(), m_hintRow);
    m_hint->setObjectName(QStringLiteral("hint"));
    hintLine->addWidget(m_hint, 1);
    column->addWidget(m_hintRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    // Neither button answers Return.
    for (QPushButton *button : {m_cancel, m_apply}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);

    // Connected after the items are added, because the first addItem() moves the index from -1 to
    // 0. That would call setRating() and then syncChoice(), which uses m_apply before it is
    // created.
    connect(m_rating, &QComboBox::currentIndexChanged, this,
            [this](int index) { setRating(m_rating->itemData(index).toInt()); });
    connect(m_apply, &QPushButton::clicked, this, &ViewDropSheet::apply);
    connect(m_cancel, &QPushButton::clicked, this, &ViewDropSheet::reject);
    connect(&m_store, &LibraryStore::catalogChanged, this, &ViewDropSheet::refresh);
    refresh();
}

// Looks the view up by id on each call, so a rename shows at the next refresh and a deleted view
// gives nullopt, which the callers pass on.
std::optional<SavedView> ViewDropSheet::view() const
{
    for (const SavedView &view : m_store.savedViews()) {
        if (view.id == m_request.viewId)
            return view;
    }
    return std::nullopt;
}

QString ViewDropSheet::title() const
{
    const std::optional<SavedView> shown = view();
    return ViewDropPlan::title(m_request.itemIDs.size(),
                               shown ? std::optional<QString>(shown->name) : std::nullopt);
}

QStringList ViewDropSheet::hints() const
{
    const std::optional<Field> primary = m_store.primaryScaleField();
    return ViewDropPlan::unappliableHints(ViewDropPlan::members(view()), primary ? primary->id : std::nullopt);
}

QStringList ViewDropSheet::groupCaptions() const { return m_captions; }

void ViewDropSheet::refresh()
{
    const std::optional<SavedView> shown = view();
    m_title->setText(title());
    // Prefilling once keeps a later catalog change from overwriting what the user has picked. If
    // the view isn't found, the flag stays false and the next refresh tries again.
    if (!m_didPrefill && shown) {
        m_didPrefill = true;
        const std::optional<Field> primary = m_store.primaryScaleField();
        m_choice = ViewDropPlan::prefill(ViewDropPlan::members(shown), primary ? primary->id : std::nullopt,
                                         m_store.fields(), m_store.tags());
    }
    const QStringList words = hints();
    // With no hints the sentence below would have a gap in the middle, so the whole row is hidden,
    // icon included.
    m_hintRow->setVisible(!words.isEmpty());
    m_hint->setText(QStringLiteral("This view also filters by ") + words.join(QStringLiteral(", "))
                    + QStringLiteral(" — those can't be applied by tagging."));
    // Chips come first: the new buttons start unchecked, and syncChoice() then marks the chosen
    // ones.
    rebuildChips();
    syncChoice();
}

void ViewDropSheet::rebuildChips()
{
    // The map and m_noTags point at widgets that are about to go, so they are emptied before the
    // old column is taken down.
    m_chips.clear();
    m_captions.clear();
    m_noTags = nullptr;
    // takeAt() hands over the layout item but doesn't delete its widget, so each is disposed of
    // separately. The trailing stretch is an item without a widget, hence the test.
    while (QLayoutItem *item = m_tagColumn->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<ViewDropPlan::TagGroup> groups = ViewDropPlan::tagGroups(m_store.fields(), m_store.tags());
    if (groups.isEmpty()) {
        m_noTags = text(QStringLiteral("No tags in this library yet. Add tags in Settings › Properties, or type one "
                                       "in the inspector."),
                        Style::Body, TextStyle::secondary(), m_tagBox);
        m_tagColumn->addWidget(m_noTags);
    }
    const QString style = chipStyle(palette());
    for (const ViewDropPlan::TagGroup &group : groups) {
        auto *block = new QWidget(m_tagBox);
        auto *blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(4);
        QFont captionFont = TextStyle::font(Style::Caption2);
        captionFont.setWeight(QFont::DemiBold);
        const QString caption = group.field.name.toUpper();
        m_captions.append(caption);
        QLabel *header = text(caption, Style::Caption2, TextStyle::tertiary(), block);
        // Replaces the regular-weight font that text() has just set.
        header->setFont(captionFont);
        blockColumn->addWidget(header);
        auto *chips = new QWidget(block);
        auto *flow = new FlowLayout(chips, 5);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const FieldOption &tag : group.tags) {
            auto *chip = new QPushButton(tag.name, chips);
            chip->setFont(TextStyle::font(Style::Caption));
            chip->setCheckable(true);
            chip->setAutoDefault(false);
            // A mouse click leaves the keyboard focus where it was, while Tab can still reach the
            // chip.
            chip->setFocusPolicy(Qt::TabFocus);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setStyleSheet(style);
            flow->addWidget(chip);
            // The choice is stored as tag ids, so a tag without one can't be chosen; its chip is
            // shown disabled and kept out of m_chips.
            if (tag.id) {
                const qint64 id = *tag.id;
                m_chips.insert(id, chip);
                // clicked comes from the user alone, whereas toggled would also fire on the
                // setChecked() calls in syncChoice() and flip the choice again.
                connect(chip, &QPushButton::clicked, this, [this, id]() { toggle(id); });
            } else {
                chip->setEnabled(false);
            }
        }
        blockColumn->addWidget(chips);
        m_tagColumn->addWidget(block);
    }
    // Takes up the spare height so that a few short groups stay at the top.
    m_tagColumn->addStretch(1);
}

// A click has already flipped its own chip, so every chip is set again from m_choice, which is the
// authority if toggled() returns a different set of tags.
void ViewDropSheet::syncChoice()
{
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        it.value()->setChecked(m_choice.tagIDs.contains(it.key()));
    const int index = m_rating->findData(m_choice.rating);
    if (index >= 0 && index != m_rating->currentIndex()) {
        // Without the blocker, setting the index would emit currentIndexChanged and re-enter
        // setRating().
        const QSignalBlocker quiet(m_rating);
        m_rating->setCurrentIndex(index);
    }
    // Apply needs at least one tag or one star; apply() repeats the same test before acting.
    m_apply->setEnabled(!m_choice.tagIDs.isEmpty() || m_choice.rating >= 1);
}

void ViewDropSheet::toggle(qint64 tagId)
{
    m_choice.tagIDs = ViewDropPlan::toggled(m_choice.tagIDs, tagId, m_store.fields(), m_store.tags());
    syncChoice();
}

void ViewDropSheet::setRating(int rating)
{
    // Keeps the rating within the values stored in the combo box, so findData() can find it: 7
    // becomes 5 and -1 becomes 0.
    m_choice.rating = std::clamp(rating, 0, 5);
    syncChoice();
}

// The ids are compared so that closing this sheet leaves a newer pending drop in place.
void ViewDropSheet::clearRequest()
{
    const auto &pending = m_browser.pendingViewDrop();
    if (pending && pending->id == m_request.id)
        m_browser.setPendingViewDrop(std::nullopt);
}

void ViewDropSheet::apply()
{
    if (m_finished || (m_choice.tagIDs.isEmpty() && m_choice.rating < 1))
        return;
    // Set before closing, so a slot on finished that calls apply() or reject() again returns at
    // once.
    m_finished = true;
    // A copy keeps the arguments fixed while slots run by closing or tagging may change m_choice.
    const ViewDropPlan::Choice choice = m_choice;
    QDialog::accept();
    // A rating of 0 is passed as nullopt, meaning no rating to set, while 3 is passed as 3.
    m_store.applyDropTagging(m_request.itemIDs, choice.tagIDs,
                             choice.rating >= 1 ? std::optional<qint64>(choice.rating) : std::nullopt);
    clearRequest();
}

// Cancel, Escape and the window's close button all arrive here. The store isn't touched; only the
// pending request is cleared.
void ViewDropSheet::reject()
{
    if (m_finished)
        return;
    m_finished = true;
    QDialog::reject();
    clearRequest();
}

} // namespace frondel
