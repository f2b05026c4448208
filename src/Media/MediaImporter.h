#pragma once
// MediaImporter: brings one video file into an open library.
//
// For one file it decides by extension whether it is a video, hashes it
// (ContentHash), refuses content the library already holds unless told to
// keep duplicates, copies it to originals/<YYYY>/<MM>/<clip id>.<ext>, lets
// AudioTrackEditor keep the preferred audio track of the copy, reads its
// metadata, writes thumbnails/<clip id>.jpg and inserts the clip's row.
// Import defaults, tags, the AI queue, text indexes and views are the
// caller's (the store's batch import).
//
// Guarantees:
//   - importFile() returns exactly one outcome and never throws.
//   - Nothing half-done stays behind: the copy is written under a hidden
//     temporary name, synced and renamed into place when complete; when
//     the import then fails or turns out to be a duplicate, the copy and
//     the thumbnail are removed again. Only the year/month folders it
//     created may stay (other imports of the batch may be writing into
//     them). A process killed midway leaves what LeftoverFiles removes at
//     the next open.
//   - The duplicate look-up is repeated inside the write transaction, so
//     of two identical files imported at once only one row is inserted.
//
// Threads: a value type without mutable state. importFile() blocks (disk,
// decoding, database) and belongs on a worker thread; several may run at
// once on one library. The preference source is called on that thread.
#include "Library/Library.h"
#include "Models/MediaItem.h"
#include "Models/MediaTime.h"
#include "Models/PreferredAudioTrack.h"

#include <QSize>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace frondel {

class LibraryPaths;

class MediaImporter
{
public:
    // Gives the library's preferred audio track at the moment the copy is
    // edited. Must be safe to call from a worker thread.
    using PreferredTrackSource = std::function<PreferredAudioTrack()>;

    struct ImportOutcome
    {
        enum class Kind { Imported, Duplicate, Failed, Unsupported };

        Kind kind = Kind::Unsupported;
        // Imported: the new row as inserted. Duplicate: the committed row
        // that already has the same content hash.
        std::optional<MediaItem> item;
        // Failed: what stopped the import (FileSystemError, DatabaseError …).
        std::exception_ptr error;

        // Failed: the error's description, the text the store lists.
        QString message() const;

        static ImportOutcome imported(MediaItem item) { return {Kind::Imported, std::move(item), nullptr}; }
        static ImportOutcome duplicate(MediaItem existing) { return {Kind::Duplicate, std::move(existing), nullptr}; }
        static ImportOutcome failed(std::exception_ptr error) { return {Kind::Failed, std::nullopt, std::move(error)}; }
        static ImportOutcome unsupported() { return {Kind::Unsupported, std::nullopt, nullptr}; }
    };

    // Runs inside the insert's write transaction, right after the new row
    // went in, for what must be committed with the row or not at all (the
    // batch's import defaults, its mark for AI tagging): a process killed
    // mid-batch then leaves no clip without them. Called on the importing
    // thread; a throw fails the import and nothing is inserted.
    using InsertStep = std::function<void(Connection &, const MediaItem &)>;

    // `preferredTrack` empty means the default preference, stereo.
    MediaImporter(Library library, PreferredTrackSource preferredTrack);

    // Sets the step run with every insert (none by default). The outcome's
    // item is then the row as the step left it.
    void setInsertStep(InsertStep step) { m_insertStep = std::move(step); }

    // Imports the file at `path`. With `allowDuplicates` off, content whose
    // hash a clip of the library already has gives Duplicate and leaves
    // nothing behind.
    ImportOutcome importFile(const QString &path, bool allowDuplicates) const;

    // Whether the extension (any letter case) names a movie or video type.
    // The content is not looked at.
    static bool isVideo(const QString &path);
    // The files an import of `paths` tries, in order: folders expanded
    // (LibraryService::expandDirectories), files at or inside
    // `originalsFolder` (the library's own; none when empty) left out. Each
    // is imported, found a duplicate or skipped. Any thread; reads the file system.
    static QStringList filesToTry(const QStringList &paths, const QString &originalsFolder);
    // The `fileHash` of a file (see ContentHash.h). Throws FileSystemError.
    static QString contentHash(const QString &path);

    static constexpr QSize kThumbnailSize{800, 800};
    static constexpr double kThumbnailQuality = 0.85;
    // Writes the JPEG thumbnail of `moviePath` at `at` (a frame from
    // [at, at + 0.5 s], fitted in kThumbnailSize, upright) to `jpegPath`,
    // a file of the library `library`, replacing a file there atomically
    // (ThumbnailWriter::writeJPEG). Throws MediaError.
    static void generateThumbnail(const QString &moviePath, const QString &jpegPath, const MediaTime &at,
                                  const LibraryPaths &library);

private:
    Library m_library;
    PreferredTrackSource m_preferredTrack;
    InsertStep m_insertStep;
};

} // namespace frondel
