#pragma once
// JSONObjectNode: one object of a parsed properties file with the path that
// names it in messages ("file", "file.properties[2]", "file.migration.options.12"),
// and typed readers of its members. Every reader throws PropertySchemaError
// holding one message that names the member by its path; a member whose
// value is null counts as absent everywhere.
//
// Borrows the parsed value: the node must not outlive the Json5Value it
// was made from.
#include "Schema/Json5Reader.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace frondel {

class JSONObjectNode
{
public:
    // Throws when `value` is not an object ("<path> must be an object { … }.")
    // and, when `keys` is given, when a member's key is outside it.
    JSONObjectNode(const Json5Value &value, QString path, const std::optional<QStringList> &keys = std::nullopt);

    const QString &path() const { return m_path; }
    // The members in file order.
    const std::vector<std::pair<QString, Json5Value>> &members() const { return m_value->members; }

    // The member's value; nullptr when missing or null.
    const Json5Value *value(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    // A whole number below 2^53 in magnitude (12, 12.0 and 1.2e1 alike).
    std::optional<qint64> int64(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    // The elements with their paths ("<path>.<key>[i]").
    std::optional<QList<std::pair<const Json5Value *, QString>>> array(const QString &key) const;
    std::optional<JSONObjectNode> object(const QString &key, const std::optional<QStringList> &keys = std::nullopt) const;
    QString requiredString(const QString &key) const;
    QList<std::pair<const Json5Value *, QString>> requiredArray(const QString &key) const;
    // A migration map's key as an id: spaces and tabs at both ends ignored,
    // then an optional sign and decimal digits that fit 64 bits.
    qint64 idKey(const QString &key) const;

    [[noreturn]] static void fail(const QString &message);

private:
    QString memberPath(const QString &key) const { return m_path + QLatin1Char('.') + key; }

    const Json5Value *m_value;
    QString m_path;
};

} // namespace frondel
