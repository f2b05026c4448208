/*
 * Edits one tag's name, property, color and description, and passes the result to a callback
 * instead of writing to the store. Edits to the name, property or color, and catalog changes, lead
 * to refresh(), which checks for a name clash, enables or disables Save and marks the current
 * color. The chosen color lives in m_colorHex, while the other values are read from their widgets
 * when needed. save() relies on the Save button's enabled state as the verdict of the last
 * refresh().
 */
#include "Views/Properties/TagEditorSheet.h"

#include "Store/LibraryStore.h"
#include "Support/TagPalette.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Support/NameText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace frondel {

// An empty `hex` is a choice of its own, the swatch for no color.
TagSwatch::TagSwatch(std::optional<QString> hex, const QString &name, QWidget *parent)
    : QAbstractButton(parent), m_hex(std::move(hex))
{
    setToolTip(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(18, 18);
}

void TagSwatch::setMarked(bool marked)
{
    // refresh() sets every swatch on each keystroke in the name, so unchanged ones skip the
    // repaint.
    if (m_marked == marked)
        return;
    m_marked = marked;
    update();
}

void TagSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Without a color to fill with, the swatch is drawn as an outlined ring.
    const std::optional<QColor> color = TagPalette::color(m_hex);
    if (color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*color);
    } else {
        painter.setPen(QPen(TextStyle::tertiary(palette()), 1));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(circle);
    if (m_marked) {
        // White would vanish inside the empty ring, so the tick there takes the text color.
        const QColor mark = color ? QColor(Qt::white) : palette().color(QPalette::Text);
        SymbolIcons::icon(SymbolIcons::Symbol::Checkmark, mark).paint(&painter, rect().adjusted(5, 5, -5, -5));
    }
}

// m_colorHex starts from the tag, so saving without touching a swatch keeps its color even if no
// swatch matches it.
TagEditorSheet::TagEditorSheet(const LibraryStore &store, const FieldOption &tag, SaveAction onSave, QWidget *parent)
    : QDialog(parent), m_store(store), m_tag(tag), m_onSave(std::move(onSave)), m_colorHex(tag.colorHex)
{
    setWindowModality(Qt::WindowModal);
    // Deleted on close, so the sheet must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit Tag"));
    setFixedWidth(kWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    // Ties the dialog to its layout's size hint, so the height follows the clash message as it
    // appears and disappears.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *title = new QLabel(QStringLiteral("Edit Tag"), this);
    title->setFont(TextStyle::font(TextStyle::Style::Headline));
    column->addWidget(title);

    auto *nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(4);
    m_name = new QLineEdit(tag.name, this);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    nameBlock->addWidget(m_name);
    m_clash = new QLabel(this);
    m_clash->setWordWrap(true);
    m_clash->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(m_clash, QColor(0xFF, 0x3B, 0x30));
    nameBlock->addWidget(m_clash);
    column->addLayout(nameBlock);

    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    m_property = new QComboBox(this);
    for (const Field &field : store.selectFields())
        m_property->addItem(field.name, field.id.value_or(-1));
    // A tag of a property the picker does not offer keeps that property
    // until another is chosen.
    if (m_property->findData(tag.fieldId) < 0)
        m_property->addItem(store.fieldName(tag.fieldId).value_or(QString()), tag.fieldId);
    m_property->setCurrentIndex(m_property->findData(tag.fieldId));
    form->addRow(QStringLiteral("Property"), m_property);

    auto *swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(6);
    for (const TagPalette::Swatch &swatch : TagPalette::swatches())
        m_swatches.append(new TagSwatch(swatch.color, swatch.name, this));
    m_swatches.append(new TagSwatch(std::nullopt, QStringLiteral("No color"), this));
    for (TagSwatch *swatch : m_swatches) {
        swatchRow->addWidget(swatch);
        // Each swatch passes on its own hex, and the no-color swatch passes nullopt.
        connect(swatch, &QAbstractButton::clicked, this, [this, swatch]() { chooseColor(swatch->hex()); });
    }
    swatchRow->addStretch(1);
    form->addRow(QStringLiteral("Color"), swatchRow);
    column->addLayout(form);

    auto *descriptionBlock = new QVBoxLayout;
    descriptionBlock->setSpacing(4);
    m_description = new QPlainTextEdit(tag.description, this);
    m_description->setPlaceholderText(QStringLiteral("Description"));
    // Tab moves on to the next control instead of typing a tab character.
    m_description->setTabChangesFocus(true);
    m_description->setFixedHeight(QFontMetrics(m_description->font()).lineSpacing() * 3 + 12);
    descriptionBlock->addWidget(m_description);
    auto *caption = new QLabel(QStringLiteral("When this tag applies — later used to guide automatic tagging."), this);
    caption->setWordWrap(true);
    caption->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(caption, TextStyle::secondary(palette()));
    descriptionBlock->addWidget(caption);
    column->addLayout(descriptionBlock);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Otherwise Cancel would become the default button when focused, and Enter would press it
    // instead of Save.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects the dialog too
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &TagEditorSheet::save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // Connected only after the widgets are filled, so setting the initial property does not run
    // refresh() on a half-built dialog. The direct call at the end sets the first state.
    connect(m_name, &QLineEdit::textChanged, this, &TagEditorSheet::refresh);
    connect(m_property, &QComboBox::currentIndexChanged, this, &TagEditorSheet::refresh);
    // A catalog change can add or remove a clashing tag while the dialog is open, so the check
    // runs again.
    connect(&store, &LibraryStore::catalogChanged, this, &TagEditorSheet::refresh);
    refresh();
}

// Looks for another tag with the same name in the property now picked, not the one the tag came
// from, so changing the property alone can create or clear a clash. The tag itself is skipped,
// which lets it keep its name. An empty name counts as no clash, because refresh() blocks Save for
// that separately.
std::optional<FieldOption> TagEditorSheet::clash() const
{
    const QString name = NameText::trimmed(m_name->text());
    if (name.isEmpty())
        return std::nullopt;
    const qint64 fieldId = m_property->currentData().toLongLong();
    for (const FieldOption &other : m_store.tags()) {
        if (other.id == m_tag.id || other.fieldId != fieldId)
            continue;
        if (NameText::sameName(other.name, name))
            return other;
    }
    return std::nullopt;
}

void TagEditorSheet::chooseColor(const std::optional<QString> &hex)
{
    m_colorHex = hex;
    refresh();
}

void TagEditorSheet::refresh()
{
    const std::optional<FieldOption> other = clash();
    m_clash->setVisible(other.has_value());
    if (other)
        m_clash->setText(QStringLiteral("“") + other->name + QStringLiteral("” is already a tag in this property."));
    m_save->setEnabled(!NameText::trimmed(m_name->text()).isEmpty() && !other);
    // Compares optionals, so two empty ones match and mark the no-color swatch. A color outside
    // the palette marks none.
    for (TagSwatch *swatch : m_swatches)
        swatch->setMarked(swatch->hex() == m_colorHex);
}

TagEditorSheet::Values TagEditorSheet::values() const
{
    // The name goes out as typed, while the checks use a trimmed copy, so the callback may receive
    // surrounding spaces.
    return Values{m_name->text(), m_property->currentData().toLongLong(), m_colorHex, m_description->toPlainText()};
}

void TagEditorSheet::save()
{
    // Covers calls that do not come through the button, which cannot be clicked while disabled.
    if (!m_save->isEnabled())
        return;
    // Values are taken while the dialog is still open. accept() then closes it, and the callback
    // runs last, with the sheet already out of the way. Deletion on close is deferred to the event
    // loop, so m_onSave still exists here.
    const Values v = values();
    accept();
    if (m_onSave)
        m_onSave(v);
}

} // namespace frondel
