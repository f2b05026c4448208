// PropertySchemaDocument: export from the database, the text of
// properties.jsonc and the folder writer. The parser lives in
// PropertySchemaParser.cpp, the guide's text in
// PropertySchemaInstructions.cpp.
#include "Schema/PropertySchemaDocument.h"

#include "Database/Connection.h"
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Schema/PropertySchemaError.h"
#include "Support/FileSystemError.h"
#include "Support/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frondel {

namespace {

QString scaleSymbolList()
{
    QStringList names;
    for (const ScaleSymbol s : allCases<ScaleSymbol>())
        names << rawValue(s);
    return names.join(QStringLiteral(" | "));
}

// The library name goes into a `//` comment line: a line break (or any
// other control character) would end the comment and leave the rest of
// the name as file text, so each becomes a space.
QString commentSafe(const QString &text)
{
    QString out = text;
    for (QChar &ch : out) {
        const char16_t u = ch.unicode();
        if (ch.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029)
            ch = QLatin1Char(' ');
    }
    return out;
}

QString exportDate(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

QString idText(const std::optional<qint64> &id)
{
    return id ? QString::number(*id) : QStringLiteral("null");
}

struct Lstat
{
    bool exists = false;
    mode_t mode = 0;
};

Lstat lstatOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT)
            return {};
        throw FileSystemError::fromErrno(FileSystemError::Kind::Read, QStringLiteral("Couldn't read"), path, err);
    }
    return Lstat{true, st.st_mode};
}

bool isExportFileName(const QString &name)
{
    return name == QLatin1String(PropertySchemaDocument::kFileName)
        || name == QLatin1String(PropertySchemaDocument::kInstructionsFileName);
}

// Whether what stands at `path` may be replaced by a new export: nothing, a
// regular file, a link, an empty folder, or a folder of an earlier export.
void requireReplaceable(const QString &path, const Lstat &existing)
{
    if (!existing.exists || S_ISREG(existing.mode) || S_ISLNK(existing.mode))
        return;
    if (!S_ISDIR(existing.mode)) {
        throw FileSystemError(FileSystemError::Kind::NotRegularFile,
                              QStringLiteral("“%1” is not a file or folder that can be replaced.").arg(path));
    }
    const QStringList entries =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const Lstat st = lstatOf(path + QLatin1Char('/') + entry);
        if (!isExportFileName(entry) || !S_ISREG(st.mode)) {
            throw FileSystemError(
                FileSystemError::Kind::Remove,
                QStringLiteral("“%1” already holds other files. Choose a new folder name or an empty folder.").arg(path));
        }
    }
}

void writeFile(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError(FileSystemError::Kind::Open,
                              QStringLiteral("Couldn't write “%1”: %2").arg(path, file.errorString()));
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileSystemError(FileSystemError::Kind::Write,
                              QStringLiteral("Couldn't write “%1”: %2").arg(path, file.errorString()));
}

// Removes what an earlier export left: the folder with its two files, or a
// file or link (never followed).
bool removeOld(const QString &path, const Lstat &st)
{
    if (S_ISDIR(st.mode)) {
        QDir dir(path);
        for (const QString &entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            ::unlink(QFile::encodeName(path + QLatin1Char('/') + entry).constData());
        return ::rmdir(QFile::encodeName(path).constData()) == 0;
    }
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

void renameOrThrow(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw FileSystemError::fromErrno(FileSystemError::Kind::Move, QStringLiteral("Couldn't move"), from, errno);
}

} // namespace

PropertySchemaDocument PropertySchemaDocument::exportFrom(Connection &c)
{
    const QList<Field> fields = Field::fetch(c, QStringLiteral("ORDER BY sortIndex, name"));
    QList<FieldOption> tags = FieldOption::fetchAll(c);
    std::stable_sort(tags.begin(), tags.end(), [](const FieldOption &a, const FieldOption &b) {
        const QString la = a.name.toLower();
        const QString lb = b.name.toLower();
        if (la != lb)
            return la < lb;
        return a.name < b.name;
    });
    QHash<qint64, QList<Option>> byField;
    for (const FieldOption &tag : tags)
        byField[tag.fieldId].append(Option{tag.id, tag.name, tag.colorHex, tag.description});

    PropertySchemaDocument doc;
    for (const Field &field : fields) {
        Property p;
        p.id = field.id;
        p.name = field.name;
        p.type = field.type;
        p.role = field.role;
        p.description = field.description;
        p.aiMode = field.aiMode;
        if (field.type == FieldType::Scale)
            p.scaleSymbol = field.scaleSymbol;
        if (field.type == FieldType::Text)
            p.multiline = field.multiline;
        if (isSelect(field.type) && field.id)
            p.options = byField.value(*field.id);
        doc.properties.append(p);
    }
    return doc;
}

QString PropertySchemaDocument::quote(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        switch (u) {
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        default:
            if (u < 0x20)
                out += QLatin1String("\\u") + QString::number(uint(u), 16).toUpper().rightJustified(4, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString PropertySchemaDocument::jsonc(const QString &libraryName, const QDateTime &date) const
{
    QStringList lines;
    const auto add = [&](int indent, const QString &line) { lines << QString(indent, QLatin1Char(' ')) + line; };
    add(0, QStringLiteral("// Frondel properties — exported %1 from “%2”.").arg(exportDate(date), commentSafe(libraryName)));
    add(0, QStringLiteral("// Read INSTRUCTIONS.md before editing. In short:"));
    add(0, QStringLiteral("//   • ids are the identity: keep them; \"id\": null marks something new."));
    add(0, QStringLiteral("//   • every id you remove from this tree must be listed under \"migration\"."));
    add(0, QStringLiteral("//   • descriptions say WHEN a property or tag applies — write them as criteria."));
    add(0, QStringLiteral("{"));
    add(2, QStringLiteral("\"format\": %1,").arg(quote(QLatin1String(kFormat))));
    add(2, QStringLiteral("\"version\": %1,").arg(kVersion));
    add(2, QStringLiteral("\"properties\": ["));
    for (qsizetype i = 0; i < properties.size(); ++i) {
        const Property &p = properties.at(i);
        const bool first = i == 0;
        add(4, QStringLiteral("{"));
        add(6, QStringLiteral("\"id\": %1,").arg(idText(p.id)));
        add(6, QStringLiteral("\"name\": %1,").arg(quote(p.name)));
        QString typeLine = QStringLiteral("\"type\": %1,").arg(quote(rawValue(p.type)));
        if (first)
            typeLine += QStringLiteral("   // multiSelect | singleSelect | boolean | text | scale");
        add(6, typeLine);
        if (p.role)
            add(6, QStringLiteral("\"role\": \"tags\",   // the loose-tags bucket — keep as is"));
        if (p.type == FieldType::Text) {
            add(6, QStringLiteral("\"multiline\": %1,   // a paragraph, or one line")
                       .arg(p.multiline.value_or(false) ? QStringLiteral("true") : QStringLiteral("false")));
        } else if (p.type == FieldType::Scale) {
            add(6, QStringLiteral("\"scaleSymbol\": %1,   // %2")
                       .arg(quote(rawValue(p.scaleSymbol.value_or(ScaleSymbol::Star))), scaleSymbolList()));
        }
        QString filledBy = QStringLiteral("\"filledBy\": \"%1\",")
                               .arg(p.aiMode == FieldAIMode::Manual ? QStringLiteral("manual") : QStringLiteral("ai"));
        if (first)
            filledBy += QStringLiteral("   // ai | manual — manual properties are yours; the AI never sees them");
        add(6, filledBy);
        const QString description = QStringLiteral("\"description\": %1").arg(quote(p.description));
        if (!isSelect(p.type)) {
            add(6, description);
        } else {
            add(6, description + QLatin1Char(','));
            if (p.options.isEmpty()) {
                add(6, QStringLiteral("\"options\": []"));
            } else {
                add(6, QStringLiteral("\"options\": ["));
                for (qsizetype j = 0; j < p.options.size(); ++j) {
                    const Option &o = p.options.at(j);
                    QString line = QStringLiteral("{ \"id\": %1, \"name\": %2, ").arg(idText(o.id), quote(o.name));
                    if (o.color)
                        line += QStringLiteral("\"color\": %1, ").arg(quote(*o.color));
                    line += QStringLiteral("\"description\": %1 }").arg(quote(o.description));
                    if (j + 1 < p.options.size())
                        line += QLatin1Char(',');
                    add(8, line);
                }
                add(6, QStringLiteral("]"));
            }
        }
        add(4, i + 1 < properties.size() ? QStringLiteral("},") : QStringLiteral("}"));
    }
    add(2, QStringLiteral("],"));
    add(2, QStringLiteral("// Ids that were in the library but are no longer listed above. Every"));
    add(2, QStringLiteral("// one of them must appear here, or the import is refused."));
    add(2, QStringLiteral("//   \"properties\": { \"5\": { \"action\": \"delete\" } }"));
    add(2, QStringLiteral("//   \"options\":    { \"12\": { \"action\": \"merge\", \"into\": 17 }, \"9\": { \"action\": \"delete\" } }"));
    add(2, QStringLiteral("\"migration\": {"));
    add(4, QStringLiteral("\"properties\": {},"));
    add(4, QStringLiteral("\"options\": {}"));
    add(2, QStringLiteral("}"));
    add(0, QStringLiteral("}"));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray PropertySchemaDocument::readFile(const QString &path)
{
    std::optional<QByteArray> bytes = files::readRegularFile(path, kMaxFileSize);
    if (!bytes)
        throw PropertySchemaError(QStringLiteral("The file is too large to be a properties file."));
    return *std::move(bytes);
}

QString PropertySchemaDocument::write(const QString &folderPath, const QString &libraryName) const
{
    const QString target = QDir::cleanPath(QFileInfo(folderPath).absoluteFilePath());
    const QFileInfo targetInfo(target);
    const QString parent = targetInfo.path();
    const QString name = targetInfo.fileName();
    if (name.isEmpty())
        throw FileSystemError(FileSystemError::Kind::CreateFolder,
                              QStringLiteral("“%1” is not a folder that can be written.").arg(folderPath));

    const Lstat existing = lstatOf(target);
    requireReplaceable(target, existing);

    if (!QDir().mkpath(parent))
        throw FileSystemError(FileSystemError::Kind::CreateFolder,
                              QStringLiteral("Couldn't create the folder “%1”.").arg(parent));

    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString building = parent + QStringLiteral("/.") + name + QStringLiteral(".export-") + tag;
    if (::mkdir(QFile::encodeName(building).constData(), 0777) != 0)
        throw FileSystemError::fromErrno(FileSystemError::Kind::CreateFolder, QStringLiteral("Couldn't create the folder"),
                                         building, errno);
    try {
        writeFile(building + QLatin1Char('/') + QLatin1String(kFileName), jsonc(libraryName, QDateTime::currentDateTimeUtc()));
        writeFile(building + QLatin1Char('/') + QLatin1String(kInstructionsFileName), instructions());
    } catch (...) {
        QDir(building).removeRecursively();
        throw;
    }

    // Swap: the old export steps aside, the new folder takes its name, and
    // only then is the old one removed; a failed step puts the old one back.
    QString aside;
    if (existing.exists) {
        aside = parent + QStringLiteral("/.") + name + QStringLiteral(".old-") + tag;
        try {
            renameOrThrow(target, aside);
        } catch (...) {
            QDir(building).removeRecursively();
            throw;
        }
    }
    try {
        renameOrThrow(building, target);
    } catch (...) {
        if (!aside.isEmpty())
            std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(target).constData());
        QDir(building).removeRecursively();
        throw;
    }
    if (!aside.isEmpty()) {
        // The new export is in place; an old one that will not go is left
        // hidden beside it rather than failing an export that succeeded.
        removeOld(aside, existing);
    }
    return target + QLatin1Char('/') + QLatin1String(kFileName);
}

} // namespace frondel
