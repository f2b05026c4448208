#pragma once
// ReadIndexes: indexes that the app's reads want and no migration made. A
// library gets them when it opens, if it lacks them. They only add to the
// file: no table changes and the schema version stays, so the command-line
// tool and older versions of the app read the library as before (a
// migration that rebuilds a table drops its indexes; the next open makes
// them again).
//
// The index on the name sort key lets a list sorted by name walk the index
// instead of reading and sorting every clip; its expression is the name
// sort's ORDER BY term (ClipQuery), written without the table name, which an
// index may not use. The index on the import date does the same for the
// default order, newest first (its ORDER BY, id as the tie-breaker): the
// first page of a shelf opened in that order reads its first rows of the
// index instead of sorting every clip. Both end on the status, which every
// sidebar row but All Clips tests: a shelf's list and a saved view's "not
// archived" are read from the index, without a visit to each clip's row
// (a tenth of the time of a list of the Library shelf at 100,000 clips).
// The same indexes without the status, which earlier versions made, are
// dropped when these are made.
//
// The index of the described clips (the ids of those with a description)
// serves the store's clip counts, read at every open and after edits: the
// count of described clips walks it instead of reading every clip's whole
// row, descriptions included. The sidebar counts get no index of their own:
// they step through every clip, link and value row, and a covering index
// saved them little (a seventh at 100,000 clips), while one over the stored
// values made a value given to a thousand clips rewrite a thousand scattered
// pages of it too. Their two AI counts are the exception: the clips queued
// for or being processed by the AI, and those whose last AI job failed, are
// each held by a partial index of their own, so those counts read a few
// entries instead of every clip's whole row (a scan of the whole clip table,
// a fifth of the counts' time at 100,000 clips). Both hold only the clips
// they count, so a write touches them only for those clips.
//
// The index of the clips still new (their ids) serves the first edit of
// many clips, which moves those still new to draft: it finds them there,
// without a visit to the row of each clip given (a yes/no given to a
// thousand clips read a thousand scattered rows for it). The planner does
// not prefer it to the ids' own unique index by itself, so the statement
// names it, when the library has it.
//
// The index of the clips made from another (their source clip's id, only
// where there is one) serves the deletion of clips rather than a read:
// deleting a clip clears the source of every clip made from it, which
// without it reads every clip's row for each clip deleted (a delete of a
// whole 100,000-clip library would read ten billion rows). Few clips have a
// source, so it holds few entries and costs other writes nothing.
//
// The functions run on the connection handed in, on any thread; failures
// are DatabaseError.
namespace frondel {

class Connection;

namespace ReadIndexes {

inline constexpr const char *kNewClips = "mediaItem_on_new";
inline constexpr const char *kAIPendingClips = "mediaItem_on_aiPending";
inline constexpr const char *kAIFailedClips = "mediaItem_on_aiFailed";
inline constexpr const char *kSourcedClips = "mediaItem_on_sourceItemId";

// Whether the library has the index `name` (one of these, or any).
bool exists(Connection &db, const char *name);

// Whether the library lacks one of them, or still has one they replace (a
// read on any connection).
bool anyMissing(Connection &db);

// Makes those that are missing and drops those they replace, inside the
// caller's write transaction. In a large library this reads every clip once.
void createMissing(Connection &db);

// Makes the one index `name` (one of these) when it is missing, inside the
// caller's write transaction: for a write that must not run without it.
void createIfMissing(Connection &db, const char *name);

} // namespace ReadIndexes

} // namespace frondel
