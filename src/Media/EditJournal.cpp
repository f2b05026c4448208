#include "Media/EditJournal.h"

#include "Media/FileTransfer.h"
#include "Media/LibraryService.h"
#include "Models/MediaItem.h"
#include "Support/FileSystemError.h"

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

void writeLine(int fd, const QJsonObject &object, const QString &path)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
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

// The checks a journal read from disk must pass before anything it names is
// renamed or removed.
bool isSound(const Library &library, const EditJournal::Plan &plan, const QString &id)
{
    static const QRegularExpression clipId(QStringLiteral("^") + kUuid + QStringLiteral("$"));
    const LibraryService service(library);
    const auto inside = [&](const QString &relative) {
        try {
            service.originalPath(relative);
            return true;
        } catch (const LibraryServiceError &) {
            return false;
        }
    };
    if (plan.kind == QLatin1String("export")) {
        if (!QDir::isAbsolutePath(plan.exportFolder))
            return false;
        for (const QString &name : plan.exportNames)
            if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name.contains(QChar(0)))
                return false;
        return true;
    }
    if (plan.kind != QLatin1String("trim") && plan.kind != QLatin1String("split"))
        return false;
    if (!clipId.match(plan.clipId).hasMatch() || (plan.kind == QLatin1String("split") && !clipId.match(plan.secondId).hasMatch()))
        return false;
    for (const QString &thumbnail : plan.thumbnails)
        if (!clipId.match(thumbnail).hasMatch())
            return false;
    for (const EditJournal::Placement &p : plan.placements) {
        if (!inside(p.target) || QDir::cleanPath(p.temporary) != QDir::cleanPath(temporaryName(QDir::cleanPath(p.target), id)))
            return false;
    }
    if (!plan.replaced.isEmpty()) {
        if (!inside(plan.replaced) || plan.placements.isEmpty())
            return false;
        if (QFileInfo(QDir::cleanPath(plan.replaced)).path() != QFileInfo(QDir::cleanPath(plan.placements.front().target)).path())
            return false;
    }
    return true;
}

// The temporaries FileTransfer::copyFile() writes for `name` in `folder`.
void removeCopyTemporaries(const QString &folder, const QString &name)
{
    const QRegularExpression temporary(QStringLiteral("^\\.") + QRegularExpression::escape(name)
                                       + QStringLiteral("\\.part-[0-9a-f]{8}$"));
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &entry : entries) {
        const QString path = folder + QLatin1Char('/') + entry;
        if (temporary.match(entry).hasMatch() && isRegularFile(path) && QFileInfo(path).ownerId() == ::getuid())
            files::removeFile(path);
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
    const QString path = library.rootPath() + QLatin1Char('/') + QLatin1String(kJournalPrefix) + id;
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_APPEND, 0644);
    if (fd < 0)
        throw FileSystemError::fromErrno(Kind::Write, QStringLiteral("Couldn't create"), path, errno);
    ::flock(fd, LOCK_EX);
    EditJournal journal(library, std::move(plan), id, fd);
    // Temporaries are named by the journal's id, so they are known only now.
    for (Placement &p : journal.m_plan.placements)
        p.temporary = temporaryName(p.target, id);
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
    const LibraryService service(m_library);
    // The files replaced or removed here are held open until the end, so
    // the file system frees their blocks when the last of them is closed,
    // on the shared pool, rather than inside the rename and the folder's
    // sync: freeing a long clip's blocks takes longer than the whole cut.
    std::vector<int> held;
    const auto hold = [&held](const QString &path) {
        if (const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); fd >= 0)
            held.push_back(fd);
    };
    const auto release = qScopeGuard([&held] {
        if (!held.empty())
            QThreadPool::globalInstance()->start([held] {
                for (const int fd : held)
                    ::close(fd);
            });
    });
    QSet<QString> folders;
    for (const Placement &p : m_plan.placements) {
        const QString temporary = service.originalPath(p.temporary);
        const QString target = service.originalPath(p.target);
        // Gone means renamed already (a second run of a recovered edit).
        if (!isRegularFile(temporary))
            continue;
        hold(target);
        if (::rename(encoded(temporary).constData(), encoded(target).constData()) != 0)
            throw FileSystemError::fromErrno(Kind::Move, QStringLiteral("Couldn't move"), temporary, errno);
        folders.insert(QFileInfo(target).path());
    }
    for (const QString &folder : folders)
        files::syncFolder(folder);
    if (!m_plan.replaced.isEmpty()) {
        const QString replaced = service.originalPath(m_plan.replaced);
        if (isRegularFile(replaced)) {
            hold(replaced);
            if (!files::removeFile(replaced))
                throw FileSystemError::fromErrno(Kind::Remove, QStringLiteral("Couldn't remove"), replaced, errno);
        }
    }
}

void EditJournal::rollBack()
{
    const LibraryService service(m_library);
    for (const Placement &p : m_plan.placements) {
        try {
            const QString temporary = service.originalPath(p.temporary);
            if (isRegularFile(temporary))
                files::removeFile(temporary);
        } catch (const LibraryServiceError &) {
            // Not a path of ours: nothing to remove.
        }
    }
    if (m_plan.kind == QLatin1String("export"))
        for (const QString &name : m_plan.exportNames)
            removeCopyTemporaries(m_plan.exportFolder, name);
}

void EditJournal::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    const QString path = m_library.rootPath() + QLatin1Char('/') + QLatin1String(kJournalPrefix) + m_id;
    files::removeFile(path);
    files::syncFolder(m_library.rootPath());
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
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
    if (m_fd >= 0)
        ::close(m_fd);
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

EditJournal::Recovery EditJournal::recover(const Library &library)
{
    Recovery recovery;
    const QStringList names = QDir(library.rootPath())
                                  .entryList({QLatin1String(kJournalPrefix) + QLatin1Char('*')},
                                             QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : names) {
        if (!isJournalName(name))
            continue;
        const QString id = name.mid(qsizetype(qstrlen(kJournalPrefix)));
        const QString path = library.rootPath() + QLatin1Char('/') + name;
        if (!isRegularFile(path)) {
            ++recovery.refused;
            continue;
        }
        const int fd = ::open(encoded(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            ++recovery.refused;
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            ++recovery.live;
            continue;
        }
        QFile file;
        QList<QJsonObject> lines;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                QJsonParseError error;
                const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
                if (error.error != QJsonParseError::NoError || !doc.isObject())
                    break; // a torn last line: what follows was never written
                lines.append(doc.object());
            }
            file.close();
        }
        EditJournal journal(library, lines.isEmpty() ? Plan{} : planFrom(lines.front()), id, fd);
        if (lines.isEmpty()) {
            // Torn before its plan was synced: nothing it would name exists.
            journal.finish();
            ++recovery.rolledBack;
            continue;
        }
        if (!isSound(library, journal.m_plan, id)) {
            qWarning().noquote() << "An interrupted edit's record names files outside the library; left alone:" << path;
            journal.m_finished = true;
            ::close(std::exchange(journal.m_fd, -1));
            ++recovery.refused;
            continue;
        }
        const Plan &plan = journal.m_plan;
        bool committed = false;
        if (lines.size() >= 2 && plan.kind != QLatin1String("export")) {
            const QJsonObject outcome = lines.at(1);
            const std::optional<MediaItem> row = library.database()->read(
                [&](Connection &c) { return MediaItem::fetchOne(c, plan.kind == QLatin1String("split") ? plan.secondId : plan.clipId); });
            if (plan.kind == QLatin1String("split"))
                committed = row.has_value();
            else
                committed = row && QDir::cleanPath(row->relativePath) == QDir::cleanPath(outcome.value(QStringLiteral("relativePath")).toString())
                    && row->fileHash == outcome.value(QStringLiteral("fileHash")).toString()
                    && QString::number(row->fileSize) == outcome.value(QStringLiteral("fileSize")).toString();
        }
        try {
            if (committed) {
                journal.committed();
                journal.complete();
                // The thumbnails may show the clip as it was: drawn anew by
                // the sweep, which draws every missing one.
                for (const QString &clip : plan.thumbnails) {
                    files::removeFile(library.thumbnailPath(clip));
                    recovery.thumbnails << clip;
                }
                ++recovery.rolledForward;
            } else {
                journal.rollBack();
                ++recovery.rolledBack;
            }
            journal.finish();
        } catch (const std::exception &e) {
            qWarning().noquote() << "Couldn't finish an interrupted edit of" << plan.clipId << ":" << e.what();
            journal.m_finished = true;
            ::close(std::exchange(journal.m_fd, -1));
            ++recovery.refused;
        }
    }
    return recovery;
}

} // namespace frondel
