// The properties file's apply step: an edited file that the check passes
// must apply, and must leave the library's properties and tags exactly as
// the file lists them. A file the check passes and the apply then refuses
// (a name clash inside the apply, a constraint the check does not know) is
// a fault: the preview promised an import that cannot happen.
//
// Every input is applied to one small library in a write that is rolled
// back, so each starts from the same rows: Mood (multi-select: Calm, Happy,
// Tense; the tags role), Location (single-select: Beach, Gym), Drone
// (yes/no), Notes (text), Energy (scale), with fixed ids 1-5 and 11-15, and
// two clips carrying tags and values.
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Schema/PropertySchemaDocument.h"
#include "Schema/PropertySchemaError.h"
#include "Schema/PropertySchemaImport.h"
#include "Schema/SchemaText.h"

#include <QByteArray>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace frondel;

namespace {

struct Rollback
{
};

std::shared_ptr<AppDatabase> libraryDatabase()
{
    static QTemporaryDir folder;
    static std::shared_ptr<AppDatabase> database;
    if (database)
        return database;
    if (!folder.isValid())
        std::abort();
    database = Library::openOrCreate(folder.path()).database();
    database->write([](Connection &c) {
        c.execute(QStringLiteral("DELETE FROM field"));
        c.execute(QStringLiteral(
            "INSERT INTO field (id, name, type, sortIndex, role) VALUES (1, 'Mood', 'multiSelect', 0, 'tags'), "
            "(2, 'Location', 'singleSelect', 1, NULL), (3, 'Drone', 'boolean', 2, NULL), (4, 'Notes', 'text', 3, NULL), "
            "(5, 'Energy', 'scale', 4, NULL)"));
        c.execute(QStringLiteral("INSERT INTO fieldOption (id, fieldId, name, colorHex) VALUES (11, 1, 'Calm', '#00FF00'), "
                                 "(12, 1, 'Happy', NULL), (13, 1, 'Tense', NULL), (14, 2, 'Beach', NULL), "
                                 "(15, 2, 'Gym', '#FF9500')"));
        c.execute(QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt) "
                                 "VALUES ('A', 'a.mov', 'a.mov', 'ha', 1, '2024-01-01 00:00:00.000'), "
                                 "('B', 'b.mov', 'b.mov', 'hb', 1, '2024-01-01 00:00:00.000')"));
        c.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES ('A', 11), ('A', 12), "
                                 "('B', 12), ('B', 15)"));
        c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue) VALUES ('A', 3, 1)"));
    });
    return database;
}

// The document's properties and tags as the library would list them after
// the apply: names trimmed, tags of a property in any order.
bool landedAsListed(const PropertySchemaDocument &file, const PropertySchemaDocument &library)
{
    if (file.properties.size() != library.properties.size())
        return false;
    for (qsizetype i = 0; i < file.properties.size(); ++i) {
        const auto &want = file.properties.at(i);
        const auto &have = library.properties.at(i);
        if (schema::trimmedName(want.name) != have.name || want.type != have.type
            || schema::trimmedDescription(want.description) != have.description
            || want.options.size() != have.options.size())
            return false;
        QStringList wanted;
        for (const auto &o : want.options)
            wanted << schema::trimmedName(o.name);
        QStringList held;
        for (const auto &o : have.options)
            held << o.name;
        wanted.sort();
        held.sort();
        if (wanted != held)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PropertySchemaDocument doc;
    try {
        doc = PropertySchemaDocument::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const PropertySchemaError &) {
        return 0;
    }
    const std::shared_ptr<AppDatabase> database = libraryDatabase();
    try {
        database->read([&](Connection &c) { return PropertySchemaImport::resolve(doc, c); });
    } catch (const PropertySchemaError &) {
        return 0; // refused by the check: the apply is never offered
    }

    try {
        database->write([&](Connection &c) {
            const PropertySchemaImport::Summary summary = PropertySchemaImport::apply(doc, c);
            const PropertySchemaDocument after = PropertySchemaDocument::exportFrom(c);
            if (!landedAsListed(doc, after))
                std::abort();
            for (const qint64 id : summary.removedPropertyIDs) {
                if (c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM field WHERE id = ?"), id).value_or(0) != 0)
                    std::abort();
            }
            for (auto it = summary.removedOptionIDs.cbegin(); it != summary.removedOptionIDs.cend(); ++it) {
                if (c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM fieldOption WHERE id = ?"), it.key()).value_or(0) != 0)
                    std::abort();
            }
            throw Rollback{};
        });
    } catch (const Rollback &) {
    } catch (...) {
        std::abort(); // the check passed a file the apply cannot apply
    }
    return 0;
}
