#pragma once
// What the tests of the store's edit operations share: an open library with
// the store's log emptied, and readers that render rows as short texts so a
// failure shows the whole outcome.
#include "Store/LibraryStoreFixture.h"

#include "Database/AppDatabase.h"
#include "Harness/DatabaseRows.h"
#include "Support/AppError.h"

#include <QStringList>

namespace frondel::test {

class LibraryStoreEditFixture : public LibraryStoreFixture
{
protected:
    // A store with a fresh library open and nothing logged yet.
    void openLibrary()
    {
        makeStore();
        libraryPath = makeLibrary();
        store->open(libraryPath);
        // The fuzzy index is built in the background; the tests search it.
        waitForOpenWork();
        takeLog();
    }

    // After writing rows straight into the database: the store's catalog
    // and counts catch up, and the log is emptied.
    void settle()
    {
        store->reloadCatalog();
        store->reloadClipCounts();
        waitForClipCounts();
        takeLog();
    }

    // Every row of `sql`, its columns joined with "|" (NULL as "∅").
    QStringList rows(const QString &sql) const { return test::databaseRows(*database(), sql); }

    QString status(const QString &clipId) const
    {
        return rows(QStringLiteral("SELECT status FROM mediaItem WHERE id = '%1'").arg(clipId)).value(0);
    }

    void setStatusRaw(const QString &clipId, const QString &status)
    {
        database()->write([&](Connection &c) {
            c.execute(QStringLiteral("UPDATE mediaItem SET status = ? WHERE id = ?"), status, clipId);
        });
    }

    // The names of the clip's tags, sorted, as "Property:tag".
    QStringList tagsOf(const QString &clipId) const
    {
        return rows(QStringLiteral("SELECT f.name || ':' || o.name FROM mediaFieldOption l "
                                   "JOIN fieldOption o ON o.id = l.optionId JOIN field f ON f.id = o.fieldId "
                                   "WHERE l.mediaItemId = '%1' ORDER BY 1")
                        .arg(clipId));
    }

    void link(const QString &clipId, qint64 tagId)
    {
        database()->write([&](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES (?, ?)"), clipId,
                      tagId);
        });
    }

    // Makes every later statement of `kind` ("INSERT", "UPDATE", "DELETE")
    // on `table` fail, to check what a failed write leaves.
    void failWrites(const QString &table, const QString &kind)
    {
        execute(QStringLiteral("CREATE TRIGGER fail_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, 'disk on fire'); END")
                    .arg(table, kind));
    }

    FieldOption tagRecord(qint64 id) const
    {
        return *database()->read([&](Connection &c) { return FieldOption::fetchOne(c, id); });
    }

    Field fieldRecord(qint64 id) const
    {
        return *database()->read([&](Connection &c) { return Field::fetchOne(c, id); });
    }

    LibraryEntry entryOf(const QString &clipId) const { return *store->entry(clipId); }

    QString errorTitle() const { return store->presentedError() ? store->presentedError()->title : QString(); }
    QString errorMessage() const { return store->presentedError() ? store->presentedError()->message : QString(); }

    QString libraryPath;
};

} // namespace frondel::test
