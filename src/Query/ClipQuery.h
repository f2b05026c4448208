#pragma once
// src/Query: reading clips out of the library database and writing AI drafts onto them.
// ClipQuery: the clip readers and writers of the library database, as static
// functions of a class without instances.
//
// Every function works on the connection its caller hands in, inside the
// caller's read or write transaction, and never opens a transaction of its
// own. Failures are the database layer's DatabaseError, thrown unchanged;
// nothing partial is returned. Values always reach SQLite as bound
// parameters: no user text is ever spliced into a statement.
//
// The header has two sections kept by two owners: the readers (filter to
// SQL, listing, sidebar counts, search documents) and the writers (AI
// drafts, tag links, moving tags, touching clips). Edit only your section.
#include "Database/ReadBeside.h"
#include "Query/EffectiveValue.h"
#include "Query/EntryList.h"
#include "Query/SidebarCounts.h"
#include "Query/SqlFragment.h"
#include "Models/ActiveFilters.h"
#include "Models/ClipSortOrder.h"
#include "Models/FilterNode.h"
#include "Models/LibraryEntry.h"
#include "Models/ClipValues.h"
#include "Models/SemanticDocument.h"
#include "Models/SidebarSelection.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace frondel {

class Connection;
struct AIDraft;

class ClipQuery
{
public:
    ClipQuery() = delete;

    // ---------------------------------------------------------------------
    // Reads (ClipQuery.cpp, ClipQueryEntries.cpp, SidebarCounts.cpp,
    // SemanticDocumentReader.cpp): filter to SQL, listing the clips of a
    // sidebar row, sidebar counts, search documents. Call them inside a
    // read (or a write transaction). Unlike the writes' lists, the readers'
    // id lists may be of any length: past SQLite's limit on bound
    // parameters they are bound as one JSON array (see SqlFragment).
    // ---------------------------------------------------------------------

    // --- Filter to SQL ---

    // Answers, for one text condition (its target, its mode and its text
    // trimmed of white space and line breaks), the ids of the clips that
    // matched it: an empty set when it was scored and nothing matched,
    // nothing when it has not been scored yet. Called synchronously on the
    // calling thread, at most once per text condition of a tree.
    using TextScorer = std::function<std::optional<QSet<QString>>(
        const FilterNode::TextTarget &target, FilterNode::TextMode mode, const QString &text)>;

    // One SQL condition over the table mediaItem (valid only in a statement
    // whose FROM is mediaItem) for a filter tree, its values bound. Nothing
    // when the node sets no condition: an empty tag set, an in-field tag
    // mode without a property, a blank text, a text condition without a
    // scorer or that the scorer has not scored, a group none of whose
    // children yields a condition. Text conditions are answered from the
    // scorer only; dates compare whole days of the local calendar. Pure
    // apart from the scorer; never fails.
    static std::optional<SqlFragment> sql(const FilterNode &node, const TextScorer &text = {});

    // The part of a filter tree that narrows a list: the tree without the
    // conditions that set none whatever the scorer answers (an empty tag
    // set, an in-field tag mode without a property, a blank text), without
    // the groups that are left empty, and with a group left holding one node
    // replaced by that node. Nothing when no part narrows. Two trees with
    // equal parts list the same clips, so a change between them needs no
    // new read. Pure; never fails.
    static std::optional<FilterNode> narrowingPart(const FilterNode &node);

    // The fixed condition of one AI status (the only place these four
    // conditions are written): none, pending, in progress, failed.
    static QString aiStatusCondition(FilterNode::AIStatusFilter status);

    // --- Listing the clips of a sidebar row ---

    // What a browser shows for a row: the clips, and three maps over the
    // whole library (not only the listed clips).
    struct Listing
    {
        EntryList entries;                           // in the row's sort order, shared
        QHash<QString, QList<qint64>> tagsByClip;    // every tag id of each clip
        QHash<QString, qint64> ratingByClip;         // the primary scale property's value
        // Yes/no, text and scale values by clip, then property.
        QHash<QString, ClipValues> valuesByClip;
    };

    // The clips of `selection` that pass `filters`, in `order`, with their
    // highlights, and the three maps. Relevance is ordered like imported
    // here (the browser reorders in memory). A fixed number of statements
    // whatever the number of clips; throws the first DatabaseError.
    static Listing loadEntries(const SidebarSelection &selection, const ClipSortOrder &order,
                               const ActiveFilters &filters, const TextScorer &text, Connection &db);

    // The ids of the row's clips, in order: the first step of loadEntries
    // alone, for a caller that keeps the entries and maps itself. The same
    // ids as listingStatement() reads, but the conditions the filter joins
    // by "and" on tag links, values, dates and texts are each read apart
    // into a set of ids and checked here while the row's statement walks
    // its order, which a large row lists several times faster.
    static QStringList listingIds(const SidebarSelection &selection, const ClipSortOrder &order,
                                  const ActiveFilters &filters, const TextScorer &text, Connection &db);

    // Another connection for the reads a query splits (Database/ReadBeside.h).
    using ReadBeside = frondel::ReadBeside;

    // What loadEntries reads for a row, with the work split over the
    // connections `beside` lends: the values and ratings on one; on another
    // the tag links, then the upper part of the clip table's rowids and the
    // listed clips' highlights; the lower part here, after `listIds`, which
    // reads the row's ids in order on `db` once the others are under way
    // (and may read more there, as the first clips a window shows). The
    // records and highlights are found by scanning their tables, so a row
    // costs about as much as the library; the entries hold the id pool's
    // strings for their ids. What no connection is lent for runs here. The
    // reads beside may see a newer snapshot than `db`'s, so a caller that
    // keeps the result must re-read the clips written meanwhile; a clip
    // found in both parts keeps the lower part's entry.
    using ListIds = std::function<QStringList(Connection &db)>;
    static Listing loadEntriesBeside(const ListIds &listIds, Connection &db, const ReadBeside &beside);

    // The entries of the clips `clipIds` that exist (nothing: of every
    // clip), in no set order, with the three maps restricted to those clips:
    // what loadEntries reads of them, for a caller that keeps it. A clip of
    // `clipIds` that is gone has no entry and no map entries. An empty set
    // reads nothing.
    static Listing clipData(const std::optional<QSet<QString>> &clipIds, Connection &db);

    // The entry of every clip but those of `except`, with its highlights, in
    // no set order: with a listing of some clips and its maps (which cover
    // every clip), what a read of every clip holds.
    static EntryList entriesExcept(const EntryList &except, Connection &db);

    // The library's primary scale property (the first scale property by
    // sortIndex, then name), whose values are ratingByClip; none without one.
    static std::optional<qint64> primaryScaleFieldId(Connection &db);

    // One statement that lists the row's clip ids, in order, the whole
    // filter in it: the clips listingIds() lists.
    static SqlFragment listingStatement(const SidebarSelection &selection, const ClipSortOrder &order,
                                        const ActiveFilters &filters, const TextScorer &text);

    // How many clips the row lists (listingIds' length), counted without
    // reading or ordering their ids.
    static qint64 rowCount(const SidebarSelection &selection, const ActiveFilters &filters, const TextScorer &text,
                           Connection &db);

    // One entry per id that has a clip, in the order of `clipIds` (an id
    // given twice gives two entries), each with its highlights by sortIndex,
    // then inSeconds. An empty list reads nothing; a list that covers much
    // of a large library is read by one pass over the tables instead of a
    // lookup per id.
    static QList<LibraryEntry> clipEntries(const QStringList &clipIds, Connection &db);

    // --- Sidebar counts ---

    // The minimum values a scale property's sidebar rows offer, in order.
    static constexpr std::array<int, 3> kScaleSidebarThresholds{5, 4, 3};

    // Every number of the sidebar, from one pass over each of the three
    // tables it counts (clips, tag links, stored values), and over the
    // clips' ids and statuses (an index holding them, when there is one).
    // Given `beside`, the tag links and the values are read on the
    // connections it lends from the start, side by side with the clips'
    // ids, statuses and AI columns on `db` (their snapshots may be newer).
    static SidebarCounts sidebarCounts(Connection &db, const ReadBeside &beside = {});

    // --- Search documents ---

    // The search document of every clip of `ids` (nothing: every clip,
    // archived ones included), oldest import first; ids without a clip are
    // absent, an empty set gives an empty list. Four statements whatever
    // the number of clips.
    static QList<ClipDocument> semanticDocuments(const std::optional<QSet<QString>> &ids, Connection &db);
    // The same documents handed to `sink` one at a time as they are read, in
    // the order of clip ids, until the sink returns false. The four
    // statements are stepped side by side, so only the clip at hand is held
    // in memory whatever the size of the library.
    using DocumentSink = std::function<bool(ClipDocument &&document)>;
    static void forEachSemanticDocument(const std::optional<QSet<QString>> &ids, Connection &db,
                                        const DocumentSink &sink);

    // ---------------------------------------------------------------------
    // Writes (ClipQueryWrites.cpp): AI drafts, tag links, tag moves, status
    // touch. Call them inside a write transaction; each runs on any thread
    // that holds it. A list of ids becomes "(?, ?, …)", one bound argument
    // per id, ids sorted ascending.
    // ---------------------------------------------------------------------

    // Applies an AI draft to the clip `clipId`: name, description, tags,
    // yes/no, text and scale values, highlights. Only AI-filled properties
    // (aiMode 'ai') are written: a tag pick counts only for a select
    // property, a yes/no value only for a boolean one, a text for a text one,
    // an integer for a scale one; other picks and values are skipped.
    // With `replace` on, the clip's tags and values of every AI-filled
    // property and all its highlights are cleared first, and a non-empty
    // draft name or description takes the place of the clip's; with it off,
    // only what the clip lacks is filled, a single-select property keeps the
    // tag it has, and highlights are appended after the existing ones.
    // Tags are found by exact name within their property or created (no
    // colour, empty description). Never changes status, aiState or aiError.
    static void write(const AIDraft &draft, const QString &clipId, bool replace, Connection &db);

    // Links tag `optionId` (of property `fieldId`) to each clip; existing
    // links stay. For a single-select property the clips' other tags of that
    // property are removed. An empty set runs no statement. Does not touch.
    static void attach(qint64 optionId, qint64 fieldId, const QSet<QString> &clipIds, Connection &db);

    // Moves each tag, in order, into property `toFieldId`. A tag whose name
    // the target already has is merged into that tag (its clips get the
    // existing tag, then it is deleted); otherwise it keeps its id, colour,
    // description and links. Missing tags are skipped. Clips that end up
    // with several tags of a single-select target are left as they are.
    static void moveOptions(const QList<qint64> &optionIds, qint64 toFieldId, Connection &db);

    // Status "new" becomes "draft" for these clips; other statuses stay. An
    // empty set runs no statement. Call it after a person or the AI changed a
    // clip's own record, tags or values.
    static void touch(const QSet<QString> &clipIds, Connection &db);

    // "(?, ?, …)" with `count` placeholders, for a statement that binds a
    // list of ids one argument each.
    static QString placeholders(qsizetype count);
};

} // namespace frondel
