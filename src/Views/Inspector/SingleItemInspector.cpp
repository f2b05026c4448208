/*
 * Shows one clip in a scrolling column, from poster to highlights, and starts the actions on it.
 * setItem stores the entry and calls refresh, which brings the sections up to date from that
 * entry, the store and the browser; the signals of both lead to the same refresh. It ends in
 * refreshDrafted, which swaps the read-only name and description for draft fields while an edit
 * session has a draft. The static functions at the top decide from plain values what is enabled or
 * offered. Actions mostly hand the clip's id on to shared helpers, the browser or a signal.
 */
#include "Views/Inspector/SingleItemInspector.h"

#include "Browser/BrowserState.h"
#include "Browser/PageRequest.h"
#include "Library/Library.h"
#include "Models/AIState.h"
#include "Store/ClipBatch.h"
#include "Store/EditSession.h"
#include "Store/LibraryStore.h"
#include "Support/Desktop.h"
#include "Support/Theme.h"
#include "Support/WindowOpener.h"
#include "Views/Browser/ClipContextMenu.h"
#include "Views/Browser/ThumbnailImage.h"
#include "Views/Common/AIDraftButton.h"
#include "Views/Common/GlassPainter.h"
#include "Views/Common/StatusConfirmation.h"
#include "Views/Common/StatusDropdown.h"
#include "Views/Common/StatusTag.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Common/ToolButton.h"
#include "Views/Inspector/AIBox.h"
#include "Views/Inspector/ClipHighlightsList.h"
#include "Views/Inspector/DraftNameField.h"
#include "Views/Inspector/DraftTextBox.h"
#include "Views/Inspector/FirstRunNote.h"
#include "Views/Inspector/MetadataGrid.h"
#include "Views/Inspector/ReadOnlyTextBlock.h"
#include "Views/Inspector/StorePropertyPanel.h"

#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QStyle>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace frondel {

namespace {

constexpr int kPosterHeight = 170;

// "Open Clip" on the poster: callout semibold on the glass capsule.
class CapsuleButton final : public QPushButton
{
public:
    // A click on the capsule must not take the keyboard focus from where it is, hence no focus
    // policy.
    CapsuleButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
    {
        QFont font = TextStyle::font(TextStyle::Style::Callout);
        font.setWeight(QFont::DemiBold);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Left margin 12, icon 12, gap 4, the text and right margin 12: a text 60 wide asks for
        // 100. paintEvent places icon and text by the same sums, so change them together.
        return {12 + 12 + 4 + metrics.horizontalAdvance(text()) + 12, metrics.height() + 12};
    }

protected:
    // Draws the whole button itself; the base class is not called, so the style's own button frame
    // doesn't appear.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(3, 2, -3, -4);
        GlassPainter::paintCapsule(p, capsule, palette());
        const QColor text = palette().color(QPalette::WindowText);
        // The capsule starts 3 in from the widget's edge, so 12 - 3 puts the icon 12 from that
        // edge. The text starts at 3 + 25 = 28, which is the 12 + 12 + 4 of sizeHint().
        const QRectF icon(capsule.left() + 12 - 3, capsule.center().y() - 6, 12, 12);
        SymbolIcons::icon(QStringLiteral("play.fill"), text).paint(&p, icon.toAlignedRect());
        p.setPen(text);
        p.setFont(font());
        p.drawText(capsule.adjusted(12 + 12 + 1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, this->text());
    }
};

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette pal = line->palette();
    // A plain QFrame line is drawn in the WindowText colour, so that role carries the divider's
    // shade.
    pal.setColor(QPalette::WindowText, TextStyle::quaternary(pal));
    line->setPalette(pal);
    return line;
}

QString shortcut(QKeySequence sequence) { return sequence.toString(QKeySequence::NativeText); }

} // namespace

// --- Decisions ---------------------------------------------------------------

bool SingleItemInspector::isBusy(const MediaItem &clip)
{
    // A stored state that AIState doesn't know counts as not busy, so an unknown value can't keep
    // the buttons disabled.
    return clip.aiState && fromRaw<AIState>(*clip.aiState).has_value();
}

// A failed AI run also counts as touched: with an error set, the "Tag with AI" offer stays away
// and the AI box gets the error to show.
bool SingleItemInspector::untouched(const LibraryEntry &entry)
{
    const MediaItem &clip = entry.clip;
    return !isBusy(clip) && !clip.aiError && clip.name.isEmpty() && clip.description.isEmpty()
        && entry.highlights.isEmpty();
}

// Meant for the time before the first Ready clip: a single one in the counts ends it, and a status
// missing from the counts reads as zero. A clip status that ClipStatus doesn't know is an empty
// optional, which differs from Ready and so passes.
bool SingleItemInspector::readyNudge(bool hasSession, const MediaItem &clip, const SidebarCounts &counts)
{
    return !hasSession && fromRaw<ClipStatus>(clip.status) != ClipStatus::Ready && !clip.description.isEmpty()
        && counts.byStatus.value(ClipStatus::Ready, 0) == 0;
}

// Being busy decides the help text, but both conditions decide whether the button works: without a
// library it is disabled and keeps the normal help.
SingleItemInspector::ButtonState SingleItemInspector::aiButton(bool busy, bool hasLibrary)
{
    return {!busy && hasLibrary, busy ? QStringLiteral("With the AI already")
                                      : QStringLiteral("Tag with AI — names and describes the clip, fills the AI "
                                                       "properties and marks its highlights, in place of what's "
                                                       "there; the clip keeps its status")};
}

SingleItemInspector::ButtonState SingleItemInspector::editButton(bool busy)
{
    return {!busy, busy ? QStringLiteral("With the AI — wait for it, or cancel")
                        : QStringLiteral("Edit the clip in its window (%1)").arg(shortcut(QKeySequence(Qt::CTRL | Qt::Key_E)))};
}

QString SingleItemInspector::readyNudgeText()
{
    return QStringLiteral("Looks right? Mark it Ready (%1) and it moves to your Library.")
        .arg(shortcut(QKeySequence(Qt::CTRL | Qt::Key_R)));
}

// --- The view ----------------------------------------------------------------

SingleItemInspector::SingleItemInspector(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    // What scrolls is a child of this widget; the close button made further down is not, and stays
    // in place.
    auto *content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("singleContent"));
    auto *stack = new QVBoxLayout(content);
    const int vertical = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    stack->setContentsMargins(12, vertical, 12, vertical);
    stack->setSpacing(16);

    // The poster.
    m_posterBox = new QWidget(content);
    m_posterBox->setObjectName(QStringLiteral("poster"));
    m_posterBox->setFixedHeight(kPosterHeight);
    auto *posterLayout = new QGridLayout(m_posterBox);
    posterLayout->setContentsMargins(0, 0, 0, 0);
    m_thumbnail = new ThumbnailImage(m_posterBox);
    m_thumbnail->setFill(false);
    // Picture and button share one grid cell, so they overlap. The button is created later and
    // therefore lies on top.
    posterLayout->addWidget(m_thumbnail, 0, 0);
    m_openButton = new CapsuleButton(QStringLiteral("Open Clip"), m_posterBox);
    m_openButton->setToolTip(QStringLiteral("Open in its own window (double-click); space is Quick Look"));
    posterLayout->addWidget(m_openButton, 0, 0, Qt::AlignCenter);
    // The picture fills the box without margins and gets the mouse events first, so both are
    // watched. The hover attribute set below makes Qt send the box its hover events.
    m_posterBox->installEventFilter(this);
    m_thumbnail->installEventFilter(this);
    m_posterBox->setAttribute(Qt::WA_Hover);
    connect(m_openButton, &QPushButton::clicked, this, [this]() { openPage(false); });
    stack->addWidget(m_posterBox);

    // The header group.
    auto *header = new QVBoxLayout;
    header->setSpacing(8);
    auto *actionRow = new QHBoxLayout;
    actionRow->setSpacing(4);
    m_status = new StatusDropdown(m_store, content);
    actionRow->addWidget(m_status, 1);
    m_aiButton = new ToolButton(QStringLiteral("sparkles"), Theme::ai(), content);
    connect(m_aiButton, &QToolButton::clicked, this, &SingleItemInspector::requestAI);
    actionRow->addWidget(m_aiButton);
    m_editButton = new ToolButton(QStringLiteral("pencil"), std::nullopt, content);
    connect(m_editButton, &QToolButton::clicked, this, [this]() { openPage(true); });
    actionRow->addWidget(m_editButton);
    m_actionsButton = new ToolButton(QStringLiteral("ellipsis"), std::nullopt, content);
    m_actions = new QMenu(m_actionsButton);
    const QColor menuIcon = palette().color(QPalette::WindowText);
    // The menu's actions call ids() when triggered, not here, so they work on the clip shown at
    // that moment although the menu is built only once.
    m_actions->addAction(SymbolIcons::icon(QStringLiteral("arrow.counterclockwise"), menuIcon), QStringLiteral("Reset…"),
                         this, [this]() { setPendingStatus(ids()); });
    m_actions->addSeparator();
    m_actions->addAction(SymbolIcons::icon(QStringLiteral("folder"), menuIcon), QStringLiteral("Export to Folder…"),
                         this, [this]() { emit exportRequested(ids()); });
    m_actions->addSeparator();
    m_actions->addAction(SymbolIcons::icon(QStringLiteral("finder"), menuIcon), QStringLiteral("Show in File Manager"),
                         this, &SingleItemInspector::reveal);
    m_actions->addSeparator();
    m_actions->addAction(SymbolIcons::icon(QStringLiteral("trash"), StatusColors::red()), QStringLiteral("Move to Trash…"),
                         this, &SingleItemInspector::moveToTrash);
    m_actionsButton->setToolMenu(m_actions);
    actionRow->addWidget(m_actionsButton);
    header->addLayout(actionRow);

    // The name has a layout of its own so that the draft field can later be added at the same
    // place in the column. The description's holder further down does the same.
    m_nameBox = new QVBoxLayout;
    m_nameBox->setContentsMargins(0, 0, 0, 0);
    m_name = new QLabel(content);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(TextStyle::font(TextStyle::Style::Headline));
    m_name->setWordWrap(true);
    // Ignores the label's own width hint: a long name would otherwise widen the column, and the
    // horizontal scroll bar is off.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_nameBox->addWidget(m_name);
    header->addLayout(m_nameBox);

    // The box asks through this callback, so its requests end up in the same pending set as those
    // of requestAI().
    m_aiBox = new AIBox(m_store, [this](const QSet<QString> &asked) { setPendingAI(asked); }, content);
    header->addWidget(m_aiBox);
    m_taggingNote = new FirstRunNote(QString(), content);
    header->addWidget(m_taggingNote);
    m_tagOffer = new QPushButton(SymbolIcons::icon(QStringLiteral("sparkles"), Theme::ai()), QStringLiteral("Tag with AI"),
                                 content);
    m_tagOffer->setToolTip(AIDraftButton::draftHelp());
    QPalette offer = m_tagOffer->palette();
    offer.setColor(QPalette::ButtonText, Theme::ai());
    m_tagOffer->setPalette(offer);
    connect(m_tagOffer, &QPushButton::clicked, this, &SingleItemInspector::requestAI);
    header->addWidget(m_tagOffer);
    stack->addLayout(header);

    stack->addWidget(divider(content));
    m_descriptionHolder = new QVBoxLayout;
    m_descriptionHolder->setContentsMargins(0, 0, 0, 0);
    m_description = new ReadOnlyTextBlock(QStringLiteral("Description"), QString(), content);
    m_descriptionHolder->addWidget(m_description);
    stack->addLayout(m_descriptionHolder);
    stack->addWidget(divider(content));
    m_metadata = new MetadataGrid(content);
    stack->addWidget(m_metadata);
    stack->addWidget(divider(content));
    m_properties = new StorePropertyPanel(m_store, content);
    m_properties->setHeader(QStringLiteral("Properties"), std::nullopt);
    stack->addWidget(m_properties);
    m_readyNote = new FirstRunNote(readyNudgeText(), content);
    stack->addWidget(m_readyNote);
    stack->addWidget(divider(content));
    m_highlights = new ClipHighlightsList(m_browser, content);
    stack->addWidget(m_highlights);
    stack->addStretch(1);
    m_scroll->setWidget(content);

    // In no layout, so placeClose() has to position it after each change of size.
    m_close = new CloseSelectionButton(m_browser, this);

    // These signals bring no new entry: refresh() reads m_item again and combines it with the
    // changed session, counts, library or thumbnail epoch.
    connect(&m_browser, &BrowserState::editSessionChanged, this, &SingleItemInspector::refresh);
    connect(&m_browser, &BrowserState::sidebarCountsChanged, this, &SingleItemInspector::refresh);
    connect(&m_store, &LibraryStore::libraryChanged, this, &SingleItemInspector::refresh);
    connect(&m_store, &LibraryStore::describedClipCountChanged, this, &SingleItemInspector::refresh);
    connect(&m_store, &LibraryStore::catalogChanged, this, &SingleItemInspector::refresh);
    connect(&m_store, &LibraryStore::thumbnailEpochChanged, this, &SingleItemInspector::refresh);
    // Needs the widgets above to exist. No item is set yet, so refresh() must cope with an empty
    // clip id.
    refresh();
}

// Both values are stored before the single refresh, since it reads them together.
void SingleItemInspector::setItem(const LibraryEntry &item, bool isOpen)
{
    m_item = item;
    m_isOpen = isOpen;
    refresh();
}

void SingleItemInspector::refresh()
{
    const MediaItem &clip = m_item.clip;
    const Library *library = m_store.library();
    const bool busy = isBusy(clip);
    EditSession *session = m_browser.editSession();
    const bool hasSession = session != nullptr;

    m_posterBox->setVisible(library != nullptr);
    // The second argument joins file hash and thumbnail epoch. The path stays the same when a
    // thumbnail is made anew, so this text is what tells the new picture from the old.
    if (library && !clip.id.isEmpty()) {
        m_thumbnail->setSource(QDir(library->rootPath()).filePath(QStringLiteral("thumbnails/") + clip.id
                                                                   + QStringLiteral(".jpg")),
                               clip.fileHash + QLatin1Char('|') + QString::number(m_store.thumbnailEpoch()));
    }
    // A refresh can come while the pointer rests on the poster, with no new enter event to follow,
    // so the button's visibility is worked out again from the pointer's place.
    m_openButton->setVisible(!m_isOpen && m_posterBox->underMouse());

    m_status->setBatch(ClipBatch(QList<MediaItem>{clip}));
    const ButtonState ai = aiButton(busy, library != nullptr);
    m_aiButton->setEnabled(ai.enabled);
    m_aiButton->setToolTip(ai.help);
    const ButtonState edit = editButton(busy);
    m_editButton->setVisible(!m_isOpen);
    m_editButton->setEnabled(edit.enabled);
    m_editButton->setToolTip(edit.help);

    const QString name = clip.name.isEmpty() ? clip.filename : clip.name;
    m_name->setToolTip(name);
    // The name may fill about two wrapped lines, less 24 for space lost at the line break: a label
    // 200 wide allows 376. The floor of 80 keeps a usable text, 136 wide, before the layout has
    // given the label its width. The tooltip holds the full name.
    const int width = qMax(80, m_name->width());
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideMiddle, width * 2 - 24));

    std::optional<AIState> state = clip.aiState ? fromRaw<AIState>(*clip.aiState) : std::nullopt;
    m_aiBox->setState(ids(), state, clip.aiError);
    // Shown only while the AI works on a clip and the store counts no described clip yet; the text
    // is put together only then.
    const bool taggingNote = busy && m_store.describedClipCount() == 0;
    if (taggingNote)
        m_taggingNote->setText(FirstTaggingNote::text(m_store.fields()));
    m_taggingNote->setVisible(taggingNote);
    m_tagOffer->setVisible(untouched(m_item) && !hasSession && library != nullptr);

    m_metadata->setEntry(m_item);
    // With no id there is nothing to look up, and the panel keeps the ids it had.
    if (!clip.id.isEmpty())
        m_properties->setItemIDs({clip.id});
    m_readyNote->setVisible(readyNudge(hasSession, clip, m_browser.sidebarCounts()));
    m_highlights->setEntry(m_item);
    m_close->setVisible(!m_isOpen);
    placeClose();
    // Comes after the name label was filled, and decides whether that label or the draft field is
    // seen.
    refreshDrafted();
}

// Compares the draft and the saved name and description with those the fields were built for, and
// rebuilds them only on a difference. refresh() runs on many signals, such as a change of the
// sidebar counts; building new fields each time would take cursor and focus from someone typing.
void SingleItemInspector::refreshDrafted()
{
    EditSession *session = m_browser.editSession();
    PropertyDraft *draft = session ? session->draft() : nullptr;
    const MediaItem &clip = m_item.clip;
    const bool drafted = draft != nullptr;
    const bool same = drafted == m_draftedShown && draft == m_shownDraft && clip.name == m_shownNameBase
                   && clip.description == m_shownDescriptionBase;
    // The panel and the read-only text are updated before the early return, so they follow each
    // refresh even when the fields stay.
    m_properties->setDraft(draft);
    m_properties->setEditable(session != nullptr);
    if (!drafted)
        m_description->setText(clip.description);
    if (same)
        return;
    m_draftedShown = drafted;
    m_shownDraft = draft;
    m_shownNameBase = clip.name;
    m_shownDescriptionBase = clip.description;
    // Deleting a widget also takes it out of its layout, and deleting null does nothing. The
    // pointers are cleared because without a draft no new fields replace them.
    delete m_nameField;
    m_nameField = nullptr;
    delete m_descriptionBox;
    m_descriptionBox = nullptr;
    m_name->setVisible(!drafted);
    m_description->setVisible(!drafted);
    if (drafted) {
        // The field works on the session's draft directly and gets the saved name beside it. A
        // change of that saved name is therefore one of the reasons to rebuild.
        m_nameField = new DraftNameField(*draft, clip.name, clip.filename, m_name->parentWidget());
        m_nameField->setFont(TextStyle::font(TextStyle::Style::Headline));
        m_nameBox->addWidget(m_nameField);
        m_descriptionBox = new DraftTextBox(*draft, clip.description, QStringLiteral("Description"), QString(), false,
                                            m_description->parentWidget());
        m_descriptionHolder->addWidget(m_descriptionBox);
    }
}

void SingleItemInspector::setPendingAI(const std::optional<QSet<QString>> &ids)
{
    AIDraftButton::setPending(*this, m_pendingAI, ids, m_store);
}

void SingleItemInspector::setPendingStatus(const std::optional<QSet<QString>> &ids)
{
    StatusConfirmation::confirmReset(m_store, ids, m_pendingStatus, this, window());
}

void SingleItemInspector::requestAI()
{
    AIDraftButton::request(ids(), m_store, [this](const QSet<QString> &asked) { setPendingAI(asked); });
}

// `edit` is true from the pencil button and false from "Open Clip" and a double-click. Before the
// first item the id is empty and there is no page to open.
void SingleItemInspector::openPage(bool edit)
{
    if (m_item.clip.id.isEmpty())
        return;
    WindowOpener::shared().openPageWindow(PageRequest{m_item.clip.id, edit});
}

void SingleItemInspector::reveal()
{
    if (!m_store.library())
        return;
    // When no path comes back, the command does nothing.
    if (const std::optional<QString> path = ClipContextMenu::revealPath(m_browser, m_item))
        Desktop::shared().revealInFileManager(*path);
}

// Deletes nothing itself: it only records the clip as a pending deletion in the browser state.
void SingleItemInspector::moveToTrash()
{
    m_browser.setPendingDeletion(BrowserState::PendingDeletion{ids()});
}

// Events pass on to the poster and the picture as usual; only a double-click that opened the clip
// is consumed.
bool SingleItemInspector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_posterBox || watched == m_thumbnail) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            m_openButton->setVisible(!m_isOpen);
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
            // Moving from the picture onto the button sends the picture a leave event. The button
            // is a child of the box, so the box still counts as under the mouse and the button
            // stays; hiding it here would make it impossible to click.
            if (!m_posterBox->underMouse())
                m_openButton->hide();
            break;
        case QEvent::MouseButtonDblClick:
            // In the clip's own window a double-click has nothing to open and is passed on.
            if (!m_isOpen) {
                openPage(false);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SingleItemInspector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeClose();
    const MediaItem &clip = m_item.clip;
    const QString name = clip.name.isEmpty() ? clip.filename : clip.name;
    // The text was shortened for the old width, so it is cut anew from the full name, by the same
    // formula as in refresh(); keep the two alike.
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideMiddle, qMax(80, m_name->width()) * 2 - 24));
}

// Keeps the button 2 from the top and right edges: a button 24 wide in a widget of 300 goes to x =
// 274. Raising it keeps it above the scroll area, which covers the whole widget.
void SingleItemInspector::placeClose()
{
    m_close->move(width() - m_close->width() - 2, 2);
    m_close->raise();
}

} // namespace frondel
