/*
 * Shows a library's properties in a list beside a sortable table of the chosen property's tags,
 * and turns clicks, keys and drops into LibraryStore calls. Two pieces of state steer it:
 * m_category, the chosen property's id, and m_selection, the chosen tags' ids; being ids, they
 * outlast model resets and sorting. The store's signals run refresh, refreshTable and
 * reloadCounts, which rebuild the widgets from the store and then restore the highlights from
 * those ids. m_syncing is set during that restoring so that the handlers for user selection ignore
 * it. Tag counts arrive by a separate read and are kept in m_counts.
 */
#include "Views/Properties/TagManagerView.h"

#include "Browser/SidebarCountsRead.h"
#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Support/Alerts.h"
#include "Support/PasteboardTypes.h"
#include "Support/TagPalette.h"
#include "Views/Common/ColorDot.h"
#include "Views/Common/PropertyTypeStyle.h"
#include "Views/Common/SymbolGlyphs.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Properties/FieldEditorSheet.h"
#include "Support/NameText.h"
#include "Views/Properties/PropertyHeader.h"
#include "Views/Properties/PropertyListModel.h"
#include "Views/Properties/PropertyListView.h"
#include "Views/Properties/ReorderPropertiesSheet.h"
#include "Views/Properties/TagEditorSheet.h"
#include "Views/Properties/TagNameCell.h"
#include "Views/Properties/TagSortProxy.h"
#include "Views/Properties/TagTableModel.h"
#include "Views/Properties/TagTableView.h"
#include "Views/Sheets/SchemaImportPresenter.h"
#include "Views/Sheets/SchemaImportSheet.h"

#include <QEvent>
#include <QKeySequence>
#include <algorithm>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace frondel {

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // HexArgb keeps the alpha channel of the colour, which a plain colour name would drop.
    line->setStyleSheet(QStringLiteral("color: %1;").arg(TextStyle::quaternary(parent->palette()).name(QColor::HexArgb)));
    return line;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(label, TextStyle::secondary(parent->palette()));
    return label;
}

QString quoted(const QString &name) { return QStringLiteral("“") + name + QStringLiteral("”"); }

// Tags without an id are left out, so the result can be shorter than the input.
QList<qint64> idsOf(const QList<FieldOption> &tags)
{
    QList<qint64> ids;
    for (const FieldOption &tag : tags) {
        if (tag.id)
            ids << *tag.id;
    }
    return ids;
}

// The property pane never gets narrower than its own minimum width nor than
// its contents need: the bar's buttons keep their whole labels in whatever
// font the application uses, also once the user drags the split.
class PropertyPane final : public QWidget
{
public:
    explicit PropertyPane(QWidget *parent) : QWidget(parent) {}

    QSize minimumSizeHint() const override
    {
        // expandedTo takes the larger value per dimension; the height of 0 leaves the height to
        // the contents.
        return QWidget::minimumSizeHint().expandedTo(QSize(TagManagerView::kPropertyPaneMinimum, 0));
    }
};

// What the empty table says a non-select property stores instead of tags.
QString valueKind(FieldType type)
{
    switch (type) {
    case FieldType::Boolean: return QStringLiteral("yes/no");
    case FieldType::Scale: return QStringLiteral("1–5");
    // refreshEmptyState asks for non-select types only, so a select type doesn't reach this
    // branch.
    default: return QStringLiteral("text");
    }
}

} // namespace

// Both panes are built before the first connection to the store, because refresh and refreshTable
// use the list, header, table, empty state and bar without checking that they exist.
TagManagerView::TagManagerView(LibraryStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTitleRow());
    column->addWidget(divider(this));

    m_splitter = new QSplitter(Qt::Horizontal, this);
    // Without this, dragging the handle past a pane's minimum width would collapse the pane to
    // nothing.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_splitter->addWidget(buildPropertyPane());
    m_splitter->addWidget(buildTagPane());
    // Extra width goes to the tag pane when the window grows; the property pane keeps its size.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // QSplitter treats these as proportions of its real width, so they needn't add up to it.
    m_splitter->setSizes({kPropertyPaneIdeal, 860 - kPropertyPaneIdeal});
    column->addWidget(m_splitter, 1);

    // The properties file's import preview shows over this page's window.
    new SchemaImportPresenter(store, this);

    // Another library's numbers never stand beside this one's tags.
    connect(&store, &LibraryStore::libraryChanged, this, [this]() { m_counts = SidebarCounts{}; });
    // Qt calls the slots of one signal in the order they were connected. On libraryChanged the
    // counts are therefore emptied first, then the page is redrawn, and the new counts are
    // requested last.
    connect(&store, &LibraryStore::catalogChanged, this, &TagManagerView::refresh);
    connect(&store, &LibraryStore::libraryChanged, this, &TagManagerView::refresh);
    connect(&store, &LibraryStore::revisionChanged, this, &TagManagerView::refreshTable);
    // Every write that changes which clips carry a tag republishes the
    // clips or the catalog.
    for (auto changed : {&LibraryStore::libraryChanged, &LibraryStore::catalogChanged, &LibraryStore::revisionChanged})
        connect(&store, changed, this, &TagManagerView::reloadCounts);
    // No property is chosen at this point, so this first pass hides the header and lists the tags
    // of all properties. showEvent then picks the first property.
    refresh();
}

TagManagerView::~TagManagerView()
{
    // Hiding commits a description still being typed, and the write's
    // notices come back to this page: hide while it is whole rather than
    // from QWidget's destructor.
    hide();
}

QWidget *TagManagerView::buildTitleRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    QFont titleFont = TextStyle::sized(15, QFont::Bold);
    auto *icon = new QLabel(row);
    // The icon is as tall as the title's line, so the two stay matched whatever the font's real
    // height is.
    const int side = QFontMetrics(titleFont).height();
    icon->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::Tag, palette().color(QPalette::WindowText)).pixmap(side, side));
    auto *title = new QLabel(QStringLiteral("Properties"), row);
    title->setFont(titleFont);
    auto *titleBox = new QHBoxLayout;
    titleBox->setSpacing(6);
    titleBox->addWidget(icon);
    titleBox->addWidget(title);
    layout->addLayout(titleBox);
    layout->addWidget(caption(QStringLiteral("Filled per clip — by the AI, or by you."), row));
    layout->addStretch(1);

    m_exportImport = new QToolButton(row);
    m_exportImport->setIcon(SymbolIcons::icon(SymbolIcons::Symbol::EllipsisCircle, palette().color(QPalette::WindowText)));
    m_exportImport->setIconSize(QSize(18, 18));
    m_exportImport->setText(QStringLiteral("Export / Import"));
    m_exportImport->setAccessibleName(QStringLiteral("Export / Import"));
    m_exportImport->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_exportImport->setAutoRaise(true);
    // The button has no action of its own: a plain click has to open the menu at once.
    m_exportImport->setPopupMode(QToolButton::InstantPopup);
    m_exportImport->setToolTip(QStringLiteral("Export the whole schema as properties.jsonc (with instructions) for "
                                              "editing by hand or by an AI, or import an edited file."));
    auto *menu = new QMenu(m_exportImport);
    // window() is asked when the action is triggered, not here, because the page may be put into
    // another window after it has been built.
    menu->addAction(QStringLiteral("Export Properties…"), this, [this]() { m_store.exportPropertySchema(window()); });
    menu->addAction(QStringLiteral("Import Properties…"), this,
                    [this]() { m_store.chooseAndPreviewPropertySchemaImport(window()); });
    m_exportImport->setMenu(menu);
    layout->addWidget(m_exportImport);
    return row;
}

QWidget *TagManagerView::buildPropertyPane()
{
    auto *pane = new PropertyPane(this);
    pane->setMaximumWidth(kPropertyPaneMaximum);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_listModel = new PropertyListModel(m_store, this);
    m_list = new PropertyListView(*m_listModel, pane);
    column->addWidget(m_list, 1);
    // A model reset drops the view's selection but leaves m_category alone, so the highlighted row
    // is restored from it. Otherwise the table would show a property that the list no longer
    // marks.
    connect(m_listModel, &QAbstractItemModel::modelReset, this, &TagManagerView::syncListSelection);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TagManagerView::onListSelectionChanged);
    // The row is turned into a field at the time of the click; a row that yields no field is
    // ignored.
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (const std::optional<Field> field = m_listModel->fieldAt(index.row()))
            openFieldEditor(*field);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &TagManagerView::onPropertyContextMenu);
    // Tags dragged from the table onto a property's row are filed under that property. The ids are
    // those dragIDs put together when the drag began.
    connect(m_list, &PropertyListView::tagIDsDropped, this, [this](int row, const QList<qint64> &ids) {
        if (const std::optional<Field> field = m_listModel->fieldAt(row))
            m_store.setFieldForTagIDs(*field, ids);
    });
    // The dragged positions are applied to the store's current list, and the store is handed the
    // complete new order rather than the single move.
    connect(m_list, &PropertyListView::moveRequested, this, [this](const QList<int> &positions, int to) {
        m_store.reorderFields(PropertyListModel::moved(m_store.fields(), positions, to));
    });

    column->addWidget(divider(pane));
    auto *bar = new QWidget(pane);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    m_newProperty = new QPushButton(SymbolIcons::icon(SymbolIcons::Symbol::Plus, palette().color(QPalette::ButtonText)),
                                    QStringLiteral("New Property…"), bar);
    connect(m_newProperty, &QPushButton::clicked, this, [this]() { openFieldEditor(std::nullopt); });
    row->addWidget(m_newProperty);
    m_reorderButton = new QPushButton(QStringLiteral("Reorder…"), bar);
    m_reorderButton->setToolTip(QStringLiteral("Put the properties in the order they show in the sidebar and the panels"));
    connect(m_reorderButton, &QPushButton::clicked, this, &TagManagerView::openReorder);
    row->addWidget(m_reorderButton);
    row->addStretch(1);
    for (QPushButton *button : {m_newProperty, m_reorderButton})
        button->setAutoDefault(false);
    column->addWidget(bar);
    return pane;
}

// Stacks the property header, the table with its empty state, and the bar for adding and changing
// tags. The handlers connected here look up the chosen property or tags when they run, so they
// needn't be connected again when the choice changes.
QWidget *TagManagerView::buildTagPane()
{
    auto *pane = new QWidget(this);
    pane->setMinimumWidth(kTagPaneMinimum);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new PropertyHeader(m_store, pane);
    // The field is looked up at the click: a copy captured here would go stale as soon as the
    // property is renamed or another one is chosen.
    m_header->onEdit = [this]() {
        if (const std::optional<Field> field = currentField())
            openFieldEditor(*field);
    };
    m_header->onDelete = [this]() {
        if (const std::optional<Field> field = currentField())
            confirmOrDeleteField(*field);
    };
    // Header and divider stay hidden until refresh finds a chosen property.
    m_header->hide();
    column->addWidget(m_header);
    m_headerDivider = divider(pane);
    m_headerDivider->hide();
    column->addWidget(m_headerDivider);

    m_tagModel = new TagTableModel(this);
    m_proxy = new TagSortProxy(this);
    // The table shows the rows of the proxy, whose order differs from that of the source model.
    // Code that starts from a table index therefore reads the tag's id through IdRole and doesn't
    // use the row number as a position in the store's list.
    m_proxy->setSourceModel(m_tagModel);
    m_table = new TagTableView(pane);
    m_table->setModel(m_proxy);
    m_table->setItemDelegateForColumn(TagTableModel::TagColumn, new TagNameCell(m_table));
    m_table->sortByColumn(TagTableModel::TagColumn, Qt::AscendingOrder);
    QHeaderView *columns = m_table->horizontalHeader();
    columns->setMinimumSectionSize(46);
    // The user can drag the tag column's width, the description takes what is left, and the item
    // count keeps its 60 pixels.
    columns->setSectionResizeMode(TagTableModel::TagColumn, QHeaderView::Interactive);
    columns->setSectionResizeMode(TagTableModel::DescriptionColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(TagTableModel::ItemsColumn, QHeaderView::Fixed);
    m_table->setColumnWidth(TagTableModel::TagColumn, 160);
    m_table->setColumnWidth(TagTableModel::ItemsColumn, 60);
    // The table asks for the ids when a drag starts, so the answer follows the selection of that
    // moment.
    m_table->dragIDs = [this](qint64 pressed) { return dragIDs(pressed); };
    // setModel gives a view a new selection model, so this connection has to come after it; one
    // made earlier would listen to the discarded selection model.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TagManagerView::onTableSelectionChanged);
    // New rows and a new sort order both move tags to other rows. In both cases the highlight is
    // rebuilt from the ids in m_selection.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &TagManagerView::syncTableSelection);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &TagManagerView::syncTableSelection);
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const qint64 id = index.data(TagTableModel::IdRole).toLongLong();
        // The tag is fetched from the store by id, so the editor starts from current values; an id
        // the store doesn't know opens nothing.
        if (const auto tag = m_store.tagsByID().constFind(id); tag != m_store.tagsByID().cend())
            openTagEditor(*tag);
    });
    connect(m_table, &TagTableView::deletePressed, this, [this]() {
        const QList<FieldOption> tags = targetTags();
        if (!tags.isEmpty())
            confirmDeleteTags(tags);
    });
    connect(m_table, &QWidget::customContextMenuRequested, this, &TagManagerView::onTableContextMenu);
    column->addWidget(m_table, 1);

    // The empty state lies over the table's rows and lets clicks through.
    m_empty = new QWidget(m_table->viewport());
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setAlignment(Qt::AlignCenter);
    emptyColumn->setSpacing(6);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyIcon);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setFont(TextStyle::sized(15, QFont::Bold));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyTitle);
    m_emptyDescription = new QLabel(m_empty);
    m_emptyDescription->setWordWrap(true);
    m_emptyDescription->setAlignment(Qt::AlignCenter);
    m_emptyDescription->setMaximumWidth(360);
    TextStyle::setColor(m_emptyDescription, TextStyle::secondary(palette()));
    emptyColumn->addWidget(m_emptyDescription, 0, Qt::AlignHCenter);
    // The overlay isn't in a layout of the viewport, so eventFilter has to watch the viewport's
    // resizes and stretch the overlay after them.
    m_table->viewport()->installEventFilter(this);

    column->addWidget(divider(pane));
    auto *bar = new QWidget(pane);
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(10, 10, 10, 10);
    barColumn->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_newTag = new QLineEdit(bar);
    m_newTag->setMaximumWidth(240);
    m_newTag->setClearButtonEnabled(false);
    // Typing withdraws the message about a name already in use and decides anew whether Add is
    // enabled. The lambda uses m_feedback and m_add, which are created further down; that works
    // because the text can't change before this method has finished.
    connect(m_newTag, &QLineEdit::textChanged, this, [this]() {
        m_feedback->clear();
        m_feedback->hide();
        refreshBar(currentField());
    });
    // Return and the Add button share addTag. Return works even while Add is disabled, so addTag
    // has to reject blank names itself.
    connect(m_newTag, &QLineEdit::returnPressed, this, &TagManagerView::addTag);
    row->addWidget(m_newTag);
    m_add = new QPushButton(QStringLiteral("Add"), bar);
    connect(m_add, &QPushButton::clicked, this, &TagManagerView::addTag);
    row->addWidget(m_add);
    row->addStretch(1);
    m_edit = new QPushButton(QStringLiteral("Edit…"), bar);
    m_edit->setToolTip(QStringLiteral("Rename, move or recolor the selected tag (or double-click it)"));
    connect(m_edit, &QPushButton::clicked, this, [this]() {
        // The editor handles a single tag. The count is checked here as well as in refreshBar,
        // because cbegin() of an empty set must not be dereferenced.
        if (m_selection.size() == 1) {
            if (const auto tag = m_store.tagsByID().constFind(*m_selection.cbegin()); tag != m_store.tagsByID().cend())
                openTagEditor(*tag);
        }
    });
    row->addWidget(m_edit);
    m_merge = new QPushButton(QStringLiteral("Merge…"), bar);
    m_merge->setToolTip(QStringLiteral("Combine the selected tags into one"));
    connect(m_merge, &QPushButton::clicked, this, [this]() { confirmMerge(targetTags()); });
    row->addWidget(m_merge);
    m_delete = new QPushButton(QStringLiteral("Delete"), bar);
    // NativeText writes the key the way the platform does, for instance as a symbol on macOS.
    m_delete->setToolTip(QStringLiteral("Delete the selected tags (%1)")
                             .arg(QKeySequence(Qt::Key_Backspace).toString(QKeySequence::NativeText)));
    connect(m_delete, &QPushButton::clicked, this, [this]() { confirmDeleteTags(targetTags()); });
    row->addWidget(m_delete);
    // If the page stands in a dialog, an auto-default button could be pressed by Return, which in
    // the new-tag field is meant to add a tag and do nothing else.
    for (QPushButton *button : {m_add, m_edit, m_merge, m_delete})
        button->setAutoDefault(false);
    barColumn->addLayout(row);
    m_feedback = new QLabel(bar);
    m_feedback->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(m_feedback, QColor(0xFF, 0x3B, 0x30));
    m_feedback->hide();
    barColumn->addWidget(m_feedback);
    column->addWidget(bar);
    return pane;
}

// --- State ---------------------------------------------------------------------

void TagManagerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Makes up for a read that reloadCounts put off while the page was hidden. Qt marks a widget
    // visible before it sends the show event, so reloadCounts goes ahead now.
    if (m_countsStale)
        reloadCounts();
    // The first property is chosen when the page comes on screen.
    if (!m_category && !m_store.fields().isEmpty() && m_store.fields().first().id)
        chooseField(*m_store.fields().first().id);
    else
        refresh();
}

// Switches the page to another property, or to none, which lists the tags of all properties. The
// list handler, showEvent, deleteField and the creation of a property all come through here.
void TagManagerView::chooseField(const std::optional<qint64> &fieldID)
{
    // Choosing the shown property again keeps the selected tags and just sets the list's highlight
    // right, as the view may have moved it.
    if (fieldID == m_category) {
        syncListSelection();
        return;
    }
    m_category = fieldID;
    // This has to happen before refresh. Ids kept from the previous property would have no visible
    // row, yet Delete and Merge would still act on them.
    m_selection.clear();
    refresh();
}

// Searches the store's current list on each call and returns a copy. The result is empty when
// nothing is chosen, and also when m_category holds the id of a property that has been deleted;
// refresh tells the two cases apart by looking at m_category.
std::optional<Field> TagManagerView::currentField() const
{
    if (!m_category)
        return std::nullopt;
    for (const Field &field : m_store.fields()) {
        // A field without an id compares as -1.
        if (field.id.value_or(-1) == *m_category)
            return field;
    }
    return std::nullopt;
}

// Selects tags from code. syncTableSelection silences the selection handler, which would otherwise
// update the buttons, so the bar is refreshed here explicitly.
void TagManagerView::setSelection(const QSet<qint64> &ids)
{
    m_selection = ids;
    syncTableSelection();
    refreshBar(currentField());
}

// isHidden reports whether the label itself was hidden, whereas isVisible would also be false
// while the whole page is off screen. The two methods below rely on the same difference.
QString TagManagerView::addFeedback() const { return m_feedback->isHidden() ? QString() : m_feedback->text(); }

bool TagManagerView::isHeaderShown() const { return !m_header->isHidden(); }

bool TagManagerView::isEmptyStateShown() const { return !m_empty->isHidden(); }

QString TagManagerView::emptyTitle() const { return m_emptyTitle->text(); }

QString TagManagerView::emptyDescription() const { return m_emptyDescription->text(); }

void TagManagerView::refresh()
{
    const std::optional<Field> field = currentField();
    // The list may have been rebuilt, so its highlight is set again even when the property is
    // unchanged.
    syncListSelection();
    if (field) {
        m_header->setField(*field);
        m_header->show();
        m_headerDivider->show();
    } else if (!m_header->isHidden()) {
        // The property is gone or no longer chosen: nothing left to save to.
        if (m_category)
            m_header->dropPending();
        // Text still pending in the header was dropped above only if m_category is set but matches
        // no property, which means the property was deleted.
        m_header->hide();
        m_headerDivider->hide();
    }
    // With fewer than two properties there is no order to change.
    m_reorderButton->setEnabled(m_store.fields().size() >= 2);
    // Also brings the empty state and the bar up to date, so refresh doesn't call those itself.
    refreshTable();
}

void TagManagerView::reloadCounts()
{
    // A hidden page reads when it shows again; the reads of a window's
    // sidebar asked for in the same turn are shared.
    m_countsStale = !isVisible();
    if (m_countsStale)
        return;
    // Numbers the read so that a late answer can be told from the newest one. If read 4 answers
    // after read 5 has been requested, 4 differs from m_countsRead and is ignored. The number goes
    // up before the check for a library, so an answer from a library that has since been closed is
    // ignored too.
    const quint64 generation = ++m_countsRead;
    if (!m_store.hasLibrary()) {
        m_counts = SidebarCounts{};
        refreshTable();
        return;
    }
    SidebarCountsRead::request(m_store.library()->database(), this, [this, generation](Result<SidebarCounts> result) {
        if (generation != m_countsRead)
            return;
        // A failed read shows no counts rather than old ones; the browsers'
        // own read of the same numbers reports the failure.
        SidebarCounts counts = result.hasValue() ? std::move(result).get() : SidebarCounts{};
        // Equal counts would rebuild the same rows, so the table is left alone. byTag is compared
        // by itself because the page uses no other part of the counts.
        if (counts.byTag == m_counts.byTag)
            return;
        m_counts = std::move(counts);
        refreshTable();
    });
}

void TagManagerView::refreshTable()
{
    // Lists the tags of the chosen property, or of all properties when none is chosen, each with
    // its item count. Selection, empty state and bar depend on the rows and are updated after
    // them.
    const QHash<qint64, int> &counts = m_counts.byTag;
    QList<TagTableModel::Row> rows;
    for (const FieldOption &tag : m_store.tags()) {
        if (m_category && tag.fieldId != *m_category)
            continue;
        // A tag without an id, or one missing from the counts, shows 0; this is also what appears
        // until the first read has answered.
        rows.append({tag, tag.id ? counts.value(*tag.id) : 0});
    }
    m_tagModel->setRows(rows);
    // Replacing the rows loses the table's highlight, so it is rebuilt from m_selection.
    syncTableSelection();
    const std::optional<Field> field = currentField();
    refreshEmptyState(field);
    refreshBar(field);
}

// Picks one of three messages, and the order of the tests matters. A property that holds plain
// values comes first, since tags can't be filed there at all; next comes a library whose tags lie
// elsewhere; last, a library without tags.
void TagManagerView::refreshEmptyState(const std::optional<Field> &field)
{
    const bool empty = m_tagModel->rowCount() == 0;
    m_empty->setVisible(empty);
    if (!empty)
        return;
    const int side = 44;
    // The pixmap has 88 by 88 pixels at a ratio of 2, so the painting below works in 44 by 44
    // units and stays sharp on high-density screens.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor quiet = TextStyle::tertiary(palette());
    // For a Boolean property named Done the text reads: “Done” stores a yes/no value per item
    // instead of a list of tags.
    if (field && !isSelect(field->type)) {
        m_emptyTitle->setText(QStringLiteral("No Options"));
        m_emptyDescription->setText(quoted(field->name) + QStringLiteral(" stores a ") + valueKind(field->type)
                                    + QStringLiteral(" value per item instead of a list of tags."));
        PropertyTypeStyle::icon(field->type).paint(&painter, QRect(0, 0, side, side));
    } else if (!m_store.tags().isEmpty()) {
        m_emptyTitle->setText(QStringLiteral("No Tags Here"));
        m_emptyDescription->setText(QStringLiteral("Drag tags onto this field to file them."));
        SymbolGlyphs::paint(painter, SymbolGlyphs::Symbol::Tray, QRectF(0, 0, side, side), quiet);
    } else {
        m_emptyTitle->setText(QStringLiteral("No Tags Yet"));
        m_emptyDescription->setText(QStringLiteral("Create your first tag below."));
        SymbolIcons::icon(SymbolIcons::Symbol::Tag, quiet).paint(&painter, QRect(0, 0, side, side));
    }
    // Painting has to end before the pixmap is handed to the label, as a pixmap shouldn't be
    // copied while a painter is active on it.
    painter.end();
    m_emptyIcon->setPixmap(pixmap);
    // Covers the viewport as it is now; eventFilter repeats this after later resizes.
    m_empty->setGeometry(m_table->viewport()->rect());
}

void TagManagerView::refreshBar(const std::optional<Field> &field)
{
    // False when no property is chosen, so a tag can be typed then too; addTag files it under the
    // loose Tags property.
    const bool valueProperty = field && !isSelect(field->type);
    m_newTag->setPlaceholderText(field ? QStringLiteral("New tag in “") + field->name + QStringLiteral("”…")
                                       : QStringLiteral("New tag…"));
    m_newTag->setEnabled(!valueProperty);
    // The same trimming as in addTag, so Add isn't offered for a name of blanks that addTag would
    // ignore.
    m_add->setEnabled(!valueProperty && !NameText::trimmed(m_newTag->text()).isEmpty());
    bool single = false;
    // m_selection can still hold the id of a tag that has been deleted, so a count of one isn't
    // enough to enable Edit.
    if (m_selection.size() == 1)
        single = m_store.tagsByID().contains(*m_selection.cbegin());
    m_edit->setEnabled(single);
    m_merge->setEnabled(m_selection.size() >= 2);
    m_delete->setEnabled(!m_selection.isEmpty());
}

bool TagManagerView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        m_empty->setGeometry(m_table->viewport()->rect());
    // The event is observed, not consumed: the table still has to handle its own resize.
    return QWidget::eventFilter(watched, event);
}

// Highlights the row of m_category, or nothing if the list has no such row.
void TagManagerView::syncListSelection()
{
    const int row = m_category ? m_listModel->rowOf(*m_category) : -1;
    // select and clearSelection emit selectionChanged before they return. Without the flag,
    // clearing the highlight because the row is missing would reach onListSelectionChanged, which
    // would take it for the user's choice and unset m_category.
    m_syncing = true;
    if (row >= 0)
        m_list->selectionModel()->select(m_listModel->index(row), QItemSelectionModel::ClearAndSelect);
    else
        m_list->selectionModel()->clearSelection();
    m_syncing = false;
}

void TagManagerView::onListSelectionChanged()
{
    if (m_syncing)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        chooseField(std::nullopt);
        return;
    }
    // If several rows are selected, the first one reported decides which property is shown.
    chooseField(selected.first().data(PropertyListModel::FieldIdRole).toLongLong());
}

// Rebuilds the table's highlight from m_selection and leaves m_selection as it is, so ids without
// a row at the moment are kept. The flag is needed for that: otherwise onTableSelectionChanged
// would overwrite the set with just the visible ids.
void TagManagerView::syncTableSelection()
{
    m_syncing = true;
    QItemSelection rows;
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        const QModelIndex index = m_proxy->index(r, 0);
        // The range runs from the first column to the last, because selectedRows reports a row
        // only when all its columns are selected.
        if (m_selection.contains(index.data(TagTableModel::IdRole).toLongLong()))
            rows.select(index, m_proxy->index(r, TagTableModel::ColumnCount - 1));
    }
    // The rows are gathered first and applied in one step, which replaces the old highlight with a
    // single change.
    m_table->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
}

void TagManagerView::onTableSelectionChanged()
{
    if (m_syncing)
        return;
    // The set is built anew from the highlighted rows, so ids of tags that have no row drop out
    // once the user changes the selection.
    QSet<qint64> ids;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        ids.insert(index.data(TagTableModel::IdRole).toLongLong());
    m_selection = ids;
    refreshBar(currentField());
}

// --- Tags ------------------------------------------------------------------------

void TagManagerView::addTag()
{
    // The trimmed name is used for both the duplicate check and the new tag.
    const QString name = NameText::trimmed(m_newTag->text());
    if (name.isEmpty())
        return;
    const std::optional<Field> field = currentField();
    if (field && !isSelect(field->type))
        return;
    // The property the tag would go to: the chosen one, else the loose Tags property. If that
    // doesn't exist yet, target stays empty and there is nothing to compare with.
    std::optional<qint64> target;
    if (field && field->id)
        target = field->id;
    else if (const std::optional<Field> tags = m_store.tagsField(); tags && tags->id)
        target = tags->id;
    if (target) {
        for (const FieldOption &tag : m_store.tags()) {
            // Names are compared within the target property alone, so the same name may exist in
            // another one. A match creates nothing: the message gives the name as stored, and the
            // existing tag is selected.
            if (tag.fieldId == *target && NameText::sameName(tag.name, name)) {
                m_feedback->setText(quoted(tag.name) + QStringLiteral(" is already in this property."));
                m_feedback->show();
                setSelection(tag.id ? QSet<qint64>{*tag.id} : QSet<qint64>());
                return;
            }
        }
    }
    m_feedback->clear();
    m_feedback->hide();
    // With no property chosen, no id is passed, and the store decides where the tag goes.
    m_store.createTag(name, field ? field->id : std::nullopt, QString());
    // Clearing emits textChanged, which also disables Add again through refreshBar.
    m_newTag->clear();
    // The new tag is the one of that name in the property it went to (the
    // chosen one, else the loose Tags property, which the store may just
    // have made), not a namesake elsewhere.
    std::optional<qint64> filedUnder = field ? field->id : std::nullopt;
    // tagsField is asked again instead of reusing target, which was worked out before createTag
    // and may have been empty.
    if (!filedUnder) {
        if (const std::optional<Field> tags = m_store.tagsField())
            filedUnder = tags->id;
    }
    for (const FieldOption &tag : m_store.tags()) {
        // An exact comparison suffices here, as the tag was created with precisely this name. If
        // no tag matches, the selection stays as it was.
        if (tag.name == name && filedUnder && tag.fieldId == *filedUnder) {
            if (tag.id)
                setSelection({*tag.id});
            break;
        }
    }
}

// Turns the selected ids into tags, in the store's order rather than the order of clicking. Ids
// whose tags are gone drop out, so the result can be shorter than m_selection or empty.
QList<FieldOption> TagManagerView::targetTags() const
{
    QList<FieldOption> tags;
    for (const FieldOption &tag : m_store.tags()) {
        if (tag.id && m_selection.contains(*tag.id))
            tags.append(tag);
    }
    return tags;
}

QList<qint64> TagManagerView::dragIDs(qint64 pressedID) const
{
    // Dragging a row outside the selection carries that tag alone. With 3, 5 and 8 selected and a
    // store order of 8, 3, 5, pressing 5 gives 8, 3, 5, while pressing 4 gives just 4.
    if (!m_selection.contains(pressedID))
        return {pressedID};
    QList<qint64> ids;
    for (const FieldOption &tag : m_store.tags()) {
        if (tag.id && m_selection.contains(*tag.id))
            ids << *tag.id;
    }
    // Selected ids whose tags are gone still travel; the store skips them.
    for (qint64 id : m_selection) {
        if (!ids.contains(id))
            ids << id;
    }
    return ids;
}

// The returned object has no parent: the caller takes ownership, usually by handing it to a QDrag.
QMimeData *TagManagerView::dragData(qint64 pressedID) const
{
    auto *data = new QMimeData;
    data->setData(PasteboardTypes::kTagIds, PasteboardTypes::tagIdsJson(dragIDs(pressedID)));
    return data;
}

// Builds the context menu for the given tags. Its actions hold copies of the tags and ids, so they
// act on what the menu was opened for even if the selection changes meanwhile. The menu belongs to
// parent.
QMenu *TagManagerView::rowMenu(const QSet<qint64> &ids, QWidget *parent)
{
    QList<FieldOption> tags;
    for (const FieldOption &tag : m_store.tags()) {
        if (tag.id && ids.contains(*tag.id))
            tags.append(tag);
    }
    const QList<qint64> tagIDs = idsOf(tags);
    auto *menu = new QMenu(parent);
    // Name, property and description are edited for one tag at a time; colour and property can be
    // set for several at once.
    if (tags.size() == 1) {
        const FieldOption tag = tags.first();
        menu->addAction(QStringLiteral("Edit Tag…"), this, [this, tag]() { openTagEditor(tag); });
        menu->addSeparator();
    }
    QMenu *colors = menu->addMenu(QStringLiteral("Color"));
    for (const TagPalette::Swatch &swatch : TagPalette::swatches()) {
        const QString hex = swatch.color;
        colors->addAction(ColorDot::icon(QColor(hex)), swatch.name, this,
                          [this, hex, tagIDs]() { m_store.setColor(hex, tagIDs); });
    }
    colors->addSeparator();
    // std::nullopt takes the colour away, in contrast to the palette entries above, which pass a
    // colour text.
    colors->addAction(QStringLiteral("None"), this, [this, tagIDs]() { m_store.setColor(std::nullopt, tagIDs); });
    QMenu *fields = menu->addMenu(QStringLiteral("Field"));
    // Offers select properties alone, since the others store a plain value instead of tags.
    for (const Field &field : m_store.selectFields())
        fields->addAction(field.name, this, [this, field, tagIDs]() { m_store.setFieldForTagIDs(field, tagIDs); });
    // Also covers the case where none of the ids matches a tag; the action then does nothing.
    if (tags.size() < 2) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Delete Tag…"), this, [this, tags]() {
            if (!tags.isEmpty())
                confirmDeleteTags(tags);
        });
    } else {
        const QString count = QString::number(tags.size());
        menu->addAction(QStringLiteral("Merge ") + count + QStringLiteral(" Tags…"), this,
                        [this, tags]() { confirmMerge(tags); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Delete ") + count + QStringLiteral(" Tags…"), this,
                        [this, tags]() { confirmDeleteTags(tags); });
    }
    return menu;
}

void TagManagerView::onTableContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_table->indexAt(pos);
    if (!index.isValid())
        return;
    const qint64 id = index.data(TagTableModel::IdRole).toLongLong();
    // A right-click inside the selection opens the menu for the whole selection; outside it, for
    // the clicked row alone.
    const QSet<qint64> ids = m_selection.contains(id) ? m_selection : QSet<qint64>{id};
    QMenu *menu = rowMenu(ids, this);
    // popup returns at once, so the menu can't be deleted here; it deletes itself on closing
    // instead of piling up under the page.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A scroll area reports this position relative to its viewport, so it is mapped from there and
    // not from the table, whose header would shift it.
    menu->popup(m_table->viewport()->mapToGlobal(pos));
}

QString TagManagerView::deleteTitle(const QList<FieldOption> &tags)
{
    if (tags.size() == 1)
        return QStringLiteral("Delete “") + tags.first().name + QStringLiteral("”?");
    return QStringLiteral("Delete ") + QString::number(tags.size()) + QStringLiteral(" Tags?");
}

QString TagManagerView::deleteMessage(const QList<FieldOption> &tags) const
{
    // Everything the delete removes, archived clips included, read from the
    // library; the table's counts leave archived clips out.
    const QList<qint64> ids = idsOf(tags);
    qint64 total = 0;
    // If the store can't give a number, the sum of the counts shown in the table stands in.
    if (const std::optional<qint64> stored = m_store.tagAssignmentCount(ids)) {
        total = *stored;
    } else {
        for (qint64 id : ids)
            total += m_counts.byTag.value(id);
    }
    if (total == 0)
        return QStringLiteral("Not applied to any items.");
    const QString plural = total == 1 ? QString() : QStringLiteral("s");
    if (tags.size() == 1)
        return QStringLiteral("This removes the tag from ") + QString::number(total) + QStringLiteral(" item") + plural
               + QStringLiteral(". The files themselves aren't touched.");
    // For several tags the total counts assignments, not items: an item carrying two of the tags
    // counts twice. Three tags with 7 assignments give: This removes 7 tag assignments across your
    // library.
    return QStringLiteral("This removes ") + QString::number(total) + QStringLiteral(" tag assignment") + plural
           + QStringLiteral(" across your library. The files themselves aren't touched.");
}

void TagManagerView::confirmDeleteTags(const QList<FieldOption> &tags)
{
    if (tags.isEmpty())
        return;
    Alerts::Alert alert;
    alert.style = Alerts::Style::Confirmation;
    alert.title = deleteTitle(tags);
    alert.message = deleteMessage(tags);
    alert.buttons = {{tags.size() == 1 ? QStringLiteral("Delete Tag")
                                       : QStringLiteral("Delete ") + QString::number(tags.size()) + QStringLiteral(" Tags"),
                      Alerts::Role::Destructive},
                     {QStringLiteral("Cancel"), Alerts::Role::Cancel}};
    // run returns the index of the pressed button. Delete is button 0, so a different result
    // leaves the tags alone.
    if (Alerts::shared().run(alert, window()) != 0)
        return;
    m_store.deleteTags(idsOf(tags));
    // The deleted ids would otherwise stay in m_selection and keep Delete enabled.
    setSelection({});
}

void TagManagerView::confirmMerge(const QList<FieldOption> &tags)
{
    if (tags.isEmpty())
        return;
    Alerts::Alert alert;
    alert.style = Alerts::Style::Confirmation;
    alert.title = QStringLiteral("Merge ") + QString::number(tags.size()) + QStringLiteral(" Tags");
    alert.message = QStringLiteral("Every item tagged with any of these will carry the tag you keep; the others are "
                                   "deleted.");
    // One button per tag, in the order of the list, so the button's index is also the tag's index.
    // With three tags, 0 to 2 keep the tag at that place and 3 is Cancel, which the range check
    // below turns away.
    for (const FieldOption &tag : tags)
        alert.buttons.append({QStringLiteral("Keep “") + tag.name + QStringLiteral("”"), Alerts::Role::Default});
    alert.buttons.append({QStringLiteral("Cancel"), Alerts::Role::Cancel});
    const int chosen = Alerts::shared().run(alert, window());
    if (chosen < 0 || chosen >= tags.size())
        return;
    const FieldOption kept = tags[chosen];
    // The store gets the full list including the tag that is kept, and is told separately which
    // one that is.
    m_store.mergeTags(tags, kept);
    setSelection(kept.id ? QSet<qint64>{*kept.id} : QSet<qint64>());
}

// --- Properties ------------------------------------------------------------------

QMenu *TagManagerView::propertyMenu(const Field &field, QWidget *parent)
{
    // The actions hold their own copy of the field, since the caller's may be gone by the time one
    // is chosen.
    auto *menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Edit Property…"), this, [this, field]() { openFieldEditor(field); });
    menu->addAction(QStringLiteral("Delete Property"), this, [this, field]() { confirmOrDeleteField(field); });
    return menu;
}

void TagManagerView::onPropertyContextMenu(const QPoint &pos)
{
    // Below the last row indexAt gives an invalid index, whose row is -1; no field is found and no
    // menu opens.
    const std::optional<Field> field = m_listModel->fieldAt(m_list->indexAt(pos).row());
    if (!field)
        return;
    QMenu *menu = propertyMenu(*field, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_list->viewport()->mapToGlobal(pos));
}

void TagManagerView::confirmOrDeleteField(const Field &field)
{
    // Counted from the store's full tag list, not from the table, which may be showing another
    // property.
    const qsizetype tagCount = field.id ? std::count_if(m_store.tags().cbegin(), m_store.tags().cend(),
                                                        [&](const FieldOption &tag) { return tag.fieldId == *field.id; })
                                        : 0;
    // A question is asked only if tags would have to move. A property with plain values, or a
    // select property without tags, is deleted straight away.
    if (!isSelect(field.type) || tagCount == 0) {
        deleteField(field);
        return;
    }
    Alerts::Alert alert;
    alert.style = Alerts::Style::Confirmation;
    alert.title = QStringLiteral("Delete “") + field.name + QStringLiteral("”?");
    alert.message = QStringLiteral("Its tags aren't deleted — they move to the Tags property.");
    alert.buttons = {{QStringLiteral("Delete Property"), Alerts::Role::Destructive},
                     {QStringLiteral("Cancel"), Alerts::Role::Cancel}};
    if (Alerts::shared().run(alert, window()) == 0)
        deleteField(field);
}

void TagManagerView::deleteField(const Field &field)
{
    // Noted before the deletion, so the answer can't depend on what the page does in response to
    // it.
    const bool shown = m_category && *m_category == field.id.value_or(-1);
    m_store.deleteField(field);
    if (!shown)
        return;
    // Read after the deletion, so the first entry is a property that remains. If none is left, the
    // page falls back to no choice.
    const QList<Field> &fields = m_store.fields();
    if (!fields.isEmpty() && fields.first().id)
        chooseField(*fields.first().id);
    else
        chooseField(std::nullopt);
}

// --- Sheets ------------------------------------------------------------------------

void TagManagerView::openFieldEditor(const std::optional<Field> &field)
{
    // At most one editor is open: an earlier one is closed without saving before its pointer is
    // replaced.
    if (m_fieldEditor)
        m_fieldEditor->reject();
    FieldEditorSheet::SaveAction save;
    if (field) {
        // The sheet's values are written over a copy of the whole field, so that what the sheet
        // doesn't edit, such as the id, reaches updateField unchanged.
        const Field original = *field;
        save = [this, original](const FieldEditorSheet::Values &v) {
            Field copy = original;
            copy.name = NameText::trimmed(v.name);
            copy.type = v.type;
            copy.description = v.description;
            copy.scaleSymbol = v.scaleSymbol;
            copy.aiMode = v.aiMode;
            copy.multiline = v.multiline;
            m_store.updateField(copy);
        };
    } else {
        save = [this](const FieldEditorSheet::Values &v) {
            m_store.createField(v.name, v.type, v.description, v.scaleSymbol, v.aiMode, v.multiline);
            // Show the new property, or the one that already had the name.
            const QString name = NameText::trimmed(v.name);
            // The store's list is searched right after createField, so the new property has to be
            // in it when that call returns. If no property has the name, the page stays where it
            // is.
            for (const Field &created : m_store.fields()) {
                if (created.name == name) {
                    if (created.id)
                        chooseField(*created.id);
                    break;
                }
            }
        };
    }
    m_fieldEditor = new FieldEditorSheet(field, std::move(save), this);
    // open shows the sheet window-modally and returns at once; the result comes later through the
    // save callback.
    m_fieldEditor->open();
}

void TagManagerView::openTagEditor(const FieldOption &tag)
{
    if (m_tagEditor)
        m_tagEditor->reject();
    // The callback runs long after this method has returned, so it needs its own copy and not the
    // caller's reference. updateTag receives this earlier state along with the new values.
    const FieldOption original = tag;
    m_tagEditor = new TagEditorSheet(
        m_store, tag,
        [this, original](const TagEditorSheet::Values &v) {
            m_store.updateTag(original, v.name, v.fieldId, v.colorHex, v.description);
        },
        this);
    m_tagEditor->open();
}

FieldEditorSheet *TagManagerView::fieldEditor() const { return m_fieldEditor; }

TagEditorSheet *TagManagerView::tagEditor() const { return m_tagEditor; }

ReorderPropertiesSheet *TagManagerView::reorderSheet() const { return m_reorder; }

void TagManagerView::openReorder()
{
    // As with the other two sheets, one that is still open is dismissed before a new one takes its
    // place.
    if (m_reorder)
        m_reorder->reject();
    m_reorder = new ReorderPropertiesSheet(m_store, this);
    m_reorder->open();
}

} // namespace frondel
