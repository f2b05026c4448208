/*
 * Draws one proposed property as an editable card and sends each change to NewLibraryModel, which
 * owns the data. The row keeps just the card's id and the id of the tag whose details are open;
 * card() looks the property up again when it is needed. User input goes through edit() or a direct
 * model call, and then refresh() copies the model's state back into the widgets and rebuilds the
 * tag chips and the tag card. Signals from the model lead to the same refresh, so changes made
 * outside the row show up too. The selected tag has to be reset before a refresh that should close
 * its card.
 */
#include "Views/Sheets/ProposedPropertyRow.h"

#include "Support/TagPalette.h"
#include "Views/Common/FlowLayout.h"
#include "Views/Common/TextStyle.h"
#include "Views/Sheets/NewLibraryModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace frondel {

namespace {

// Left indent shared by the description, option row, chips, tag card and manual hint, so they line
// up under the header.
constexpr int kInset = 22;
// Purple marks what is new, both as the dot on a chip and as the bar at the card's edge. Orange
// marks a tag without a description and the manual setting.
const QColor kPurple(0xAF, 0x52, 0xDE);
const QColor kOrange(0xFF, 0x95, 0x00);

// Order of the entries in the type box. The box stores the enum value as item data, so this order
// can change freely, but a type left out would show as a blank box, because findData() gives -1
// for it.
const FieldType kTypeOrder[] = {FieldType::MultiSelect, FieldType::SingleSelect, FieldType::Boolean, FieldType::Scale,
                                FieldType::Text};

QLabel *caption(const QString &text, QWidget *parent, const QColor &color)
{
    auto *label = new QLabel(text, parent);
    label->setFont(TextStyle::font(TextStyle::Style::Caption));
    label->setWordWrap(true);
    TextStyle::setColor(label, color);
    return label;
}

QPushButton *linkButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(TextStyle::font(TextStyle::Style::Caption));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: palette(link); padding: 0 2px; }"
                                         "QPushButton:disabled { color: palette(mid); }"));
    return button;
}

// A tag chip: new mark, colour dot, name and a remove button, on a rounded
// rectangle that shows selection, and a dashed orange outline while the tag
// has no meaning yet.
class TagChip final : public QWidget
{
public:
    // The chip keeps its own copy of the tag and never changes it. A new state is shown by
    // building new chips in rebuildChips(), so selected is fixed for the chip's lifetime.
    TagChip(const ProposedProperty::Tag &tag, bool selected, std::function<void()> onSelect,
            std::function<void()> onRemove, QWidget *parent)
        : QWidget(parent), m_tag(tag), m_selected(selected), m_onSelect(std::move(onSelect))
    {
        setObjectName(QStringLiteral("tagChip"));
        // Asks Qt to repaint when the pointer enters or leaves; without it the underMouse() shade
        // in paintEvent() would go stale.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setToolTip(tag.description.isEmpty() ? QStringLiteral("No description yet: click to add one") : tag.description);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 2, 3, 2);
        row->setSpacing(4);
        // Reserves room for the dots that paintEvent() draws by hand: 5 px plus a 4 px gap for the
        // new mark, 7 px plus a 4 px gap for the colour. A new, coloured tag gets 20 px, with dots
        // at x 6 to 11 and 15 to 22. Change these numbers together with those in paintEvent().
        const int dots = (tag.isNew ? 9 : 0) + (TagPalette::color(tag.colorHex) ? 11 : 0);
        if (dots > 0)
            row->addSpacing(dots);
        auto *name = new QLabel(tag.name, this);
        name->setFont(TextStyle::font(TextStyle::Style::Caption));
        row->addWidget(name);
        auto *remove = new QToolButton(this);
        remove->setText(QStringLiteral(u"\u2715"));
        remove->setAutoRaise(true);
        remove->setFixedSize(13, 13);
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setAccessibleName(QStringLiteral("Remove ") + tag.name);
        QFont font = remove->font();
        font.setPointSizeF(7);
        font.setBold(true);
        remove->setFont(font);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
        // The callback ends in a rebuild that discards this very chip while the click is still
        // being handled, which is why rebuildChips() uses deleteLater().
        connect(remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)]() { onRemove(); });
        row->addWidget(remove);
    }

protected:
    // Presses on the name reach this handler because a plain QLabel ignores them. The remove
    // button takes its own presses, so removing a tag does not select it first.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_onSelect();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel of inset puts the 1 px outline on whole pixels and keeps it inside the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor accent = palette().color(QPalette::Highlight);
        QColor fill = m_selected ? accent : palette().color(QPalette::WindowText);
        fill.setAlphaF(m_selected ? 0.25 : (underMouse() ? 0.12 : 0.08));
        p.setBrush(fill);
        // Selection wins over the missing description: a selected chip gets the solid accent
        // outline even when its description is empty.
        if (m_selected) {
            p.setPen(QPen(accent, 1));
        } else if (m_tag.description.isEmpty()) {
            QColor orange = kOrange;
            orange.setAlphaF(0.5);
            QPen pen(orange, 1);
            pen.setDashPattern({3, 3});
            p.setPen(pen);
        } else {
            p.setPen(Qt::NoPen);
        }
        p.drawRoundedRect(r, 4, 4);
        // Starts at the layout's left margin and moves on by 9 only past a new mark, so a lone
        // colour dot sits at the far left.
        qreal x = 6;
        const qreal cy = height() / 2.0;
        p.setPen(Qt::NoPen);
        if (m_tag.isNew) {
            p.setBrush(kPurple);
            p.drawEllipse(QPointF(x + 2.5, cy), 2.5, 2.5);
            x += 9;
        }
        if (const auto color = TagPalette::color(m_tag.colorHex)) {
            p.setBrush(*color);
            p.drawEllipse(QPointF(x + 3.5, cy), 3.5, 3.5);
        }
    }

private:
    ProposedProperty::Tag m_tag;
    bool m_selected;
    std::function<void()> m_onSelect;
};

// A 12-point colour swatch; none draws the dashed "No colour" circle.
class Swatch final : public QAbstractButton
{
public:
    // No hex means the "No colour" choice. The 18 px box leaves room for the selection ring:
    // radius 8 with a 1.5 px pen spans 17.5 px.
    Swatch(std::optional<QString> hex, bool selected, const QString &name, QWidget *parent)
        : QAbstractButton(parent), m_hex(std::move(hex)), m_selected(selected)
    {
        setFixedSize(18, 18);
        setToolTip(name);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        if (const auto color = TagPalette::color(m_hex)) {
            p.setPen(Qt::NoPen);
            p.setBrush(*color);
            p.drawEllipse(c, 6, 6);
        } else {
            // Reached when the palette gives no colour for the hex. The circle is dashed while
            // unselected and solid once selected, when it also gets the outer ring.
            QPen pen(TextStyle::secondary(palette()), 1);
            if (!m_selected)
                pen.setDashPattern({2, 2});
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 5.5, 5.5);
        }
        if (m_selected) {
            p.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 8, 8);
        }
    }

private:
    std::optional<QString> m_hex;
    bool m_selected;
};

} // namespace

// Creates the lasting widgets once and wires them up; their values come from refresh() at the end.
// Only the chips and the contents of the tag card are made again later.
ProposedPropertyRow::ProposedPropertyRow(NewLibraryModel &model, const QUuid &cardID, QWidget *parent)
    : QFrame(parent), m_model(model), m_cardID(cardID)
{
    setObjectName(QStringLiteral("proposedPropertyRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    m_keep = new QCheckBox(this);
    // toggled also fires when code changes the box, so refresh() must block this signal, or
    // setting the box there would edit the model and start another refresh.
    connect(m_keep, &QCheckBox::toggled, this, [this](bool on) {
        m_model.editCard(m_cardID, [on](ProposedProperty &p) { p.kept = on; });
        refresh();
    });
    header->addWidget(m_keep);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("propertyName"));
    m_name->setPlaceholderText(QStringLiteral("Property name"));
    m_name->setFrame(false);
    m_name->setFont(TextStyle::sized(12, QFont::Medium));
    m_name->installEventFilter(this);
    m_name->setToolTip(QStringLiteral("Alt+Up Alt+Down in a property's name moves it"));
    // textEdited fires for typing but not for setText(), so filling the field in refresh() does
    // not mark the property as mine.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        edit([text](ProposedProperty &p) {
            p.name = text;
            p.mine = true;
        });
    });
    connect(m_name, &QLineEdit::returnPressed, this, [this]() { m_description->setFocus(); });
    header->addWidget(m_name, 1);
    m_type = new QComboBox(this);
    for (FieldType type : kTypeOrder)
        m_type->addItem(SchemaDraft::typeLabel(type), int(type));
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        // Reads the type from the item data, since the index is only a position in kTypeOrder.
        const auto type = FieldType(m_type->itemData(index).toInt());
        // Closes the tag card first, because edit() refreshes at once and would otherwise show it
        // again when both the old and the new type have tags.
        m_selectedTag.reset();
        edit([type](ProposedProperty &p) {
            p.type = type;
            // Choosing Scale switches the property to manual. Choosing another type afterwards
            // does not undo this: a Boolean filled by the AI that goes to Scale and then to Text
            // stays manual until the box is unticked.
            if (type == FieldType::Scale)
                p.aiMode = FieldAIMode::Manual;
        });
    });
    header->addWidget(m_type);
    m_manual = new QCheckBox(QStringLiteral("Manual"), this);
    m_manual->setFont(TextStyle::font(TextStyle::Style::Caption));
    m_manual->setToolTip(QStringLiteral(u"Prevents the AI from filling it \u2014 yours alone."));
    connect(m_manual, &QCheckBox::clicked, this, [this](bool on) {
        m_selectedTag.reset();
        edit([on](ProposedProperty &p) { p.aiMode = on ? FieldAIMode::Manual : FieldAIMode::Ai; });
    });
    header->addWidget(m_manual);
    column->addLayout(header);

    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("propertyDescription"));
    m_description->setFrame(false);
    m_description->setPlaceholderText(QStringLiteral("What this property means, in one line. The AI reads it."));
    m_description->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(m_description, TextStyle::secondary());
    m_description->setContentsMargins(kInset, 0, 0, 0);
    connect(m_description, &QLineEdit::textEdited, this,
            [this](const QString &text) { edit([text](ProposedProperty &p) { p.description = text; }); });
    column->addWidget(m_description);

    // Holds the extras for types without tags: the Paragraph box for Text, the shape box for
    // Scale, and an explanatory line. refresh() picks which of them show.
    m_optionRow = new QWidget(this);
    auto *options = new QHBoxLayout(m_optionRow);
    options->setContentsMargins(kInset, 2, 0, 0);
    options->setSpacing(8);
    m_paragraph = new QCheckBox(QStringLiteral("Paragraph"), m_optionRow);
    m_paragraph->setFont(TextStyle::font(TextStyle::Style::Caption));
    connect(m_paragraph, &QCheckBox::clicked, this,
            [this](bool on) { edit([on](ProposedProperty &p) { p.multiline = on; }); });
    options->addWidget(m_paragraph);
    m_shape = new QComboBox(m_optionRow);
    const QList<std::pair<ScaleSymbol, QString>> shapes{
        {ScaleSymbol::Star, QStringLiteral("Stars")},         {ScaleSymbol::Heart, QStringLiteral("Hearts")},
        {ScaleSymbol::Flame, QStringLiteral("Flames")},       {ScaleSymbol::Bolt, QStringLiteral("Bolts")},
        {ScaleSymbol::Dumbbell, QStringLiteral("Dumbbells")}, {ScaleSymbol::Dot, QStringLiteral("Dots")},
        {ScaleSymbol::Number, QStringLiteral("Number")}};
    for (const auto &[symbol, label] : shapes)
        m_shape->addItem(label, int(symbol));
    m_shape->setToolTip(QStringLiteral("Shape"));
    connect(m_shape, &QComboBox::activated, this, [this](int index) {
        const auto symbol = ScaleSymbol(m_shape->itemData(index).toInt());
        edit([symbol](ProposedProperty &p) { p.scaleSymbol = symbol; });
    });
    options->addWidget(m_shape);
    m_optionText = caption(QString(), m_optionRow, TextStyle::tertiary());
    options->addWidget(m_optionText, 1);
    column->addWidget(m_optionRow);

    m_chipArea = new QWidget(this);
    m_chips = new FlowLayout(m_chipArea, 4);
    m_chips->setContentsMargins(kInset, 2, 0, 0);
    column->addWidget(m_chipArea);
    // Made once and kept for the row's whole life. It joins the flow of chips in rebuildChips(),
    // which places it after the last tag.
    m_addTag = new QLineEdit(this);
    m_addTag->setObjectName(QStringLiteral("addTag"));
    m_addTag->setPlaceholderText(QStringLiteral("+ tag"));
    m_addTag->setFont(TextStyle::font(TextStyle::Style::Caption));
    m_addTag->setFixedWidth(84);
    m_addTag->setStyleSheet(QStringLiteral("QLineEdit { border: 1px dashed palette(mid); border-radius: 4px; padding: 1px 6px; }"));
    m_addTag->installEventFilter(this);
    connect(m_addTag, &QLineEdit::returnPressed, this, [this]() { addTags(); });

    m_tagCard = new QFrame(this);
    m_tagCard->setObjectName(QStringLiteral("tagCard"));
    m_tagCard->setStyleSheet(QStringLiteral(
        "#tagCard { background: rgba(128,128,128,40); border: 1px solid rgba(128,128,128,90); border-radius: 6px; }"));
    auto *tagCardHolder = new QHBoxLayout;
    tagCardHolder->setContentsMargins(kInset, 4, 0, 0);
    tagCardHolder->addWidget(m_tagCard);
    // The layout installs itself on the frame. rebuildTagCard() casts it back to QVBoxLayout, so a
    // different kind of layout here would break that cast.
    new QVBoxLayout(m_tagCard);
    column->addLayout(tagCardHolder);

    m_manualHint = caption(QStringLiteral("You set this on each import. Add the choices now, or as they come up."), this, kOrange);
    m_manualHint->setContentsMargins(kInset, 0, 0, 0);
    column->addWidget(m_manualHint);

    m_suggestRow = new QWidget(this);
    auto *suggest = new QHBoxLayout(m_suggestRow);
    suggest->setContentsMargins(0, 0, 0, 0);
    suggest->addStretch(1);
    m_suggesting = caption(QStringLiteral(u"Suggesting\u2026"), m_suggestRow, TextStyle::tertiary());
    suggest->addWidget(m_suggesting);
    m_suggest = linkButton(QStringLiteral("Suggest more"), m_suggestRow);
    m_suggest->setObjectName(QStringLiteral("suggestMore"));
    m_suggest->setToolTip(QStringLiteral("Three to five more tags for this property, none it already has"));
    connect(m_suggest, &QPushButton::clicked, this, [this]() { m_model.suggestMore(m_cardID); });
    suggest->addWidget(m_suggest);
    column->addWidget(m_suggestRow);

    // The model signals for any card, so the id check keeps a row from rebuilding itself over a
    // change to another one.
    connect(&m_model, &NewLibraryModel::cardChanged, this, [this](const QUuid &id) {
        if (id == m_cardID)
            refresh();
    });
    // Updates just the suggestion controls. A full refresh() would rebuild the chips and the tag
    // card each time the model's state changes, and disturb a field the user is typing in.
    connect(&m_model, &NewLibraryModel::stateChanged, this, [this]() {
        const ProposedProperty *p = card();
        if (!p)
            return;
        const bool running = m_model.suggesting() == m_cardID;
        m_suggesting->setVisible(running);
        m_suggest->setVisible(!running);
        m_suggest->setEnabled(m_model.canSuggest());
    });
    // Must come last, as refresh() touches all the widgets created above.
    refresh();
}

// Finds the property by id in the model's list, and gives null once the card is gone, which
// callers must expect. The pointer leads into the model's data, so fetch it again after an edit
// instead of keeping it.
const ProposedProperty *ProposedPropertyRow::card() const
{
    for (const ProposedProperty &p : m_model.properties()) {
        if (p.id == m_cardID)
            return &p;
    }
    return nullptr;
}

// Common path for the card's fields: the model applies the change to the property with this row's
// id, then the row shows the result. Any reset of m_selectedTag has to happen before the call.
void ProposedPropertyRow::edit(const std::function<void(ProposedProperty &)> &change)
{
    m_model.editCard(m_cardID, change);
    refresh();
}

void ProposedPropertyRow::focusName() { m_name->setFocus(); }

// Acts as a toggle. With tag A open, clicking A closes its card, while clicking B switches to B.
// When nothing is selected the optional is empty and equals no id, so the clicked tag opens.
void ProposedPropertyRow::selectTag(const QUuid &tagID)
{
    if (m_selectedTag == tagID)
        m_selectedTag.reset();
    else
        m_selectedTag = tagID;
    refresh();
    // An opened tag card takes the cursor to the tag's meaning.
    if (m_selectedTag) {
        if (auto *meaning = m_tagCard->findChild<QLineEdit *>(QStringLiteral("tagDescription")))
            meaning->setFocus();
    }
}

// Brings all widgets in line with the model. It runs after user edits as well as model signals, so
// it must not trigger edits itself or disturb the field being typed in. If the card no longer
// exists, the widgets stay as they were.
void ProposedPropertyRow::refresh()
{
    const ProposedProperty *p = card();
    if (!p)
        return;
    {
        // Keeps the setters below from being taken for user input, above all the toggled signal of
        // m_keep. The two text fields need no blocker, since they listen to textEdited.
        const QSignalBlocker b1(m_keep), b2(m_type), b3(m_manual), b4(m_paragraph), b5(m_shape);
        m_keep->setChecked(p->kept);
        m_keep->setToolTip(p->kept ? QStringLiteral("Keep this property") : QStringLiteral("Not created"));
        // setText() moves the cursor to the end, so it is skipped when the text already matches.
        // After a letter is typed in the middle of a name, the model and the field agree and the
        // cursor stays put. The description below works the same way.
        if (m_name->text() != p->name)
            m_name->setText(p->name);
        QFont nameFont = m_name->font();
        nameFont.setStrikeOut(!p->kept);
        m_name->setFont(nameFont);
        // Looks the row up by stored enum value, the counterpart of reading itemData() when the
        // user picks a type.
        m_type->setCurrentIndex(m_type->findData(int(p->type)));
        m_type->setToolTip(SchemaDraft::typeHint(p->type));
        m_manual->setChecked(p->isManual());
        m_manual->setIcon(p->isManual() ? QIcon() : QIcon());
        TextStyle::setColor(m_manual, p->isManual() ? kOrange : TextStyle::secondary());
        if (m_description->text() != p->description)
            m_description->setText(p->description);
        m_paragraph->setChecked(p->multiline);
        m_shape->setCurrentIndex(m_shape->findData(int(p->scaleSymbol)));
    }
    const bool select = isSelect(p->type);
    m_paragraph->setVisible(p->type == FieldType::Text);
    m_shape->setVisible(p->type == FieldType::Scale);
    m_optionRow->setVisible(!select);
    switch (p->type) {
    case FieldType::Boolean:
        m_optionText->setText(QStringLiteral("Yes, no, or not set. No tags. ")
                              + (p->isManual() ? QStringLiteral("You set it.") : QStringLiteral("The AI decides it per clip.")));
        break;
    case FieldType::Text:
        m_optionText->setText(QStringLiteral("Several lines, like the description. Off, it's a single line."));
        break;
    case FieldType::Scale:
        m_optionText->setText(QStringLiteral("1 to 5, drawn with that glyph. ")
                              + (p->isManual() ? QStringLiteral("You rate it; the AI never does.")
                                               : QStringLiteral("The AI scores it.")));
        break;
    default:
        break;
    }
    m_chipArea->setVisible(select);
    // Shown only for a manual property with tags allowed but none added yet; the first tag makes
    // it go away.
    m_manualHint->setVisible(select && p->isManual() && p->tags.isEmpty());
    // Suggestions are offered for select types that the AI fills. A manual property or one without
    // tags hides the whole row.
    m_suggestRow->setVisible(select && !p->isManual());
    // Same rule as in the stateChanged handler: the progress text replaces the link while this
    // card is being served, and other cards keep a link that canSuggest() enables or disables.
    const bool running = m_model.suggesting() == m_cardID;
    m_suggesting->setVisible(running);
    m_suggest->setVisible(!running);
    m_suggest->setEnabled(m_model.canSuggest());
    // A card left out of the library is drawn at half strength, still editable.
    if (p->kept) {
        // Passing null makes QWidget delete the effect it owns, so no pointer to it is kept. The
        // branch below creates one only if none is installed, which spares repeated refreshes from
        // replacing it.
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.5);
        setGraphicsEffect(dim);
    }
    rebuildChips();
    rebuildTagCard();
    // The bar for a new property is painted by hand in paintEvent(), so a change to isNew needs an
    // explicit repaint.
    update();
}

void ProposedPropertyRow::rebuildChips()
{
    const ProposedProperty *p = card();
    // The add-tag field stays alive (it may hold focus and text).
    m_chips->removeWidget(m_addTag);
    // The field was taken out of the layout just above, so this loop meets only old chips. They go
    // through deleteLater() because a rebuild often starts inside a chip's own mouse press or
    // click, and deleting it at once would destroy an object still in use. takeAt() hands over the
    // layout item, which is deleted here.
    while (QLayoutItem *item = m_chips->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (!p)
        return;
    for (const ProposedProperty::Tag &tag : p->tags) {
        // Copied because the callbacks run long after this loop, when the reference into the tag
        // list may no longer hold.
        const QUuid id = tag.id;
        m_chips->addWidget(new TagChip(
            tag, m_selectedTag == id, [this, id]() { selectTag(id); },
            [this, id]() {
                // Closes the tag card only if it belongs to the tag being removed. Removing B
                // while A is open leaves A open.
                if (m_selectedTag == id)
                    m_selectedTag.reset();
                m_model.removeTag(m_cardID, id);
                refresh();
            },
            m_chipArea));
    }
    // The field starts as a child of the row, so the first rebuild moves it to the chip area.
    // Changing the parent hides a widget, hence the show() below. On later rebuilds the parent is
    // the same and Qt returns early, which lets the field keep its focus.
    m_addTag->setParent(m_chipArea);
    m_chips->addWidget(m_addTag);
    m_addTag->show();
}

void ProposedPropertyRow::rebuildTagCard()
{
    QLayout *layout = m_tagCard->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                if (inner->widget())
                    inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    const ProposedProperty *p = card();
    const ProposedProperty::Tag *tag = nullptr;
    // The card needs a selected id, a select type and a tag that still has that id. m_selectedTag
    // may outlive its tag, for instance after a change made elsewhere; the search then finds
    // nothing and the card is hidden.
    if (p && m_selectedTag && isSelect(p->type)) {
        for (const ProposedProperty::Tag &t : p->tags) {
            if (t.id == *m_selectedTag)
                tag = &t;
        }
    }
    m_tagCard->setVisible(tag != nullptr);
    if (!tag)
        return;
    // The handlers below keep this id and not the tag pointer, which an edit to the list could
    // leave dangling.
    const QUuid tagID = tag->id;
    // Applies a change to the tag through the model and marks the tag as mine. It searches by id
    // on each call, so it does nothing if the tag has gone. It does not refresh; callers that need
    // that do it themselves.
    auto editTag = [this, tagID](const std::function<void(ProposedProperty::Tag &)> &change) {
        m_model.editCard(m_cardID, [&](ProposedProperty &card) {
            for (ProposedProperty::Tag &t : card.tags) {
                if (t.id == tagID) {
                    change(t);
                    t.mine = true;
                }
            }
        });
    };
    auto *box = static_cast<QVBoxLayout *>(layout);
    box->setContentsMargins(8, 8, 8, 8);
    box->setSpacing(6);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(2);
    auto *nameLabel = caption(QStringLiteral("Name"), m_tagCard, TextStyle::tertiary());
    nameLabel->setFont(TextStyle::font(TextStyle::Style::Caption2));
    nameColumn->addWidget(nameLabel);
    auto *name = new QLineEdit(tag->name, m_tagCard);
    name->setObjectName(QStringLiteral("tagName"));
    name->setPlaceholderText(QStringLiteral("Name"));
    name->setFixedWidth(130);
    // Leaves out refresh(), which would build the card again and replace the field under the
    // cursor. Return closes the card and refreshes the chips with the new name.
    connect(name, &QLineEdit::textEdited, this, [editTag](const QString &text) {
        editTag([text](ProposedProperty::Tag &t) { t.name = text; });
    });
    connect(name, &QLineEdit::returnPressed, this, [this]() {
        m_selectedTag.reset();
        refresh();
    });
    nameColumn->addWidget(name);
    first->addLayout(nameColumn);
    auto *meaningColumn = new QVBoxLayout;
    meaningColumn->setSpacing(2);
    auto *meaningLabel = caption(QStringLiteral("When it applies, in visual terms"), m_tagCard, TextStyle::tertiary());
    meaningLabel->setFont(TextStyle::font(TextStyle::Style::Caption2));
    meaningColumn->addWidget(meaningLabel);
    auto *meaning = new QLineEdit(tag->description, m_tagCard);
    meaning->setObjectName(QStringLiteral("tagDescription"));
    meaning->setPlaceholderText(QStringLiteral("e.g. Fast movement, visible effort, heavy load, sweat"));
    connect(meaning, &QLineEdit::textEdited, this, [editTag](const QString &text) {
        editTag([text](ProposedProperty::Tag &t) { t.description = text; });
    });
    connect(meaning, &QLineEdit::returnPressed, this, [this]() {
        m_selectedTag.reset();
        refresh();
    });
    meaningColumn->addWidget(meaning);
    first->addLayout(meaningColumn, 1);
    box->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    second->addWidget(caption(QStringLiteral("Colour"), m_tagCard, TextStyle::tertiary()));
    auto *swatches = new QHBoxLayout;
    swatches->setSpacing(4);
    // The empty entry comes first. Comparing it with a tag that has no colour gives true, so "No
    // colour" is ringed for such a tag.
    QList<std::pair<std::optional<QString>, QString>> entries{{std::nullopt, QStringLiteral("No colour")}};
    for (const TagPalette::Swatch &swatch : TagPalette::swatches())
        entries.append({swatch.color, swatch.name});
    for (const auto &[hex, label] : entries) {
        auto *button = new Swatch(hex, tag->colorHex == hex, label, m_tagCard);
        // hex = hex makes a real copy for the handler; a structured binding cannot be captured by
        // plain name before C++20.
        connect(button, &QAbstractButton::clicked, this, [this, editTag, hex = hex]() {
            editTag([hex](ProposedProperty::Tag &t) { t.colorHex = hex; });
            refresh();
        });
        swatches->addWidget(button);
    }
    second->addLayout(swatches);
    QList<std::pair<QUuid, QString>> selects;
    for (const ProposedProperty &other : m_model.properties()) {
        if (isSelect(other.type))
            selects.append({other.id, other.name.isEmpty() ? QStringLiteral("Untitled") : other.name});
    }
    // Moving a tag needs a second property that can hold tags. This card counts as one, so with
    // two select properties and a Text property the menu shows two entries, and with a single
    // select property it is left out.
    if (selects.size() >= 2) {
        auto *propertyLabel = caption(QStringLiteral("Property"), m_tagCard, TextStyle::tertiary());
        propertyLabel->setContentsMargins(6, 0, 0, 0);
        second->addWidget(propertyLabel);
        auto *menu = new QComboBox(m_tagCard);
        menu->setObjectName(QStringLiteral("tagProperty"));
        // The id travels as item data because names can repeat, as with two cards both shown as
        // "Untitled".
        for (const auto &[id, label] : selects)
            menu->addItem(label, id);
        menu->setCurrentIndex(menu->findData(m_cardID));
        connect(menu, &QComboBox::activated, this, [this, menu, tagID](int index) {
            const QUuid target = menu->itemData(index).toUuid();
            // activated also fires when the current entry is picked again, and that must not move
            // the tag or close the card.
            if (target == m_cardID)
                return;
            // The tag is about to leave this property, so its card is closed before the refresh.
            m_selectedTag.reset();
            m_model.moveTag(tagID, m_cardID, target);
            refresh();
        });
        second->addWidget(menu);
    }
    second->addStretch(1);
    auto *remove = linkButton(QStringLiteral("Remove"), m_tagCard);
    connect(remove, &QPushButton::clicked, this, [this, tagID]() {
        m_selectedTag.reset();
        m_model.removeTag(m_cardID, tagID);
        refresh();
    });
    second->addWidget(remove);
    box->addLayout(second);
}

// Passes the whole text to the model, which returns how many tags it added. With none added, the
// text stays in the field for correction. Focus returns to the field so that several tags can be
// entered in a row.
void ProposedPropertyRow::addTags()
{
    if (m_model.addTags(m_cardID, m_addTag->text()) > 0)
        m_addTag->clear();
    refresh();
    m_addTag->setFocus();
}

// Handles keys for the two fields that install this filter, the property name and the add-tag
// field. Returning true stops the field from seeing the key; everything else goes on to the base
// class.
bool ProposedPropertyRow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_name && (key->modifiers() & Qt::AltModifier)
            && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            // Up passes -1 and Down passes 1, to move the card one place earlier or later.
            m_model.move(m_cardID, key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
        // Backspace removes the last tag only when the field is empty, so it still deletes typed
        // text as usual. With tags A and B and an empty field, one press removes B.
        if (watched == m_addTag && key->key() == Qt::Key_Backspace && m_addTag->text().isEmpty()) {
            const ProposedProperty *p = card();
            if (p && !p->tags.isEmpty()) {
                // Compared before the removal, while the last tag can still be read through p.
                if (m_selectedTag == p->tags.last().id)
                    m_selectedTag.reset();
                m_model.removeLastTag(m_cardID);
                refresh();
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Draws the frame first, then a 3 px bar at the left edge for a new property. The bar stops 8 px
// short of the top and bottom: on a card 100 px high it runs from y 8 to 92.
void ProposedPropertyRow::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const ProposedProperty *p = card();
    if (!p || !p->isNew)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPurple);
    painter.drawRoundedRect(QRectF(0, 8, 3, height() - 16), 2, 2);
}

} // namespace frondel
