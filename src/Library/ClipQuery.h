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

namespace frondel {

class Connection;

class ClipQuery
{
public:
    ClipQuery() = delete;

    // ---- Readers -----------------------------------------------------------
    // (filter to SQL, listing the clips of a sidebar row, sidebar counts,
    // search documents; declarations follow as their types land)

    // ---- Writers -----------------------------------------------------------
    // (write, attach, moveOptions, touch)
};

} // namespace frondel
