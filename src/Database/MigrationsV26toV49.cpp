// Migrations v26 … v49. Across them scenes give way to clip-level data and
// highlights, the clip gains a name, its status and AI bookkeeping take
// their present form, collections and their successor folders go, saved
// views trade their legacy filter columns for one JSON filter tree, and the
// embedding and AI usage tables appear.
//
// Each body runs in its own transaction with foreign key enforcement off
// (Migrator). Bodies are history: once released, a body never changes, and
// it uses raw SQL and frozen helpers only (LegacyDraftConversion,
// LegacyFilterConversion), never live records or queries that may change.
// Statements are kept exactly as first written, line breaks included.
//
// Rows that a body reads and then changes are read in full first, then
// written, so no statement changes a table under an open query.
#include "Database/Connection.h"
#include "Database/LegacyDraftConversion.h"
#include "Database/LegacyFilterConversion.h"
#include "Database/Migrations.h"
#include "Database/Migrator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <initializer_list>
#include <vector>

namespace frondel {

namespace {

// ALTER TABLE … ADD COLUMN, one per definition, in order.
void addColumns(Connection &c, const char *table, std::initializer_list<const char *> definitions)
{
    for (const char *definition : definitions)
        c.execute(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2")
                      .arg(QLatin1String(table), QLatin1String(definition)));
}

// ALTER TABLE … DROP COLUMN, one per column, in order.
void dropColumns(Connection &c, const char *table, std::initializer_list<const char *> columns)
{
    for (const char *column : columns)
        c.execute(
            QStringLiteral("ALTER TABLE \"%1\" DROP COLUMN \"%2\"").arg(QLatin1String(table), QLatin1String(column)));
}

void dropTable(Connection &c, const char *table)
{
    c.execute(QStringLiteral("DROP TABLE \"%1\"").arg(QLatin1String(table)));
}

void renameTable(Connection &c, const char *from, const char *to)
{
    c.execute(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\"").arg(QLatin1String(from), QLatin1String(to)));
}

// Upper case, without braces, 36 characters. Ids are compared as text, so case matters.
QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// ---------------------------------------------------------------------------

void v26(Connection &c)
{
    // Existing fields get scene scope and 'ai' mode; the next statement sets scale fields, such as
    // the Rating field of v11, to manual.
    addColumns(c, "field", {R"("scope" TEXT NOT NULL DEFAULT 'scene')", R"("aiMode" TEXT NOT NULL DEFAULT 'ai')"});
    c.execute(QStringLiteral("UPDATE field SET aiMode = 'manual' WHERE type = 'scale'"));
    // reviewed defaults to 1, so scenes that exist now count as looked at, and v27 and v28 do not
    // take them for drafts on that ground.
    addColumns(c, "scene",
               {R"("kind" TEXT)", R"("parentSceneId" TEXT REFERENCES "scene"("id") ON DELETE SET NULL)",
                R"("reviewed" BOOLEAN NOT NULL DEFAULT 1)"});
    addColumns(c, "mediaItem", {R"("detectState" TEXT)", R"("detectInfo" TEXT)"});
    c.execute(QStringLiteral("DROP TRIGGER IF EXISTS mediaItem_default_scene"));
    // Deletes untouched default scenes: the scene bears its clip's id, is the clip's single scene
    // and has no range, text, AI state, tags, values or collection entry. Since links are tested
    // for, none of those is left dangling. A default scene beside a second scene stays, because
    // the count is then 2.
    c.execute(QStringLiteral("DELETE FROM scene WHERE id IN (\n"
                             "    SELECT s.id FROM scene s\n"
                             "    WHERE s.id = s.clipId AND s.inSeconds IS NULL AND s.outSeconds IS NULL\n"
                             "      AND s.name = '' AND s.description = '' AND s.aiState IS NULL\n"
                             "      AND NOT EXISTS (SELECT 1 FROM sceneFieldOption o WHERE o.sceneId = s.id)\n"
                             "      AND NOT EXISTS (SELECT 1 FROM sceneFieldValue v WHERE v.sceneId = s.id)\n"
                             "      AND NOT EXISTS (SELECT 1 FROM collectionItem c WHERE c.sceneId = s.id)\n"
                             "      AND (SELECT COUNT(*) FROM scene x WHERE x.clipId = s.clipId) = 1)"));
    // Has to follow the cleanup, when a remaining scene is more than a lone untouched default.
    // inInbox is read here for the last time and then dropped; clips in the inbox keep a NULL
    // detectState.
    c.execute(QStringLiteral("UPDATE mediaItem SET detectState = 'done'\n"
                             "WHERE inInbox = 0 AND EXISTS (SELECT 1 FROM scene WHERE scene.clipId = mediaItem.id)"));
    dropColumns(c, "mediaItem", {"inInbox"});
    dropColumns(c, "savedView", {"mode"});
}

void v27(Connection &c)
{
    addColumns(c, "mediaItem", {R"("clipped" BOOLEAN NOT NULL DEFAULT 0)"});
    // A clip counts as clipped when it has a scene and none of its scenes is unreviewed or has AI
    // state. Without the first test a clip with no scenes would pass as well.
    c.execute(QStringLiteral("UPDATE mediaItem SET clipped = 1\n"
                             "WHERE EXISTS (SELECT 1 FROM scene s WHERE s.clipId = mediaItem.id)\n"
                             "  AND NOT EXISTS (SELECT 1 FROM scene s WHERE s.clipId = mediaItem.id\n"
                             "                  AND (s.reviewed = 0 OR s.aiState IS NOT NULL))"));
}

void v28(Connection &c)
{
    addColumns(c, "mediaItem", {R"("status" TEXT NOT NULL DEFAULT 'new')", R"("priorStatus" TEXT)"});
    addColumns(c, "scene", {R"("status" TEXT NOT NULL DEFAULT 'new')", R"("priorStatus" TEXT)"});

    // Combined scenes are deleted next, and with enforcement off ON DELETE SET NULL does not act.
    // A parent link left to one of them would fail the foreign key check.
    c.execute(QStringLiteral("UPDATE scene SET parentSceneId = NULL"));
    c.execute(QStringLiteral("DELETE FROM sceneFieldOption WHERE sceneId IN (SELECT id FROM scene WHERE kind = 'combined')"));
    c.execute(QStringLiteral("DELETE FROM sceneFieldValue WHERE sceneId IN (SELECT id FROM scene WHERE kind = 'combined')"));
    c.execute(QStringLiteral("DELETE FROM collectionItem WHERE sceneId IN (SELECT id FROM scene WHERE kind = 'combined')"));
    c.execute(QStringLiteral("DELETE FROM scene WHERE kind = 'combined'"));
    // The first matching branch wins, so a described scene with pending AI state is a draft, not
    // tagged.
    c.execute(QStringLiteral("UPDATE scene SET status = CASE\n"
                             "    WHEN aiState IS NOT NULL OR reviewed = 0 THEN 'draft'\n"
                             "    WHEN description <> ''\n"
                             "      OR EXISTS (SELECT 1 FROM sceneFieldOption o WHERE o.sceneId = scene.id)\n"
                             "      OR EXISTS (SELECT 1 FROM sceneFieldValue v WHERE v.sceneId = scene.id) THEN 'tagged'\n"
                             "    ELSE 'new' END"));
    // Gives clips without a scene a whole-clip scene again, under the clip's id, as v26 removed
    // such scenes and the trigger that made them. The second NOT EXISTS avoids a key clash when a
    // scene of another clip already has that id.
    c.execute(QStringLiteral("INSERT INTO scene (id, clipId, name, inSeconds, outSeconds, sortIndex, description, createdAt, status)\n"
                             "SELECT m.id, m.id, '', NULL, NULL, 0, '', m.importedAt, 'new' FROM mediaItem m\n"
                             "WHERE NOT EXISTS (SELECT 1 FROM scene s WHERE s.clipId = m.id)\n"
                             "  AND NOT EXISTS (SELECT 1 FROM scene s WHERE s.id = m.id)"));
    // Depends on the scene statuses set above. A clipped clip is processed whatever its scenes
    // say; otherwise a recorded detection, a scene that is not new or a scene with a time range
    // makes it a draft. The scenes just inserted have none of these and leave it new.
    c.execute(QStringLiteral("UPDATE mediaItem SET status = CASE\n"
                             "    WHEN clipped = 1 THEN 'processed'\n"
                             "    WHEN detectState IS NOT NULL\n"
                             "      OR EXISTS (SELECT 1 FROM scene s WHERE s.clipId = mediaItem.id\n"
                             "                 AND (s.status <> 'new' OR s.inSeconds IS NOT NULL OR s.outSeconds IS NOT NULL))\n"
                             "    THEN 'draft'\n"
                             "    ELSE 'new' END"));
    c.execute(QStringLiteral("UPDATE mediaItem SET aiState = 'ai_requested', aiEdits = NULL WHERE detectState = 'requested'"));

    // Failed scene detections become AI edits that carry the error.
    std::vector<std::pair<QString, std::optional<QString>>> failed;
    c.forEach(QStringLiteral("SELECT id, detectInfo FROM mediaItem WHERE detectState = 'failed'"),
              [&](const Statement &s) { failed.emplace_back(s.text(0), s.optionalText(QStringLiteral("detectInfo"))); });
    for (const auto &[id, detectInfo] : failed) {
        QString message = QStringLiteral("The last scene suggestion didn't go through.");
        if (detectInfo) {
            // Text that is not JSON gives an empty document, from which value() returns undefined,
            // so the general message stays. The same holds for a missing, empty or non-string
            // error.
            const QJsonDocument info = QJsonDocument::fromJson(detectInfo->toUtf8());
            const QJsonValue error = info.object().value(QStringLiteral("error"));
            if (info.isObject() && error.isString() && !error.toString().isEmpty())
                message = error.toString();
        }
        const QJsonObject edits{{QStringLiteral("scenes"), QJsonArray()}, {QStringLiteral("error"), message}};
        c.execute(QStringLiteral("UPDATE mediaItem SET aiState = 'ai_edits', aiEdits = ? WHERE id = ?"),
                  QString::fromUtf8(QJsonDocument(edits).toJson(QJsonDocument::Compact)), id);
    }

    dropColumns(c, "mediaItem", {"detectState", "detectInfo", "clipped"});
}

void v29(Connection &c)
{
    // Ends pending AI work on clips and puts back the status from before it. The right-hand sides
    // see the row as it was, so priorStatus can be restored and cleared at once: draft with prior
    // tagged becomes tagged, and with no prior stays draft. Scenes keep their AI state, which v31
    // reads.
    c.execute(QStringLiteral("UPDATE mediaItem SET status = COALESCE(priorStatus, status), priorStatus = NULL,\n"
                             "    aiState = NULL, aiEdits = NULL\n"
                             "WHERE aiState IS NOT NULL OR priorStatus IS NOT NULL"));
}

void v30(Connection &c) { addColumns(c, "savedView", {R"("scope" TEXT NOT NULL DEFAULT 'scene')"}); }

// Folds scenes back into their clips: names, tags, values, descriptions, status and AI state move
// up, timed scenes become highlights, and collections list clips. The scene tables are read until
// the end and so dropped last. Where scenes disagree on a single value, the one with the lowest
// sortIndex, then the earliest start, decides.
void v31(Connection &c)
{
    addColumns(c, "mediaItem", {R"("name" TEXT NOT NULL DEFAULT '')"});
    // Both range ends are NOT NULL, so the copy below fills gaps: a scene from second 12 with no
    // end in a 40-second clip becomes 12 to 40, and one with just an end starts at 0.
    c.execute(QStringLiteral(
        R"(CREATE TABLE "highlight" ("id" TEXT NOT NULL PRIMARY KEY, )"
        R"("clipId" TEXT NOT NULL REFERENCES "mediaItem"("id") ON DELETE CASCADE, "name" TEXT NOT NULL DEFAULT '', )"
        R"("inSeconds" DOUBLE NOT NULL, "outSeconds" DOUBLE NOT NULL, "sortIndex" INTEGER NOT NULL DEFAULT 0, )"
        R"("createdAt" DATETIME NOT NULL))"));
    c.execute(QStringLiteral(R"(CREATE INDEX "highlight_on_clipId" ON "highlight"("clipId"))"));

    // Names: a clip with exactly one scene takes its name.
    c.execute(QStringLiteral("UPDATE mediaItem SET name = COALESCE((\n"
                             "    SELECT s.name FROM scene s WHERE s.clipId = mediaItem.id), '')\n"
                             "WHERE (SELECT COUNT(*) FROM scene s WHERE s.clipId = mediaItem.id) = 1"));

    // Tags: every scene's tags go to its clip, then single-select
    // properties are brought back to one tag per clip.
    c.execute(QStringLiteral("INSERT OR IGNORE INTO mediaFieldOption (mediaItemId, optionId)\n"
                             "SELECT scene.clipId, o.optionId FROM sceneFieldOption o\n"
                             "JOIN scene ON scene.id = o.sceneId"));
    std::vector<std::pair<QString, qint64>> crowded;
    c.forEach(QStringLiteral("SELECT m.mediaItemId AS clipId, fo.fieldId AS fieldId\n"
                             "FROM mediaFieldOption m\n"
                             "JOIN fieldOption fo ON fo.id = m.optionId\n"
                             "JOIN field f ON f.id = fo.fieldId\n"
                             "WHERE f.type = 'singleSelect'\n"
                             "GROUP BY m.mediaItemId, fo.fieldId HAVING COUNT(*) > 1"),
              [&](const Statement &s) { crowded.emplace_back(s.text(QStringLiteral("clipId")), s.int64(QStringLiteral("fieldId"))); });
    for (const auto &[clipId, fieldId] : crowded) {
        // Takes the option of the first scene that has one in this field. SQLite sorts NULL first,
        // so with equal sortIndex a scene without a start precedes timed ones.
        std::optional<qint64> keep = c.scalarInt(QStringLiteral("SELECT o.optionId FROM sceneFieldOption o\n"
                                                                "JOIN scene s ON s.id = o.sceneId\n"
                                                                "JOIN fieldOption fo ON fo.id = o.optionId\n"
                                                                "WHERE s.clipId = ? AND fo.fieldId = ?\n"
                                                                "ORDER BY s.sortIndex, s.inSeconds LIMIT 1"),
                                                 clipId, fieldId);
        // The options may come from the clip itself rather than its scenes; then the lowest option
        // id stays.
        if (!keep)
            keep = c.scalarInt(QStringLiteral("SELECT m.optionId FROM mediaFieldOption m\n"
                                              "JOIN fieldOption fo ON fo.id = m.optionId\n"
                                              "WHERE m.mediaItemId = ? AND fo.fieldId = ? ORDER BY m.optionId LIMIT 1"),
                               clipId, fieldId);
        if (!keep)
            continue;
        // Removes the clip's other options within this field and leaves other fields alone. If
        // scene 0 had option 4 and scene 1 option 9, keep is 4 and 9 goes.
        c.execute(QStringLiteral("DELETE FROM mediaFieldOption WHERE mediaItemId = ? AND optionId <> ?\n"
                                 "  AND optionId IN (SELECT id FROM fieldOption WHERE fieldId = ?)"),
                  clipId, *keep, fieldId);
    }

    // Values: written last scene first, so the first scene's value stays.
    struct ValueRow
    {
        QVariant clipId, fieldId, boolValue, textValue, intValue;
    };
    std::vector<ValueRow> values;
    c.forEach(QStringLiteral("SELECT s.clipId AS clipId, v.fieldId AS fieldId, v.boolValue AS boolValue,\n"
                             "       v.textValue AS textValue, v.intValue AS intValue\n"
                             "FROM sceneFieldValue v JOIN scene s ON s.id = v.sceneId\n"
                             "ORDER BY s.sortIndex DESC, s.inSeconds DESC"),
              [&](const Statement &s) { values.push_back({s.value(0), s.value(1), s.value(2), s.value(3), s.value(4)}); });
    // OR REPLACE lets a later write take the place of an earlier one. Values 5, 3 and 4 from
    // scenes 0, 1 and 2 are written as 4, 3, 5, and 5 remains. Whole rows are replaced, so a
    // clip's own value for the field gives way too.
    for (const ValueRow &row : values)
        c.execute(QStringLiteral("INSERT OR REPLACE INTO mediaFieldValue (mediaItemId, fieldId, boolValue, textValue, intValue)\n"
                                 "VALUES (?, ?, ?, ?, ?)"),
                  row.clipId, row.fieldId, row.boolValue, row.textValue, row.intValue);

    // Descriptions: the distinct ones of the clip's scenes, in scene order.
    std::vector<std::pair<QString, QString>> descriptions;
    // Grouping by text drops repeats and MIN(sortIndex) places each text where it first occurs: A,
    // B, A gives A, a blank line, B.
    c.forEach(QStringLiteral("SELECT clipId, group_concat(description, char(10) || char(10)) AS text FROM (\n"
                             "    SELECT DISTINCT clipId, description, MIN(sortIndex) AS firstIndex\n"
                             "    FROM scene WHERE description <> '' GROUP BY clipId, description\n"
                             "    ORDER BY clipId, firstIndex)\n"
                             "GROUP BY clipId"),
              [&](const Statement &s) { descriptions.emplace_back(s.text(QStringLiteral("clipId")), s.text(QStringLiteral("text"))); });
    // A clip whose scenes have no description is not in the list and keeps its own.
    for (const auto &[clipId, text] : descriptions)
        c.execute(QStringLiteral("UPDATE mediaItem SET description = ? WHERE id = ?"), text, clipId);

    // A clip is tagged when it has scenes and all are tagged; the EXISTS test keeps clips without
    // scenes out. One tagged and one new scene give new, unless the clip or a scene is a draft.
    c.execute(QStringLiteral("UPDATE mediaItem SET status = CASE\n"
                             "    WHEN EXISTS (SELECT 1 FROM scene s WHERE s.clipId = mediaItem.id)\n"
                             "     AND NOT EXISTS (SELECT 1 FROM scene s WHERE s.clipId = mediaItem.id AND s.status <> 'tagged')\n"
                             "    THEN 'tagged'\n"
                             "    WHEN mediaItem.status = 'draft'\n"
                             "      OR EXISTS (SELECT 1 FROM scene s WHERE s.clipId = mediaItem.id AND s.status = 'draft')\n"
                             "    THEN 'draft'\n"
                             "    ELSE 'new' END,\n"
                             "    priorStatus = NULL"));

    // AI state: per clip, that of its first scene that has one.
    struct AIRow
    {
        QString clipId;
        std::optional<QString> aiState, aiEdits, priorStatus;
    };
    std::vector<AIRow> aiRows;
    c.forEach(QStringLiteral("SELECT s.clipId AS clipId, s.aiState AS aiState, s.aiEdits AS aiEdits, s.priorStatus AS priorStatus\n"
                             "FROM scene s WHERE s.aiState IS NOT NULL\n"
                             "  AND s.id = (SELECT id FROM scene x WHERE x.clipId = s.clipId AND x.aiState IS NOT NULL\n"
                             "              ORDER BY x.sortIndex, x.inSeconds LIMIT 1)"),
              [&](const Statement &s) {
                  aiRows.push_back({s.text(QStringLiteral("clipId")), s.optionalText(QStringLiteral("aiState")),
                                    s.optionalText(QStringLiteral("aiEdits")),
                                    s.optionalText(QStringLiteral("priorStatus"))});
              });
    for (AIRow &row : aiRows) {
        // The status update above leaves no clip as processed, so a prior status of that name is
        // translated before it can be restored. An empty priorStatus does not compare equal and
        // stays empty.
        if (row.priorStatus == QLatin1String("processed"))
            row.priorStatus = QStringLiteral("tagged");
        // Overrides the status chosen above with draft, so this has to come after that update.
        c.execute(QStringLiteral("UPDATE mediaItem SET aiState = ?, aiEdits = ?, priorStatus = ?, status = 'draft' WHERE id = ?"),
                  row.aiState, row.aiEdits, row.priorStatus, row.clipId);
    }

    // Scenes with a time range become highlights.
    c.execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, sortIndex, createdAt)\n"
                             "SELECT s.id, s.clipId,\n"
                             "       CASE WHEN (SELECT COUNT(*) FROM scene x WHERE x.clipId = s.clipId) = 1 THEN '' ELSE s.name END,\n"
                             "       COALESCE(s.inSeconds, 0),\n"
                             "       COALESCE(s.outSeconds, m.durationSeconds, s.inSeconds, 0),\n"
                             "       s.sortIndex, s.createdAt\n"
                             "FROM scene s JOIN mediaItem m ON m.id = s.clipId\n"
                             "WHERE s.inSeconds IS NOT NULL OR s.outSeconds IS NOT NULL"));

    // Collections list clips again.
    c.execute(QStringLiteral(
        R"(CREATE TABLE "collectionItem_v31" ()"
        R"("collectionId" INTEGER NOT NULL REFERENCES "collection"("id") ON DELETE CASCADE, )"
        R"("clipId" TEXT NOT NULL REFERENCES "mediaItem"("id") ON DELETE CASCADE, )"
        R"("sortIndex" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY ("collectionId", "clipId")))"));
    // The new key allows a clip once per collection. Two scenes of one clip at positions 2 and 5
    // become one entry at 2.
    c.execute(QStringLiteral("INSERT INTO collectionItem_v31 (collectionId, clipId, sortIndex)\n"
                             "SELECT c.collectionId, s.clipId, MIN(c.sortIndex)\n"
                             "FROM collectionItem c JOIN scene s ON s.id = c.sceneId\n"
                             "GROUP BY c.collectionId, s.clipId"));
    dropTable(c, "collectionItem");
    renameTable(c, "collectionItem_v31", "collectionItem");

    dropColumns(c, "savedView", {"scope"});
    dropColumns(c, "field", {"scope"});
    // The views read the scene tables. Left in place they would name missing tables, which can
    // make later ALTER TABLE statements in SQLite fail.
    c.execute(QStringLiteral("DROP VIEW IF EXISTS sceneValue"));
    c.execute(QStringLiteral("DROP VIEW IF EXISTS sceneOption"));
    dropTable(c, "sceneFieldValue");
    dropTable(c, "sceneFieldOption");
    dropTable(c, "scene");
}

void v32(Connection &c)
{
    addColumns(c, "highlight", {R"("description" TEXT NOT NULL DEFAULT '')"});
    // These highlights came from default scenes, which shared the clip's id. They get ids of their
    // own before folderItem exists, so no reference has to follow the change.
    QStringList wholeClip;
    c.forEach(QStringLiteral("SELECT id FROM highlight WHERE id = clipId"),
              [&](const Statement &s) { wholeClip << s.text(0); });
    for (const QString &id : wholeClip)
        c.execute(QStringLiteral("UPDATE highlight SET id = ? WHERE id = ?"), newUuid(), id);

    c.execute(QStringLiteral(R"(CREATE TABLE "folder" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, )"
                             R"("name" TEXT NOT NULL, "createdAt" DATETIME NOT NULL))"));
    c.execute(QStringLiteral(
        R"(CREATE TABLE "folderItem" ("folderId" INTEGER NOT NULL REFERENCES "folder"("id") ON DELETE CASCADE, )"
        R"("highlightId" TEXT NOT NULL REFERENCES "highlight"("id") ON DELETE CASCADE, )"
        R"("sortIndex" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY ("folderId", "highlightId")))"));
    c.execute(QStringLiteral(R"(CREATE INDEX "folderItem_on_highlightId" ON "folderItem"("highlightId"))"));
    // Folders take the names and ids of the collections. The entries are not carried over, since
    // collections listed clips and folders list highlights, so folders start empty.
    c.execute(QStringLiteral("INSERT INTO folder (id, name, createdAt) SELECT id, name, createdAt FROM collection"));
    dropTable(c, "collectionItem");
    dropTable(c, "collection");
}

void v33(Connection &c)
{
    addColumns(c, "mediaItem", {R"("aiError" TEXT)"});
    // Here and in the next statement the rename covers priorStatus too; otherwise restoring a
    // prior status would bring the old word back.
    c.execute(QStringLiteral("UPDATE mediaItem SET status = 'approved' WHERE status = 'tagged'"));
    c.execute(QStringLiteral("UPDATE mediaItem SET priorStatus = 'approved' WHERE priorStatus = 'tagged'"));
    c.execute(QStringLiteral("UPDATE mediaItem SET status = 'ai_queued' WHERE aiState = 'ai_requested'"));
    // Returned AI edits end here: a stored error moves to aiError and the clip goes back to its
    // prior status, or to draft. aiError is NULL when the JSON has no error. The right-hand sides
    // use the old row, so priorStatus is still readable. Running after the renames, it restores
    // approved, not tagged.
    c.execute(QStringLiteral("UPDATE mediaItem SET\n"
                             "    aiError = json_extract(aiEdits, '$.error'),\n"
                             "    status = COALESCE(priorStatus, 'draft'),\n"
                             "    priorStatus = NULL\n"
                             "WHERE aiState = 'ai_edits'"));
    dropColumns(c, "mediaItem", {"aiState", "aiEdits"});
}

void v34(Connection &c)
{
    addColumns(c, "mediaItem", {R"("aiState" TEXT)", R"("aiDraft" TEXT)"});
    c.execute(QStringLiteral("UPDATE mediaItem SET status = 'ready' WHERE status = 'approved'"));
    // Splits a waiting clip into its own status and a queued aiState. The rename above touched
    // status alone, so the CASE also turns a prior approved into ready; with no prior the clip is
    // new. Clips that were being processed are queued again too.
    c.execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued',\n"
                             "    status = CASE COALESCE(priorStatus, 'new') WHEN 'approved' THEN 'ready' ELSE COALESCE(priorStatus, 'new') END\n"
                             "WHERE status IN ('ai_queued', 'ai_processing')"));
    c.execute(QStringLiteral("UPDATE mediaItem SET status = 'draft' WHERE status = 'ai_draft'"));
    dropColumns(c, "mediaItem", {"priorStatus"});
}

void v35(Connection &c)
{
    dropTable(c, "folderItem");
    dropTable(c, "folder");
}

void v36(Connection &c) { dropColumns(c, "highlight", {"description"}); }

void v37(Connection &c)
{
    std::vector<std::pair<QString, std::optional<QString>>> drafted;
    c.forEach(QStringLiteral("SELECT id, aiDraft FROM mediaItem WHERE aiState = 'drafted'"),
              [&](const Statement &s) { drafted.emplace_back(s.text(0), s.optionalText(QStringLiteral("aiDraft"))); });
    for (const auto &[id, draft] : drafted) {
        // A missing or unreadable draft is skipped; a failing write fails
        // the migration.
        if (!draft || !legacydraft::applyStoredDraft(*draft, id, c))
            continue;
        // Reached only when the draft was applied; a skipped clip keeps its status.
        c.execute(QStringLiteral("UPDATE mediaItem SET status = 'aiDraft' WHERE id = ?"), id);
    }
    // Also clears clips whose draft was skipped, so no drafted state remains when the draft text
    // is dropped.
    c.execute(QStringLiteral("UPDATE mediaItem SET aiState = NULL WHERE aiState = 'drafted'"));
    dropColumns(c, "mediaItem", {"aiDraft"});
}

void v38(Connection &c)
{
    addColumns(c, "mediaItem", {R"("priorStatus" TEXT)"});
    // priorStatus takes the old status because SQL evaluates the right-hand sides against the row
    // as it was. A ready clip that is queued becomes aiQueued with prior ready. v47 reverses this.
    c.execute(QStringLiteral("UPDATE mediaItem SET priorStatus = status, status = 'aiQueued' WHERE aiState = 'queued'"));
    c.execute(QStringLiteral("UPDATE mediaItem SET priorStatus = status, status = 'aiProcessing' WHERE aiState = 'processing'"));
    dropColumns(c, "mediaItem", {"aiState"});
}

void v39(Connection &c) { c.execute(QStringLiteral("UPDATE mediaItem SET status = 'draft' WHERE status = 'aiDraft'")); }

void v40(Connection &c)
{
    // Both columns change, so a queued clip is later restored to library and not to ready. v47
    // turns library back into ready.
    c.execute(QStringLiteral("UPDATE mediaItem SET status = 'library' WHERE status = 'ready'"));
    c.execute(QStringLiteral("UPDATE mediaItem SET priorStatus = 'library' WHERE priorStatus = 'ready'"));
}

void v41(Connection &c) { addColumns(c, "savedView", {R"("layout" TEXT)", R"("sort" TEXT)", R"("columns" TEXT)"}); }

void v42(Connection &c) { addColumns(c, "savedView", {R"("wrapped" TEXT)"}); }

void v43(Connection &c)
{
    c.execute(QStringLiteral(
        R"(CREATE TABLE "clipEmbedding" ("clipId" TEXT NOT NULL PRIMARY KEY REFERENCES "mediaItem"("id") ON DELETE CASCADE, )"
        R"("model" TEXT NOT NULL, "textHash" TEXT NOT NULL, "vector" BLOB NOT NULL, "updatedAt" DATETIME NOT NULL))"));
}

void v44(Connection &c)
{
    // The key becomes clip plus target, so one clip can have several vectors. The stored vectors
    // are dropped, not converted, as they carry no target.
    dropTable(c, "clipEmbedding");
    c.execute(QStringLiteral(
        R"(CREATE TABLE "clipEmbedding" ("clipId" TEXT NOT NULL REFERENCES "mediaItem"("id") ON DELETE CASCADE, )"
        R"("target" TEXT NOT NULL, "model" TEXT NOT NULL, "textHash" TEXT NOT NULL, "vector" BLOB NOT NULL, )"
        R"("updatedAt" DATETIME NOT NULL, PRIMARY KEY ("clipId", "target")))"));
}

// Translates the old filter columns into the JSON predicate and joins it with a tree the view
// already has. The columns are dropped after the rows have been read and the results written.
void v45(Connection &c)
{
    // Old filters name tags by option id alone; this map supplies the field each one belongs to.
    QHash<qint64, qint64> fieldIdByTagId;
    c.forEach(QStringLiteral("SELECT id, fieldId FROM fieldOption"),
              [&](const Statement &s) { fieldIdByTagId.insert(s.int64(0), s.int64(1)); });

    std::vector<std::pair<qint64, std::optional<QString>>> updates;
    // SELECT * hands fromRow the whole row, including the columns dropped below. The lambda just
    // collects, and a return inside it moves on to the next view.
    c.forEach(QStringLiteral("SELECT * FROM savedView"), [&](const Statement &s) {
        const std::optional<QJsonObject> converted =
            legacyfilter::flatPredicate(legacyfilter::LegacyFilterColumns::fromRow(s), fieldIdByTagId);
        if (!converted)
            return; // no legacy condition: the row stays as it is
        // The converted conditions stand first, the existing tree second, and both must hold.
        QList<QJsonObject> parts{*converted};
        const std::optional<QString> stored = s.optionalText(QStringLiteral("predicate"));
        const std::optional<QJsonObject> existing = legacyfilter::decodePredicate(stored);
        // A stored tree this code cannot read is kept as it is rather than
        // replaced by the old columns alone: the person's own filter text
        // survives and the view reads as unreadable.
        if (stored && !stored->isEmpty() && !existing)
            return;
        if (existing)
            parts << *existing;
        const std::optional<QJsonObject> combined = legacyfilter::conjunction(parts);
        updates.emplace_back(s.int64(QStringLiteral("id")),
                             combined ? std::optional<QString>(legacyfilter::encode(*combined)) : std::nullopt);
    });
    for (const auto &[id, predicate] : updates)
        c.execute(QStringLiteral("UPDATE savedView SET predicate = ? WHERE id = ?"), predicate, id);

    dropColumns(c, "savedView",
                {"orientation", "tagIds", "matchAllTags", "anyCategoryIds", "excludedTagIds", "excludedCategoryIds",
                 "scaleFilters", "boolFilters"});
}

// Rebuilds savedView with the eight columns that stay, which leaves out clipId and its reference
// to mediaItem. Ids are copied, so a view keeps its identity.
void v46(Connection &c)
{
    c.execute(QStringLiteral(R"(CREATE TABLE "savedView_v46" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, )"
                             R"("name" TEXT NOT NULL, "createdAt" DATETIME NOT NULL, "predicate" TEXT, )"
                             R"("layout" TEXT, "sort" TEXT, "columns" TEXT, "wrapped" TEXT))"));
    c.execute(QStringLiteral("INSERT INTO savedView_v46 (id, name, createdAt, predicate, layout, sort, columns, wrapped)\n"
                             "SELECT id, name, createdAt, predicate, layout, sort, columns, wrapped FROM savedView"));
    dropTable(c, "savedView");
    renameTable(c, "savedView_v46", "savedView");
}

void v47(Connection &c)
{
    addColumns(c, "mediaItem", {R"("aiState" TEXT)"});
    // The WHERE admits two statuses, so ELSE stands for aiProcessing. aiQueued with prior library
    // becomes queued with status library, which the next statement turns into ready; in the
    // opposite order the restored value would stay library.
    c.execute(QStringLiteral("UPDATE mediaItem SET aiState = CASE status WHEN 'aiQueued' THEN 'queued' ELSE 'processing' END,\n"
                             "    status = COALESCE(priorStatus, 'new')\n"
                             "WHERE status IN ('aiQueued', 'aiProcessing')"));
    c.execute(QStringLiteral("UPDATE mediaItem SET status = 'ready' WHERE status = 'library'"));
    dropColumns(c, "mediaItem", {"priorStatus"});
}

void v48(Connection &c) { addColumns(c, "field", {R"("multiline" BOOLEAN NOT NULL DEFAULT 0)"}); }

void v49(Connection &c)
{
    // clipId is plain text with no reference, so deleting a clip leaves its call records. Rates
    // and cost may be NULL, which keeps an unknown price apart from a free call.
    c.execute(QStringLiteral(
        R"(CREATE TABLE "aiCall" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "at" DATETIME NOT NULL, )"
        R"("kind" TEXT NOT NULL, "clipId" TEXT, "subject" TEXT NOT NULL, "model" TEXT NOT NULL, )"
        R"("inputTokens" INTEGER NOT NULL DEFAULT 0, "outputTokens" INTEGER NOT NULL DEFAULT 0, )"
        R"("inputRate" DOUBLE, "outputRate" DOUBLE, "costUSD" DOUBLE, "durationMs" INTEGER, "error" TEXT))"));
    c.execute(QStringLiteral(R"(CREATE INDEX "aiCall_at" ON "aiCall"("at"))"));
}

} // namespace

// Has to follow registerMigrationsV1toV25: v26 already alters tables that those migrations create.
void registerMigrationsV26toV49(Migrator &migrator)
{
    using Body = void (*)(Connection &);
    // Table order is registration order. The bodies build on the schema that earlier ones left, so
    // entries can neither swap nor be left out.
    static const std::pair<const char *, Body> kMigrations[] = {
        {"v26", v26}, {"v27", v27}, {"v28", v28}, {"v29", v29}, {"v30", v30}, {"v31", v31},
        {"v32", v32}, {"v33", v33}, {"v34", v34}, {"v35", v35}, {"v36", v36}, {"v37", v37},
        {"v38", v38}, {"v39", v39}, {"v40", v40}, {"v41", v41}, {"v42", v42}, {"v43", v43},
        {"v44", v44}, {"v45", v45}, {"v46", v46}, {"v47", v47}, {"v48", v48}, {"v49", v49},
    };
    for (const auto &[identifier, body] : kMigrations)
        migrator.registerMigration(QString::fromLatin1(identifier), body);
}

} // namespace frondel
