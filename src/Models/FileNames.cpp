/*
 * Splits file names at their extension and turns free text into a single path component of limited
 * length. sanitizedFileName() replaces characters first and cuts afterwards, using pathExtension()
 * to decide what to keep at the end.
 */
#include "Models/FileNames.h"

#include <QTextBoundaryFinder>

namespace frondel {

namespace {

constexpr int kMaxFileNameBytes = 255;
// An "extension" longer than this is no extension worth keeping whole.
constexpr int kMaxKeptExtensionBytes = 32;

// The longest prefix of `text` that fits in `maxBytes` of UTF-8 and ends on
// a grapheme boundary (never half a character or half a surrogate pair).
QString truncatedToBytes(const QString &text, int maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int lastFit = 0;
    int bytes = 0;
    int previous = 0;
    for (int next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        // Sizes are summed per grapheme. With "aéb" and 2 bytes, "a" brings the sum to 1 and "é"
        // to 3, so only "a" is kept.
        bytes += QStringView(text).mid(previous, next - previous).toUtf8().size();
        if (bytes > maxBytes)
            break;
        lastFit = next;
        previous = next;
    }
    // `lastFit` is still 0 when even the first grapheme is too big, which gives an empty string.
    return text.left(lastFit);
}

} // namespace

QString pathExtension(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers no dot (-1), only a leading dot (0) and a dot in a folder name, as in "a.b/c".
    if (dot <= 0 || fileName.indexOf(QLatin1Char('/'), dot) != -1)
        return QString();
    return fileName.mid(dot + 1);
}

QString deletingPathExtension(const QString &fileName)
{
    const QString extension = pathExtension(fileName);
    // A name ending in a dot, such as "clip.", also has an empty extension and is returned with
    // its dot.
    if (extension.isEmpty())
        return fileName;
    return fileName.left(fileName.size() - extension.size() - 1);
}

QString sanitizedFileName(const QString &name)
{
    QString result = name;
    for (QChar &c : result) {
        if (c == QLatin1Char('/') || c == QChar(0))
            c = QLatin1Char('-');
    }
    // Only the leading run of dots changes: "..a.mov" becomes "--a.mov".
    for (QChar &c : result) {
        if (c != QLatin1Char('.'))
            break;
        c = QLatin1Char('-');
    }
    // The limit counts UTF-8 bytes, not characters: 100 characters of 3 bytes each are already too
    // long.
    if (result.toUtf8().size() > kMaxFileNameBytes) {
        const QString extension = pathExtension(result);
        const int extensionBytes = int(extension.toUtf8().size());
        if (!extension.isEmpty() && extensionBytes <= kMaxKeptExtensionBytes) {
            const QString base = result.left(result.size() - extension.size() - 1);
            // For "mov" the base may take 255 - 3 - 1 = 251 bytes, the 1 being the dot.
            result = truncatedToBytes(base, kMaxFileNameBytes - extensionBytes - 1) + QLatin1Char('.') + extension;
        } else {
            result = truncatedToBytes(result, kMaxFileNameBytes);
        }
    }
    if (result.isEmpty())
        result = QStringLiteral("-");
    return result;
}

} // namespace frondel
