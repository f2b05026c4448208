/*
 * Shows one library folder as a row and keeps its look in step with what is on disk. The
 * constructor and openLibrary() both go through refresh(), which stores the result of one disk
 * check in m_exists and derives the icon, badge, buttons and opacity from it. Opening is left to
 * the store. Locating runs a folder panel, checks the choice for the database file and opens it
 * before the recent list is touched. The row never removes itself: it changes the stored list and
 * emits recentsChanged().
 */
#include "Views/App/RecentLibraryRow.h"

#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Library/RecentLibraries.h"
#include "Support/Panels.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace frondel {

namespace {

constexpr int kIconSize = 18;

bool itemExists(const QString &path)
{
    // exists() follows a symbolic link and is false when the target is gone, so the second test
    // makes a dangling link count as present.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A folder path without a trailing slash, the form the store keeps.
QString cleanFolderPath(const QString &path)
{
    // The path becomes absolute without symbolic links being resolved, so a link and its target
    // remain two different folders in the comparisons of locate().
    QString clean = QFileInfo(path).absoluteFilePath();
    // "/media/lib/" becomes "/media/lib", while the size test keeps the root "/" from being cut
    // down to nothing.
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

// A label whose text is elided in the middle to the width it is given.
class MiddleElidedLabel final : public QLabel
{
public:
    // The Ignored policy keeps the text's own width out of the layout; otherwise a long path would
    // widen the row instead of being elided.
    explicit MiddleElidedLabel(QWidget *parent) : QLabel(parent) { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); }
    void setFullText(const QString &text)
    {
        // The full text is kept apart from the shown one, so a label that grows again can bring
        // back the part it had cut out.
        m_full = text;
        setToolTip(text);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Below 40 pixels the text is still elided for 40, so a very narrow label is clipped rather
    // than reduced to a lone ellipsis.
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, qMax(width(), 40))); }
    QString m_full;
};

// A button drawn as its content alone (the plain style): two lines of labels
// laid out inside it, sized by that layout.
class PlainButton final : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves this pure virtual; it draws nothing because the child labels paint
    // themselves.
    void paintEvent(QPaintEvent *) override {}
};

// Fixed text colours: the labels keep them when the button is disabled (the
// whole row is dimmed instead).
void setTextColor(QLabel *label, const QColor &color)
{
    // HexArgb puts the alpha first, so black at alpha 128 is written #80000000; the default name
    // format would drop the translucency.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name(QColor::HexArgb)));
}

} // namespace

RecentLibraryRow::RecentLibraryRow(LibraryStore &store, const QString &folderPath, bool isDefault, QWidget *parent)
    : QWidget(parent), m_store(store), m_folderPath(folderPath), m_isDefault(isDefault)
{
    auto *row = new QHBoxLayout(this);
    row->setSpacing(8);
    row->setContentsMargins(0, 3, 0, 3);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSize + 2, kIconSize + 2);
    row->addWidget(m_icon);

    // The open button holds two lines of labels; the labels let clicks
    // through to it.
    m_open = new PlainButton(this);
    m_open->setCursor(Qt::PointingHandCursor);
    auto *lines = new QVBoxLayout(m_open);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    auto *firstLine = new QHBoxLayout;
    firstLine->setSpacing(6);
    m_name = new QLabel(QFileInfo(folderPath).fileName(), m_open);
    m_name->setFont(TextStyle::sized(12, QFont::Medium));
    m_badge = new QLabel(QStringLiteral("Missing"), m_open);
    m_badge->setFont(TextStyle::sized(10, QFont::DemiBold));
    m_badge->setContentsMargins(5, 1, 5, 1);
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; }")
                               .arg(palette().color(QPalette::WindowText).name(QColor::HexArgb),
                                    TextStyle::quaternary(palette()).name(QColor::HexArgb)));
    setTextColor(m_name, palette().color(QPalette::WindowText));
    firstLine->addWidget(m_name);
    firstLine->addWidget(m_badge);
    firstLine->addStretch(1);
    lines->addLayout(firstLine);
    auto *parentPath = new MiddleElidedLabel(m_open);
    // This elides with the label's initial font and width; the resize from the layout elides again
    // with the caption font set below.
    parentPath->setFullText(QDir::toNativeSeparators(QFileInfo(folderPath).absolutePath()));
    parentPath->setFont(TextStyle::font(TextStyle::Style::Caption));
    setTextColor(parentPath, TextStyle::secondary(palette()));
    m_parentPath = parentPath;
    lines->addWidget(m_parentPath);
    for (QLabel *label : {m_name, m_badge, m_parentPath})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_open, 1);

    m_locate = new QPushButton(QStringLiteral(u"Locate\u2026"), this);
    m_locate->setToolTip(QStringLiteral("Find the library where it is now"));
    m_locate->setFont(TextStyle::font(TextStyle::Style::Subheadline));
    row->addWidget(m_locate);

    m_remove = new QToolButton(this);
    m_remove->setAutoRaise(true);
    m_remove->setIcon(SymbolIcons::icon(SymbolIcons::Symbol::XmarkCircle, TextStyle::tertiary(palette())));
    m_remove->setIconSize(QSize(14, 14));
    m_remove->setToolTip(QStringLiteral("Remove from recents"));
    row->addWidget(m_remove);

    connect(m_open, &QAbstractButton::clicked, this, &RecentLibraryRow::openLibrary);
    connect(m_locate, &QPushButton::clicked, this, &RecentLibraryRow::locate);
    connect(m_remove, &QToolButton::clicked, this, &RecentLibraryRow::removeFromRecents);

    // refresh() casts graphicsEffect() without a check, so an opacity effect must be in place
    // before the first call and must not be replaced by another kind.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    refresh();
}

// isHidden() tells whether the badge itself was hidden, so the answer holds even while the row or
// its window is not on screen; isVisible() would then be false.
bool RecentLibraryRow::isMissingBadgeShown() const { return !m_badge->isHidden(); }

void RecentLibraryRow::refresh()
{
    m_exists = itemExists(m_folderPath);
    const QPalette pal = palette();
    const QIcon icon = m_exists ? SymbolIcons::icon(SymbolIcons::Symbol::Folder, pal.color(QPalette::Highlight))
                                : SymbolIcons::icon(SymbolIcons::Symbol::QuestionFolder, TextStyle::secondary(pal));
    m_icon->setPixmap(icon.pixmap(kIconSize, kIconSize));
    m_badge->setVisible(!m_exists);
    m_locate->setVisible(!m_exists);
    m_open->setEnabled(m_exists);
    // The opacity dims the whole row, but only the open button is disabled: Locate and Remove
    // still work on a missing folder.
    static_cast<QGraphicsOpacityEffect *>(graphicsEffect())->setOpacity(m_exists ? 1.0 : 0.7);
}

void RecentLibraryRow::openLibrary()
{
    // The folder may have gone since the last check. Checking again turns the row to its missing
    // look instead of asking the store to open it.
    refresh();
    if (!m_exists)
        return;
    m_store.openRecent(m_folderPath);
}

void RecentLibraryRow::locate()
{
    Panels::OpenPanel panel;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.prompt = QStringLiteral("Open");
    panel.message = QStringLiteral(u"Where is \u201c%1\u201d now?").arg(QFileInfo(m_folderPath).fileName());
    const QStringList chosen = Panels::shared().runOpenPanel(panel, window());
    if (chosen.isEmpty())
        return;
    const QString folder = cleanFolderPath(chosen.first());
    // Only the presence of the database file is tested here; whether it can be opened is found out
    // by the store.
    if (!itemExists(folder + QLatin1Char('/') + QLatin1String(Library::kDatabaseFileName))) {
        m_store.setPresentedError(AppError::make(QStringLiteral("That folder isn't a library"),
                                                 QStringLiteral("Pick the folder that holds library.db.")));
        return;
    }
    // The old entry goes only once the new folder is open: a folder that
    // fails to open (or an open refused while a job runs) must not cost the
    // user the entry they came to repair.
    m_store.openRecent(folder);
    const Library *opened = m_store.library();
    // The old entry goes only if the library now open is the chosen one and differs from the
    // entry. With the entry /old/Lib and the choice /new/Lib, a root of /new/Lib removes /old/Lib;
    // if another library is still open after a failure, the entry stays. Choosing the same folder
    // again must not remove the entry just opened.
    if (opened && cleanFolderPath(opened->rootPath()) == folder && cleanFolderPath(m_folderPath) != folder) {
        RecentLibraries::remove(m_folderPath);
        emit recentsChanged();
    }
}

void RecentLibraryRow::removeFromRecents()
{
    // The list changes before the signal, so a listener that reads it again finds the entry gone.
    RecentLibraries::remove(m_folderPath);
    emit recentsChanged();
}

} // namespace frondel
