// LibraryStore: the cache of highlight renders under renders/.
//
// One folder per highlight, named by its id, holding the movie and its
// render.json (HighlightRender). An entry is current when its folder is a
// real folder named by a UUID of a highlight whose clip row exists, its
// render.json reads, its times equal the highlight's exactly, its fileHash
// equals the clip's, its mono flag equals the expected sound (rendersMono)
// and its movie (a plain file name, never a path) is a file in the folder.
// The highlight's name is no part of the rule: a rename keeps the render,
// and renderURL() renames the movie on its next use.
//
// Everything that touches the two published sets runs on the GUI thread;
// render() runs on the work pool with copies and touches no store state.
// Entries being rendered are never judged or removed.
#include "Store/LibraryStore.h"

#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Library/LibraryPaths.h"
#include "Media/AudioMerger.h"
#include "Media/ClipExporter.h"
#include "Media/FileTransfer.h"
#include "Media/LibraryService.h"
#include "Models/FileNames.h"
#include "Store/HighlightRender.h"
#include "Store/LibraryStoreEditing.h"
#include "Support/FileSystemError.h"
#include "Support/OffThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cmath>
#include <cerrno>

namespace frondel {

namespace {

// What the database says about one highlight.
struct Current
{
    double inSeconds = 0;
    double outSeconds = 0;
    QString fileHash;
    qint64 channels = 0;
};

// Removes an entry of renders/ as it is, when the library may delete it
// (LibraryPaths): a link or file is unlinked, a real folder removed with its
// content (links inside are unlinked, never followed). Failures are ignored.
void removeEntry(const LibraryPaths &paths, const QString &path)
{
    const std::optional<QString> real = paths.deletable(path);
    if (!real)
        return;
    const QFileInfo info(*real);
    if (info.isSymLink() || !info.isDir())
        QFile::remove(*real);
    else
        QDir(*real).removeRecursively();
}

// Whether the folder at `path` is recognisably a render of ours: named by a
// record id, and holding nothing but a readable render.json and the movie it
// names, or nothing at all (a render that failed midway).
bool looksLikeRender(const QString &name, const QString &path)
{
    const QFileInfo info(path);
    if (!editing::isRecordId(name) || !info.isDir() || info.isSymLink())
        return false;
    const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (entries.isEmpty())
        return true;
    const std::optional<HighlightRender> record = HighlightRender::read(path);
    if (!record)
        return false;
    for (const QString &entry : entries) {
        const QFileInfo file(path + QLatin1Char('/') + entry);
        if (file.isSymLink() || !file.isFile()
            || (entry != QLatin1String(HighlightRender::kFileName) && entry != record->filename))
            return false;
    }
    return true;
}

// The file name a render of this highlight gets, made safe: the stem of the
// export name with `extension`.
QString renderName(const Highlight &highlight, const MediaItem &clip, const QString &extension)
{
    return sanitizedFileName(deletingPathExtension(highlight.exportFilename(clip)) + QLatin1Char('.') + extension);
}

// The base name handed to the exporter and the merger.
QString renderBase(const Highlight &highlight, const MediaItem &clip)
{
    return deletingPathExtension(renderName(highlight, clip, QStringLiteral("mov")));
}

bool isPlainFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

} // namespace

bool LibraryStore::rendersMono(const MediaItem &clip) const
{
    return m_prefs.exportMono && clip.audioChannels.value_or(0) >= 2;
}

void LibraryStore::reloadRenderIndex()
{
    assertGuiThread();
    if (!m_library) {
        setRenderedHighlightIDs({});
        setRenderingHighlightIDs({});
        return;
    }
    const QString renders = m_library->rendersPath();
    // renders/ may be a link to another drive. What lies in it is deleted
    // only where the library may delete (not when renders/ resolves to the
    // library folder, above it, onto another of its folders or into another
    // library); in a folder outside the library only what is recognisably
    // a render goes, never a stray file of someone else's.
    const LibraryPaths paths(m_library->rootPath());
    const LibraryPaths::Standing standing = paths.standing(LibraryPaths::Folder::Renders);
    const QStringList names =
        QDir(renders).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (names.isEmpty()) {
        setRenderedHighlightIDs({});
        return;
    }
    const bool exportMono = m_prefs.exportMono;

    QHash<QString, Current> current;
    try {
        current = m_library->database()->read([](Connection &c) {
            QHash<QString, Current> rows;
            Statement s = c.prepare(QStringLiteral(
                "SELECT highlight.id AS id, highlight.inSeconds AS inS, highlight.outSeconds AS outS,\n"
                "       mediaItem.fileHash AS hash, mediaItem.audioChannels AS channels\n"
                "FROM highlight JOIN mediaItem ON mediaItem.id = highlight.clipId"));
            while (s.step()) {
                Current row;
                row.inSeconds = s.real(QStringLiteral("inS"));
                row.outSeconds = s.real(QStringLiteral("outS"));
                row.fileHash = s.text(QStringLiteral("hash"));
                row.channels = s.optionalInt64(QStringLiteral("channels")).value_or(0);
                rows.insert(s.text(QStringLiteral("id")), row);
            }
            return rows;
        });
    } catch (...) {
        // Without the database nothing can be judged: nothing is listed
        // and nothing deleted, so a passing read error never empties the
        // cache.
        setRenderedHighlightIDs({});
        return;
    }

    QSet<QString> rendered;
    for (const QString &name : names) {
        if (m_renderingHighlightIDs.contains(name))
            continue;
        const QString path = renders + QLatin1Char('/') + name;
        const QFileInfo info(path);
        bool valid = false;
        const auto found = current.constFind(name);
        if (found != current.constEnd() && editing::isRecordId(name) && info.isDir() && !info.isSymLink()) {
            const std::optional<HighlightRender> record = HighlightRender::read(path);
            valid = record && record->inSeconds == found->inSeconds && record->outSeconds == found->outSeconds
                && record->fileHash == found->fileHash && record->mono == (exportMono && found->channels >= 2)
                && record->hasPlainFilename() && isPlainFile(path + QLatin1Char('/') + record->filename);
        }
        if (valid)
            rendered.insert(name);
        else if (standing == LibraryPaths::Standing::Inside || looksLikeRender(name, path))
            removeEntry(paths, path);
    }
    setRenderedHighlightIDs(rendered);
}

std::optional<QString> LibraryStore::renderURL(const Highlight &highlight, const MediaItem &clip)
{
    assertGuiThread();
    if (!m_library || !m_renderedHighlightIDs.contains(highlight.id) || !editing::isRecordId(highlight.id))
        return std::nullopt;
    const QString folder = m_library->rendersPath() + QLatin1Char('/') + highlight.id;
    std::optional<HighlightRender> record = HighlightRender::read(folder);
    if (!record || !record->hasPlainFilename())
        return std::nullopt;
    const QString expected = renderName(highlight, clip, pathExtension(record->filename));
    if (expected != record->filename && expected != QLatin1String(HighlightRender::kFileName)) {
        const QString from = folder + QLatin1Char('/') + record->filename;
        const QString to = folder + QLatin1Char('/') + expected;
        // A rename in one folder; never over something already there.
        if (isPlainFile(from) && !QFileInfo::exists(to) && QFile::rename(from, to)) {
            record->filename = expected;
            record->write(LibraryPaths(m_library->rootPath()), folder);
        }
    }
    const QString path = folder + QLatin1Char('/') + record->filename;
    if (!isPlainFile(path))
        return std::nullopt;
    return path;
}

void LibraryStore::render(const HighlightEntry &entry, const Library &library, bool mono)
{
    const Highlight &highlight = entry.highlight;
    const MediaItem &clip = entry.clip;
    if (!editing::isRecordId(highlight.id))
        throw LibraryServiceError(LibraryServiceError::Kind::OutsideLibrary,
                                  QStringLiteral("The highlight's id can't name a folder."));
    // A stored path leaving originals/ is refused before anything is read.
    const QString source = LibraryService(library).originalPath(clip.relativePath);
    const QString base = renderBase(highlight, clip);
    const bool merge = mono && clip.audioChannels.value_or(0) > 1;
    const MediaTimeRange range = MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(highlight.inSeconds),
                                                              MediaTime::fromSeconds(highlight.outSeconds));

    // Every temporary folder goes on every way out.
    QStringList temporary;
    struct Cleanup
    {
        QStringList &files;
        ~Cleanup()
        {
            for (const QString &file : files)
                LibraryService::discard(file);
        }
    } cleanup{temporary};

    QString product = ClipExporter::exportTrim(source, range, base);
    temporary.append(product);
    if (merge) {
        product = AudioMerger::render(product, AudioMerger::ChannelSelection::Mix, base);
        temporary.append(product);
    }

    const QString folder = library.rendersPath() + QLatin1Char('/') + highlight.id;
    if (QFileInfo(folder).exists() || QFileInfo(folder).isSymLink()) {
        const LibraryPaths paths(library.rootPath());
        if (!paths.deletable(folder))
            throw LibraryServiceError(LibraryServiceError::Kind::OutsideLibrary,
                                      QStringLiteral("The render folder is not inside the library: %1").arg(folder));
        removeEntry(paths, folder);
    }
    if (!QDir().mkpath(folder))
        throw FileSystemError::fromErrno(FileSystemError::Kind::CreateFolder, QStringLiteral("Couldn't create"), folder,
                                         errno);
    const QString name = QFileInfo(product).fileName();
    files::moveFile(product, folder + QLatin1Char('/') + name);
    // Resolved now that renders/ exists: the first render makes it.
    HighlightRender{highlight.inSeconds, highlight.outSeconds, clip.fileHash, merge, name}.write(
        LibraryPaths(library.rootPath()), folder);
}

void LibraryStore::renderHighlights(const QList<HighlightEntry> &entries, std::function<void()> done)
{
    assertGuiThread();
    const auto finish = [done]() {
        if (done)
            done();
    };
    if (!m_library) {
        finish();
        return;
    }
    const Library library = *m_library;
    const QString root = library.rootPath();
    const bool exportMono = m_prefs.exportMono;
    QList<HighlightEntry> kept;
    QSet<QString> ids;
    for (const HighlightEntry &entry : entries) {
        const QString &id = entry.highlight.id;
        if (m_renderingHighlightIDs.contains(id) || m_renderedHighlightIDs.contains(id) || ids.contains(id))
            continue;
        kept.append(entry);
        ids.insert(id);
    }
    if (kept.isEmpty()) {
        finish();
        return;
    }
    setRenderingHighlightIDs(m_renderingHighlightIDs | ids);

    // One step per entry, chained through the GUI thread.
    struct Run
    {
        QList<HighlightEntry> entries;
        qsizetype next = 0;
        std::function<void()> step;
    };
    auto run = std::make_shared<Run>();
    run->entries = std::move(kept);
    run->step = [this, run, library, root, exportMono, finish]() {
        if (run->next >= run->entries.size() || !m_library || m_library->rootPath() != root) {
            // Stopped by a library switch: what was not started is no
            // longer being rendered.
            QSet<QString> left = m_renderingHighlightIDs;
            for (qsizetype i = run->next; i < run->entries.size(); ++i)
                left.remove(run->entries.at(i).highlight.id);
            setRenderingHighlightIDs(left);
            auto self = std::move(run->step); // breaks the cycle
            finish();
            return;
        }
        const HighlightEntry entry = run->entries.at(run->next++);
        runLibraryWork<void>(
            workPool(), [entry, library, exportMono]() { render(entry, library, exportMono); },
            [this, run, entry, root](Result<void> result) {
                QSet<QString> rendering = m_renderingHighlightIDs;
                rendering.remove(entry.highlight.id);
                setRenderingHighlightIDs(rendering);
                const bool sameLibrary = m_library && m_library->rootPath() == root;
                try {
                    result.get();
                    if (sameLibrary)
                        setRenderedHighlightIDs(m_renderedHighlightIDs | QSet<QString>{entry.highlight.id});
                } catch (...) {
                    const QString name = !entry.highlight.name.isEmpty() ? entry.highlight.name
                        : !entry.clip.name.isEmpty()                      ? entry.clip.name
                                                                          : entry.clip.filename;
                    setPresentedError(AppError::make(QStringLiteral("Couldn't Render \u201C%1\u201D").arg(name),
                                                     describe(std::current_exception())));
                }
                run->step();
            });
    };
    run->step();
}

} // namespace frondel
