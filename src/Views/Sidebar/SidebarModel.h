#pragma once
// SidebarModel: the sidebar's list as a tree model, read from the store's
// catalog and the browser's counts. It keeps no library data of its own: the
// rows are rebuilt from the store's catalog, and every count is read from
// BrowserState::sidebarCounts() when asked for.
//
// Top level, in order: the shelf rows "All Clips", "In Progress", "Archive"
// (the Library shelf has the card above the list instead), then the sections
// "Views" and "Properties". "Views" holds one row per saved view, or a hint;
// "Properties" holds one group per tag, yes/no and scale property (text
// properties get none), each with its rows, then a hint while nothing is
// tagged yet; or, without properties, the hint that links to Settings. A
// tags property without tags holds the hint "No tags yet ·" whose link
// "New Tag…" names the property (fieldId()).
//
// Structure changes (catalog, the "nothing tagged yet" hint) reset the model;
// count changes only emit dataChanged, so the view keeps its selection and
// open groups.
//
// GUI thread only.
#include "Query/SidebarCounts.h"
#include "Models/SidebarSelection.h"

#include <QAbstractItemModel>
#include <QColor>
#include <optional>
#include <vector>

namespace frondel {

class BrowserState;
class LibraryStore;

class SidebarModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum class RowKind { Shelf, Section, View, Group, Tag, BoolValue, ScaleStep, Hint };
    // How a row shows its count.
    enum class CountStyle {
        None,   // no count
        Number, // always the number (All Clips, Archive)
        Pill,   // an orange pill, left out at 0 (In Progress)
        Badge,  // a trailing badge, left out at 0 (tags, values, steps)
    };
    enum Role {
        KindRole = Qt::UserRole + 1, // RowKind as int
        CountRole,                   // int, or invalid when the row shows no count now
        CountStyleRole,              // CountStyle as int
        ColorRole,                   // QColor: a tag's dot, a group's type colour, a step's glyph colour
        GlyphRole,                   // QString: one glyph of a scale step (empty: a number step)
        GlyphCountRole,              // int: how many glyphs a scale step shows
        LinkRole,                    // QString: the link text of a hint that has one
        ManualRole,                  // bool: a group whose property is filled by hand
        DropTargetRole,              // bool: the row a drag of clips is over now
    };

    // The tooltip of every tag row.
    static constexpr const char *kTagRowTooltip = "Click to show clips with this tag; drop clips here to tag them";

    SidebarModel(LibraryStore &store, BrowserState &browser, QObject *parent = nullptr);

    // The row value of `index`; none for sections, groups and hints.
    std::optional<SidebarSelection> selection(const QModelIndex &index) const;
    // The row carrying `selection`, or an invalid index.
    QModelIndex indexOf(const SidebarSelection &selection) const;
    // The property of a group row.
    std::optional<qint64> fieldId(const QModelIndex &index) const;
    RowKind kind(const QModelIndex &index) const;
    // True while no clip has a description and no tag counts a clip.
    bool nothingTaggedYet() const;

    // The row that shows the drop highlight, or none (an invalid index).
    // A reset clears it.
    void setDropTarget(const QModelIndex &index);
    QModelIndex dropTarget() const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node
    {
        RowKind kind = RowKind::Hint;
        QString title;
        QString tooltip;
        std::optional<SidebarSelection> selection;
        std::optional<qint64> fieldId;
        QColor color;
        QString glyph;
        int glyphCount = 0;
        QString link;
        bool manual = false;
        int parent = -1;
        int row = 0;
        std::vector<int> children;
    };

    void rebuild();
    void countsChanged();
    int add(int parent, Node node);
    int nodeOf(const QModelIndex &index) const;
    std::optional<int> count(const Node &node) const;

    LibraryStore &m_store;
    BrowserState &m_browser;
    std::vector<Node> m_nodes; // [0] is the invisible root
    bool m_builtNothingTagged = false;
    int m_dropTarget = 0; // node id; 0 (the root) for none
};

} // namespace frondel
