/*
 * Turns a highlight's render record into JSON and back, and keeps it in a render folder. read()
 * passes the file's bytes to fromJson(), and write() passes toJson()'s bytes to LibraryFileWriter.
 * Both JSON methods spell out the same keys, so they must change together.
 */
#include "Store/HighlightRender.h"

#include "Library/LibraryFileWriter.h"
#include "Support/FileSystemError.h"
#include "Support/RegularFile.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace frondel {

QByteArray HighlightRender::toJson() const
{
    // Qt writes doubles with the shortest text that reads back equal.
    QJsonObject object{
        {QStringLiteral("inSeconds"), inSeconds}, {QStringLiteral("outSeconds"), outSeconds},
        {QStringLiteral("fileHash"), fileHash},   {QStringLiteral("mono"), mono},
        {QStringLiteral("filename"), filename},
    };
    // A NaN or infinite time comes out as null, which fromJson() then refuses.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<HighlightRender> HighlightRender::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    const QJsonValue in = o.value(QStringLiteral("inSeconds"));
    const QJsonValue out = o.value(QStringLiteral("outSeconds"));
    const QJsonValue hash = o.value(QStringLiteral("fileHash"));
    const QJsonValue mono = o.value(QStringLiteral("mono"));
    const QJsonValue filename = o.value(QStringLiteral("filename"));
    // A missing key gives an undefined value and fails here too. Without these tests the
    // conversions below would fall back to defaults: "mono": 1 would read as false.
    if (!in.isDouble() || !out.isDouble() || !hash.isString() || !mono.isBool() || !filename.isString())
        return std::nullopt;
    // Filled by position, so this order must follow the field declarations.
    return HighlightRender{in.toDouble(), out.toDouble(), hash.toString(), mono.toBool(), filename.toString()};
}

std::optional<HighlightRender> HighlightRender::read(const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(kFileName);
    try {
        const std::optional<QByteArray> bytes = files::readRegularFile(path, kMaxFileSize, files::AtName::RefuseLink);
        if (!bytes)
            return std::nullopt;
        return fromJson(*bytes);
    } catch (...) {
        return std::nullopt;
    }
}

bool HighlightRender::write(const LibraryPaths &library, const QString &folder) const
{
    try {
        LibraryFileWriter::write(library, folder + QLatin1Char('/') + QLatin1String(kFileName), toJson());
        return true;
    } catch (const FileSystemError &) {
        // Other exception types pass through to the caller, whereas read() catches everything.
        return false;
    }
}

// fromJson() takes any string as the filename, so this rule is checked separately.
bool HighlightRender::hasPlainFilename() const
{
    return !filename.isEmpty() && !filename.contains(QLatin1Char('/')) && !filename.contains(QChar(0))
        && filename != QLatin1String(".") && filename != QLatin1String("..") && filename != QLatin1String(kFileName);
}

} // namespace frondel
