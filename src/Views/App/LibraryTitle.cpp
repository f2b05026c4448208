/*
 * Shows the library's name, an optional current pick and a clickable folder path in a narrow
 * two-line widget. The static functions derive strings from the store and the sidebar selection;
 * setTitle() takes finished strings and keeps no link to the store, so it has to be called again
 * when any of them changes. The path line is an ElidingLinkButton that shortens its own text,
 * while sizeHint() asks for the width the unshortened text would need, within the widget's limits.
 */
#include "Views/App/LibraryTitle.h"

#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Support/Desktop.h"
#include "Views/Common/TextStyle.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace frondel {

namespace {

// A push button that draws its text elided in the middle, in one line.
class ElidingLinkButton final : public QPushButton
{
public:
    using QPushButton::QPushButton;

    // The full text is kept apart because the button's own text is overwritten with the elided
    // form. The geometry update announces the new size hint.
    void setFullText(const QString &text)
    {
        m_fullText = text;
        updateGeometry();
        elide();
    }
    QString fullText() const { return m_fullText; }

    // Measured from the full text, not the shown one. Otherwise a button once narrowed would ask
    // only for its shortened width and never grow back, and eliding during a resize would alter
    // the hint. The extra 2 is what elide() subtracts again.
    QSize sizeHint() const override
    {
        return QSize(fontMetrics().horizontalAdvance(m_fullText) + 2, fontMetrics().height() + 2);
    }
    QSize minimumSizeHint() const override { return QSize(40, fontMetrics().height() + 2); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPushButton::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, width() - 2)); }

    QString m_fullText;
};

// Fields without an id are passed over. An id that matches none gives the fallback, so a title can
// still be formed.
QString fieldName(const LibraryStore &store, qint64 id, const QString &fallback)
{
    for (const Field &field : store.fields()) {
        if (field.id && *field.id == id)
            return field.name;
    }
    return fallback;
}

} // namespace

LibraryTitle::LibraryTitle(QWidget *parent) : QWidget(parent)
{
    setMinimumWidth(200);
    setMaximumWidth(360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_firstLine = new QLabel(this);
    m_firstLine->setTextFormat(Qt::RichText);
    m_firstLine->setWordWrap(false);
    // Ignored lets the label be squeezed below its text width, but it also makes the layout count
    // its width as 0, which is why sizeHint() measures the lines itself.
    m_firstLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_firstLine);

    auto *path = new ElidingLinkButton(this);
    m_path = path;
    m_path->setFlat(true);
    m_path->setCursor(Qt::PointingHandCursor);
    // A link in the title, not a control to tab to: it never takes the
    // focus, so no focus frame lands on it when a window gets its focus
    // back (after an alert closes, for one).
    m_path->setFocusPolicy(Qt::NoFocus);
    m_path->setToolTip(QStringLiteral("Show the library folder in File Manager"));
    m_path->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    m_path->setFont(TextStyle::sized(10));
    QPalette secondary = m_path->palette();
    secondary.setColor(QPalette::ButtonText, TextStyle::secondary(palette()));
    m_path->setPalette(secondary);
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_path->hide();
    column->addWidget(m_path);
    connect(m_path, &QPushButton::clicked, this, &LibraryTitle::revealFolder);
}

void LibraryTitle::setTitle(const QString &name, const std::optional<QString> &folder,
                            const std::optional<QString> &pick)
{
    m_name = name;
    m_folder = folder;
    m_pick = pick;
    updateFirstLine();
    // The cast relies on the constructor, which makes m_path an ElidingLinkButton; pathText()
    // relies on it too. Without a folder the text is cleared and the line hidden.
    static_cast<ElidingLinkButton *>(m_path)->setFullText(folder ? abbreviatedPath(*folder) : QString());
    m_path->setVisible(folder.has_value());
}

QString LibraryTitle::name() const { return m_name; }

QString LibraryTitle::pathText() const { return static_cast<ElidingLinkButton *>(m_path)->fullText(); }

void LibraryTitle::updateFirstLine()
{
    // The label renders rich text, so names are escaped; otherwise a "<" or "&" in one would be
    // taken as markup.
    QString html = QStringLiteral("<span style=\"font-weight:600\">%1</span>").arg(m_name.toHtmlEscaped());
    if (m_pick) {
        // Rich text takes no alpha: the quieter colours are mixed over the
        // window colour.
        const auto opaque = [this](const QColor &color) {
            // Ordinary alpha blending per channel: black at alpha 0.5 over a white window gives
            // 0.5, a mid grey. name() then yields the #rrggbb form for the style attribute.
            const QColor ground = palette().color(QPalette::Window);
            const qreal a = color.alphaF();
            return QColor::fromRgbF(color.redF() * a + ground.redF() * (1 - a),
                                    color.greenF() * a + ground.greenF() * (1 - a),
                                    color.blueF() * a + ground.blueF() * (1 - a))
                .name();
        };
        // The three values go in through a single arg() call, so a "%1" inside the pick's own name
        // is left as it is.
        html += QStringLiteral("&nbsp;&nbsp;<span style=\"color:%1\">\u203a</span>&nbsp;&nbsp;"
                               "<span style=\"color:%2\">%3</span>")
                    .arg(opaque(TextStyle::tertiary(palette())), opaque(TextStyle::secondary(palette())),
                         m_pick->toHtmlEscaped());
    }
    m_firstLine->setText(QStringLiteral("<nobr>") + html + QStringLiteral("</nobr>"));
    updateGeometry();
}

QSize LibraryTitle::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    int width = m_firstLine->sizeHint().width();
    // isHidden() is true only after an explicit hide, so the path counts even before the window is
    // on screen, when isVisible() would still be false.
    if (!m_path->isHidden())
        width = std::max(width, m_path->sizeHint().width());
    // Uses the limits set in the constructor: text 150 wide asks for 200, and text 500 wide asks
    // for 360.
    return QSize(std::clamp(width, minimumWidth(), maximumWidth()), hint.height());
}

void LibraryTitle::revealFolder()
{
    // Uses the stored folder, not the button's text, which may be abbreviated with "~" and elided.
    if (m_folder)
        Desktop::shared().revealInFileManager(*m_folder);
}

QString LibraryTitle::libraryName(const LibraryStore &store)
{
    // The library's name is the last part of its root path: "/media/Clips" gives "Clips".
    if (const Library *library = store.library())
        return QFileInfo(library->rootPath()).fileName();
    return QStringLiteral("Frondel");
}

std::optional<QString> LibraryTitle::titlePick(const SidebarSelection &selection, const LibraryStore &store)
{
    // The Library shelf adds no pick, so the first line then shows the library's name alone.
    if (selection == SidebarSelection::shelf(Shelf::Library))
        return std::nullopt;
    return titleForSelection(selection, store);
}

// Names are looked up in the store at the time of the call. A view, tag or field whose id is no
// longer found gets a generic word instead, such as "View" or "Tag".
QString LibraryTitle::titleForSelection(const SidebarSelection &selection, const LibraryStore &store)
{
    switch (selection.kind()) {
    case SidebarSelection::Kind::Shelf:
        switch (selection.shelfValue()) {
        case Shelf::Library:
            return QStringLiteral("Library");
        case Shelf::All:
            return QStringLiteral("All Clips");
        case Shelf::InProgress:
            return QStringLiteral("In Progress");
        case Shelf::Archive:
            return QStringLiteral("Archive");
        }
        break;
    case SidebarSelection::Kind::View:
        for (const SavedView &view : store.savedViews()) {
            if (view.id && *view.id == selection.viewId())
                return view.name;
        }
        return QStringLiteral("View");
    case SidebarSelection::Kind::Tag:
        for (const FieldOption &tag : store.tags()) {
            if (tag.id && *tag.id == selection.tagId())
                return tag.name;
        }
        return QStringLiteral("Tag");
    case SidebarSelection::Kind::BoolValue:
        return fieldName(store, selection.fieldId(), QStringLiteral("Property")) + QStringLiteral(": ")
               + (selection.value() ? QStringLiteral("Yes") : QStringLiteral("No"));
    // A field named Quality with a minimum of 3 reads "Quality ≥ 3".
    case SidebarSelection::Kind::ScaleAtLeast:
        return fieldName(store, selection.fieldId(), QStringLiteral("Rating")) + QStringLiteral(u" \u2265 ")
               + QString::number(selection.minimum());
    }
    return {};
}

QString LibraryTitle::abbreviatedPath(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash is part of the test so that only whole folder names match: with home "/home/me",
    // "/home/me/Clips" becomes "~/Clips" while "/home/media" stays unchanged.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace frondel
