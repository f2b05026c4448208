#pragma once
// A plain sqlite3 connection to a library's database, set up as the pool
// sets up its own (busy timeout, foreign keys on, temporary tables in
// memory, the pool's page cache): the baseline of the benchmarks that
// compare our reads and writes with the bare API doing the same work.
#include "Database/AppDatabase.h"

#include <QFile>
#include <QString>
#include <sqlite3.h>

#include <cstdio>

namespace frondel::bench {

// Opens `path` (read-only or for writing) like the connections of `pool`,
// which is open on the same file. Null when the file does not open.
inline sqlite3 *openBareSqlite(const QString &path, AppDatabase &pool, bool readOnly)
{
    sqlite3 *db = nullptr;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3 cannot open %s: %s\n", qPrintable(path), db ? sqlite3_errmsg(db) : "");
        sqlite3_close_v2(db);
        return nullptr;
    }
    const auto cacheSize = [](Connection &c) { return c.scalarInt(QStringLiteral("PRAGMA cache_size")).value_or(-2000); };
    const qint64 pages = readOnly ? pool.read(cacheSize) : pool.withWriter(cacheSize);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    sqlite3_exec(db, QStringLiteral("PRAGMA cache_size = %1").arg(pages).toUtf8().constData(), nullptr, nullptr,
                 nullptr);
    return db;
}

} // namespace frondel::bench
