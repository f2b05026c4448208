#pragma once
// Writes a new library's draft properties into its freshly created
// database, in one write transaction: first the loose Tags property and any
// property named Rating are deleted while no tag and no clip value refers
// to them (the database made them; the draft decides), then every usable
// card becomes a property after the remaining ones, with its tags.
//
// Card names are trimmed; a name taken already (ignoring case, by a
// remaining property or an earlier card) skips the card and its tags. Tags
// with a blank name are left out; a repeated tag name is ignored by the
// table. Throws DatabaseError; a failure leaves none of the changes.
#include "Schema/ProposedProperty.h"

#include <QList>

namespace frondel {

class AppDatabase;

void writeDraftProperties(AppDatabase &database, const QList<ProposedProperty> &draft);

} // namespace frondel
