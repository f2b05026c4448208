/*
 * Ties a clip's database row to its file on disk: it finds, replaces and re-measures the file,
 * clears renders that no longer fit, and writes descriptions, tags and field values in bulk.
 * Stored paths pass through originalPath() before existingFile(), replaceFile() or
 * refreshFileState() touches the disk, and folder removals are gated by a name pattern first.
 * replaceFile() changes the disk but not the database, so its caller has to save the clip it
 * returns. The instance methods share just the library handle; the helpers for dropped paths, free
 * names and work folders need no library at all.
 */
#include "Media/LibraryService.h"

#include "Library/LibraryPaths.h"
#include "Query/ClipQuery.h"
#include "Media/ContentHash.h"
#include "Support/FileSystemError.h"
#include "Media/FileTransfer.h"
#include "Media/MetadataExtractor.h"
#include "Models/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace frondel {

namespace {

// Accepts either letter case, unlike the sweep in LeftoverFiles, which takes upper case alone. The
// anchors matter: dropRenders() appends the matched text to a path, so a UUID with "/.." after it
// must not match.
const QRegularExpression &uuidPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern;
}

// The temporary work folders media jobs make: "Frondel-trim-<UUID>",
// "Frondel-audio-<UUID>".
const QRegularExpression &workFolderPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^Frondel-[a-z]+-[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern;
}

// Anything at the path, without following a final symbolic link.
bool occupied(const QString &path)
{
    struct stat st;
    // lstat() sees the link itself, so a dangling link counts as taken; an exists() check would
    // call that name free.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Removes a folder with everything in it, when the library may delete it
// (LibraryPaths); a symbolic link is removed as a link, never followed.
void removeTree(const LibraryPaths &paths, const QString &path)
{
    // The checked real path is what gets deleted below, not the path passed in. No answer means
    // the library may not delete it, and the call ends silently.
    const std::optional<QString> real = paths.deletable(path);
    if (!real)
        return;
    const QFileInfo info(*real);
    // Has to come before isDir(), which follows links: a link to a folder would otherwise go to
    // removeRecursively(). Something that is neither a link nor a folder is left alone.
    if (info.isSymLink()) {
        files::removeFile(*real);
        return;
    }
    if (info.isDir())
        QDir(*real).removeRecursively(); // deletes links inside as links
}

// The extension comes without its dot. An empty one adds nothing, so "clip" stays "clip" rather
// than becoming "clip.".
QString withExtension(const QString &withoutExtension, const QString &extension)
{
    return extension.isEmpty() ? withoutExtension : withoutExtension + QLatin1Char('.') + extension;
}

// Gives writeDescription() the list it expects: b, a, b becomes a, b, so each id takes one
// placeholder and the binding order does not depend on the set's hashing.
QStringList sortedUnique(const QStringList &ids)
{
    QStringList sorted = QStringList(QSet<QString>(ids.begin(), ids.end()).values());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace

LibraryService::LibraryService(Library library) : m_library(std::move(library)) {}

MediaItem LibraryService::fetchClip(const QString &id) const
{
    std::optional<MediaItem> clip = m_library.database()->read([&](Connection &c) { return MediaItem::fetchOne(c, id); });
    if (!clip)
        throw LibraryServiceError(LibraryServiceError::Kind::NoSuchClip, QStringLiteral("No clip with id %1.").arg(id));
    return *clip;
}

// Judges the text of the path alone; it neither looks at the disk nor resolves links. Cleaning
// comes first so that inner ".." parts show their effect: "2024/05/../06/a.mov" becomes
// "2024/06/a.mov" and passes, while "a/../../b" becomes "../b" and throws, as does "a/..", which
// cleans to ".".
QString LibraryService::originalPath(const QString &relativePath) const
{
    const QString cleaned = QDir::cleanPath(relativePath);
    const bool inside = !relativePath.isEmpty() && !relativePath.contains(QChar(0))
        && !QDir::isAbsolutePath(relativePath) && cleaned != QLatin1String(".") && cleaned != QLatin1String("..")
        && !cleaned.startsWith(QLatin1String("../"));
    if (!inside)
        throw LibraryServiceError(LibraryServiceError::Kind::OutsideLibrary,
                                  QStringLiteral("The clip's stored path is not inside the library: %1").arg(relativePath));
    return m_library.originalsPath() + QLatin1Char('/') + cleaned;
}

// exists() follows links, so a link whose target is gone is reported as missing too.
QString LibraryService::existingFile(const MediaItem &clip) const
{
    const QString path = originalPath(clip.relativePath);
    if (!QFileInfo::exists(path))
        throw LibraryServiceError(LibraryServiceError::Kind::FileMissing,
                                  QStringLiteral("The clip's file is missing: %1").arg(path));
    return path;
}

// Puts newFile in the clip's place and returns the clip as its row should now read. When the
// extension differs only in letter case, the old name is kept, so "MOV" replaced by "mov" leaves
// the row's path valid. Otherwise the file takes the same stem with the new extension, and
// relativePath and filename change with it.
LibraryService::Replacement LibraryService::replaceFile(const MediaItem &clip, const QString &newFile) const
{
    const QString current = originalPath(clip.relativePath);
    const QString newExtension = pathExtension(QFileInfo(newFile).fileName());
    const QString currentExtension = pathExtension(QFileInfo(current).fileName());

    if (newExtension.toLower() == currentExtension.toLower()) {
        // rename() over the old file: readers see the old or the new file,
        // never neither.
        files::moveFile(newFile, current);
        return {clip, current};
    }

    const QFileInfo currentInfo(current);
    const QString destination = withExtension(
        currentInfo.path() + QLatin1Char('/') + deletingPathExtension(currentInfo.fileName()), newExtension);
    // The new file is in place before the old one goes. If the move throws, the old file is still
    // there under the name the row holds.
    files::moveFile(newFile, destination);
    if (!files::removeFile(current))
        throw FileSystemError::fromErrno(FileSystemError::Kind::Remove, QStringLiteral("Couldn't remove"), current, errno);

    Replacement result{clip, destination};
    const auto swapExtension = [&](const QString &old) {
        const QString stem = deletingPathExtension(QFileInfo(old).fileName());
        // Keeps the folder part exactly as stored: for "2024/05/A.mov" it is 13 - 5 = 8
        // characters, "2024/05/", and the result with "mp4" is "2024/05/A.mp4". A bare filename
        // gives an empty folder part, so the same lambda serves both fields.
        const QString folder = old.left(old.size() - QFileInfo(old).fileName().size());
        return stem.isEmpty() ? old : folder + withExtension(stem, newExtension);
    };
    result.clip.relativePath = swapExtension(clip.relativePath);
    result.clip.filename = swapExtension(clip.filename);
    return result;
}

// Only what the library may delete goes (LibraryPaths): nothing through a
// link below renders/, nothing when renders/ is another library's or leads
// back into this one.
void LibraryService::dropRenders(const QList<Highlight> &highlights) const
{
    if (highlights.isEmpty())
        return;
    const LibraryPaths paths(m_library.rootPath());
    for (const Highlight &h : highlights) {
        // The id names a folder to delete: only a UUID can, never "..".
        if (!uuidPattern().match(h.id).hasMatch())
            continue;
        removeTree(paths, m_library.rendersPath() + QLatin1Char('/') + h.id);
    }
}

// Brings the row up to date after the clip's file has changed, then deletes the renders of its
// highlights. The row is written first: if that write throws, no render has been touched. The
// highlight rows themselves stay. The result names the clip's highlights, whether or not each had
// a render on disk.
QSet<QString> LibraryService::refreshFileState(const MediaItem &clip) const
{
    const QString path = originalPath(clip.relativePath);
    const MetadataExtractor::Extracted facts = MetadataExtractor::extract(path);
    QString hash = clip.fileHash;
    qint64 size = clip.fileSize;
    try {
        hash = contentHash(path);
    } catch (const std::exception &) {
        // The stored hash stays.
    }
    const QFileInfo info(path);
    if (info.exists())
        size = info.size();
    // A count the extractor did not find is passed on as nullopt instead of falling back to the
    // clip's old count; described() does the opposite and keeps the old one.
    const std::optional<qint64> channels =
        facts.audioChannels ? std::optional<qint64>(*facts.audioChannels) : std::nullopt;
    const std::optional<bool> spatial = facts.audioSpatial;
    m_library.database()->write([&](Connection &c) {
        c.execute(QStringLiteral("UPDATE mediaItem SET fileHash = ?, fileSize = ?, audioChannels = ?, "
                                 "audioSpatial = ? WHERE id = ?"),
                  hash, size, channels, spatial, clip.id);
    });
    QSet<QString> dropped;
    try {
        dropped = m_library.database()->read([&](Connection &c) {
            Statement s = c.prepare(QStringLiteral("SELECT id FROM highlight WHERE clipId = ?"));
            s.bind(1, clip.id);
            return s.textSet();
        });
    } catch (const std::exception &) {
        return {}; // unreadable highlights: their renders stay
    }
    // dropRenders() reads nothing but the id, so these highlights are left otherwise at their
    // defaults.
    QList<Highlight> highlights;
    for (const QString &id : std::as_const(dropped)) {
        Highlight h;
        h.id = id;
        highlights.append(h);
    }
    dropRenders(highlights);
    return dropped;
}

// Pairs each highlight with its clip, for one clip or, without an id, for the whole library. Both
// queries run inside one read and are joined in memory, which fetches a clip once however many
// highlights it has.
QList<HighlightEntry> LibraryService::highlights(const std::optional<QString> &clipId) const
{
    return m_library.database()->read([&](Connection &c) {
        const QString order = QStringLiteral("ORDER BY clipId, sortIndex, inSeconds");
        QList<Highlight> rows;
        QList<MediaItem> clips;
        if (clipId) {
            rows = Highlight::fetch(c, QStringLiteral("WHERE clipId = ? ") + order, *clipId);
            clips = MediaItem::fetch(c, QStringLiteral("WHERE id = ?"), *clipId);
        } else {
            rows = Highlight::fetch(c, order);
            clips = MediaItem::fetch(c, QStringLiteral("WHERE id IN (SELECT clipId FROM highlight)"));
        }
        QHash<QString, MediaItem> byId;
        for (const MediaItem &clip : clips)
            byId.insert(clip.id, clip);
        QList<HighlightEntry> entries;
        // Walks the rows rather than the hash, because the rows carry the SQL order. A highlight
        // whose clip was not found is left out.
        for (const Highlight &h : rows) {
            const auto found = byId.constFind(h.clipId);
            if (found != byId.constEnd())
                entries.append(HighlightEntry{h, *found});
        }
        return entries;
    });
}

QList<FieldOption> LibraryService::tags() const
{
    return m_library.database()->read([](Connection &c) { return FieldOption::fetch(c, QStringLiteral("ORDER BY name")); });
}

namespace {

// Sets `description` on those of `ids` (sorted, unique) whose description
// differs and marks them touched (new → draft), on `c`.
void writeDescription(Connection &c, const QString &description, const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    // Picks out the clips whose text would really change, so that one already holding this
    // description is neither rewritten nor marked as touched.
    Statement find = c.prepare(QStringLiteral("SELECT id FROM mediaItem WHERE id IN %1 AND description <> ?")
                                   .arg(ClipQuery::placeholders(ids.size())));
    int index = 0;
    for (const QString &id : ids)
        find.bind(++index, id);
    // The description comes last here but first in the update below, following the order of the
    // question marks. With two ids, this is parameter 3, and there it is parameter 1.
    find.bind(++index, description);
    QStringList changed;
    while (find.step())
        changed.append(find.text(0));
    if (changed.isEmpty())
        return;
    std::sort(changed.begin(), changed.end());

    Statement update = c.prepare(QStringLiteral("UPDATE mediaItem SET description = ? WHERE id IN %1")
                                     .arg(ClipQuery::placeholders(changed.size())));
    index = 0;
    update.bind(++index, description);
    for (const QString &id : changed)
        update.bind(++index, id);
    update.run();
    ClipQuery::touch(QSet<QString>(changed.begin(), changed.end()), c);
}

// The tags (ascending id; ids of tags that no longer exist skipped) and the
// values of `defaults` on `clipIds`, on `c`.
void writeTagsAndValues(Connection &c, const ClipDefaults &defaults, const QList<FieldOption> &allTags,
                        const QStringList &clipIds)
{
    // Sorted so that the order in which tags are attached does not hang on the order of the
    // container.
    QList<qint64> tagIds(defaults.tagIDs.begin(), defaults.tagIDs.end());
    std::sort(tagIds.begin(), tagIds.end());
    const QSet<QString> clips(clipIds.begin(), clipIds.end());
    for (qint64 tagId : tagIds) {
        const auto tag = std::find_if(allTags.begin(), allTags.end(), [&](const FieldOption &t) { return t.id == tagId; });
        // attach() needs the tag's field as well as its id, and that comes from allTags; an id not
        // found there has no field to give and is passed over.
        if (tag != allTags.end())
            ClipQuery::attach(tagId, tag->fieldId, clips, c);
    }
    if (defaults.values.isEmpty())
        return;
    Statement insert = c.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO mediaFieldValue (mediaItemId, fieldId, boolValue, textValue, intValue) "
        "VALUES (?, ?, ?, ?, ?)"));
    // Writes one row per pair of field and clip, so 2 values on 3 clips make 6 inserts through the
    // one prepared statement. OR REPLACE lets a new value displace a row that collides on a unique
    // key.
    for (auto value = defaults.values.constBegin(); value != defaults.values.constEnd(); ++value) {
        const PropertyValue &v = value.value();
        for (const QString &clip : clipIds) {
            insert.reset();
            insert.clearBindings();
            insert.bind(1, clip);
            insert.bind(2, value.key());
            // The value goes into the column of its own kind and the other two get nullopt: an
            // integer 5 fills intValue and leaves boolValue and textValue without a value.
            insert.bind(3, v.kind() == PropertyValue::Kind::Bool ? std::optional<bool>(v.boolValue()) : std::nullopt);
            insert.bind(4, v.kind() == PropertyValue::Kind::Text ? std::optional<QString>(v.textValue()) : std::nullopt);
            insert.bind(5, v.kind() == PropertyValue::Kind::Int ? std::optional<qint64>(v.intValue()) : std::nullopt);
            insert.run();
        }
    }
}

// A description of nothing but spaces counts as empty, matching the trimming done before it is
// written. Defaults therefore cannot blank out a description a clip already has.
bool isEmpty(const ClipDefaults &defaults)
{
    return defaults.tagIDs.isEmpty() && defaults.values.isEmpty() && defaults.description.trimmed().isEmpty();
}

} // namespace

// Writes the text as given, untrimmed. An empty string is written too, so this is the way to clear
// a description.
void LibraryService::setDescription(const QString &description, const QStringList &clipIds) const
{
    const QStringList ids = sortedUnique(clipIds);
    if (ids.isEmpty())
        return;
    m_library.database()->write([&](Connection &c) { writeDescription(c, description, ids); });
}

// Works in separate steps: the description in a write of its own, then a read of the tags, then a
// second write for tags and values. Use writeDefaults() where they must share the caller's
// connection.
void LibraryService::applyDefaults(const ClipDefaults &defaults, const QStringList &clipIds) const
{
    if (clipIds.isEmpty() || isEmpty(defaults))
        return;
    const QString description = defaults.description.trimmed();
    if (!description.isEmpty())
        setDescription(description, clipIds);

    const QList<FieldOption> allTags = tags();
    m_library.database()->write([&](Connection &c) { writeTagsAndValues(c, defaults, allTags, clipIds); });
}

// The same work as applyDefaults(), but the tag lookup and the writes all go through the caller's
// connection, so it fits inside a write already under way, such as one that also inserts the
// clips.
void LibraryService::writeDefaults(Connection &c, const ClipDefaults &defaults, const QStringList &clipIds)
{
    if (clipIds.isEmpty() || isEmpty(defaults))
        return;
    const QString description = defaults.description.trimmed();
    if (!description.isEmpty())
        writeDescription(c, description, sortedUnique(clipIds));
    writeTagsAndValues(c, defaults, FieldOption::fetch(c, QStringLiteral("ORDER BY name")), clipIds);
}

// Returns a copy of the clip with the facts of the file at `path`; it stores nothing and leaves
// the clip's own path fields alone. A fact the extractor cannot find keeps the clip's value.
MediaItem LibraryService::described(const MediaItem &clip, const QString &path, double fallbackDuration)
{
    MediaItem item = clip;
    const MetadataExtractor::Extracted facts = MetadataExtractor::extract(path);
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        item.fileSize = st.st_size;
    try {
        item.fileHash = contentHash(path);
    } catch (const std::exception &) {
        // An unreadable file keeps the hash it had.
    }
    // The exception to keeping old values: a missing duration becomes the caller's fallback, so an
    // earlier length is not carried over to a different file.
    item.durationSeconds = facts.duration ? *facts.duration : fallbackDuration;
    if (facts.width)
        item.width = *facts.width;
    if (facts.height)
        item.height = *facts.height;
    if (facts.videoCodec)
        item.videoCodec = facts.videoCodec;
    if (facts.frameRate)
        item.frameRate = facts.frameRate;
    if (facts.isHDR)
        item.isHDR = facts.isHDR;
    if (facts.audioChannels)
        item.audioChannels = *facts.audioChannels;
    if (facts.audioSpatial)
        item.audioSpatial = facts.audioSpatial;
    return item;
}

// Turns dropped files and folders into a flat list of regular files, in the order of `paths`.
// Anything that cannot be looked at is skipped without an error. Duplicates are kept: a file
// dropped together with its folder is listed twice.
QStringList LibraryService::expandDirectories(const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths) {
        struct stat st;
        // The dropped item itself may be a link: the person chose it.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            result.append(path);
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            continue;

        // Depth first, entries by name. Hidden entries and links to folders
        // are skipped; links to regular files count as those files.
        QStringList pending{path};
        // The last entry is the next folder to walk. A folder's own files are listed before those
        // of its subfolders: with subfolders a and b the stack becomes b, a, so a and everything
        // below it is finished before b.
        while (!pending.isEmpty()) {
            const QString folder = pending.takeLast();
            const QFileInfoList entries =
                QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
            QStringList subfolders;
            for (const QFileInfo &entry : entries) {
                if (entry.fileName().startsWith(QLatin1Char('.')))
                    continue;
                const QString entryPath = entry.filePath();
                struct stat es;
                if (::stat(QFile::encodeName(entryPath).constData(), &es) != 0)
                    continue; // gone, or a dangling link
                if (S_ISDIR(es.st_mode)) {
                    // Not following linked folders keeps the walk finite: a link pointing back to
                    // a parent would otherwise be entered again and again.
                    if (!entry.isSymLink())
                        subfolders.append(entryPath);
                } else if (S_ISREG(es.st_mode)) {
                    result.append(entryPath);
                }
            }
            // Reversed onto the stack so the first subfolder is walked next.
            for (auto it = subfolders.crbegin(); it != subfolders.crend(); ++it)
                pending.append(*it);
        }
    }
    return result;
}

// Cleans the name, then tries it plain and numbered until one is free: with "clip.mov" and "clip
// 2.mov" taken, the answer is "clip 3.mov". Nothing is created, so the name is free only as of
// this look.
QString LibraryService::uniqueDestination(const QString &fileName, const QString &folder)
{
    const QString name = sanitizedFileName(fileName);
    const QString first = folder + QLatin1Char('/') + name;
    if (!occupied(first))
        return first;
    // Counting starts at 2 because the plain name stands for the first.
    for (qint64 n = 2;; ++n) {
        const QString candidate = folder + QLatin1Char('/') + numbered(name, n);
        if (!occupied(candidate))
            return candidate;
    }
}

// The number goes before the extension so the file keeps its type: "clip.mov" with 2 gives "clip
// 2.mov", and "README" gives "README 2".
QString LibraryService::numbered(const QString &fileName, qint64 n)
{
    return withExtension(deletingPathExtension(fileName) + QLatin1Char(' ') + QString::number(n), pathExtension(fileName));
}

// Deletes the whole work folder that holds `file`, not just the file. It does so only when the
// folder has a job folder's name, is a real folder rather than a link, and lies directly in the
// temporary folder; otherwise it returns silently, so a file lying loose in the temporary folder
// stays.
void LibraryService::discard(const QString &file)
{
    const QFileInfo folder(QFileInfo(file).absolutePath());
    if (!workFolderPattern().match(folder.fileName()).hasMatch() || folder.isSymLink() || !folder.isDir())
        return;
    // It must sit directly in the system's temporary folder (compared with
    // links resolved, as /tmp may be one).
    const QString parent = QFileInfo(folder.absolutePath()).canonicalFilePath();
    const QString temporary = QFileInfo(QDir::tempPath()).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist. Without the first test, two
    // empty answers would compare as equal and let the removal through.
    if (parent.isEmpty() || parent != temporary)
        return;
    QDir(folder.absoluteFilePath()).removeRecursively();
}

} // namespace frondel
