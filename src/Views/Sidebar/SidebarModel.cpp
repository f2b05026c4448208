/*
 * Presents the store's catalog and the browser's counts as a tree of sidebar rows. rebuild() lays
 * all rows out in one vector, m_nodes, where a row's position is its id and is what a QModelIndex
 * carries as internalId; nodes refer to their parent and children by the same numbers. A catalog
 * change rebuilds the whole tree. Counts are not kept in the nodes: data() asks count() each time,
 * so a count change normally needs only dataChanged. It needs a rebuild when the hint about
 * untagged clips has to appear or go.
 */
#include "Views/Sidebar/SidebarModel.h"

#include "Browser/BrowserState.h"
#include "Query/ClipQuery.h"
#include "Store/LibraryStore.h"
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Models/SavedView.h"
#include "Models/ScaleSymbol.h"
#include "Support/TagPalette.h"

#include <algorithm>
#include <functional>

namespace frondel {

namespace {

QColor typeColor(FieldType type)
{
    switch (type) {
    case FieldType::MultiSelect:
        return QColor(0x34, 0xc7, 0x59); // green
    case FieldType::SingleSelect:
        return QColor(0xaf, 0x52, 0xde); // purple
    case FieldType::Boolean:
        return QColor(0x00, 0x7a, 0xff); // blue
    case FieldType::Scale:
        return QColor(0xff, 0xcc, 0x00); // yellow
    case FieldType::Text:
        // rebuild() leaves Text fields out, so the grey below is just a fallback.
        break;
    }
    return QColor(Qt::gray);
}

// The glyph and colour of a scale step; an empty glyph for numbers.
std::pair<QString, QColor> scaleGlyph(ScaleSymbol symbol)
{
    switch (symbol) {
    case ScaleSymbol::Star:
        return {QStringLiteral("★"), QColor(0xff, 0xcc, 0x00)};
    case ScaleSymbol::Heart:
        return {QStringLiteral("♥"), QColor(0xff, 0x2d, 0x55)};
    case ScaleSymbol::Flame:
        return {QStringLiteral("▲"), QColor(0xff, 0x95, 0x00)};
    case ScaleSymbol::Bolt:
        return {QStringLiteral("ϟ"), QColor(0x32, 0xad, 0xe6)};
    case ScaleSymbol::Dumbbell:
        return {QStringLiteral("■"), QColor(0x00, 0xc7, 0xbe)};
    case ScaleSymbol::Dot:
        return {QStringLiteral("●"), QColor(Qt::gray)};
    case ScaleSymbol::Number:
        break;
    }
    return {QString(), QColor()};
}

// The tag's dot colour; an invalid colour draws the hollow circle.
QColor tagColor(const FieldOption &tag)
{
    return TagPalette::color(tag.colorHex).value_or(QColor());
}

} // namespace

SidebarModel::SidebarModel(LibraryStore &store, BrowserState &browser, QObject *parent)
    : QAbstractItemModel(parent), m_store(store), m_browser(browser)
{
    rebuild();
    connect(&m_store, &LibraryStore::catalogChanged, this, [this] { rebuild(); });
    connect(&m_store, &LibraryStore::describedClipCountChanged, this, [this] { countsChanged(); });
    connect(&m_browser, &BrowserState::sidebarCountsChanged, this, [this] { countsChanged(); });
}

// Appends a node as the last child of `parent` and returns its id. The parent is looked up by
// number again after push_back, because growing the vector may move the nodes and leave a
// reference dangling. For example, the three shelves are nodes 1 to 3, so "Views" becomes node 4
// at row 3, and its first child becomes node 5 at row 0.
int SidebarModel::add(int parent, Node node)
{
    node.parent = parent;
    node.row = int(m_nodes[size_t(parent)].children.size());
    m_nodes.push_back(std::move(node));
    const int id = int(m_nodes.size()) - 1;
    m_nodes[size_t(parent)].children.push_back(id);
    return id;
}

bool SidebarModel::nothingTaggedYet() const
{
    if (m_store.describedClipCount() != 0)
        return false;
    const auto &byTag = m_browser.sidebarCounts().byTag;
    // An empty map also passes, so without tag counts the described clips alone decide.
    return std::all_of(byTag.cbegin(), byTag.cend(), [](int n) { return n == 0; });
}

void SidebarModel::rebuild()
{
    // The reset has to begin before the nodes are cleared: indexes handed out earlier hold node
    // numbers that will mean other rows, or none, afterwards.
    beginResetModel();
    m_nodes.clear();
    // A library may hold a few hundred thousand tags: the rows are made in
    // place rather than moved each time the list grows.
    m_nodes.reserve(size_t(m_store.tags().size() + m_store.fields().size() * 8 + m_store.savedViews().size()) + 16);
    // The old number could point at a different row after the rebuild, so the highlight is
    // dropped.
    m_dropTarget = 0;
    // Node 0 is the invisible root. No row ever gets id 0, which lets 0 also stand for an invalid
    // index and for "no drop target".
    m_nodes.push_back(Node{});

    struct ShelfRow
    {
        Shelf shelf;
        const char *title;
        const char *help;
    };
    // The Library shelf has no row here, since LibraryCard shows it; indexOf() returns an invalid
    // index for it.
    const ShelfRow shelves[] = {
        {Shelf::All, "All Clips", "Every clip, whatever its status"},
        {Shelf::InProgress, "In Progress", "Clips still to sort out: new, and drafts"},
        {Shelf::Archive, "Archive", "Clips set aside"},
    };
    for (const ShelfRow &s : shelves) {
        Node node;
        node.kind = RowKind::Shelf;
        node.title = QString::fromUtf8(s.title);
        node.tooltip = QString::fromUtf8(s.help);
        node.selection = SidebarSelection::shelf(s.shelf);
        add(0, std::move(node));
    }

    Node views;
    views.kind = RowKind::Section;
    views.title = QStringLiteral("Views");
    const int viewsId = add(0, std::move(views));
    if (m_store.savedViews().isEmpty()) {
        // A hint gets no selection, so flags() makes it unselectable and count() gives it no
        // number.
        Node hint;
        hint.title = QStringLiteral("Save a filter as a view and it lives here.");
        add(viewsId, std::move(hint));
    }
    for (const SavedView &view : m_store.savedViews()) {
        Node node;
        node.kind = RowKind::View;
        node.title = view.name;
        // SidebarMenus::build() uses the same -1 fallback when it looks for the view; change both
        // together.
        node.selection = SidebarSelection::view(view.id.value_or(-1));
        add(viewsId, std::move(node));
    }

    Node properties;
    properties.kind = RowKind::Section;
    properties.title = QStringLiteral("Properties");
    const int propertiesId = add(0, std::move(properties));
    for (const Field &field : m_store.fields()) {
        // The id is what the child rows' selections and fieldId() refer to, so a field without one
        // can't be shown.
        if (field.type == FieldType::Text || !field.id)
            continue;
        const qint64 fid = *field.id;
        Node group;
        group.kind = RowKind::Group;
        group.title = field.name;
        group.tooltip = field.description.isEmpty() ? field.name : field.description;
        group.fieldId = fid;
        group.color = typeColor(field.type);
        group.manual = field.aiMode == FieldAIMode::Manual;
        const int groupId = add(propertiesId, std::move(group));
        switch (field.type) {
        case FieldType::MultiSelect:
        case FieldType::SingleSelect: {
            bool any = false;
            const QString tooltip = QString::fromUtf8(kTagRowTooltip);
            // All tags are walked once for each select property, so 5 properties and 1000 tags
            // take 5000 comparisons. Rows keep the store's order within their group.
            for (const FieldOption &tag : m_store.tags()) {
                if (tag.fieldId != fid || !tag.id)
                    continue;
                any = true;
                Node row;
                row.kind = RowKind::Tag;
                row.title = tag.name;
                row.tooltip = tooltip; // one text shared by every row
                row.color = tagColor(tag);
                row.selection = SidebarSelection::tag(*tag.id);
                row.fieldId = fid;
                add(groupId, std::move(row));
            }
            if (!any) {
                Node hint;
                hint.title = QStringLiteral("No tags yet ·");
                hint.link = QStringLiteral("New Tag…");
                // The id lets fieldId() tell which property the hint's link belongs to.
                hint.fieldId = fid;
                add(groupId, std::move(hint));
            }
            break;
        }
        case FieldType::Boolean:
            for (const bool value : {true, false}) {
                Node row;
                row.kind = RowKind::BoolValue;
                row.title = value ? QStringLiteral("Yes") : QStringLiteral("No");
                row.selection = SidebarSelection::boolValue(fid, value);
                row.fieldId = fid;
                add(groupId, std::move(row));
            }
            break;
        case FieldType::Scale: {
            const auto [glyph, color] = scaleGlyph(field.scaleSymbol);
            for (const int step : ClipQuery::kScaleSidebarThresholds) {
                Node row;
                row.kind = RowKind::ScaleStep;
                // The first threshold stands alone. A later step of 3 reads "★★★ & up" for stars
                // and "3 & up" for a numeric scale.
                const QString upTo = step == ClipQuery::kScaleSidebarThresholds.front() ? QString()
                                                                                         : QStringLiteral(" & up");
                row.title = (glyph.isEmpty() ? QString::number(step) : glyph.repeated(step)) + upTo;
                row.glyph = glyph;
                row.glyphCount = step;
                row.color = color;
                row.selection = SidebarSelection::scaleAtLeast(fid, step);
                row.fieldId = fid;
                add(groupId, std::move(row));
            }
            break;
        }
        case FieldType::Text:
            break;
        }
    }
    // Remembered as the state this tree was built for; countsChanged() compares against it.
    m_builtNothingTagged = nothingTaggedYet();
    if (m_store.fields().isEmpty()) {
        Node hint;
        hint.title = QStringLiteral("Properties shape how the AI tags.");
        hint.link = QStringLiteral("Add them in Settings › Properties");
        add(propertiesId, std::move(hint));
    } else if (m_builtNothingTagged) {
        Node hint;
        hint.title = QStringLiteral("Counts fill as clips are tagged.");
        add(propertiesId, std::move(hint));
    }
    endResetModel();
}

void SidebarModel::countsChanged()
{
    // A reset makes a tree view lose its expanded rows and selection, so it is kept for the moment
    // the hint changes. When the described clips go from 0 to 1 the tree is rebuilt without the
    // hint; from 1 to 2 only dataChanged is sent. With no fields the other hint stands in its
    // place, so this state makes no difference.
    if (!m_store.fields().isEmpty() && nothingTaggedYet() != m_builtNothingTagged) {
        rebuild();
        return;
    }
    // Every row may show a count; one signal per level keeps it simple.
    const std::function<void(const QModelIndex &)> touch = [&](const QModelIndex &parent) {
        const int rows = rowCount(parent);
        if (rows == 0)
            return;
        emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), {CountRole, Qt::DisplayRole});
        for (int r = 0; r < rows; ++r)
            touch(index(r, 0, parent));
    };
    touch(QModelIndex());
}

// Returns nullopt where no number should be shown. All Clips and Archive show their count even at
// zero, while In Progress, tags, yes/no values and scale steps hide a zero.
std::optional<int> SidebarModel::count(const Node &node) const
{
    if (!node.selection)
        return std::nullopt;
    const SidebarCounts &counts = m_browser.sidebarCounts();
    const SidebarSelection &s = *node.selection;
    switch (node.kind) {
    case RowKind::Shelf:
        if (s.shelfValue() == Shelf::InProgress) {
            // In Progress adds two statuses: 2 new clips and 3 drafts show as 5.
            const int n = counts.byStatus.value(ClipStatus::New) + counts.byStatus.value(ClipStatus::Draft);
            return n >= 1 ? std::optional<int>(n) : std::nullopt;
        }
        return counts.count(s.shelfValue());
    case RowKind::Tag: {
        // value() yields 0 for a tag missing from the counts, which is then hidden like a real
        // zero.
        const int n = counts.byTag.value(s.tagId());
        return n > 0 ? std::optional<int>(n) : std::nullopt;
    }
    case RowKind::BoolValue: {
        const int n = counts.byBool.value(s.fieldId()).value(s.value());
        return n > 0 ? std::optional<int>(n) : std::nullopt;
    }
    case RowKind::ScaleStep: {
        const int n = counts.byScaleAtLeast.value(s.fieldId()).value(int(s.minimum()));
        return n > 0 ? std::optional<int>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Mapping an invalid index to the root lets index() and rowCount() serve the top level without a
// special case, and lets setDropTarget() read it as "none". The number is used unchecked, so the
// index must come from this model and from after its last reset.
int SidebarModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? int(index.internalId()) : 0;
}

QModelIndex SidebarModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const Node &p = m_nodes[size_t(nodeOf(parent))];
    if (row >= int(p.children.size()))
        return {};
    // The row within the parent is turned into the child's node id, which the other methods read
    // back through nodeOf().
    return createIndex(row, 0, quintptr(p.children[size_t(row)]));
}

QModelIndex SidebarModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int parentId = m_nodes[size_t(nodeOf(child))].parent;
    // Top-level rows have the root as parent, and Qt expects an invalid index for that.
    if (parentId <= 0)
        return {};
    // Each node stores its own row, so there is no need to search the grandparent's children.
    return createIndex(m_nodes[size_t(parentId)].row, 0, quintptr(parentId));
}

int SidebarModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return int(m_nodes[size_t(nodeOf(parent))].children.size());
}

int SidebarModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node &node = m_nodes[size_t(nodeOf(index))];
    switch (role) {
    case Qt::DisplayRole:
        return node.title;
    case Qt::ToolTipRole:
        return node.tooltip.isEmpty() ? QVariant() : QVariant(node.tooltip);
    case KindRole:
        return int(node.kind);
    case CountRole: {
        const std::optional<int> n = count(node);
        return n ? QVariant(*n) : QVariant();
    }
    case CountStyleRole:
        switch (node.kind) {
        case RowKind::Shelf:
            // Dereferenced without a test because rebuild() gives each shelf row a selection; a
            // new shelf row must keep to that.
            return int(node.selection->shelfValue() == Shelf::InProgress ? CountStyle::Pill : CountStyle::Number);
        case RowKind::Tag:
        case RowKind::BoolValue:
        case RowKind::ScaleStep:
            return int(CountStyle::Badge);
        default:
            return int(CountStyle::None);
        }
    case ColorRole:
        return node.color.isValid() ? QVariant(node.color) : QVariant();
    case GlyphRole:
        return node.glyph;
    case GlyphCountRole:
        return node.glyphCount;
    case LinkRole:
        return node.link.isEmpty() ? QVariant() : QVariant(node.link);
    case ManualRole:
        return node.manual;
    case DropTargetRole:
        return m_dropTarget != 0 && nodeOf(index) == m_dropTarget;
    default:
        return {};
    }
}

// Rows without a selection, such as headings and hints, stay enabled so that a view still reacts
// to them, but they can't become the selected row.
Qt::ItemFlags SidebarModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Node &node = m_nodes[size_t(nodeOf(index))];
    if (node.selection)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled;
}

std::optional<SidebarSelection> SidebarModel::selection(const QModelIndex &index) const
{
    if (!index.isValid())
        return std::nullopt;
    return m_nodes[size_t(nodeOf(index))].selection;
}

// A linear search from the first real node, so its cost grows with the number of rows. Rows
// without a selection never match, because an empty optional differs from any value.
QModelIndex SidebarModel::indexOf(const SidebarSelection &selection) const
{
    for (size_t i = 1; i < m_nodes.size(); ++i) {
        if (m_nodes[i].selection == selection)
            return createIndex(m_nodes[i].row, 0, quintptr(i));
    }
    return {};
}

std::optional<qint64> SidebarModel::fieldId(const QModelIndex &index) const
{
    if (!index.isValid())
        return std::nullopt;
    return m_nodes[size_t(nodeOf(index))].fieldId;
}

// Called for each move of a drag, so an unchanged target returns early and causes no repaint.
// Moving from one row to another sends two signals, one to clear the old highlight and one to show
// the new.
void SidebarModel::setDropTarget(const QModelIndex &index)
{
    const int target = nodeOf(index);
    if (target == m_dropTarget)
        return;
    // Must be read before m_dropTarget is overwritten, since dropTarget() builds its index from
    // that member.
    const QModelIndex old = dropTarget();
    m_dropTarget = target;
    if (old.isValid())
        emit dataChanged(old, old, {DropTargetRole});
    if (index.isValid())
        emit dataChanged(index, index, {DropTargetRole});
}

QModelIndex SidebarModel::dropTarget() const
{
    if (m_dropTarget == 0)
        return {};
    return createIndex(m_nodes[size_t(m_dropTarget)].row, 0, quintptr(m_dropTarget));
}

// An invalid index gives the root's kind, which describes no row, so callers check validity or the
// selection first, as targetAt() and SidebarMenus::build() do.
SidebarModel::RowKind SidebarModel::kind(const QModelIndex &index) const
{
    return m_nodes[size_t(nodeOf(index))].kind;
}

} // namespace frondel
