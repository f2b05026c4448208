/*
 * Shows one field's tags as a wrapping row of chips: full for tags in the target's assigned set,
 * dimmed for those in its partial set. The constructor builds the fixed rows once, and refresh()
 * fills them from the store's tags and the target, rebuilding the chips only when what they show
 * has changed. Clicks on chips read m_target at that moment and call addTag() or removeTag() on a
 * copy of it; setTarget() brings in the new state. Replaced chips live on until the event loop
 * deletes them, marked stale so that lookups by tag name pass over them.
 */
#include "Views/Inspector/TagBlock.h"

#include "Store/LibraryStore.h"
#include "Store/PropertyTargets.h"
#include "Support/Alerts.h"
#include "Support/TagPalette.h"
#include "Views/Common/ChangeNotesList.h"
#include "Views/Common/FlowLayout.h"
#include "Views/Common/ManualMark.h"
#include "Views/Common/MixedMark.h"
#include "Views/Common/TextStyle.h"
#include "Views/Inspector/TagSearchField.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace frondel {

namespace {

// Shared by NameChip and the opacity effect in makeChip(), so read-only and editable blocks dim a
// partial tag alike.
constexpr qreal kPartialOpacity = 0.55;

// A capsule filled with the tag's colour.
class Chip final : public QWidget
{
public:
    Chip(QColor color, QWidget *parent) : QWidget(parent), m_color(color) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        const QRectF box = QRectF(rect());
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }

private:
    QColor m_color;
};

// A chip of a read-only block: the capsule and the tag's name drawn by one
// widget (a whole library's selection shows hundreds of them at once),
// a dimmed one drawn whole at the dimmed opacity.
class NameChip final : public QWidget
{
public:
    NameChip(QColor color, QString name, const QFont &font, bool dimmed, QWidget *parent)
        : QWidget(parent), m_color(color), m_name(std::move(name)), m_dimmed(dimmed)
    {
        setFont(font);
        // The size is fixed from the text plus padding: a name 40 wide and 14 high gives a chip of
        // 56 by 20. The name does not change afterwards; refresh() makes a new chip instead.
        const QFontMetrics metrics(font);
        setFixedSize(metrics.horizontalAdvance(m_name) + 2 * kPadX, metrics.height() + 2 * kPadY);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (!m_dimmed) {
            draw(painter);
            return;
        }
        // Drawn whole, then laid on at the dimmed opacity: the name does not
        // show the capsule through it.
        const qreal ratio = devicePixelRatioF();
        // The layer is sized in device pixels: a 56 by 20 chip at ratio 2 needs 112 by 40. Setting
        // the ratio on the image lets draw() go on using the widget's own coordinates.
        QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        // A new QImage holds uninitialised pixels, which would show around the rounded ends.
        layer.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is drawn. A painter on an image
            // does not take over the widget's font, so it is set here; otherwise the name would
            // not fit the measured size.
            QPainter onLayer(&layer);
            onLayer.setFont(font());
            draw(onLayer);
        }
        painter.setOpacity(kPartialOpacity);
        painter.drawImage(QPoint(0, 0), layer);
    }

private:
    static constexpr int kPadX = 8;
    static constexpr int kPadY = 3;

    void draw(QPainter &painter) const
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        const QRectF box = QRectF(rect());
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::AlignLeft | Qt::AlignVCenter, m_name);
    }

    QColor m_color;
    QString m_name;
    bool m_dimmed = false;
};

// The clickable name of a dimmed chip: the name in white, nothing else (a
// whole library's selection makes hundreds of them at once; a style sheet
// of its own would cost each one a style).
class NameButton final : public QPushButton
{
public:
    NameButton(const QString &name, const QFont &font, QWidget *parent) : QPushButton(name, parent)
    {
        setFont(font);
        setFlat(true);
        setAutoDefault(false);
        // Without focus on click, pressing a chip does not take the keyboard away from the search
        // field.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        const QFontMetrics metrics(font);
        setFixedSize(metrics.horizontalAdvance(name), metrics.height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The button's style is not asked to draw anything, so there is no frame or pressed look.
        // Without the mnemonic flag, an ampersand in a tag name is drawn as it stands.
        QPainter painter(this);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The remove button's cross in a circle.
class RemoveButton final : public QPushButton
{
public:
    explicit RemoveButton(QWidget *parent) : QPushButton(parent)
    {
        const int side = QFontMetrics(TextStyle::font(TextStyle::Style::Caption2)).ascent();
        setFixedSize(side, side);
        setFlat(true);
        setAutoDefault(false);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(0.8);
        QColor white(Qt::white);
        ChangeNotesList::paintSymbol(painter, QStringLiteral("xmark.circle.fill"), rect(), white);
        // The cross is cut out in the chip's colour: draw it dark on white.
        painter.setPen(QPen(QColor(0, 0, 0, 110), qMax(1.0, width() / 8.0), Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        // The arms reach a fifth of the width from the centre: a button 10 wide has its cross from
        // 3 to 7.
        const qreal r = width() * 0.2;
        painter.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
        painter.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
    }
};

} // namespace

TagBlock::TagBlock(LibraryStore &store, const Field &field, const PropertyTarget &target, bool editable,
                   QWidget *parent)
    : QWidget(parent), m_store(store), m_field(field), m_target(target), m_editable(editable)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    m_titleRow = new QWidget(this);
    auto *titleLine = new QHBoxLayout(m_titleRow);
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(6);
    m_title = new QLabel(m_titleRow);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TextStyle::sized(10, QFont::DemiBold));
    TextStyle::setColor(m_title, TextStyle::tertiary(palette()));
    titleLine->addWidget(m_title);
    if (field.aiMode == FieldAIMode::Manual)
        titleLine->addWidget(new ManualMark(m_titleRow));
    m_mixed = new MixedMark(m_titleRow);
    titleLine->addWidget(m_mixed);
    titleLine->addStretch(1);
    column->addWidget(m_titleRow);

    m_chips = new QWidget(this);
    m_flow = new FlowLayout(m_chips, 5);
    m_flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chips);

    m_empty = new QLabel(QStringLiteral("—"), this);
    m_empty->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(m_empty, TextStyle::tertiary(palette()));
    column->addWidget(m_empty);

    if (editable) {
        // The search field exists only in a block built editable, so refresh() tests m_search
        // before using it.
        m_search = new TagSearchField(this);
        column->addWidget(m_search);
    }
    m_notes = new ChangeNotesList(this);
    column->addWidget(m_notes);
    // Must come last: refresh() uses the labels, marks, chip row and notes created above.
    refresh();
}

void TagBlock::setTarget(const PropertyTarget &target)
{
    // The target is replaced even if refresh() then keeps the old chips. Their click handlers read
    // m_target when clicked, so kept chips act on the new target.
    PropertyTargets::replace(m_target, target);
    refresh();
}

QString TagBlock::blockTitle() const
{
    const QList<Field> selects = m_store.selectFields();
    const std::optional<Field> tags = m_store.tagsField();
    // The title is dropped when the tags field is the store's single select field and this block
    // shows it. Testing tags->id first keeps two fields without an id from counting as the same
    // one.
    if (selects.size() == 1 && tags && tags->id && tags->id == m_field.id)
        return {};
    return m_field.name;
}

QList<FieldOption> TagBlock::fieldTags() const
{
    QList<FieldOption> out;
    // A field without an id has no tags to match, so the list is empty. Otherwise the store's
    // order is kept, and the chips follow it.
    if (!m_field.id)
        return out;
    for (const FieldOption &tag : m_store.tags()) {
        if (tag.fieldId == *m_field.id)
            out.append(tag);
    }
    return out;
}

QStringList TagBlock::chipTexts() const
{
    return m_chipTexts;
}

bool TagBlock::showsMixedMark() const
{
    // isHidden() tells what refresh() set explicitly; isVisible() would also be false while the
    // window is not shown.
    return !m_mixed->isHidden();
}

QPushButton *TagBlock::removeButton(const QString &tagName) const
{
    for (QPushButton *button : m_chips->findChildren<QPushButton *>(QStringLiteral("remove"))) {
        // A replaced chip stays a child of m_chips until it is deleted, so without the stale test
        // an old button of the same tag could be found first.
        if (button->property("tagName").toString() == tagName && !button->property("stale").toBool())
            return button;
    }
    return nullptr;
}

QPushButton *TagBlock::partialChip(const QString &tagName) const
{
    for (QPushButton *button : m_chips->findChildren<QPushButton *>(QStringLiteral("partialChip"))) {
        if (button->property("tagName").toString() == tagName && !button->property("stale").toBool())
            return button;
    }
    return nullptr;
}

void TagBlock::refresh()
{
    // -1 stands for a field without an id, here and in the click handlers.
    const qint64 fieldId = m_field.id.value_or(-1);
    const QString title = blockTitle();
    m_title->setText(title.toUpper());
    m_title->setToolTip(m_field.description);
    m_titleRow->setVisible(!title.isEmpty());
    m_notes->setNotes(m_target.notes(fieldId));

    const QList<FieldOption> tags = fieldTags();
    QList<FieldOption> assigned;
    QList<FieldOption> partial;
    // Going through the field's own tags leaves out target ids that belong to other fields, so the
    // mixed mark speaks for this field alone. An id in both sets counts as assigned.
    for (const FieldOption &tag : tags) {
        if (!tag.id)
            continue;
        if (m_target.assignedTagIDs.contains(*tag.id))
            assigned.append(tag);
        else if (m_target.partialTagIDs.contains(*tag.id))
            partial.append(tag);
    }
    m_mixed->setVisible(!partial.isEmpty());
    // The dash is for read-only blocks; an editable one has its search field to show instead.
    m_empty->setVisible(assigned.isEmpty() && partial.isEmpty() && !m_editable);
    // Set before the early return below, so the search field gets the new target even when the
    // chips stay.
    if (m_search)
        m_search->setContext(tags, m_target, fieldId);

    // The key holds what the chips show. A tag “Beach” without a colour gives “Beach#” when
    // assigned and “Beach (some)#” when partial, so moving from some to all of the clips rebuilds
    // the row.
    QStringList key;
    for (const FieldOption &tag : assigned)
        key << tag.name + QLatin1Char('#') + tag.colorHex.value_or(QString());
    for (const FieldOption &tag : partial)
        key << tag.name + QStringLiteral(" (some)#") + tag.colorHex.value_or(QString());
    // The count is in the chips' tooltips, which only editable chips have.
    if (m_editable)
        key << QString::number(m_target.count);
    if (key == m_chipKey)
        return;
    m_chipKey = key;
    m_chipTexts.clear();
    // Chips go later: the button whose click is running may be one of them.
    while (QLayoutItem *item = m_flow->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, so the item is deleted at once
        // and the widget separately. Hiding the widget keeps it from showing among the new chips
        // until then.
        if (QWidget *widget = item->widget()) {
            for (QPushButton *button : widget->findChildren<QPushButton *>())
                button->setProperty("stale", true);
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const FieldOption &tag : assigned) {
        m_flow->addWidget(makeChip(tag, false));
        m_chipTexts << tag.name;
    }
    for (const FieldOption &tag : partial) {
        m_flow->addWidget(makeChip(tag, true));
        m_chipTexts << tag.name + QStringLiteral(" (some)");
    }
    m_chips->setVisible(!assigned.isEmpty() || !partial.isEmpty());
    m_chips->updateGeometry();
}

QWidget *TagBlock::makeChip(const FieldOption &tag, bool partial)
{
    // The highlight colour steps in when the palette yields no colour for the tag.
    const QColor color = TagPalette::color(tag.colorHex).value_or(palette().color(QPalette::Highlight));
    if (!m_editable)
        return new NameChip(color, tag.name, TextStyle::font(TextStyle::Style::Caption), partial, m_chips);
    auto *chip = new Chip(color, m_chips);
    auto *line = new QHBoxLayout(chip);
    line->setContentsMargins(8, 3, 8, 3);
    line->setSpacing(4);
    const QFont caption = TextStyle::font(TextStyle::Style::Caption);
    const QString name = tag.name;
    const qint64 fieldId = m_field.id.value_or(-1);
    // A partial tag's name is a button that offers to apply it to all; an assigned tag has nothing
    // left to apply, so a plain label will do.
    if (partial && m_editable) {
        auto *label = new NameButton(name, caption, chip);
        label->setObjectName(QStringLiteral("partialChip"));
        label->setProperty("tagName", name);
        label->setToolTip(QStringLiteral("On some of the selection — click to apply to all %1").arg(m_target.count));
        // The tag is looked up again by name at the click, since a kept chip may be older than the
        // store's list. If the field no longer has a tag of that name, nothing happens.
        connect(label, &QPushButton::clicked, this, [this, name]() {
            for (const FieldOption &candidate : fieldTags()) {
                if (candidate.name == name) {
                    confirmApply(candidate);
                    return;
                }
            }
        });
        line->addWidget(label);
    } else {
        auto *label = new QLabel(name, chip);
        label->setTextFormat(Qt::PlainText);
        label->setFont(caption);
        TextStyle::setColor(label, Qt::white);
        line->addWidget(label);
    }
    if (m_editable) {
        auto *remove = new RemoveButton(chip);
        remove->setObjectName(QStringLiteral("remove"));
        remove->setProperty("tagName", name);
        remove->setToolTip(m_target.count < 2 ? QStringLiteral("Remove tag")
                                              : QStringLiteral("Remove tag from all %1").arg(m_target.count));
        connect(remove, &QPushButton::clicked, this, [this, name, fieldId]() {
            // Works on a copy: if the removal leads back to setTarget(), m_target is replaced
            // while removeTag() is still running.
            const PropertyTarget target = m_target;
            target.removeTag(name, fieldId);
        });
        line->addWidget(remove);
    }
    if (partial) {
        // The effect dims the chip as a whole, with its name and remove button, as NameChip does
        // through its layer. The chip takes ownership of the effect.
        auto *dim = new QGraphicsOpacityEffect(chip);
        dim->setOpacity(kPartialOpacity);
        chip->setGraphicsEffect(dim);
    }
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return chip;
}

void TagBlock::confirmApply(const FieldOption &tag)
{
    Alerts::Alert alert;
    alert.title = QStringLiteral("Apply “%1” to all %2 selected items?").arg(tag.name).arg(m_target.count);
    alert.message = QStringLiteral("The tag is currently on only some of the selected items.");
    alert.style = Alerts::Style::Confirmation;
    alert.buttons = {{QStringLiteral("Apply to All"), Alerts::Role::Default},
                     {QStringLiteral("Cancel"), Alerts::Role::Cancel}};
    // Copied before the question is asked, so the answer applies to the target whose count the
    // title named, even if setTarget() is called meanwhile. The tag reference must also last until
    // the answer; the click handler's list does.
    const PropertyTarget target = m_target;
    // The result is the index of the chosen button: 0 is “Apply to All”, and anything else leaves
    // the tags as they are.
    if (Alerts::shared().run(alert, window()) == 0)
        target.addTag(tag.name, m_field.id.value_or(-1));
}

} // namespace frondel
