/*
 * Gives each record test a fresh SQLite library with the tables already in place.
 * openRecordDatabase opens a file in a new temporary directory, runs the SQL text below in one
 * write and hands back the shared database, which tests then use through read and write. The rules
 * in the SQL are part of what the tests check, so a changed default, unique rule or null rule can
 * alter their results.
 */
#pragma once
// The record tables as every library holds them after its last migration,
// created directly on an unmigrated database so the record tests do not
// depend on the migrations.
#include "Database/AppDatabase.h"
#include "Database/Migrator.h"
#include "Harness/TestEnvironment.h"

#include <memory>

namespace frondel::test {

// The duplicate rules differ on purpose of use: fieldOption skips a repeated name within a
// property without an error, while the two tables keyed by clip raise one. Deleting a clip or
// property cascades to its links and values, but deleting a source clip just clears sourceItemId.
// Columns such as type and role have no check on their text, so tests can store unknown values.
inline const char *kRecordTables = R"sql(
CREATE TABLE "mediaItem" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "filename" TEXT NOT NULL,
  "relativePath" TEXT NOT NULL,
  "fileHash" TEXT NOT NULL,
  "fileSize" INTEGER NOT NULL,
  "width" INTEGER,
  "height" INTEGER,
  "durationSeconds" DOUBLE,
  "capturedAt" DATETIME,
  "importedAt" DATETIME NOT NULL,
  "cameraMake" TEXT,
  "cameraModel" TEXT,
  "lensModel" TEXT,
  "videoCodec" TEXT,
  "frameRate" DOUBLE,
  "description" TEXT NOT NULL DEFAULT '',
  "sourceItemId" TEXT REFERENCES "mediaItem"("id") ON DELETE SET NULL,
  "isHDR" BOOLEAN,
  "audioChannels" INTEGER,
  "audioSpatial" BOOLEAN,
  "status" TEXT NOT NULL DEFAULT 'new',
  "name" TEXT NOT NULL DEFAULT '',
  "aiError" TEXT,
  "aiState" TEXT
);
CREATE INDEX "mediaItem_on_fileHash" ON "mediaItem"("fileHash");
CREATE TABLE "field" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "name" TEXT NOT NULL UNIQUE,
  "type" TEXT NOT NULL DEFAULT 'multiSelect',
  "description" TEXT NOT NULL DEFAULT '',
  "sortIndex" INTEGER NOT NULL DEFAULT 0,
  "isDefault" BOOLEAN NOT NULL DEFAULT 0,
  "scaleSymbol" TEXT NOT NULL DEFAULT 'star',
  "role" TEXT,
  "aiMode" TEXT NOT NULL DEFAULT 'ai',
  "multiline" BOOLEAN NOT NULL DEFAULT 0
);
CREATE TABLE "fieldOption" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "fieldId" INTEGER NOT NULL REFERENCES "field"("id") ON DELETE CASCADE,
  "name" TEXT NOT NULL,
  "colorHex" TEXT,
  "description" TEXT NOT NULL DEFAULT '',
  UNIQUE ("fieldId", "name") ON CONFLICT IGNORE
);
CREATE INDEX "fieldOption_v19_on_fieldId" ON "fieldOption"("fieldId");
CREATE TABLE "mediaFieldOption" (
  "mediaItemId" TEXT NOT NULL REFERENCES "mediaItem"("id") ON DELETE CASCADE,
  "optionId" INTEGER NOT NULL REFERENCES "fieldOption"("id") ON DELETE CASCADE,
  PRIMARY KEY ("mediaItemId", "optionId")
);
CREATE TABLE "mediaFieldValue" (
  "mediaItemId" TEXT NOT NULL REFERENCES "mediaItem"("id") ON DELETE CASCADE,
  "fieldId" INTEGER NOT NULL REFERENCES "field"("id") ON DELETE CASCADE,
  "boolValue" BOOLEAN,
  "textValue" TEXT,
  "intValue" INTEGER,
  PRIMARY KEY ("mediaItemId", "fieldId")
);
CREATE TABLE "highlight" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "clipId" TEXT NOT NULL REFERENCES "mediaItem"("id") ON DELETE CASCADE,
  "name" TEXT NOT NULL DEFAULT '',
  "inSeconds" DOUBLE NOT NULL,
  "outSeconds" DOUBLE NOT NULL,
  "sortIndex" INTEGER NOT NULL DEFAULT 0,
  "createdAt" DATETIME NOT NULL
);
CREATE INDEX "highlight_on_clipId" ON "highlight"("clipId");
CREATE TABLE "savedView" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "name" TEXT NOT NULL,
  "createdAt" DATETIME NOT NULL,
  "predicate" TEXT,
  "layout" TEXT,
  "sort" TEXT,
  "columns" TEXT,
  "wrapped" TEXT
);
)sql";

// A fresh database file holding the record tables.
inline std::shared_ptr<AppDatabase> openRecordDatabase()
{
    // Each call asks for its own directory, so a test that opens several databases in a loop
    // starts empty every time.
    const QString path = makeTempDir(QStringLiteral("records")) + QStringLiteral("/library.db");
    // The migrator has no migrations registered, so the file has none of these tables yet. The
    // CREATE statements have no IF NOT EXISTS and would fail on a library that already held them.
    auto db = AppDatabase::open(path, Migrator());
    // The text holds many statements, so execute has to run all of them, not just the first.
    db->write([](Connection &c) { c.execute(QString::fromLatin1(kRecordTables)); });
    return db;
}

} // namespace frondel::test
