#pragma once
// The AI drafts that older versions kept as JSON text in mediaItem.aiDraft,
// applied to their clips by migration v37.
//
// This is a deliberate copy of AIDraft's JSON reader and of
// ClipQuery::write with replace on, frozen as they were when v37 was
// written: a migration must do the same thing on every file, whatever later
// versions make of the live draft and writer. Do not share code with them
// and do not change it; a new need is a new migration.
//
// Works on the connection of the running migration, with the schema of that
// moment (mediaItem with name, description and status; field with type and
// aiMode; fieldOption, mediaFieldOption, mediaFieldValue, highlight).
#include <QString>

namespace frondel {

class Connection;

namespace legacydraft {

// Decodes `json` as a stored draft and, when it decodes, writes it onto the
// clip as the tagging job did: the clip's tags and values of every AI-filled
// property and all its highlights are replaced by the draft's, and a
// non-empty draft name and description replace the clip's. Picks and values
// whose property is not an AI-filled one of the matching type (a select
// property for tags, boolean, text, scale) are skipped, so a draft that
// names a property deleted since cannot break the upgrade. Returns false,
// writing nothing, when the text is not a draft. Throws DatabaseError.
bool applyStoredDraft(const QString &json, const QString &clipId, Connection &db);

} // namespace legacydraft
} // namespace frondel
