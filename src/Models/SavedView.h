#pragma once
// SavedView: a named filter with its own look, one row of `savedView`.
//
// The filter tree is kept as FilterNode JSON text in `predicate` (the
// command-line tool reads and writes the same text); the look as four
// texts: `layout` ("grid"/"table"), `sort` (ClipSortOrder JSON), `columns`
// (the clip table's own JSON, unchanged) and `wrapped` (a JSON array of
// column identifiers, sorted). Record operations behave as MediaItem's.
//
// Reading the predicate never changes the stored text. A text that is no
// filter tree, in the current form or in any older one, reads as
// unreadable: the view keeps its text until the user replaces the filter,
// and callers must not treat it as "no filter" (saving it back as NULL
// would lose the user's conditions).
#include "Database/Connection.h"
#include "Models/FilterNode.h"
#include "Models/ViewState.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace frondel {

struct SavedView
{
    static constexpr const char *kTable = "savedView";
    struct Columns
    {
        static constexpr const char *id = "id";
        static constexpr const char *name = "name";
        static constexpr const char *createdAt = "createdAt";
        static constexpr const char *predicate = "predicate";
        static constexpr const char *layout = "layout";
        static constexpr const char *sort = "sort";
        static constexpr const char *columns = "columns";
        static constexpr const char *wrapped = "wrapped";
    };

    std::optional<qint64> id; // absent until inserted
    QString name;
    QDateTime createdAt;
    std::optional<QString> predicate; // FilterNode JSON; absent: no filter
    std::optional<QString> layout;
    std::optional<QString> sort;
    std::optional<QString> columns;
    std::optional<QString> wrapped;

    // What a stored predicate text reads as.
    struct DecodedPredicate
    {
        std::optional<FilterNode> tree; // the filter, when there is one
        // The text exists but is no filter tree now or in any older form.
        // `tree` is then absent, and the text must be kept.
        bool isUnreadable = false;

        friend bool operator==(const DecodedPredicate &a, const DecodedPredicate &b)
        {
            return a.tree == b.tree && a.isUnreadable == b.isUnreadable;
        }
    };

    // Reads a predicate text: absent text is no filter; text that reads as
    // a current tree is taken as it is; only text that does not is given the
    // rewrites of older versions' words and shapes ("sceneStatus", "tagged",
    // AI-queue status conditions, "semantic", "strictness") and read again.
    // Never throws.
    static DecodedPredicate decodePredicate(const std::optional<QString> &text);
    DecodedPredicate decodedPredicate() const { return decodePredicate(predicate); }
    // The text to store for a filter: compact JSON, NULL for no filter.
    static std::optional<QString> encodePredicate(const std::optional<FilterNode> &tree);

    // The view's look; nothing when layout, sort and columns are all absent
    // (wrapped alone does not count). Unreadable parts fall back: grid, the
    // newest import first, nothing wrapped.
    std::optional<ViewState> viewState() const;
    // Rewrites layout, sort, columns and wrapped from `state`. The caller
    // saves the record.
    void setViewState(const ViewState &state);

    static SavedView fromRow(const Statement &row);
    static QString selectSql();
    static QList<SavedView> fetchAll(Connection &c);
    static std::optional<SavedView> fetchOne(Connection &c, qint64 id);
    // Inserts the row and sets `id`.
    void insert(Connection &c);
    // Throws DatabaseError(RecordNotFound) when `id` is absent or names no row.
    void update(Connection &c) const;
    bool remove(Connection &c) const;
    static bool deleteOne(Connection &c, qint64 id);

    friend bool operator==(const SavedView &a, const SavedView &b);
    friend bool operator!=(const SavedView &a, const SavedView &b) { return !(a == b); }
};

size_t qHash(const SavedView &view, size_t seed = 0);

} // namespace frondel
