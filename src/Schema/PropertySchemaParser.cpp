// PropertySchemaDocument::parse: the bytes of a properties file to a
// document. The first problem ends the parse with one message naming where
// it is; comparing the file with a library is PropertySchemaImport's job.
#include "Schema/PropertySchemaDocument.h"

#include "Schema/JSONObjectNode.h"
#include "Schema/Json5Reader.h"
#include "Schema/PropertySchemaError.h"

#include <QHash>
#include <vector>

namespace frondel {

namespace {

// Each of these lists is handed to JSONObjectNode as the keys an object may have. A new key needs
// two edits, one in the list and one where the value is read.
const QStringList kRootKeys{QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("properties"),
                            QStringLiteral("migration")};
// `scope` stays listed although its value is dropped, so that older files which still carry it can
// be read.
const QStringList kPropertyKeys{QStringLiteral("id"),          QStringLiteral("name"),     QStringLiteral("type"),
                                QStringLiteral("role"),        QStringLiteral("scaleSymbol"),
                                QStringLiteral("description"), QStringLiteral("options"),  QStringLiteral("scope"),
                                QStringLiteral("filledBy"),    QStringLiteral("multiline")};
const QStringList kOptionKeys{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("color"),
                              QStringLiteral("description")};

// The callers rely on this not returning: right after a failed check they dereference the optional
// they have just tested. JSONObjectNode::fail therefore has to throw on every path.
[[noreturn]] void fail(const QString &message)
{
    JSONObjectNode::fail(message);
}

// Only the shape of a tag is read here. The color's format and the uniqueness of the name are not
// tested, and the name is passed on untrimmed as far as this function goes. A missing description
// becomes an empty string, so the two can't be told apart later, while id and color stay optional.
PropertySchemaDocument::Option readOption(const Json5Value &value, const QString &path)
{
    const JSONObjectNode node(value, path, kOptionKeys);
    PropertySchemaDocument::Option o;
    o.id = node.int64(QStringLiteral("id"));
    o.name = node.requiredString(QStringLiteral("name"));
    o.color = node.string(QStringLiteral("color"));
    o.description = node.string(QStringLiteral("description")).value_or(QString());
    return o;
}

// The type is read first, so a property with both an unknown type and a missing name is reported
// for its type. Combinations are not judged: options on a scale, or a scaleSymbol on a text
// property, pass through into the document as written.
PropertySchemaDocument::Property readProperty(const Json5Value &value, const QString &path)
{
    const JSONObjectNode node(value, path, kPropertyKeys);
    PropertySchemaDocument::Property p;

    const QString type = node.requiredString(QStringLiteral("type"));
    const std::optional<FieldType> fieldType = fromRaw<FieldType>(type);
    if (!fieldType)
        fail(QStringLiteral("%1.type: unknown type \"%2\" — use multiSelect, singleSelect, boolean, text or scale.")
                 .arg(path, type));
    p.type = *fieldType;

    if (const std::optional<QString> role = node.string(QStringLiteral("role"))) {
        if (*role != QLatin1String("tags"))
            fail(QStringLiteral("%1.role: unknown role \"%2\" — the only role is \"tags\".").arg(path, *role));
        p.role = FieldRole::Tags;
    }
    if (const std::optional<QString> symbol = node.string(QStringLiteral("scaleSymbol"))) {
        p.scaleSymbol = fromRaw<ScaleSymbol>(*symbol);
        if (!p.scaleSymbol) {
            QStringList names;
            // The names come from the enum itself, so a symbol added to ScaleSymbol appears in the
            // message without an edit here.
            for (const ScaleSymbol s : allCases<ScaleSymbol>())
                names << rawValue(s);
            fail(QStringLiteral("%1.scaleSymbol: unknown shape \"%2\" — use %3.")
                     .arg(path, *symbol, names.join(QStringLiteral(", "))));
        }
    }
    node.string(QStringLiteral("scope")); // read so its type is checked; older files carry it
    if (const std::optional<QString> filledBy = node.string(QStringLiteral("filledBy"))) {
        // An absent `filledBy` leaves aiMode empty instead of choosing a default, so the code that
        // uses the document can still tell "not stated" from an explicit choice.
        // ProposedProperty::fromDocument, for one, picks its fallback by type.
        p.aiMode = fromRaw<FieldAIMode>(*filledBy);
        if (!p.aiMode)
            fail(QStringLiteral("%1.filledBy: unknown value \"%2\" — use ai or manual.").arg(path, *filledBy));
    }
    // A missing `options` key gives an empty list, the same as an empty array. Each element brings
    // its own path, so an error inside a tag names that tag and not just the property.
    if (const auto options = node.array(QStringLiteral("options"))) {
        p.options.reserve(options->size());
        for (const auto &[element, elementPath] : *options)
            p.options.append(readOption(*element, elementPath));
    }
    p.id = node.int64(QStringLiteral("id"));
    p.name = node.requiredString(QStringLiteral("name"));
    p.description = node.string(QStringLiteral("description")).value_or(QString());
    // This stays optional too: no value means the file did not say, which differs from false.
    p.multiline = node.boolean(QStringLiteral("multiline"));
    return p;
}

// The entries of a migration map as (id, entry node). Two keys written
// differently that name one id (" 12" and "12") would leave only one of
// them to act; the file is refused instead of picking one silently.
std::vector<std::pair<qint64, JSONObjectNode>> readEntries(const JSONObjectNode &map, const QStringList &keys)
{
    std::vector<std::pair<qint64, JSONObjectNode>> entries;
    QHash<qint64, QString> keyOfId;
    for (const auto &[key, value] : map.members()) {
        // Duplicates are looked up by the converted number, not by the key's text, so the
        // conversion has to come first. The map keeps the first spelling only so that the message
        // can quote both keys.
        const qint64 id = map.idKey(key);
        if (keyOfId.contains(id)) {
            fail(QStringLiteral("%1: keys \"%2\" and \"%3\" both name id %4; keep one.")
                     .arg(map.path(), keyOfId.value(id), key)
                     .arg(id));
        }
        keyOfId.insert(id, key);
        entries.emplace_back(id, JSONObjectNode(value, map.path() + QLatin1Char('.') + key, keys));
    }
    return entries;
}

} // namespace

// The steps run from cheap to specific: size, syntax, format and version, then properties, then
// migration. Any failure throws, so a caller gets a whole document or none. Checks that span
// entries are not made here: repeated property ids, and whether the target of a merge is still in
// the tree, pass unnoticed.
PropertySchemaDocument PropertySchemaDocument::parse(const QByteArray &bytes)
{
    // The size is tested before reading, so an oversized file costs no parsing. A file of exactly
    // kMaxFileSize bytes is still accepted.
    if (bytes.size() > kMaxFileSize)
        throw PropertySchemaError(QStringLiteral("The file is too large to be a properties file."));
    Json5Value root;
    try {
        // Syntax failures are rethrown as PropertySchemaError, so callers see them as the same
        // type as the size error above.
        root = Json5Reader::read(bytes);
    } catch (const Json5Failure &failure) {
        throw PropertySchemaError(QStringLiteral("The file isn't valid JSONC: ") + failure.description);
    }

    const JSONObjectNode file(root, QStringLiteral("file"), kRootKeys);
    // The raw value is fetched and tested by hand so that a missing key, a value that is not a
    // string and a wrong string all end in the same message.
    const Json5Value *format = file.value(QStringLiteral("format"));
    if (!format || !format->isString() || format->string != QLatin1String(kFormat))
        fail(QStringLiteral("“format” must be \"frondel-properties\"."));
    const std::optional<qint64> version = file.int64(QStringLiteral("version"));
    // An empty optional compares unequal to any number, so a missing version is refused by this
    // same test.
    if (version != kVersion)
        fail(QStringLiteral("“version” must be 1."));

    PropertySchemaDocument doc;
    for (const auto &[element, path] : file.requiredArray(QStringLiteral("properties")))
        doc.properties.append(readProperty(*element, path));

    const std::optional<JSONObjectNode> migration =
        file.object(QStringLiteral("migration"), QStringList{QStringLiteral("properties"), QStringLiteral("options")});
    if (!migration)
        return doc;

    // No key list is passed for this map, nor for the tag map below, because their keys are ids
    // taken from the library and not fixed words.
    if (const std::optional<JSONObjectNode> map = migration->object(QStringLiteral("properties"))) {
        for (const auto &[id, entry] : readEntries(*map, QStringList{QStringLiteral("action")})) {
            if (entry.requiredString(QStringLiteral("action")) != QLatin1String("delete"))
                fail(QStringLiteral("%1.action: a property can only be deleted.").arg(entry.path()));
            // The insert can't overwrite an earlier entry, since readEntries has already refused
            // two keys for one id.
            doc.propertyMigrations.insert(id, PropertyAction::Delete);
        }
    }
    if (const std::optional<JSONObjectNode> map = migration->object(QStringLiteral("options"))) {
        for (const auto &[id, entry] : readEntries(*map, QStringList{QStringLiteral("action"), QStringLiteral("into")})) {
            const QString action = entry.requiredString(QStringLiteral("action"));
            if (action == QLatin1String("delete")) {
                // The test is whether a number is present, not whether it is nonzero, so `"into":
                // 0` beside a delete is refused as well.
                if (entry.int64(QStringLiteral("into")))
                    fail(QStringLiteral("%1: \"into\" only goes with \"merge\".").arg(entry.path()));
                // The 0 only fills the target field; a delete has no surviving tag, so kind has to
                // be looked at before the target is used.
                doc.optionMigrations.insert(id, OptionAction{OptionAction::Kind::Delete, 0});
            } else if (action == QLatin1String("merge")) {
                const std::optional<qint64> into = entry.int64(QStringLiteral("into"));
                if (!into)
                    fail(QStringLiteral("%1: \"merge\" needs \"into\": the id of the tag that survives.").arg(entry.path()));
                // With the guide's example, key "12" with `"into": 17` is stored as 12 → Merge,
                // 17.
                doc.optionMigrations.insert(id, OptionAction{OptionAction::Kind::Merge, *into});
            } else {
                fail(QStringLiteral("%1.action: unknown action \"%2\" — use delete or merge.").arg(entry.path(), action));
            }
        }
    }
    return doc;
}

} // namespace frondel
