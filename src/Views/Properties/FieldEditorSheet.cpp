/*
 * Builds a dialog form for one property and hands its contents to a callback. The constructor
 * creates the controls, fills them from the given field if there is one, and only then connects
 * the signals; from there updateRows follows the name and the type, showing the rows that fit the
 * type and enabling the save button. The controls are the only store of the edited values: values
 * reads them on demand, and save passes that snapshot on after closing the dialog.
 */
#include "Views/Properties/FieldEditorSheet.h"

#include "Views/Common/PropertyTypeStyle.h"
#include "Views/Common/SymbolGlyphs.h"
#include "Views/Common/TextStyle.h"
#include "Support/NameText.h"

#include <QCheckBox>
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

namespace {

// `parent` must not be null, as its palette supplies the colour. That colour is read once, when
// the label is made.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(label, TextStyle::secondary(parent->palette()));
    return label;
}

// The shape's glyph as a menu icon; "Number" is a "#".
QIcon shapeIcon(ScaleSymbol symbol, const QColor &text)
{
    // Drawn larger than a menu icon usually is, since QIcon scales a pixmap down but not up.
    QPixmap pixmap(32, 32);
    // A new pixmap's contents are undefined, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (symbol == ScaleSymbol::Number) {
        QFont font = TextStyle::sized(20, QFont::Bold);
        // Replaces the size given to sized() with a pixel size, so the "#" fits the 32-pixel
        // pixmap whatever the screen's DPI; the weight stays.
        font.setPixelSize(24);
        painter.setFont(font);
        painter.setPen(text);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("#"));
    } else {
        SymbolGlyphs::paint(painter, SymbolGlyphs::ofScale(symbol), QRectF(2, 2, 28, 28), SymbolGlyphs::tintOf(symbol));
    }
    return QIcon(pixmap);
}

// The picker's order. The first entry is what a new property starts with, and it matches the
// default in Values.
constexpr ScaleSymbol kShapes[] = {ScaleSymbol::Star, ScaleSymbol::Heart, ScaleSymbol::Flame, ScaleSymbol::Bolt,
                                   ScaleSymbol::Dumbbell, ScaleSymbol::Dot, ScaleSymbol::Number};

} // namespace

// The switch has no default, so a compiler can warn when an enumerator is added without a label. A
// value outside the enumerators gives an empty string.
QString FieldEditorSheet::shapeLabel(ScaleSymbol symbol)
{
    switch (symbol) {
    case ScaleSymbol::Star: return QStringLiteral("Stars");
    case ScaleSymbol::Heart: return QStringLiteral("Hearts");
    case ScaleSymbol::Flame: return QStringLiteral("Flames");
    case ScaleSymbol::Bolt: return QStringLiteral("Bolts");
    case ScaleSymbol::Dumbbell: return QStringLiteral("Dumbbells");
    case ScaleSymbol::Dot: return QStringLiteral("Dots");
    case ScaleSymbol::Number: return QStringLiteral("Number");
    }
    return {};
}

FieldEditorSheet::FieldEditorSheet(const std::optional<Field> &field, SaveAction onSave, QWidget *parent)
    : QDialog(parent), m_onSave(std::move(onSave))
{
    setWindowModality(Qt::WindowModal);
    // The dialog deletes itself once closed, so a caller must not keep a plain pointer to it
    // beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(field ? QStringLiteral("Edit Property") : QStringLiteral("New Property"));
    setFixedWidth(kWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    // Makes the dialog follow the layout's size hint, so it shrinks or grows when updateRows hides
    // or shows a row instead of leaving a gap.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *title = new QLabel(windowTitle(), this);
    title->setFont(TextStyle::font(TextStyle::Style::Headline));
    column->addWidget(title);

    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    column->addWidget(m_name);

    auto *typeRow = new QFormLayout;
    typeRow->setContentsMargins(0, 0, 0, 0);
    m_type = new QComboBox(this);
    // The list also decides whether the picker is enabled: a text property gives one entry and a
    // disabled picker, whose currentData still returns the type to values().
    QList<FieldType> types;
    if (!field)
        types = {FieldType::MultiSelect, FieldType::SingleSelect, FieldType::Boolean, FieldType::Text,
                 FieldType::Scale};
    else if (isSelect(field->type))
        types = {FieldType::MultiSelect, FieldType::SingleSelect};
    else
        types = {field->type};
    // The enum value travels as item data. Reading and selecting go through that data, never
    // through the position, because the list's length depends on the field.
    for (FieldType type : types)
        m_type->addItem(PropertyTypeStyle::icon(type), PropertyTypeStyle::label(type), int(type));
    m_type->setEnabled(types.size() > 1);
    typeRow->addRow(QStringLiteral("Type"), m_type);
    column->addLayout(typeRow);

    m_shapeRow = new QWidget(this);
    auto *shapeForm = new QFormLayout(m_shapeRow);
    shapeForm->setContentsMargins(0, 0, 0, 0);
    m_shape = new QComboBox(m_shapeRow);
    for (ScaleSymbol symbol : kShapes)
        m_shape->addItem(shapeIcon(symbol, palette().color(QPalette::Text)), shapeLabel(symbol), int(symbol));
    shapeForm->addRow(QStringLiteral("Shape"), m_shape);
    column->addWidget(m_shapeRow);

    m_paragraphBlock = new QWidget(this);
    auto *paragraph = new QVBoxLayout(m_paragraphBlock);
    paragraph->setContentsMargins(0, 0, 0, 0);
    paragraph->setSpacing(4);
    m_paragraph = new QCheckBox(QStringLiteral("Paragraph"), m_paragraphBlock);
    paragraph->addWidget(m_paragraph);
    paragraph->addWidget(caption(QStringLiteral("Several lines, like the description. Off, it's a single line."),
                                 m_paragraphBlock));
    column->addWidget(m_paragraphBlock);

    auto *manual = new QVBoxLayout;
    manual->setSpacing(4);
    m_manual = new QCheckBox(QStringLiteral("Manual property"), this);
    manual->addWidget(m_manual);
    manual->addWidget(caption(QStringLiteral("Prevents the AI from filling it — yours alone."), this));
    column->addLayout(manual);

    auto *description = new QVBoxLayout;
    description->setSpacing(4);
    m_description = new QPlainTextEdit(this);
    m_description->setPlaceholderText(QStringLiteral("Description"));
    m_description->setTabChangesFocus(true);
    // Room for about three lines: the field grows from two to four.
    m_description->setFixedHeight(QFontMetrics(m_description->font()).lineSpacing() * 3 + 12);
    description->addWidget(m_description);
    description->addWidget(caption(QStringLiteral("What this field means — what guides automatic tagging."), this));
    column->addLayout(description);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Inside a dialog, push buttons are auto-default, and Cancel would become the Return button
    // while it has the focus.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(field ? QStringLiteral("Save") : QStringLiteral("Create"), this);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &FieldEditorSheet::save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // Filled before the signals below are connected, so updateRows runs once on the finished form
    // rather than after each step. The shape and paragraph settings are loaded for every type,
    // even when their rows end up hidden.
    if (field) {
        m_name->setText(field->name);
        m_type->setCurrentIndex(m_type->findData(int(field->type)));
        m_description->setPlainText(field->description);
        m_shape->setCurrentIndex(m_shape->findData(int(field->scaleSymbol)));
        m_manual->setChecked(field->aiMode == FieldAIMode::Manual);
        m_paragraph->setChecked(field->multiline);
    }
    connect(m_name, &QLineEdit::textChanged, this, &FieldEditorSheet::updateRows);
    connect(m_type, &QComboBox::currentIndexChanged, this, &FieldEditorSheet::updateRows);
    updateRows();
}

// Only hides controls and never resets them: switching from a scale to another type and back keeps
// the chosen shape.
void FieldEditorSheet::updateRows()
{
    const FieldType type = FieldType(m_type->currentData().toInt());
    m_shapeRow->setVisible(type == FieldType::Scale);
    m_paragraphBlock->setVisible(type == FieldType::Text);
    m_save->setEnabled(!NameText::trimmed(m_name->text()).isEmpty());
}

// Asks isHidden, not isVisible: isVisible stays false until the dialog itself is on screen, while
// isHidden already reflects what updateRows set.
bool FieldEditorSheet::isShapeShown() const { return !m_shapeRow->isHidden(); }

bool FieldEditorSheet::isParagraphShown() const { return !m_paragraphBlock->isHidden(); }

// Hidden controls are read as well, so a text property still carries a scaleSymbol; the receiver
// has to go by `type` to know which values matter. The name is not trimmed here, though updateRows
// trims it for its test.
FieldEditorSheet::Values FieldEditorSheet::values() const
{
    Values values;
    values.name = m_name->text();
    values.type = FieldType(m_type->currentData().toInt());
    values.description = m_description->toPlainText();
    values.scaleSymbol = ScaleSymbol(m_shape->currentData().toInt());
    values.aiMode = m_manual->isChecked() ? FieldAIMode::Manual : FieldAIMode::Ai;
    values.multiline = m_paragraph->isChecked();
    return values;
}

// Public, so it can be called without the button; the check then still refuses a name that is
// blank after trimming.
void FieldEditorSheet::save()
{
    if (!m_save->isEnabled())
        return;
    // Copied before the dialog closes, so the callback does not depend on the controls. Closing
    // only schedules the deletion for the event loop, which keeps m_onSave usable below.
    const Values v = values();
    // The sheet closes whatever the store then does.
    accept();
    if (m_onSave)
        m_onSave(v);
}

} // namespace frondel
