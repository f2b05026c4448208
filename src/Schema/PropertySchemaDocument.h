#pragma once
// PropertySchemaDocument: a library's property schema as the properties file
// holds it: the properties in library order with the tags of the select
// ones, plus the migration maps an edited file uses to delete properties and
// to merge or delete tags.
//
// It is written as two files in a folder (properties.jsonc, meant to be
// edited by a person or an AI agent, and the guide INSTRUCTIONS.md), read
// back by parse(), checked against a library and applied by
// PropertySchemaImport.
//
// A plain value; every function is synchronous on the caller's thread.
#include "Models/FieldAIMode.h"
#include "Models/FieldRole.h"
#include "Models/FieldType.h"
#include "Models/ScaleSymbol.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace frondel {

class Connection;

struct PropertySchemaDocument
{
    static constexpr const char *kFileName = "properties.jsonc";
    static constexpr const char *kInstructionsFileName = "INSTRUCTIONS.md";
    static constexpr const char *kFormat = "frondel-properties";
    static constexpr int kVersion = 1;
    // Bytes of a properties file at most; a larger file is refused before
    // it is read.
    static constexpr qsizetype kMaxFileSize = 16 * 1024 * 1024;

    struct Option
    {
        std::optional<qint64> id; // absent for a new tag
        QString name;
        std::optional<QString> color; // "#RRGGBB" as written
        QString description;
        friend bool operator==(const Option &, const Option &) = default;
    };

    struct Property
    {
        std::optional<qint64> id; // absent for a new property
        QString name;
        FieldType type = FieldType::MultiSelect;
        std::optional<FieldRole> role;
        std::optional<ScaleSymbol> scaleSymbol; // scale properties only
        QString description;
        QList<Option> options; // select properties only
        std::optional<FieldAIMode> aiMode; // "filledBy" in the file
        std::optional<bool> multiline;     // text properties only
        friend bool operator==(const Property &, const Property &) = default;
    };

    enum class PropertyAction { Delete };
    struct OptionAction
    {
        enum class Kind { Merge, Delete };
        Kind kind = Kind::Delete;
        qint64 into = 0; // Merge: the id of the surviving tag
        friend bool operator==(const OptionAction &, const OptionAction &) = default;
    };

    QList<Property> properties;
    QMap<qint64, PropertyAction> propertyMigrations; // ordered by id
    QMap<qint64, OptionAction> optionMigrations;     // ordered by id

    friend bool operator==(const PropertySchemaDocument &, const PropertySchemaDocument &) = default;

    // The library's schema with empty migration maps: properties by
    // sortIndex then name; the tags of each select property by lowercased
    // name, then name (tags left on other properties are not exported).
    // Throws DatabaseError.
    static PropertySchemaDocument exportFrom(Connection &c);

    // The complete text of properties.jsonc, with `libraryName` and `date`
    // (shown in the user's locale and time zone) in its header.
    QString jsonc(const QString &libraryName, const QDateTime &date) const;
    // `text` as a double-quoted JSON string literal.
    static QString quote(const QString &text);
    // The fixed text of INSTRUCTIONS.md.
    static const QString &instructions();

    // Writes the folder `folderPath` holding properties.jsonc (dated now) and
    // INSTRUCTIONS.md, and returns the path of properties.jsonc.
    //
    // The folder is built beside the target under a temporary name and then
    // swapped in, so a failure leaves whatever was there before. What is at
    // the path is replaced only when it is nothing, a regular file, a
    // symbolic link (removed as a link, never followed), an empty folder or
    // a folder holding nothing but the two files of an earlier export;
    // anything else is refused. Throws FileSystemError.
    QString write(const QString &folderPath, const QString &libraryName) const;

    // The bytes of the properties file at `path`, which is outside input:
    // only a regular file is read (a FIFO or device fails at once, without
    // blocking), and one larger than kMaxFileSize is refused with
    // PropertySchemaError "The file is too large to be a properties file."
    // before it is read. Other failures throw FileSystemError.
    static QByteArray readFile(const QString &path);

    // The document held by the bytes of a properties file. Throws
    // PropertySchemaError holding exactly one problem.
    static PropertySchemaDocument parse(const QByteArray &bytes);
};

} // namespace frondel
