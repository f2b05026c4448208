#pragma once
// IdPool: one shared string per record id, for every reader of a library.
//
// A large library's clip ids are read by several readers, each from its own
// statement: the listing and its tag, rating and value maps, the fuzzy
// index's documents, the stored vectors. Each string made from a row is a
// heap block of its own (about 100 bytes for a UUID), so at 100,000 clips
// every table that keys by clip id would cost another ten megabytes of
// copies of the same ids. A reader asks the pool instead; equal ids come
// back as the same implicitly shared string, held once however many tables
// key by it.
//
// The pool holds an id only while somebody else does: each of its shards
// sweeps out the ids nobody else holds whenever it has doubled since its
// last sweep, and sweep() does it at once (a library's close). So it never
// holds more than about twice the ids in use, and a deleted clip's id goes
// with the next sweep.
//
// Thread-safe: any thread may call it at any time; the shards lock apart,
// so readers on several threads seldom wait for one another.
#include <QByteArrayView>
#include <QString>

namespace frondel::IdPool {

// The pool's string equal to `id` (UTF-8, as SQLite hands it out), made and
// kept when there is none yet.
QString shared(QByteArrayView utf8);
QString shared(const QString &id);

// Drops every id only the pool still holds.
void sweep();

// How many ids the pool holds now (for tests).
qsizetype size();

} // namespace frondel::IdPool
