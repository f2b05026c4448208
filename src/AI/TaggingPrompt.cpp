/*
 * Builds the two texts that describe a library to the model: a JSON schema for the answer and a
 * digest for the prompt. responseSchema() and propertiesDigest() both filter their fields through
 * takingPart() and look up tags through tagsOf(), so given the same arguments they cover the same
 * properties and tags in the same order. The three fixed members come first in both, worded from
 * the same constants. assemble() then puts a finished digest into the prompt template.
 */
#include "AI/TaggingPrompt.h"

#include "Library/LibrarySettings.h"

#include <QJsonArray>
#include <QStringList>

namespace frondel::TaggingPrompt {

const char *const kNameDescription =
    "A short title for the clip, two to five words, e.g. 'Kettlebell swings, side view'. No trailing period.";
const char *const kDescriptionDescription =
    "One concise line describing what happens in the footage, e.g. 'Putting back equipment'. No fluff.";
const char *const kHighlightsDescription =
    "The moments an editor would actually use \u2014 a clean rep, a reaction, a strong frame. Skip setup, fumbling "
    "and dead time. Give each a short title (a few words) and its start and end as M:SS. None is a fine answer for "
    "footage with nothing usable.";
const char *const kDefaultPropertyDescription = "Only values that clearly apply; empty if unsure.";

namespace {

QList<FieldOption> tagsOf(const Field &field, const QList<FieldOption> &tags)
{
    QList<FieldOption> own;
    // A field without an id can own no tags; returning here also keeps the dereference in the loop
    // valid.
    if (!field.id)
        return own;
    for (const FieldOption &tag : tags) {
        if (tag.fieldId == *field.id)
            own.append(tag);
    }
    return own;
}

QJsonArray tagNames(const QList<FieldOption> &tags)
{
    QJsonArray names;
    for (const FieldOption &tag : tags)
        names.append(tag.name);
    return names;
}

QString kindText(FieldType type)
{
    // There is no default case, so a compiler that checks enum switches can point out a new
    // FieldType here; the empty string below covers a value outside the list.
    switch (type) {
    case FieldType::MultiSelect:
        return QStringLiteral("pick any that apply");
    case FieldType::SingleSelect:
        return QStringLiteral("pick at most one");
    case FieldType::Boolean:
        return QStringLiteral("yes/no");
    case FieldType::Text:
        return QStringLiteral("short text");
    case FieldType::Scale:
        return QStringLiteral("1 to 5");
    }
    return {};
}

// Decodes as UTF-8 because the highlights sentence holds an em dash, which a Latin-1 reading would
// turn into three characters.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

bool isFixedMember(const QString &name)
{
    // The comparison is case-sensitive: a property called "Name" is not a fixed member and can
    // take part beside "name".
    return name == QLatin1String("name") || name == QLatin1String("description")
        || name == QLatin1String("highlights");
}

QList<Field> takingPart(const QList<Field> &fields, const QList<FieldOption> &tags)
{
    QList<Field> part;
    for (const Field &field : fields) {
        // The id is required for every type, so even a text field without one stays out.
        if (field.aiMode != FieldAIMode::Ai || !field.id || isFixedMember(field.name))
            continue;
        // Without tags the schema's enum would be empty and leave the model no value to pick.
        if (isSelect(field.type) && tagsOf(field, tags).isEmpty())
            continue;
        part.append(field);
    }
    return part;
}

QJsonObject responseSchema(const QList<Field> &fields, const QList<FieldOption> &tags)
{
    const QJsonObject highlightItem{
        {"type", "object"},
        {"properties",
         QJsonObject{
             {"title", QJsonObject{{"type", "string"}, {"description", "A few words naming the moment."}}},
             {"start", QJsonObject{{"type", "string"}, {"description", "Where it starts, as M:SS."}}},
             {"end", QJsonObject{{"type", "string"}, {"description", "Where it ends, as M:SS."}}},
         }},
        {"required", QJsonArray{"title", "start", "end"}},
        {"propertyOrdering", QJsonArray{"title", "start", "end"}},
    };
    QJsonObject properties{
        {"name", QJsonObject{{"type", "string"}, {"description", text(kNameDescription)}}},
        {"description", QJsonObject{{"type", "string"}, {"description", text(kDescriptionDescription)}}},
        {"highlights",
         QJsonObject{{"type", "array"}, {"description", text(kHighlightsDescription)}, {"items", highlightItem}}},
    };
    QJsonArray ordering{"name", "description", "highlights"};
    for (const Field &field : takingPart(fields, tags)) {
        const QString d = field.description.isEmpty() ? text(kDefaultPropertyDescription) : field.description;
        QJsonObject member;
        switch (field.type) {
        case FieldType::MultiSelect:
            member = QJsonObject{{"type", "array"},
                                 {"description", d},
                                 {"items", QJsonObject{{"type", "string"}, {"enum", tagNames(tagsOf(field, tags))}}}};
            break;
        // The enum holds tag names only, with no entry for "none"; the model declines by leaving
        // the member out, which the required list below permits.
        case FieldType::SingleSelect:
            member = QJsonObject{{"type", "string"}, {"description", d}, {"enum", tagNames(tagsOf(field, tags))}};
            break;
        case FieldType::Boolean:
            member = QJsonObject{{"type", "boolean"}, {"description", d}};
            break;
        case FieldType::Text:
            member = QJsonObject{{"type", "string"}, {"description", d}};
            break;
        case FieldType::Scale:
            // The range is added to the description in words: "Energy of the clip." becomes
            // "Energy of the clip. A whole number from 1 to 5."
            member = QJsonObject{{"type", "integer"}, {"description", d + QStringLiteral(" A whole number from 1 to 5.")}};
            break;
        }
        // The name is the member's key, so field names must be distinct: inserting a second field
        // of the same name replaces the first.
        properties.insert(field.name, member);
        ordering.append(field.name);
    }
    // Only the fixed members are required, which lets the model omit a property. The explicit
    // ordering is needed because QJsonObject sorts its keys: a field "Mood" would come before
    // "description" there, but stands fourth in the ordering.
    return QJsonObject{
        {"type", "object"},
        {"required", QJsonArray{"name", "description", "highlights"}},
        {"propertyOrdering", ordering},
        {"properties", properties},
    };
}

QString propertiesDigest(const QList<Field> &fields, const QList<FieldOption> &tags)
{
    QStringList lines{
        QStringLiteral("## Name (short title)"),
        text(kNameDescription),
        QString(),
        QStringLiteral("## Description (free text)"),
        text(kDescriptionDescription),
        QString(),
        QStringLiteral("## Highlights (list)"),
        text(kHighlightsDescription),
        QString(),
    };
    for (const Field &field : takingPart(fields, tags)) {
        // A multi-select "Mood" with the tags Calm (described as "slow") and Busy gives "## Mood
        // (pick any that apply)", "- Calm — slow" and "- Busy".
        lines.append(QStringLiteral("## ") + field.name + QStringLiteral(" (") + kindText(field.type)
                     + QLatin1Char(')'));
        // Unlike the schema, the digest puts no default sentence in place of an empty description.
        if (!field.description.isEmpty())
            lines.append(field.description);
        if (isSelect(field.type)) {
            for (const FieldOption &tag : tagsOf(field, tags)) {
                lines.append(tag.description.isEmpty()
                                 ? QStringLiteral("- ") + tag.name
                                 : QStringLiteral("- ") + tag.name + QStringLiteral(u" \u2014 ") + tag.description);
            }
        }
        lines.append(QString());
    }
    // Each section ends with a blank line, so trimming removes the one left after the last
    // section.
    return lines.join(QLatin1Char('\n')).trimmed();
}

QString assemble(const QString &promptTemplate, const QString &digest)
{
    QString prompt = promptTemplate;
    // Text inserted by replace() is not searched again, so a placeholder inside the digest stays
    // as it is. A template without the placeholder comes back unchanged, with no digest.
    prompt.replace(QString::fromUtf8(LibrarySettings::kPropertiesPlaceholder), digest);
    return prompt;
}

} // namespace frondel::TaggingPrompt
