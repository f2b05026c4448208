#include "Media/EditJournal.h"

#include "Media/ContentHash.h"
#include "Media/FileTransfer.h"
#include "Media/LibraryService.h"
#include "Models/FileNames.h"
#include "Models/MediaItem.h"
#include "Support/FileSystemError.h"
#include "Support/RegularFile.h"
#include "Support/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThreadPool>
#include <QUuid>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace frondel {

namespace {

using Kind = FileSystemError::Kind;

const QString kUuid = QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A regular file at the path, not a link.
bool isRegularFile(const QString &path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// A regular file of this user, not a link: what an export of ours leaves in
// a folder outside the library, removed only by its journal's own name.
void removeOwnFile(const QString &path)
{
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
        files::removeFile(path);
}

void writeLine(int fd, const QJsonObject &object, const QString &path)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    // Both lines of a journal together stay under what recovery reads.
    if (line.size() > EditJournal::kMaxJournalSize / 2)
        throw FileSystemError(Kind::Write, QStringLiteral("The edit's record would be too large: %1").arg(path));
    for (qsizetype done = 0; done < line.size();) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileSystemError::fromErrno(Kind::Write, QStringLiteral("Couldn't write"), path, errno);
        }
        done += n;
    }
    if (::fsync(fd) != 0)
        throw FileSystemError::fromErrno(Kind::Write, QStringLiteral("Couldn't write"), path, errno);
}

QJsonArray toArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QStringList toStrings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &v : value.toArray())
        list << v.toString();
    return list;
}

QJsonObject planObject(const EditJournal::Plan &plan)
{
    QJsonArray placements;
    for (const EditJournal::Placement &p : plan.placements)
        placements.append(QJsonObject{{QStringLiteral("temporary"), p.temporary}, {QStringLiteral("target"), p.target}});
    return QJsonObject{{QStringLiteral("kind"), plan.kind},
                       {QStringLiteral("clipId"), plan.clipId},
                       {QStringLiteral("secondId"), plan.secondId},
                       {QStringLiteral("placements"), placements},
                       {QStringLiteral("replaced"), plan.replaced},
                       {QStringLiteral("thumbnails"), toArray(plan.thumbnails)},
                       {QStringLiteral("exportFolder"), plan.exportFolder},
                       {QStringLiteral("exportNames"), toArray(plan.exportNames)}};
}

EditJournal::Plan planFrom(const QJsonObject &o)
{
    EditJournal::Plan plan;
    plan.kind = o.value(QStringLiteral("kind")).toString();
    plan.clipId = o.value(QStringLiteral("clipId")).toString();
    plan.secondId = o.value(QStringLiteral("secondId")).toString();
    for (const QJsonValue &v : o.value(QStringLiteral("placements")).toArray()) {
        const QJsonObject p = v.toObject();
        plan.placements.append({p.value(QStringLiteral("temporary")).toString(), p.value(QStringLiteral("target")).toString()});
    }
    plan.replaced = o.value(QStringLiteral("replaced")).toString();
    plan.thumbnails = toStrings(o.value(QStringLiteral("thumbnails")));
    plan.exportFolder = o.value(QStringLiteral("exportFolder")).toString();
    plan.exportNames = toStrings(o.value(QStringLiteral("exportNames")));
    return plan;
}

QString temporaryName(const QString &target, const QString &id)
{
    const QFileInfo info(target);
    const QString folder = info.path();
    const QString name = QLatin1Char('.') + info.fileName() + QStringLiteral(".edit-") + id;
    return folder.isEmpty() || folder == QLatin1String(".") ? name : folder + QLatin1Char('/') + name;
}

// A path below originals/ as an edit writes it: relative, already clean (no
// ".", "..", empty or trailing part), and not leaving the folder.
bool isPlainRelative(const QString &path)
{
    return !path.isEmpty() && !path.contains(QChar(0)) && !QDir::isAbsolutePath(path) && path == QDir::cleanPath(path)
        && path != QLatin1String(".") && path != QLatin1String("..") && !path.startsWith(QLatin1String("../"));
}

// One file name, no folder.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

// A clip id as a record may give it: it names the clip's thumbnail file
// (and a split's new file), so it is one plain name. The rows say whether
// such a clip exists.
bool isClipId(const QString &text)
{
    return isPlainName(text);
}

QString folderOf(const QString &relative)
{
    return QFileInfo(relative).path();
}

QString nameOf(const QString &relative)
{
    return QFileInfo(relative).fileName();
}

// Whether a plan has the shape an edit writes: the checks a journal read
// from disk passes before anything it names is looked at.
bool isSound(const EditJournal::Plan &plan, const QString &id)
{
    if (plan.kind == QLatin1String("audio")) {
        // One clip, no file: its row is described anew from its own file.
        return isClipId(plan.clipId) && plan.secondId.isEmpty() && plan.placements.isEmpty()
            && plan.replaced.isEmpty() && plan.thumbnails.isEmpty() && plan.exportFolder.isEmpty()
            && plan.exportNames.isEmpty();
    }
    if (plan.kind == QLatin1String("export")) {
        if (!QDir::isAbsolutePath(plan.exportFolder) || plan.exportFolder.contains(QChar(0)))
            return false;
        return std::all_of(plan.exportNames.begin(), plan.exportNames.end(), isPlainName);
    }
    const bool split = plan.kind == QLatin1String("split");
    if (!split && plan.kind != QLatin1String("trim"))
        return false;
    if (!isClipId(plan.clipId) || (split && (!isClipId(plan.secondId) || plan.secondId == plan.clipId)))
        return false;
    // A trim places the clip's file, a split both parts, side by side.
    if (plan.placements.size() != (split ? 2 : 1))
        return false;
    const QString folder = folderOf(plan.placements.front().target);
    for (const EditJournal::Placement &p : plan.placements) {
        if (!isPlainRelative(p.target) || folderOf(p.target) != folder || p.temporary != temporaryName(p.target, id))
            return false;
    }
    const QString first = nameOf(plan.placements.front().target);
    if (split) {
        const QString second = nameOf(plan.placements.at(1).target);
        const QString extension = pathExtension(second);
        if (second != plan.secondId + QLatin1Char('.') + extension
            || extension.toLower() != pathExtension(first).toLower())
            return false;
    }
    // What a cut removes is the clip's file under its old extension: the
    // same folder and name, another extension (in any letter case, so that
    // a folder that ignores case never reads it as the new file).
    if (!plan.replaced.isEmpty()) {
        const QString replaced = nameOf(plan.replaced);
        if (!isPlainRelative(plan.replaced) || folderOf(plan.replaced) != folder
            || deletingPathExtension(replaced) != deletingPathExtension(first) || deletingPathExtension(first).isEmpty()
            || pathExtension(replaced).toLower() == pathExtension(first).toLower())
            return false;
    }
    for (const QString &thumbnail : plan.thumbnails) {
        if (thumbnail != plan.clipId && !(split && thumbnail == plan.secondId))
            return false;
    }
    return true;
}

// A plan's files at their real locations, as LibraryPaths gives them.
struct Located
{
    struct Rename
    {
        QString temporary;
        QString target;
    };
    QList<Rename> renames;           // one per placement, in order
    std::optional<QString> replaced; // none: nothing to remove, or not the library's to delete
};

// None when a placement's temporary or target is not the library's to
// replace: below a further link, in a folder that is not the library's,
// or anywhere LibraryPaths refuses.
std::optional<Located> locate(const Library &library, const LibraryPaths &paths, const EditJournal::Plan &plan)
{
    const QString originals = library.originalsPath() + QLatin1Char('/');
    Located located;
    for (const EditJournal::Placement &p : plan.placements) {
        const std::optional<QString> temporary = paths.replaceable(originals + p.temporary);
        const std::optional<QString> target = paths.replaceable(originals + p.target);
        if (!temporary || !target)
            return std::nullopt;
        located.renames.append({*temporary, *target});
    }
    if (!plan.replaced.isEmpty())
        located.replaced = paths.deletable(originals + plan.replaced);
    return located;
}

std::optional<struct stat> linkStatus(const QString &path)
{
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

// Whether the regular file at `path` holds the bytes `row` describes.
bool holds(const QString &path, const MediaItem &row)
{
    const std::optional<struct stat> st = linkStatus(path);
    if (!st || !S_ISREG(st->st_mode) || qint64(st->st_size) != row.fileSize)
        return false;
    try {
        return contentHash(path) == row.fileHash;
    } catch (const std::exception &) {
        return false;
    }
}

// Every file in an export's folder named by the journal `id`: the copies'
// temporaries `.<name>.edit-<id>` and those FileTransfer::copyFile() writes
// for them (`.<that name>.part-<8 hex>`).
void removeExportTemporaries(const QString &folder, const QString &id)
{
    if (QUuid::fromString(id).isNull())
        return; // not a name begin() gives: nothing of the folder is ours
    const QRegularExpression temporary(QStringLiteral("^\\..+\\.edit-") + QRegularExpression::escape(id)
                                       + QStringLiteral("(\\.part-[0-9a-f]{8})?$"));
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &entry : entries) {
        if (temporary.match(entry).hasMatch())
            removeOwnFile(folder + QLatin1Char('/') + entry);
    }
}

} // namespace

EditJournal::EditJournal(Library library, Plan plan, QString id, int fd)
    : m_library(std::move(library)), m_plan(std::move(plan)), m_id(std::move(id)), m_fd(fd)
{
}

EditJournal::EditJournal(EditJournal &&other) noexcept
    : m_library(other.m_library), m_plan(std::move(other.m_plan)), m_id(std::move(other.m_id)),
      m_fd(std::exchange(other.m_fd, -1)), m_committed(other.m_committed), m_finished(std::exchange(other.m_finished, true))
{
}

EditJournal EditJournal::begin(const Library &library, Plan plan)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Temporaries are named by the journal's id, so they are known only now.
    for (Placement &p : plan.placements)
        p.temporary = temporaryName(p.target, id);
    // A journal that the next open would set aside is never begun: the edit
    // is refused before anything is written.
    if (!isSound(plan, id)
        || (plan.kind != QLatin1String("export") && !locate(library, LibraryPaths(library.rootPath()), plan))) {
        const QString named = plan.placements.isEmpty() ? plan.exportFolder : plan.placements.front().target;
        throw LibraryServiceError(LibraryServiceError::Kind::OutsideLibrary,
                                  QStringLiteral("The clip's file is not inside the library: %1").arg(named));
    }
    const QString path = library.rootPath() + QLatin1Char('/') + QLatin1String(kJournalPrefix) + id;
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_APPEND, 0644);
    if (fd < 0)
        throw FileSystemError::fromErrno(Kind::Write, QStringLiteral("Couldn't create"), path, errno);
    ::flock(fd, LOCK_EX);
    EditJournal journal(library, std::move(plan), id, fd);
    try {
        writeLine(fd, planObject(journal.m_plan), path);
    } catch (...) {
        journal.finish();
        throw;
    }
    // The name must be on disk before any temporary it names is.
    files::syncFolder(library.rootPath());
    return journal;
}

QString EditJournal::temporaryFor(const QString &target) const
{
    return LibraryService(m_library).originalPath(temporaryName(target, m_id));
}

QString EditJournal::exportTemporaryFor(const QString &name) const
{
    return m_plan.exportFolder + QStringLiteral("/.") + name + QStringLiteral(".edit-") + m_id;
}

void EditJournal::prepared(const Outcome &outcome)
{
    writeLine(m_fd,
              QJsonObject{{QStringLiteral("relativePath"), outcome.relativePath},
                          {QStringLiteral("fileHash"), outcome.fileHash},
                          {QStringLiteral("fileSize"), QString::number(outcome.fileSize)}},
              m_library.rootPath() + QLatin1Char('/') + QLatin1String(kJournalPrefix) + m_id);
}

void EditJournal::complete()
{
    complete(LibraryPaths(m_library.rootPath()));
}

void EditJournal::complete(const LibraryPaths &paths)
{
    const std::optional<Located> located = locate(m_library, paths, m_plan);
    if (!located)
        throw FileSystemError(Kind::Move, QStringLiteral("The edited clip's files are no longer inside the library."));
    // The files replaced or removed here are held open until the end, so
    // the file system frees their blocks when the last of them is closed,
    // on the shared pool, rather than inside the rename and the folder's
    // sync: freeing a long clip's blocks takes longer than the whole cut.
    std::vector<int> held;
    // Only a regular file is held; opened without blocking, so a FIFO
    // standing at a target never holds the edit (nor the open recovering
    // it).
    const auto hold = [&held](const QString &path) {
        try {
            files::OpenedFile file = files::OpenedFile::open(path, files::AtName::RefuseLink);
            held.push_back(file.releaseDescriptor());
        } catch (const FileSystemError &) {
            // Nothing there, or nothing whose blocks the rename frees.
        }
    };
    const auto release = qScopeGuard([&held] {
        if (!held.empty())
            workPool().start([held] {
                for (const int fd : held)
                    ::close(fd);
            });
    });
    QSet<QString> folders;
    for (const Located::Rename &rename : located->renames) {
        // Gone means renamed already (a second run of a recovered edit).
        if (!isRegularFile(rename.temporary))
            continue;
        hold(rename.target);
        if (::rename(encoded(rename.temporary).constData(), encoded(rename.target).constData()) != 0)
            throw FileSystemError::fromErrno(Kind::Move, QStringLiteral("Couldn't move"), rename.temporary, errno);
        folders.insert(QFileInfo(rename.target).path());
    }
    for (const QString &folder : folders)
        files::syncFolder(folder);
    if (located->replaced && isRegularFile(*located->replaced)) {
        // Never the new file under another spelling (a folder that ignores
        // letter case) or another name of it.
        const std::optional<struct stat> replaced = linkStatus(*located->replaced);
        const std::optional<struct stat> placed = linkStatus(located->renames.front().target);
        if (placed && replaced->st_dev == placed->st_dev && replaced->st_ino == placed->st_ino)
            return;
        hold(*located->replaced);
        if (!files::removeFile(*located->replaced))
            throw FileSystemError::fromErrno(Kind::Remove, QStringLiteral("Couldn't remove"), *located->replaced, errno);
    }
}

void EditJournal::rollBack()
{
    if (m_plan.kind == QLatin1String("export")) {
        // Outside the library: only what carries this journal's id, the
        // copies' temporaries of whatever names the export had chosen.
        removeExportTemporaries(m_plan.exportFolder, m_id);
        return;
    }
    const LibraryPaths paths(m_library.rootPath());
    const QString originals = m_library.originalsPath() + QLatin1Char('/');
    for (const Placement &p : m_plan.placements) {
        if (p.temporary != temporaryName(p.target, m_id) || !isPlainRelative(p.temporary))
            continue; // not a name of this journal
        if (const std::optional<QString> temporary = paths.deletable(originals + p.temporary);
            temporary && isRegularFile(*temporary))
            files::removeFile(*temporary);
    }
}

void EditJournal::release()
{
    m_finished = true;
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

void EditJournal::finish()
{
    if (m_finished)
        return;
    const QString path = m_library.rootPath() + QLatin1Char('/') + QLatin1String(kJournalPrefix) + m_id;
    if (const std::optional<QString> journal = LibraryPaths(m_library.rootPath()).deletable(path))
        files::removeFile(*journal);
    files::syncFolder(m_library.rootPath());
    release();
}

EditJournal::~EditJournal()
{
    if (m_finished)
        return;
    if (!m_committed) {
        rollBack();
        finish();
        return;
    }
    // Committed but not completed: the next open finishes it.
    release();
}

namespace {
std::atomic<EditJournal::StepHook> stepHook{nullptr};
} // namespace

void EditJournal::setStepHook(StepHook hook)
{
    stepHook.store(hook);
}

void EditJournal::passed(const char *step)
{
    if (const StepHook hook = stepHook.load())
        hook(step);
}

void EditJournal::syncToDisk(const QString &path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw FileSystemError::fromErrno(Kind::Open, QStringLiteral("Couldn't open"), path, errno);
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        throw FileSystemError::fromErrno(Kind::Write, QStringLiteral("Couldn't write"), path, error);
}

bool EditJournal::isJournalName(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.frondel-edit-") + kUuid + QStringLiteral("$"));
    return pattern.match(fileName).hasMatch();
}

bool EditJournal::isTemporaryName(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.edit-") + kUuid + QStringLiteral("$"));
    return pattern.match(fileName).hasMatch();
}

namespace {

QString cleaned(const QString &relative)
{
    return QDir::cleanPath(relative);
}

// Whether the committed rows say exactly what a finished edit of `plan`
// leaves: the edited clip (and a split's second clip) stored at the
// plan's targets, each target or its temporary holding the bytes its row
// describes, and no row naming the file the edit removes.
bool rowsConfirm(Connection &c, const EditJournal::Plan &plan, const Located &located)
{
    QList<MediaItem> rows;
    for (const QString &id : {plan.clipId, plan.secondId}) {
        if (id.isEmpty())
            continue;
        std::optional<MediaItem> row = MediaItem::fetchOne(c, id);
        if (!row)
            return false;
        rows.append(std::move(*row));
    }
    if (plan.kind == QLatin1String("split") && rows.at(1).sourceItemId != plan.clipId)
        return false;
    for (qsizetype i = 0; i < plan.placements.size(); ++i) {
        const MediaItem &row = rows.at(i);
        if (cleaned(row.relativePath) != plan.placements.at(i).target)
            return false;
        const Located::Rename &rename = located.renames.at(i);
        if (!holds(isRegularFile(rename.temporary) ? rename.temporary : rename.target, row))
            return false;
    }
    if (!plan.replaced.isEmpty()) {
        // In any letter case: a folder that ignores case holds one file
        // for both spellings. Read only after a kill, so every row is read.
        bool named = false;
        c.forEach(QStringLiteral("SELECT relativePath FROM mediaItem"), [&](const Statement &row) {
            named = named || cleaned(row.text(0)).compare(plan.replaced, Qt::CaseInsensitive) == 0;
        });
        if (named)
            return false;
    }
    return true;
}

} // namespace

EditJournal::Recovery EditJournal::recover(const Library &library)
{
    Recovery recovery;
    const QStringList names = QDir(library.rootPath())
                                  .entryList({QLatin1String(kJournalPrefix) + QLatin1Char('*')},
                                             QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
    // Where the library's folders really are, resolved once for every
    // journal.
    const LibraryPaths paths(library.rootPath());
    for (const QString &name : names) {
        if (!isJournalName(name))
            continue;
        const QString id = name.mid(qsizetype(qstrlen(kJournalPrefix)));
        const QString path = library.rootPath() + QLatin1Char('/') + name;
        // Opened without blocking and never through a link at its name: a
        // FIFO, a device or a link there is set aside as it stands.
        std::optional<files::OpenedFile> opened;
        try {
            opened.emplace(files::OpenedFile::open(path, files::AtName::RefuseLink, true));
        } catch (const FileSystemError &e) {
            qWarning().noquote() << "An interrupted edit's record can't be read; set aside:" << e.description();
            ++recovery.refused;
            continue;
        }
        if (::flock(opened->descriptor(), LOCK_EX | LOCK_NB) != 0) {
            ++recovery.live;
            continue;
        }
        // No edit writes a record this large: such a file is never read
        // whole (its size alone refuses it).
        std::optional<QByteArray> bytes;
        try {
            bytes = opened->readAll(kMaxJournalSize);
        } catch (const FileSystemError &e) {
            qWarning().noquote() << "An interrupted edit's record can't be read; set aside:" << e.description();
            ++recovery.refused;
            continue;
        }
        if (!bytes) {
            qWarning().noquote() << "An interrupted edit's record is larger than any edit writes; set aside:" << path;
            ++recovery.refused;
            continue;
        }
        QList<QJsonObject> lines;
        for (const QByteArray &line : bytes->split('\n')) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject())
                break; // a torn last line: what follows was never written
            lines.append(doc.object());
        }
        EditJournal journal(library, lines.isEmpty() ? Plan{} : planFrom(lines.front()), id,
                            opened->releaseDescriptor());
        if (lines.isEmpty()) {
            // Torn before its plan was synced: nothing it would name exists.
            journal.finish();
            ++recovery.rolledBack;
            continue;
        }
        const Plan &plan = journal.m_plan;
        const auto setAside = [&](const char *why) {
            qWarning().noquote() << "An interrupted edit's record" << why << "; set aside:" << path;
            journal.release();
            ++recovery.refused;
        };
        if (!isSound(plan, id)) {
            setAside("names files that are not its own");
            continue;
        }
        if (plan.kind == QLatin1String("audio")) {
            // Killed anywhere between the file's edit and its row's write:
            // the row is described from the file as it now is.
            try {
                const LibraryService service(library);
                try {
                    service.refreshFileState(service.fetchClip(plan.clipId));
                } catch (const LibraryServiceError &) {
                    // The clip is gone, or its stored path leaves
                    // originals/: nothing of the library to describe.
                }
                journal.finish();
                ++recovery.rolledForward;
            } catch (const std::exception &e) {
                qWarning().noquote() << "Couldn't describe an edited clip's file anew" << plan.clipId << ":" << e.what();
                journal.release();
                ++recovery.refused;
            }
            continue;
        }
        const bool exporting = plan.kind == QLatin1String("export");
        const std::optional<Located> located = exporting ? std::optional<Located>(Located{}) : locate(library, paths, plan);
        if (!located) {
            setAside("names files the library may not replace");
            continue;
        }
        bool committed = false;
        if (lines.size() >= 2 && !exporting) {
            const QJsonObject outcome = lines.at(1);
            const std::optional<MediaItem> row = library.database()->read(
                [&](Connection &c) { return MediaItem::fetchOne(c, plan.kind == QLatin1String("split") ? plan.secondId : plan.clipId); });
            if (plan.kind == QLatin1String("split"))
                committed = row.has_value();
            else
                committed = row && cleaned(row->relativePath) == cleaned(outcome.value(QStringLiteral("relativePath")).toString())
                    && row->fileHash == outcome.value(QStringLiteral("fileHash")).toString()
                    && QString::number(row->fileSize) == outcome.value(QStringLiteral("fileSize")).toString();
        }
        if (committed && !library.database()->read([&](Connection &c) { return rowsConfirm(c, plan, *located); })) {
            setAside("does not match the clip's rows and files");
            continue;
        }
        // The renames replace what stands at each target: only a file, a
        // link (replaced as a link) or nothing. A FIFO, a device or a folder
        // there is no clip's file: the edit is set aside and it stays.
        if (committed && !std::all_of(located->renames.begin(), located->renames.end(), [](const Located::Rename &r) {
                const std::optional<struct stat> st = linkStatus(r.target);
                return !st || S_ISREG(st->st_mode) || S_ISLNK(st->st_mode);
            })) {
            setAside("would replace something that is not a file");
            continue;
        }
        try {
            if (committed) {
                journal.committed();
                journal.complete(paths);
                // The thumbnails may show the clip as it was: drawn anew by
                // the sweep, which draws every missing one.
                for (const QString &clip : plan.thumbnails) {
                    if (const std::optional<QString> thumbnail = paths.deletable(library.thumbnailPath(clip))) {
                        files::removeFile(*thumbnail);
                        recovery.thumbnails << clip;
                    }
                }
                ++recovery.rolledForward;
            } else {
                journal.rollBack();
                ++recovery.rolledBack;
            }
            journal.finish();
        } catch (const std::exception &e) {
            qWarning().noquote() << "Couldn't finish an interrupted edit of" << plan.clipId << ":" << e.what();
            journal.release();
            ++recovery.refused;
        }
    }
    return recovery;
}

} // namespace frondel
