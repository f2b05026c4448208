#pragma once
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
#include "Library/EffectiveValue.h"

#include <QList>
#include <QSet>
#include <QString>

namespace frondel {

class Connection;
struct AIDraft;

class ClipQuery
{
public:
    ClipQuery() = delete;

    // ---- Readers -----------------------------------------------------------
    // (filter to SQL, listing the clips of a sidebar row, sidebar counts,
    // search documents; declarations follow as their types land)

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
