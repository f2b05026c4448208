/*
 * Builds the dialog that sets up a new library and keeps its widgets in step with a
 * NewLibraryModel it owns. Input goes one way: clicks and typing call the model, and the model's
 * signals bring the result back through refreshState and rebuildList, which redraw from the model
 * rather than keep a second copy of its state. The dialog starts with a form pane and widens to
 * show a draft pane when the model says so. The constructor must build both panes, the footer and
 * the toast before the first refresh, because refreshState touches widgets from each of them.
 * Import previews and creation errors open as separate dialogs at the end of a refresh.
 */
#include "Views/Sheets/NewLibrarySheet.h"

#include "Support/Alerts.h"
#include "Views/Common/ChangePill.h"
#include "Views/Common/FlowLayout.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Sheets/ImportPreviewSheet.h"
#include "Views/Sheets/ProposedPropertyRow.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace frondel {

namespace {

using Style = TextStyle::Style;
using PhaseKind = NewLibraryModel::Phase::Kind;
// Marks trouble: a folder problem, the failure text, or a message flagged as an error.
const QColor kOrange(0xFF, 0x95, 0x00);

// Wraps by default, so long sentences fit the pane. Labels that share a row with other widgets
// turn wrapping off afterwards. Without a colour the label keeps the palette's own.
QLabel *text(const QString &value, Style style, QWidget *parent, const std::optional<QColor> &color = std::nullopt)
{
    auto *label = new QLabel(value, parent);
    label->setFont(TextStyle::font(style));
    label->setWordWrap(true);
    if (color)
        TextStyle::setColor(label, *color);
    return label;
}

QLabel *fieldLabel(const QString &title, QWidget *parent)
{
    auto *label = new QLabel(title, parent);
    label->setFont(TextStyle::sized(10, QFont::DemiBold));
    TextStyle::setColor(label, TextStyle::secondary());
    // The 10 pixels above set the label apart from the previous field and leave it close to its
    // own, which the column's spacing alone would not do.
    label->setContentsMargins(0, 10, 0, 0);
    return label;
}

QPushButton *link(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFlat(true);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return would then
    // press whichever one has focus. The sheet turns this off on its buttons and picks the default
    // in rebuildFooter.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(TextStyle::font(Style::Caption));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: palette(link); padding: 0 1px; }"
                                         "QPushButton:disabled { color: palette(mid); }"));
    return button;
}

QPlainTextEdit *editor(int height, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setFixedHeight(height);
    // Tab moves on to the next field instead of typing a tab character, so the keyboard can leave
    // the editor.
    edit->setTabChangesFocus(true);
    edit->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { border: 1px solid rgba(128,128,128,90); border-radius: 6px; padding: 4px; }"));
    return edit;
}

// A placeholder over an editor's top-leading corner that lets clicks through.
QLabel *placeholderOver(QPlainTextEdit *edit, const QString &value)
{
    // The label is a child of the editor and sits in no layout, so its position and width are set
    // by hand here, and refreshState adjusts its size when the text changes.
    auto *label = new QLabel(value, edit);
    label->setFont(TextStyle::font(Style::Body));
    label->setWordWrap(true);
    TextStyle::setColor(label, TextStyle::tertiary());
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setContentsMargins(9, 5, 9, 5);
    label->move(0, 0);
    label->setFixedWidth(400);
    return label;
}

// Shows that an editor is locked by drawing it at 60% opacity. It changes only the look;
// refreshState sets read-only separately.
void dim(QWidget *widget, bool dimmed)
{
    if (!dimmed) {
        // Passing null removes the effect and deletes it, since a widget owns its graphics effect.
        // Calling this on a widget with no effect does nothing.
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.6);
    // The widget takes ownership and deletes the effect it had before, so repeated calls while
    // locked do not pile effects up.
    widget->setGraphicsEffect(effect);
}

// A grey bar of a placeholder row.
QWidget *bar(int width, QWidget *parent)
{
    auto *b = new QFrame(parent);
    b->setFixedSize(width, 10);
    b->setStyleSheet(QStringLiteral("background: rgba(128,128,128,70); border-radius: 4px;"));
    return b;
}

// Stands in for a property that is still being drafted: a title bar with a short one at the right,
// a long line, then four bars of uneven width like a row of tags.
QWidget *skeletonRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("skeletonRow"));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto *first = new QHBoxLayout;
    first->addWidget(bar(120, row));
    first->addStretch(1);
    first->addWidget(bar(70, row));
    column->addLayout(first);
    column->addWidget(bar(260, row));
    auto *third = new QHBoxLayout;
    third->setSpacing(6);
    for (int w : {48, 64, 40, 72})
        third->addWidget(bar(w, row));
    third->addStretch(1);
    column->addLayout(third);
    return row;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    return line;
}

// Shortens a path under the home folder for display. With home at /home/me, /home/me/Clips becomes
// ~/Clips and /home/me itself becomes ~. Use the result only as text, because the file functions
// do not expand the tilde.
QString tildePath(const QString &path)
{
    const QString home = QDir::homePath();
    // The slash is part of the test so that a sibling such as /home/media is not taken for a path
    // inside /home/me.
    if (path == home || path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace

// The request is copied into m_request and then moved into the model, so the copy has to come
// first. Members are initialised in the order the class declares them, not the order written here,
// so m_request must stay declared before m_model.
NewLibrarySheet::NewLibrarySheet(LibraryStore &store, LibraryStore::NewLibraryRequest request,
                                 std::unique_ptr<NewLibraryDrafter> drafter, QWidget *parent)
    : QDialog(parent), m_request(request),
      m_model(std::make_unique<NewLibraryModel>(store, std::move(request), std::move(drafter)))
{
    setObjectName(QStringLiteral("newLibrarySheet"));
    setWindowTitle(QStringLiteral("New Library"));
    // Blocks only the parent window while the sheet is up.
    setWindowModality(Qt::WindowModal);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(0);
    auto *panes = new QHBoxLayout;
    panes->setSpacing(0);
    m_formPane = new QWidget(this);
    buildForm(m_formPane);
    // Aligned to the top, so the shorter pane keeps its natural height instead of being stretched
    // to match the other.
    panes->addWidget(m_formPane, 0, Qt::AlignTop);
    m_divider = new QFrame(this);
    static_cast<QFrame *>(m_divider)->setFrameShape(QFrame::VLine);
    m_divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    auto *dividerHolder = new QHBoxLayout;
    dividerHolder->setContentsMargins(20, 0, 20, 0);
    dividerHolder->addWidget(m_divider);
    panes->addLayout(dividerHolder);
    m_draftPane = new QWidget(this);
    buildDraftPane(m_draftPane);
    panes->addWidget(m_draftPane, 1, Qt::AlignTop);
    outer->addLayout(panes);
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("footer"));
    auto *footerHolder = new QVBoxLayout;
    footerHolder->setContentsMargins(0, 14, 0, 0);
    footerHolder->addWidget(m_footer);
    outer->addLayout(footerHolder);
    // Starts empty and is attached to m_footer by the constructor argument. rebuildFooter casts
    // this layout to QHBoxLayout without a check, so it has to stay one.
    new QHBoxLayout(m_footer);
    m_footer->layout()->setContentsMargins(0, 0, 0, 0);

    // The toast floats over the content: it belongs to no layout, and placeToast positions it
    // whenever it is shown or the dialog changes size.
    m_toast = new QLabel(this);
    m_toast->setObjectName(QStringLiteral("toast"));
    m_toast->setFont(TextStyle::font(Style::Callout));
    m_toast->setStyleSheet(QStringLiteral("QLabel { background: palette(window); border: 1px solid rgba(128,128,128,90);"
                                          " border-radius: 14px; padding: 7px 14px; }"));
    m_toast->hide();

    // Ctrl+Return works in the about editor too, where Return types a line.
    auto *go = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(go, &QShortcut::activated, this, [this]() {
        // The same three conditions that show and enable the Continue button. The shortcut lives
        // on the dialog rather than on that button, so it has to test them itself or it could
        // start a draft in another phase.
        if (m_model->phase().kind == PhaseKind::Idle && m_model->properties().isEmpty() && m_model->canContinue())
            m_model->generate();
    });

    // These connections come after the panes are built and before restore, so a signal sent while
    // restoring finds the widgets in place.
    connect(m_model.get(), &NewLibraryModel::stateChanged, this, [this]() { refreshState(); });
    connect(m_model.get(), &NewLibraryModel::listChanged, this, [this]() { rebuildList(); });
    // The dialog's result is Accepted whenever the model asks to close, including after a cancel,
    // so a caller cannot tell the two apart from the result code.
    connect(m_model.get(), &NewLibraryModel::closeRequested, this, [this]() { done(QDialog::Accepted); });
    connect(m_model.get(), &NewLibraryModel::focusRequested, this, [this](const NewLibraryModel::Focus &focus) {
        switch (focus.kind) {
        case NewLibraryModel::Focus::Kind::About:
            m_about->setFocus();
            break;
        case NewLibraryModel::Focus::Kind::Description:
            m_description->setFocus();
            break;
        case NewLibraryModel::Focus::Kind::Refine:
            m_refineField->setFocus();
            break;
        case NewLibraryModel::Focus::Kind::PropertyName:
            // An unknown card yields a null row and is ignored. The focus call waits for the next
            // turn of the event loop, and having the row as its context drops the call if the row
            // is deleted before then.
            if (ProposedPropertyRow *r = m_rows.value(focus.card))
                QTimer::singleShot(0, r, [r]() { r->focusName(); });
            break;
        }
    });
    connect(m_model.get(), &NewLibraryModel::descriptionArrived, this, [this]() {
        // Fades newly arrived description text in over a quarter of a second. The effect belongs
        // to the editor and the animation to the effect, so if another effect replaces this one
        // the animation goes with it and cannot write to a deleted object.
        auto *effect = new QGraphicsOpacityEffect(m_description);
        m_description->setGraphicsEffect(effect);
        auto *fade = new QVariantAnimation(effect);
        fade->setDuration(250);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant &v) { effect->setOpacity(v.toReal()); });
        // Removing the effect at the end lets the editor paint directly again, and leaves
        // graphicsEffect null, which refreshState tests.
        connect(fade, &QVariantAnimation::finished, m_description, [this]() { m_description->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });

    m_model->restore();
    m_wide = !m_model->wide(); // force the first layout
    refreshState();
    // refreshState rebuilds the list only when the phase differs from m_listPhase, so this call
    // makes sure the first list is filled whatever that field started as.
    rebuildList();
}

NewLibrarySheet::~NewLibrarySheet() = default;

// The width the sheet is heading for. It is already the final value while the widening animation
// runs, when width still reports a step in between.
int NewLibrarySheet::targetWidth() const { return m_targetWidth; }

// Esc and the window's close button both end up here in a QDialog. The base version is
// deliberately not called: the model decides, and the dialog closes only when closeRequested comes
// back.
void NewLibrarySheet::reject() { m_model->cancel(); }

// Builds the left pane. Labels whose text depends on the model are created empty and filled by
// refreshState.
void NewLibrarySheet::buildForm(QWidget *pane)
{
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(text(QStringLiteral("New Library"), Style::Headline, pane));
    auto *intro = text(QStringLiteral("One folder: your originals, thumbnails and the index live inside it."),
                       Style::Callout, pane, TextStyle::secondary());
    intro->setContentsMargins(0, 0, 0, 8);
    column->addWidget(intro);

    column->addWidget(fieldLabel(QStringLiteral("Folder"), pane));
    auto *folderRow = new QFrame(pane);
    folderRow->setObjectName(QStringLiteral("folderRow"));
    folderRow->setStyleSheet(QStringLiteral("#folderRow { background: rgba(128,128,128,40); border-radius: 6px; }"));
    auto *folderLine = new QHBoxLayout(folderRow);
    folderLine->setContentsMargins(8, 5, 8, 5);
    folderLine->setSpacing(8);
    auto *icon = new QLabel(folderRow);
    icon->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::Folder, TextStyle::secondary()).pixmap(16, 16));
    folderLine->addWidget(icon);
    m_folderPath = new QLabel(folderRow);
    m_folderPath->setObjectName(QStringLiteral("folderPath"));
    m_folderPath->setMinimumWidth(40);
    // With an ignored width the path text has no say in the layout, so a long path cannot push the
    // pane wider. refreshState elides it to fit.
    m_folderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderLine->addWidget(m_folderPath, 1);
    folderLine->addSpacing(8);
    m_folderButton = new QPushButton(folderRow);
    m_folderButton->setObjectName(QStringLiteral("chooseFolder"));
    m_folderButton->setAutoDefault(false);
    connect(m_folderButton, &QPushButton::clicked, this, [this]() { m_model->chooseFolder(this); });
    folderLine->addWidget(m_folderButton);
    column->addWidget(folderRow);
    m_folderCaption = text(QString(), Style::Caption, pane);
    m_folderCaption->setObjectName(QStringLiteral("folderCaption"));
    column->addWidget(m_folderCaption);

    column->addWidget(fieldLabel(QStringLiteral("What will this library hold?"), pane));
    m_about = editor(78, pane);
    m_about->setObjectName(QStringLiteral("about"));
    m_aboutPlaceholder = placeholderOver(
        m_about, QStringLiteral("The footage, who is in it, and what it is for. The tags come back in your words."));
    // Passes the whole text to the model on each edit. When it is over the limit, the model's own
    // text is written back into the editor, so both hold the same string.
    connect(m_about, &QPlainTextEdit::textChanged, this, [this]() {
        const QString typed = m_about->toPlainText();
        m_model->setAbout(typed);
        if (typed.size() > NewLibraryModel::kMaxAboutLength) {
            // Without the block, setPlainText would emit textChanged and run this handler again
            // from inside itself.
            const QSignalBlocker block(m_about);
            m_about->setPlainText(m_model->about());
            // setPlainText puts the cursor at the start, so it is moved back to the end where
            // typing can go on.
            m_about->moveCursor(QTextCursor::End);
        }
    });
    column->addWidget(m_about);
    column->addWidget(text(QStringLiteral("Used when auto-tagging with AI, and to write the description and properties of your library."),
                           Style::Caption, pane, TextStyle::tertiary()));
    m_aboutCount = text(QString(), Style::Caption2, pane, TextStyle::tertiary());
    m_aboutCount->setObjectName(QStringLiteral("aboutCount"));
    column->addWidget(m_aboutCount);

    // Examples, import links and the key hint help only before there is a draft, so they share one
    // container that setWide hides in a single call.
    m_narrowExtras = new QWidget(pane);
    auto *extras = new QVBoxLayout(m_narrowExtras);
    extras->setContentsMargins(0, 2, 0, 0);
    extras->setSpacing(0);
    auto *exampleBox = new QWidget(m_narrowExtras);
    auto *flow = new FlowLayout(exampleBox, 5);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &example : NewLibraryModel::examples()) {
        auto *button = new QPushButton(example, exampleBox);
        button->setObjectName(QStringLiteral("example"));
        button->setAutoDefault(false);
        button->setFont(TextStyle::font(Style::Caption));
        connect(button, &QPushButton::clicked, this, [this, example]() {
            // Replaces whatever was typed. Signals are not blocked here on purpose: textChanged
            // carries the example to the model through the handler above.
            m_about->setPlainText(example);
            m_about->setFocus();
            m_about->moveCursor(QTextCursor::End);
        });
        flow->addWidget(button);
    }
    // The flow wraps; the box asks for the height of its rows at the narrow
    // pane's width, which the dialog's layout would not ask for itself.
    exampleBox->setMinimumHeight(flow->heightForWidth(kNarrowWidth - 40));
    extras->addWidget(exampleBox);
    auto *start = new QHBoxLayout;
    start->setContentsMargins(0, 10, 0, 0);
    start->setSpacing(4);
    start->addWidget(text(QStringLiteral("Or start from"), Style::Caption, m_narrowExtras, TextStyle::tertiary()));
    auto *fromFile = link(QStringLiteral(u"a properties.jsonc\u2026"), m_narrowExtras);
    connect(fromFile, &QPushButton::clicked, this, [this]() { m_model->chooseFileToImport(this); });
    start->addWidget(fromFile);
    start->addWidget(text(QStringLiteral("or"), Style::Caption, m_narrowExtras, TextStyle::tertiary()));
    auto *fromLibrary = link(QStringLiteral(u"another library\u2026"), m_narrowExtras);
    connect(fromLibrary, &QPushButton::clicked, this, [this]() { m_model->chooseLibraryToCopy(this); });
    start->addWidget(fromLibrary);
    start->addStretch(1);
    // The labels come from text and would wrap into narrow columns in this row. The trailing
    // stretch has no widget, and qobject_cast returns null for it as it does for the buttons, so
    // both are skipped.
    for (int i = 0; i < start->count(); ++i) {
        if (auto *l = qobject_cast<QLabel *>(start->itemAt(i)->widget()))
            l->setWordWrap(false);
    }
    extras->addLayout(start);
    auto *keys = text(QStringLiteral(u"Ctrl+Return continue \u00B7 Esc cancel"), Style::Caption2, m_narrowExtras,
                      TextStyle::quaternary());
    keys->setContentsMargins(0, 8, 0, 0);
    extras->addWidget(keys);
    column->addWidget(m_narrowExtras);
}

// Builds the right pane: description, property list, and below them the status line or the refine
// bar. Everything is created once, and refreshState chooses which parts the current phase shows.
void NewLibrarySheet::buildDraftPane(QWidget *pane)
{
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(text(QStringLiteral("Description"), Style::Headline, pane));
    column->addWidget(text(QStringLiteral("What the AI reads before it tags a clip. Written from what you said; edit it as you like."),
                           Style::Callout, pane, TextStyle::secondary()));
    m_description = editor(84, pane);
    m_description->setObjectName(QStringLiteral("description"));
    // The text is left empty because it depends on whether the model is writing; refreshState
    // supplies it. The width is raised from the helper's 400 to suit this wider pane.
    m_descriptionPlaceholder = placeholderOver(m_description, QString());
    m_descriptionPlaceholder->setFixedWidth(560);
    // Works like the handler on the about editor: the model gets the text first, and an overlong
    // edit is replaced by what the model holds, with signals blocked so that the handler does not
    // run again.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this]() {
        const QString typed = m_description->toPlainText();
        m_model->setLibraryDescription(typed);
        if (typed.size() > NewLibraryModel::kMaxDescriptionLength) {
            const QSignalBlocker block(m_description);
            m_description->setPlainText(m_model->libraryDescription());
        }
    });
    column->addWidget(m_description);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 12, 0, 0);
    header->addWidget(text(QStringLiteral("Properties"), Style::Headline, pane));
    header->addStretch(1);
    m_fileMenu = new QToolButton(pane);
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));
    m_fileMenu->setText(QStringLiteral(u"\u22EF"));
    m_fileMenu->setAutoRaise(true);
    m_fileMenu->setPopupMode(QToolButton::InstantPopup);
    m_fileMenu->setToolTip(QStringLiteral("Import a properties.jsonc, copy another library's properties, or save this draft as a file"));
    auto *menu = new QMenu(m_fileMenu);
    // The menu is filled each time it opens, so the recent libraries and the state of the Save
    // entry are current without a refresh having to maintain them.
    connect(menu, &QMenu::aboutToShow, this, [this, menu]() {
        menu->clear();
        menu->addAction(QStringLiteral(u"Import properties.jsonc\u2026"), this, [this]() { m_model->chooseFileToImport(this); });
        QMenu *copy = menu->addMenu(QStringLiteral("Copy from Another Library"));
        for (const QString &path : m_model->recentLibraries()) {
            copy->addAction(QFileInfo(path).fileName(), this, [this, path]() { m_model->copyProperties(path); });
        }
        // A separator is wanted only between recent libraries and the chooser, so an empty list
        // gets none.
        if (!m_model->recentLibraries().isEmpty())
            copy->addSeparator();
        copy->addAction(QStringLiteral(u"Choose Library\u2026"), this, [this]() { m_model->chooseLibraryToCopy(this); });
        menu->addSeparator();
        QAction *save = menu->addAction(QStringLiteral(u"Save as properties.jsonc\u2026"), this, [this]() { m_model->saveAs(this); });
        // A draft that counts no properties has nothing worth writing to a file, so Save stays
        // disabled.
        save->setEnabled(SchemaDraft::counts(m_model->properties()).properties > 0);
    });
    m_fileMenu->setMenu(menu);
    header->addWidget(m_fileMenu);
    column->addLayout(header);
    auto *hint = text(QStringLiteral("Each property holds the tags the AI can pick from."), Style::Callout, pane,
                      TextStyle::secondary());
    hint->setContentsMargins(0, 0, 0, 4);
    column->addWidget(hint);

    // Takes the place of the property list in the Failed phase. Its help text names the ways
    // forward that need no network.
    m_failedBox = new QFrame(pane);
    m_failedBox->setObjectName(QStringLiteral("failedBox"));
    m_failedBox->setStyleSheet(QStringLiteral(
        "#failedBox { background: rgba(128,128,128,40); border: 1px solid rgba(128,128,128,90); border-radius: 8px; }"));
    auto *failed = new QVBoxLayout(m_failedBox);
    failed->setContentsMargins(16, 16, 16, 16);
    failed->setSpacing(6);
    auto *wrong = text(QStringLiteral("Something went wrong."), Style::Callout, m_failedBox);
    QFont wrongFont = wrong->font();
    wrongFont.setWeight(QFont::DemiBold);
    wrong->setFont(wrongFont);
    failed->addWidget(wrong);
    // Filled by refreshState from the failure text of the phase.
    m_failedText = text(QString(), Style::Callout, m_failedBox, kOrange);
    failed->addWidget(m_failedText);
    auto *failedHelp = text(QStringLiteral(u"Your description is kept either way. Import a properties file or copy another "
                                           u"library's from the \u22EF menu; those need no network. Properties can also be "
                                           u"added any time in Settings \u203A Properties."),
                            Style::Caption, m_failedBox, TextStyle::secondary());
    failedHelp->setContentsMargins(0, 4, 0, 0);
    failed->addWidget(failedHelp);
    column->addWidget(m_failedBox);

    m_list = new QScrollArea(pane);
    m_list->setObjectName(QStringLiteral("propertyList"));
    // The content widget follows the width of the viewport, so rows wrap inside it. That is why
    // the horizontal scroll bar can be off without cutting rows short.
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMinimumHeight(kListMinHeight);
    m_list->setMaximumHeight(kListMaxHeight);
    m_list->setStyleSheet(QStringLiteral(
        "#propertyList { background: rgba(128,128,128,25); border: 1px solid rgba(128,128,128,90); border-radius: 8px; }"));
    auto *content = new QWidget(m_list);
    content->setObjectName(QStringLiteral("propertyListContent"));
    // rebuildList empties and refills this column, while the content widget around it stays for
    // the life of the sheet.
    m_listColumn = new QVBoxLayout(content);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(0);
    m_list->setWidget(content);
    column->addWidget(m_list);

    m_status = new QWidget(pane);
    auto *status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 8, 0, 0);
    status->setSpacing(8);
    auto *spinner = new QProgressBar(m_status);
    // A range from 0 to 0 makes the bar a busy indicator, as the length of a draft is not known in
    // advance.
    spinner->setRange(0, 0);
    spinner->setFixedSize(40, 8);
    spinner->setTextVisible(false);
    status->addWidget(spinner);
    status->addWidget(text(QStringLiteral("Drafting from your description. Properties land as they're written."),
                           Style::Caption, m_status, TextStyle::tertiary()),
                      1);
    column->addWidget(m_status);

    m_refineBar = new QWidget(pane);
    auto *refine = new QVBoxLayout(m_refineBar);
    refine->setContentsMargins(0, 8, 0, 0);
    refine->setSpacing(6);
    auto *refineLine = new QHBoxLayout;
    refineLine->setSpacing(6);
    m_refineField = new QLineEdit(m_refineBar);
    m_refineField->setObjectName(QStringLiteral("refineField"));
    m_refineField->setPlaceholderText(QStringLiteral(
        u"Ask for a change: \u201Ca property for lighting\u201D, \u201Cfewer exercise tags\u201D, \u201Cin Spanish\u201D"));
    // textEdited fires only for changes made by the user, unlike textChanged. When refreshState
    // writes the model's note into the field, it is therefore not sent back to the model.
    connect(m_refineField, &QLineEdit::textEdited, this, [this](const QString &t) { m_model->setRefineNote(t); });
    connect(m_refineField, &QLineEdit::returnPressed, this, [this]() { m_model->refine(); });
    refineLine->addWidget(m_refineField, 1);
    m_refineButton = new QPushButton(QStringLiteral("Refine"), m_refineBar);
    m_refineButton->setObjectName(QStringLiteral("refineButton"));
    m_refineButton->setAutoDefault(false);
    connect(m_refineButton, &QPushButton::clicked, this, [this]() { m_model->refine(); });
    refineLine->addWidget(m_refineButton);
    refine->addLayout(refineLine);
    m_messageLine = new QWidget(m_refineBar);
    m_messageLine->setObjectName(QStringLiteral("messageLine"));
    // Left empty here. refreshState fills it with change pills and a note when the model has a
    // message.
    new QHBoxLayout(m_messageLine);
    m_messageLine->layout()->setContentsMargins(0, 0, 0, 0);
    m_messageLine->layout()->setSpacing(6);
    refine->addWidget(m_messageLine);
    m_refineHint = text(QStringLiteral(u"Click a tag for its meaning, colour and property \u00B7 Alt+Up Alt+Down in a "
                                       u"property's name moves it"),
                        Style::Caption2, m_refineBar, TextStyle::quaternary());
    refine->addWidget(m_refineHint);
    column->addWidget(m_refineBar);
}

// Switches between the narrow form and the wide two-pane layout. Panes change at once, and only
// the width of the dialog is animated.
void NewLibrarySheet::setWide(bool wide)
{
    // refreshState calls this on each state change, so an unchanged value must cost nothing and
    // must not restart the animation. The constructor seeds m_wide with the opposite value to get
    // past this check once.
    if (wide == m_wide)
        return;
    m_wide = wide;
    m_divider->setVisible(wide);
    m_draftPane->setVisible(wide);
    m_narrowExtras->setVisible(!wide);
    if (wide)
        m_formPane->setFixedWidth(kFormWidth);
    else {
        // Undoes setFixedWidth, which pins both the minimum and the maximum. Resetting just one
        // would leave the form limited to its wide-layout width.
        m_formPane->setMinimumWidth(0);
        m_formPane->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    const int from = width();
    m_targetWidth = wide ? kWideWidth : kNarrowWidth;
    // Before the sheet is first shown, as in the call from the constructor, there is nothing to
    // animate, so it takes its final width directly.
    if (!isVisible()) {
        setFixedWidth(m_targetWidth);
        return;
    }
    auto *grow = new QVariantAnimation(this);
    grow->setDuration(kWidenMs);
    grow->setEasingCurve(QEasingCurve::InOutCubic);
    grow->setStartValue(from);
    grow->setEndValue(m_targetWidth);
    // Each step fixes the width again, so the dialog is pinned to the animated value and ends
    // pinned to the target. The user cannot drag it wider or narrower.
    connect(grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setFixedWidth(v.toInt()); });
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

// Brings the widgets in line with the model. It can run at any time and as often as needed, since
// it reads the full state rather than what changed. Text fields are written only when they differ,
// to leave the cursor alone while someone types.
void NewLibrarySheet::refreshState()
{
    const NewLibraryModel &m = *m_model;
    setWide(m.wide());

    // Folder.
    if (m.folder()) {
        const QFontMetrics metrics(m_folderPath->font());
        // The row is as wide as the form when wide, or as the dialog less its two 20-pixel margins
        // when narrow. Taking off 170 leaves the space for the path beside the icon and the
        // button.
        const int room = (m.wide() ? kFormWidth : kNarrowWidth - 40) - 170;
        // Eliding in the middle keeps both the start of the path and the folder's name readable.
        // The tooltip has the full path.
        m_folderPath->setText(metrics.elidedText(tildePath(*m.folder()), Qt::ElideMiddle, room));
        m_folderPath->setToolTip(*m.folder());
        TextStyle::setColor(m_folderPath, TextStyle::secondary());
    } else {
        m_folderPath->setText(QStringLiteral("No folder chosen yet"));
        TextStyle::setColor(m_folderPath, TextStyle::tertiary());
    }
    m_folderButton->setText(m.folder() ? QStringLiteral(u"Change\u2026") : QStringLiteral(u"Choose\u2026"));
    const QString problem = m.folderProblem();
    // A problem takes over the caption, so the description of the library or the prompt to choose
    // a folder shows only when there is none.
    if (!problem.isEmpty()) {
        m_folderCaption->setText(problem);
        TextStyle::setColor(m_folderCaption, kOrange);
    } else {
        m_folderCaption->setText(
            m.folder() ? QStringLiteral(u"The library is \u201C") + QFileInfo(*m.folder()).fileName()
                             + QStringLiteral(u"\u201D: the folder holds its originals, thumbnails and index.")
                       : QStringLiteral("Choose or create an empty folder. It becomes the library and gives it its name."));
        TextStyle::setColor(m_folderCaption, TextStyle::tertiary());
    }

    // About.
    if (m_about->toPlainText() != m.about()) {
        const QSignalBlocker block(m_about);
        m_about->setPlainText(m.about());
    }
    m_aboutPlaceholder->setVisible(m.about().isEmpty());
    // The draft is written from this text, so it may not change while a draft or a description is
    // under way.
    const bool aboutLocked = m.phase().kind == PhaseKind::Generating || m.describing();
    m_about->setReadOnly(aboutLocked);
    dim(m_about, aboutLocked);
    // The counter stays hidden until the limit is near: 599 characters show nothing, 600 show "600
    // of 800".
    m_aboutCount->setVisible(m.about().size() >= 600);
    m_aboutCount->setText(QString::number(m.about().size()) + QStringLiteral(" of 800"));

    // Description.
    if (m_description->toPlainText() != m.libraryDescription()) {
        const QSignalBlocker block(m_description);
        m_description->setPlainText(m.libraryDescription());
    }
    m_descriptionPlaceholder->setText(
        m.describing() ? QStringLiteral(u"Writing\u2026")
                       : QStringLiteral("Nothing yet. What you wrote on the left is saved as the description unless you "
                                        "write one here."));
    // No layout manages the label, so it has to be resized by hand after its text changes between
    // one word and two sentences.
    m_descriptionPlaceholder->adjustSize();
    m_descriptionPlaceholder->setVisible(m.libraryDescription().isEmpty());
    const bool descriptionLocked = m.describing() || m.phase().kind == PhaseKind::Generating;
    m_description->setReadOnly(descriptionLocked);
    if (!m_description->graphicsEffect() || descriptionLocked)
        dim(m_description, descriptionLocked);

    // Draft pane by phase.
    const PhaseKind phase = m.phase().kind;
    // The failure box and the list are never shown together. The refine bar needs a draft at rest,
    // so it is hidden both while generating and after a failure.
    m_failedBox->setVisible(phase == PhaseKind::Failed);
    m_failedText->setText(QStringLiteral(u"\u26A0 ") + m.phase().failure);
    m_list->setVisible(phase != PhaseKind::Failed);
    m_status->setVisible(phase == PhaseKind::Generating);
    m_refineBar->setVisible(phase == PhaseKind::Idle || phase == PhaseKind::Ready);
    if (m_refineField->text() != m.refineNote())
        m_refineField->setText(m.refineNote());
    m_refineField->setEnabled(!m.refining());
    m_refineButton->setText(m.refining() ? QStringLiteral(u"Refining\u2026") : QStringLiteral("Refine"));
    // A note of nothing but spaces counts as empty and leaves the button disabled.
    m_refineButton->setEnabled(!m.refining() && !m.refineNote().trimmed().isEmpty());
    QLayout *line = m_messageLine->layout();
    // The line is emptied and built anew on each refresh. takeAt hands over the layout item, which
    // must be deleted, but deleting the item does not delete the widget in it.
    while (QLayoutItem *item = line->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (const auto &message = m.message()) {
        // A pill appears only for a count above zero. With 3 added, 0 changed and 1 removed, the
        // line shows "+3 new" and "−1 removed" before the note.
        if (message->diff.added > 0)
            line->addWidget(new ChangePill(QStringLiteral("+") + QString::number(message->diff.added) + QStringLiteral(" new"),
                                           ChangePill::green(), m_messageLine));
        if (message->diff.changed > 0)
            line->addWidget(new ChangePill(QString::number(message->diff.changed) + QStringLiteral(" changed"),
                                           ChangePill::orange(), m_messageLine));
        if (message->diff.removed > 0)
            line->addWidget(new ChangePill(QStringLiteral(u"\u2212") + QString::number(message->diff.removed)
                                               + QStringLiteral(" removed"),
                                           ChangePill::red(), m_messageLine));
        auto *note = text(message->text, Style::Caption, m_messageLine,
                          message->isError ? kOrange : TextStyle::secondary());
        note->setObjectName(QStringLiteral("messageText"));
        // Holds the note to two lines, with 2 pixels to spare. At a line spacing of 15 pixels the
        // cap is 32.
        note->setMaximumHeight(QFontMetrics(note->font()).lineSpacing() * 2 + 2);
        // The cast is needed because addWidget with a stretch factor belongs to box layouts, not
        // to QLayout.
        static_cast<QHBoxLayout *>(line)->addWidget(note, 1);
    }
    m_messageLine->setVisible(m.message().has_value());
    // Hint and message share the same place, so one shows exactly when the other does not.
    m_refineHint->setVisible(!m.message().has_value());

    rebuildFooter();
    // The list's tail (placeholders or "+ Add property") follows the phase.
    if (int(phase) != m_listPhase) {
        m_listPhase = int(phase);
        rebuildList();
    }

    // Toast.
    m_toast->setVisible(m.toast().has_value());
    if (m.toast()) {
        m_toast->setText(*m.toast());
        placeToast();
    }

    // Both calls are repeated on each refresh and guard themselves against opening a second
    // dialog.
    showPreviewIfNeeded();
    showCreationErrorIfNeeded();
}

// Lays the list out again in the model's order: a row and a divider for each card, then
// placeholders, the add link and the built-in description. Row widgets are matched to cards by id
// and reused, so a reorder or an insertion does not recreate the rows already there.
void NewLibrarySheet::rebuildList()
{
    QHash<QUuid, ProposedPropertyRow *> keep;
    while (QLayoutItem *item = m_listColumn->takeAt(0)) {
        QWidget *w = item->widget();
        auto *row = qobject_cast<ProposedPropertyRow *>(w);
        // Only property rows are worth keeping. Dividers, placeholders, the add link and the
        // built-in row are cheap and are made again, as is a second row with an id already kept.
        if (row && !keep.contains(row->cardID())) {
            keep.insert(row->cardID(), row);
            row->hide();
        } else if (w) {
            w->deleteLater();
        }
        delete item;
    }
    QWidget *content = m_list->widget();
    m_rows.clear();
    for (const ProposedProperty &card : m_model->properties()) {
        // take also removes the entry, so what remains in the hash after the loop is exactly the
        // rows whose cards are gone. It returns null for a card that has no row yet.
        ProposedPropertyRow *row = keep.take(card.id);
        if (!row)
            row = new ProposedPropertyRow(*m_model, card.id, content);
        else
            row->refresh();
        m_rows.insert(card.id, row);
        m_listColumn->addWidget(row);
        row->show();
        m_listColumn->addWidget(divider(content));
    }
    // These rows are already out of the layout and hidden. Deletion waits for the event loop
    // because the rebuild may have been set off from inside one of them.
    for (ProposedPropertyRow *gone : std::as_const(keep))
        gone->deleteLater();
    const int skeletons = m_model->skeletonRows();
    for (int i = 0; i < skeletons; ++i) {
        m_listColumn->addWidget(skeletonRow(content));
        m_listColumn->addWidget(divider(content));
    }
    // Properties cannot be added by hand while the draft is still being written, so the link is
    // absent in that phase.
    if (m_model->phase().kind != PhaseKind::Generating) {
        auto *add = link(QStringLiteral("+ Add property"), content);
        add->setObjectName(QStringLiteral("addProperty"));
        add->setFont(TextStyle::font(Style::Callout));
        // The style from link is kept and a second rule added. Of two equal selectors the later
        // wins, so the padding becomes 10 pixels and the border and colour stay.
        add->setStyleSheet(add->styleSheet() + QStringLiteral("QPushButton { text-align: left; padding: 10px; }"));
        connect(add, &QPushButton::clicked, this, [this]() { m_model->addProperty(); });
        m_listColumn->addWidget(add);
        m_listColumn->addWidget(divider(content));
    }
    // This row does not come from the model's properties. It closes the list in each phase and,
    // drawn at 70% opacity with no controls, reads as something that cannot be edited.
    auto *builtIn = new QWidget(content);
    builtIn->setObjectName(QStringLiteral("descriptionRow"));
    auto *builtInColumn = new QVBoxLayout(builtIn);
    builtInColumn->setContentsMargins(10, 10, 10, 10);
    builtInColumn->setSpacing(2);
    auto *first = new QHBoxLayout;
    auto *title = text(QStringLiteral("Description"), Style::Callout, builtIn);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    first->addWidget(title);
    first->addStretch(1);
    auto *badge = new QLabel(QStringLiteral("BUILT IN"), builtIn);
    badge->setFont(TextStyle::sized(10, QFont::DemiBold));
    TextStyle::setColor(badge, TextStyle::tertiary());
    first->addWidget(badge);
    builtInColumn->addLayout(first);
    builtInColumn->addWidget(text(QStringLiteral("A few sentences about each clip, written by the AI from what it sees. "
                                                 "Always there; search and Ask read it first."),
                                  Style::Caption, builtIn, TextStyle::secondary()));
    auto *fade = new QGraphicsOpacityEffect(builtIn);
    fade->setOpacity(0.7);
    builtIn->setGraphicsEffect(fade);
    m_listColumn->addWidget(builtIn);
    // Takes up the spare height, so a short list stays at the top of the scroll area.
    m_listColumn->addStretch(1);
}

// Replaces the footer buttons with the set for the current phase. It runs on each refresh, so
// nothing may hold a pointer to a footer button for longer than that.
void NewLibrarySheet::rebuildFooter()
{
    auto *row = static_cast<QHBoxLayout *>(m_footer->layout());
    while (QLayoutItem *item = row->takeAt(0)) {
        // A click on one of these buttons can change the model and lead back here while that
        // button is still handling the click. Deleting it at once would destroy it under its own
        // handler, so deleteLater is used.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const NewLibraryModel &m = *m_model;
    const PhaseKind phase = m.phase().kind;
    auto button = [this](const QString &title, const char *name) {
        auto *b = new QPushButton(title, m_footer);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    auto cancel = [&]() {
        QPushButton *b = button(QStringLiteral("Cancel"), "cancelButton");
        connect(b, &QPushButton::clicked, this, [this]() { m_model->cancel(); });
        return b;
    };
    // Continue is offered only while there is nothing drafted. An idle model that already has
    // properties, such as after an import, falls through to the last branch and can create the
    // library.
    if (phase == PhaseKind::Idle && m.properties().isEmpty()) {
        row->addStretch(1);
        row->addWidget(cancel());
        QPushButton *go = button(QStringLiteral("Continue"), "continueButton");
        go->setDefault(true);
        go->setEnabled(m.canContinue());
        // The tooltip explains a disabled button when the text is blank, and otherwise says what
        // the click will do.
        go->setToolTip(m.about().trimmed().isEmpty()
                           ? QStringLiteral("Say what the library will hold first")
                           : QStringLiteral("The AI writes the description out and drafts the properties and tags from "
                                            "what you wrote (Ctrl+Return)"));
        connect(go, &QPushButton::clicked, this, [this]() { m_model->generate(); });
        row->addWidget(go);
    } else if (phase == PhaseKind::Generating) {
        row->addStretch(1);
        row->addWidget(cancel());
        // Present but disabled while drafting, so the user sees which step comes next. Cancel is
        // the one button that works.
        QPushButton *create = button(QStringLiteral("Create Library"), "createButton");
        create->setEnabled(false);
        row->addWidget(create);
    } else if (phase == PhaseKind::Failed) {
        // Placed at the far left, away from Try Again, which is the default. It needs no draft,
        // but canCreate still has to agree.
        QPushButton *without = button(QStringLiteral("Create without AI"), "createWithoutAIButton");
        without->setFlat(true);
        without->setStyleSheet(QStringLiteral("QPushButton { border: none; color: palette(link); }"
                                              "QPushButton:disabled { color: palette(mid); }"));
        without->setEnabled(m.canCreate());
        without->setToolTip(QStringLiteral("Make the library now, with what you wrote as its description and no properties"));
        connect(without, &QPushButton::clicked, this, [this]() { m_model->create(); });
        row->addWidget(without);
        row->addStretch(1);
        row->addWidget(cancel());
        QPushButton *retry = button(QStringLiteral("Try Again"), "tryAgainButton");
        retry->setDefault(true);
        connect(retry, &QPushButton::clicked, this, [this]() { m_model->generate(); });
        row->addWidget(retry);
    } else {
        auto *count = text(m.countLabel(), Style::Caption, m_footer, TextStyle::tertiary());
        count->setObjectName(QStringLiteral("countLabel"));
        // A wrapping label beside a stretch could be squeezed into several short lines.
        count->setWordWrap(false);
        row->addWidget(count);
        row->addStretch(1);
        row->addWidget(cancel());
        QPushButton *create = button(QStringLiteral("Create Library"), "createButton");
        create->setDefault(true);
        create->setEnabled(m.canCreate());
        connect(create, &QPushButton::clicked, this, [this]() { m_model->create(); });
        row->addWidget(create);
    }
}

// Centres the toast near the bottom of the sheet. In a sheet of 600 by 500, a toast of 200 by 32
// goes to x 200 and y 406, which is 500 less 62 less 32.
void NewLibrarySheet::placeToast()
{
    // The size has to follow the current text first, because both coordinates are worked out from
    // it.
    m_toast->adjustSize();
    m_toast->move((width() - m_toast->width()) / 2, height() - 62 - m_toast->height());
    // Keeps the toast above siblings that would otherwise be drawn over it.
    m_toast->raise();
}

void NewLibrarySheet::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The widening animation resizes the sheet at each step, so a visible toast is centred again
    // as it goes. A hidden one is placed by refreshState when it appears.
    if (m_toast->isVisible())
        placeToast();
}

// Opens the preview of an import once. While m_previewSheet is set, later refreshes return here
// even though the model still holds the preview.
void NewLibrarySheet::showPreviewIfNeeded()
{
    const auto &preview = m_model->importPreview();
    if (!preview || m_previewSheet)
        return;
    // A copy, because the callback runs later, when the reference into the model may no longer
    // lead to the same preview.
    const NewLibraryModel::ImportPreview shown = *preview;
    auto *sheet = new ImportPreviewSheet(shown, [this, shown]() { m_model->apply(shown); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_previewSheet = sheet;
    // finished is emitted however the preview is closed, so the model's preview is dismissed after
    // an apply as well as after a cancel. The pointer is cleared first, so a refresh caused by the
    // dismissal does not see a sheet that is already closing.
    connect(sheet, &QDialog::finished, this, [this]() {
        m_previewSheet = nullptr;
        m_model->dismissImportPreview();
    });
    // open returns at once, unlike exec, so the refresh that led here can finish while the preview
    // is up.
    sheet->open();
}

void NewLibrarySheet::showCreationErrorIfNeeded()
{
    if (!m_model->creationError() || m_alertShowing)
        return;
    // Set now rather than when the alert runs, so further refreshes before the timer fires do not
    // queue a second alert for the same error.
    m_alertShowing = true;
    // Next turn: the alert is modal, and the click that failed is still
    // being handled.
    QTimer::singleShot(0, this, [this]() {
        Alerts::Alert alert;
        alert.title = QStringLiteral("Couldn't Create Library");
        // The error is read when the timer fires, not when it was set, and may have been cleared
        // by then. value_or gives an empty message in that case instead of reading an empty
        // optional.
        alert.message = m_model->creationError().value_or(QString());
        alert.buttons = {{QStringLiteral("OK"), Alerts::Role::Cancel}};
        Alerts::shared().run(alert, this);
        m_alertShowing = false;
        // The flag is already down at this point, so an error left in the model would bring the
        // alert up again at the next refresh.
        m_model->clearCreationError();
    });
}

} // namespace frondel
