#pragma once
// HighlightRender: what renders/<highlight id>/render.json records about a
// cached highlight movie: the highlight's times and the clip's file hash
// when it was rendered, whether its sound was merged to mono, and the
// movie's file name in the same folder.
//
// render.json is one compact JSON object with exactly the keys inSeconds,
// outSeconds (numbers), fileHash (string), mono (boolean) and filename
// (string); other keys are ignored, a missing key or one of the wrong type
// makes the file unreadable. Doubles are written so they read back equal.
//
// A value type; any thread.
#include <QByteArray>
#include <QString>
#include <optional>

namespace frondel {

class LibraryPaths;

struct HighlightRender
{
    static constexpr const char *kFileName = "render.json";
    // Larger files are not read: ours are under 300 bytes.
    static constexpr qint64 kMaxFileSize = 64 * 1024;

    double inSeconds = 0;
    double outSeconds = 0;
    QString fileHash;
    bool mono = false;
    QString filename;

    QByteArray toJson() const;
    static std::optional<HighlightRender> fromJson(const QByteArray &json);

    // render.json in `folder`: none when it is missing, unreadable, not a
    // regular file standing at its own name (a link there is not followed;
    // a FIFO or device is refused without blocking), larger than
    // kMaxFileSize or not a valid record.
    static std::optional<HighlightRender> read(const QString &folder);
    // Writes render.json in `folder`, a render folder of the library
    // `library`, whole and as the library's own file (LibraryFileWriter: a
    // link there is replaced, never written through); false on failure or
    // where the library may not write.
    bool write(const LibraryPaths &library, const QString &folder) const;

    // Whether `filename` is one plain path component that may be used
    // inside the render folder: not empty, no "/" or NUL, not "." or "..",
    // not render.json itself.
    bool hasPlainFilename() const;

    friend bool operator==(const HighlightRender &, const HighlightRender &) = default;
};

} // namespace frondel
