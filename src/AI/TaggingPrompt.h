#pragma once
// TaggingPrompt: what a tagging request tells the model about the library:
// the response schema its answer must follow and the digest of the
// properties that replaces the prompt's properties placeholder.
//
// Both walk the properties in the order given (the catalog's: sortIndex,
// then name) and take a property only when it is AI-filled, and, for a
// select property, when it has at least one tag. A property named exactly
// "name", "description" or "highlights" is left out: the answer's own
// members of those names would otherwise be read as that property.
//
// Pure functions of their arguments; any thread.
#include "Models/Field.h"
#include "Models/FieldOption.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace frondel::TaggingPrompt {

// The schema's and the digest's sentences about the three fixed members.
extern const char *const kNameDescription;
extern const char *const kDescriptionDescription;
extern const char *const kHighlightsDescription;
// A property without a description gets this one in the schema.
extern const char *const kDefaultPropertyDescription;

// True for the three member names every answer has.
bool isFixedMember(const QString &name);

// The properties that take part, in the given order.
QList<Field> takingPart(const QList<Field> &fields, const QList<FieldOption> &tags);

QJsonObject responseSchema(const QList<Field> &fields, const QList<FieldOption> &tags);
QString propertiesDigest(const QList<Field> &fields, const QList<FieldOption> &tags);

// `promptTemplate` with every properties placeholder replaced by `digest`.
QString assemble(const QString &promptTemplate, const QString &digest);

} // namespace frondel::TaggingPrompt
