/*
 * Opens a library in a temporary folder before each test, empties its field table, and lets the
 * test fill and inspect it. The writers build on each other's ids: a field id goes to addTag and
 * setValue, a tag id to link, and a clip id to link and setValue. Schema text takes a second path:
 * it is parsed, then either resolved in a read to preview it or applied in a write. All of this
 * needs the library that SetUp opens.
 */
#pragma once
// What the property-schema tests share: a fresh library (with the two
// properties every new library has, "Tags" and "Rating") and small writers
// and readers of its property, tag, clip, assignment and value rows.
#include "Database/AppDatabase.h"
#include "Harness/DatabaseRows.h"
#include "Harness/TestEnvironment.h"
#include "Library/Library.h"
#include "Models/MediaItem.h"
#include "Models/Uuid.h"
#include "Schema/PropertySchemaDocument.h"
#include "Schema/PropertySchemaError.h"
#include "Schema/PropertySchemaImport.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <optional>

namespace frondel::test {

class SchemaFixture : public ::testing::Test
{
protected:
    // The order matters: the library is opened in root, and execute reaches the database through
    // that library.
    void SetUp() override
    {
        root = makeTempDir(QStringLiteral("schema-library"));
        library.emplace(Library::openOrCreate(root));
        // Start from an empty schema; tests that want the built-in
        // properties add their own rows.
        execute(QStringLiteral("DELETE FROM field"));
    }

    // Dereferences the optional without a check, so it may be called only once SetUp has filled
    // library.
    std::shared_ptr<AppDatabase> db() const { return library->database(); }

    void execute(const QString &sql)
    {
        db()->write([&](Connection &c) { c.execute(sql); });
    }

    // Returns the new row's id. `extra` is raw SQL for a SET clause: "sortIndex = 5" on row 3 runs
    // "UPDATE field SET sortIndex = 5 WHERE id = 3". It must not contain a marker such as %1,
    // because the second arg call would put the id there.
    qint64 addField(const QString &name, const QString &type, qint64 sortIndex, const QString &extra = QString())
    {
        return db()->write([&](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO field (name, type, sortIndex) VALUES (?, ?, ?)"), name, type, sortIndex);
            const qint64 id = c.lastInsertRowId();
            if (!extra.isEmpty())
                c.execute(QStringLiteral("UPDATE field SET %1 WHERE id = %2").arg(extra).arg(id));
            return id;
        });
    }

    qint64 addTag(qint64 fieldId, const QString &name, const std::optional<QString> &color = std::nullopt,
                  const QString &description = QString(QLatin1String("")))
    {
        return db()->write([&](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name, colorHex, description) VALUES (?, ?, ?, ?)"),
                      fieldId, name, color, description);
            return c.lastInsertRowId();
        });
    }

    // The path and hash are built from the new id, so two clips with the same name still differ in
    // both. The size and import time are fixed to keep results repeatable.
    QString addClip(const QString &name)
    {
        MediaItem clip;
        clip.id = makeRecordId();
        clip.filename = name + QStringLiteral(".mov");
        clip.relativePath = clip.id + QStringLiteral(".mov");
        clip.fileHash = QStringLiteral("hash-") + clip.id;
        clip.fileSize = 1;
        clip.importedAt = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
        clip.name = name;
        clip.description = QLatin1String("");
        db()->write([&](Connection &c) { clip.insert(c); });
        return clip.id;
    }

    void link(const QString &clip, qint64 tag)
    {
        db()->write([&](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES (?, ?)"), clip, tag);
        });
    }

    // The column name is pasted into the SQL because a placeholder can bind only values. It must
    // name a real column of mediaFieldValue.
    void setValue(const QString &clip, qint64 field, const QString &column, const QVariant &value)
    {
        db()->write([&](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, %1) VALUES (?, ?, ?)").arg(column),
                      clip, field, value);
        });
    }

    // Every row of `sql`, columns joined with "|" (NULL as "∅").
    QStringList rows(const QString &sql) const { return test::databaseRows(*db(), sql); }

    PropertySchemaDocument exported() const
    {
        return db()->read([](Connection &c) { return PropertySchemaDocument::exportFrom(c); });
    }

    // The file text parsed and checked; the problems, or empty.
    QStringList problemsOf(const QString &jsonc) const
    {
        // Both parse and resolve can report problems this way. Other exception types pass through
        // and fail the test.
        try {
            const PropertySchemaDocument doc = PropertySchemaDocument::parse(jsonc.toUtf8());
            db()->read([&](Connection &c) { return PropertySchemaImport::resolve(doc, c); });
            return {};
        } catch (const PropertySchemaError &e) {
            return e.problems();
        }
    }

    // Resolves inside a read, so a test can look at the planned changes before applyText makes
    // them. Problems are thrown, not returned.
    PropertySchemaImport::Summary summaryOf(const QString &jsonc) const
    {
        const PropertySchemaDocument doc = PropertySchemaDocument::parse(jsonc.toUtf8());
        return db()->read([&](Connection &c) { return PropertySchemaImport::resolve(doc, c).summary; });
    }

    PropertySchemaImport::Summary applyText(const QString &jsonc)
    {
        // Parsing comes before the write, so text that cannot be parsed throws before the database
        // is touched.
        const PropertySchemaDocument doc = PropertySchemaDocument::parse(jsonc.toUtf8());
        return db()->write([&](Connection &c) { return PropertySchemaImport::apply(doc, c); });
    }

    QString root;
    // Optional because the fixture object exists before SetUp has a folder to open.
    std::optional<Library> library;
};

} // namespace frondel::test
