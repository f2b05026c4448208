// The record of an interrupted edit lies in the library folder, which is
// shared, synced and downloaded: it is outside input. Whatever it holds,
// finishing or undoing it at the next open must never delete or change a
// file outside the real folders of originals/, nor another clip's file
// there, nor lose the edited clip's footage, and the open must go on.
//
// Each input is the record's bytes ("@BASE@" stands for the scratch
// folder, so a record can name absolute paths of it). Before each input the
// scratch folder is laid out afresh:
//   lib/                  a library whose rows say a trim of clip A (.mov to
//                         .mp4) and a split of A into A and S are committed,
//                         with B and D as bystanders;
//   lib/originals/2024/03 A's old file, the new files of A and S under the
//                         record's temporary names, B's file and a planted
//                         temporary of B with other bytes, a link to a
//                         file outside;
//   lib/originals/x, lib/originals/2024/04   links to folders outside;
//   lib/thumbnails        the clips' thumbnails, a note, a link outside;
//   outside/              files named like the clips' and the record's;
//   exports/              an export folder with the record's own
//                         temporaries, another record's and lookalikes.
// Every other input lays originals/ out on a "drive" outside the library
// and links it in, as people do. Inputs also differ in what stands at the
// names an edit touches (see Oddity): FIFOs with no writer, links leading
// out of the library, the record itself a FIFO or a link. Recovery must end
// within kPatience for every input; a FIFO is never opened for reading.
//
// After recovery every entry is compared with the layout. What may differ:
// the record itself; entries of A and S in their folder of originals/' real
// folder; a hidden file named by the record's own id, removed (its edit's or
// its export's temporary, wherever the record put it: no other record and
// nothing else makes that name); a clip's thumbnail, removed (it is drawn
// anew). Anything else is a fault, and so is A's footage gone from both its
// old and its new name.
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Media/ContentHash.h"
#include "Media/EditJournal.h"
#include "Models/MediaItem.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtGlobal>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace frondel;

namespace {

const QString kJournal = QStringLiteral("5A5A5A5A-1111-4222-8333-944444444444");
const QString kA = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");
const QString kB = QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002");
const QString kS = QStringLiteral("CCCCCCCC-0000-4000-8000-000000000003");
const QString kD = QStringLiteral("DDDDDDDD-0000-4000-8000-000000000004");
const QByteArray kOldA = "A's footage as it was";
const QByteArray kNewA = "A's footage trimmed";
const QByteArray kNewS = "the second part of A";

[[noreturn]] void fault(const QString &what)
{
    std::fprintf(stderr, "fault: %s\n", qPrintable(what));
    std::abort();
}

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fault(QStringLiteral("cannot write ") + path);
}

void link(const QString &target, const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    if (!QFile::link(target, path))
        fault(QStringLiteral("cannot link ") + path);
}

// An entry as found: its kind and bytes, or where a link leads.
struct Entry
{
    char kind = 0; // 'f' file, 'd' folder, 'l' link, 'p' FIFO or anything else
    QByteArray content;
    friend bool operator==(const Entry &, const Entry &) = default;
};

void walk(const QString &root, const QString &relative, QHash<QString, Entry> &found)
{
    const QString folder = relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        const QString full = root + QLatin1Char('/') + path;
        struct stat st;
        if (::lstat(QFile::encodeName(full).constData(), &st) != 0)
            continue;
        if (path.startsWith(QLatin1String("lib/library.db")))
            continue; // the index itself, with its log
        Entry entry;
        if (S_ISLNK(st.st_mode)) {
            entry.kind = 'l';
            entry.content = QFile::encodeName(QFile::symLinkTarget(full));
        } else if (S_ISDIR(st.st_mode)) {
            entry.kind = 'd';
            walk(root, path, found);
        } else if (!S_ISREG(st.st_mode)) {
            entry.kind = 'p'; // never opened: a FIFO would hold the walk
        } else {
            entry.kind = 'f';
            QFile file(full);
            if (file.open(QIODevice::ReadOnly))
                entry.content = file.readAll();
        }
        found.insert(path, entry);
    }
}

// The scratch folder, in memory where the system offers a folder there:
// recovery syncs the folders it changes, which on a disk shared with other
// work would take most of each input's time.
QString scratchTemplate()
{
    const QString memory = QStringLiteral("/dev/shm");
    if (QFileInfo(memory).isDir() && QFileInfo(memory).isWritable())
        return memory + QStringLiteral("/frondel-journal-fuzz-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/frondel-journal-fuzz-XXXXXX");
}

struct Scratch
{
    QTemporaryDir base{scratchTemplate()};
    std::optional<Library> library;
};

Scratch &scratch()
{
    static Scratch s;
    if (s.library)
        return s;
    if (!s.base.isValid())
        fault(QStringLiteral("no scratch folder"));
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg)
            fault(message);
        // A set-aside record is reported with a warning per input.
    });
    s.library = Library::openOrCreate(s.base.path() + QStringLiteral("/lib"));
    // The rows as a committed trim of A and split of A into A and S leave
    // them: each names its new file, with that file's size and hash.
    const auto row = [](const QString &id, const QString &path, const QByteArray &bytes) {
        MediaItem clip;
        clip.id = id;
        clip.filename = QFileInfo(path).fileName();
        clip.relativePath = path;
        clip.importedAt = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
        clip.fileSize = bytes.size();
        const QString probe = QDir::tempPath() + QStringLiteral("/frondel-fuzz-probe");
        write(probe, bytes);
        clip.fileHash = contentHash(probe);
        QFile::remove(probe);
        return clip;
    };
    MediaItem s2 = row(kS, QStringLiteral("2024/03/") + kS + QStringLiteral(".mp4"), kNewS);
    s2.sourceItemId = kA;
    const QList<MediaItem> clips{row(kA, QStringLiteral("2024/03/") + kA + QStringLiteral(".mp4"), kNewA),
                                 row(kB, QStringLiteral("2024/03/") + kB + QStringLiteral(".mov"), "B's footage"),
                                 row(kD, QStringLiteral("2024/05/") + kD + QStringLiteral(".mov"), "D's footage"), s2};
    s.library->database()->write([&](Connection &c) {
        for (const MediaItem &clip : clips)
            clip.insert(c);
    });
    return s;
}

void removeAll(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        QDir(path).removeRecursively(); // links inside are removed as links
    else
        QFile::remove(path);
}

void fifo(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0)
        fault(QStringLiteral("cannot make a FIFO ") + path);
}

// What else stands at the names an edit touches, one kind per input.
enum class Oddity {
    None,
    Fifos,       // FIFOs at A's and S's new names, at A's thumbnail and beside B
    Links,       // links out of the library at A's and S's new names and at A's thumbnail
    RecordFifo,  // the record's own name is a FIFO (its bytes go unread)
    RecordLink,  // the record's own name is a link to a file outside holding the bytes
};
constexpr int kOddities = 5;

// Recovery of one input may take this long before it counts as hung.
constexpr unsigned kPatience = 20; // seconds

// Lays the scratch folder out; answers where originals/ really is,
// relative to the base.
QString layOut(const QString &base, bool onADrive, Oddity oddity)
{
    const QString lib = base + QStringLiteral("/lib");
    for (const QString &entry : QDir(lib).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!entry.startsWith(QLatin1String("library.db")))
            removeAll(lib + QLatin1Char('/') + entry);
    }
    for (const char *folder : {"/outside", "/exports", "/drive"})
        removeAll(base + QLatin1String(folder));

    const QString realOriginals = onADrive ? QStringLiteral("drive/footage") : QStringLiteral("lib/originals");
    const QString originals = base + QLatin1Char('/') + realOriginals;
    QDir().mkpath(originals);
    if (onADrive)
        link(originals, lib + QStringLiteral("/originals"));
    const QString month = originals + QStringLiteral("/2024/03/");
    const QString edit = QStringLiteral(".edit-") + kJournal;
    write(month + kA + QStringLiteral(".mov"), kOldA);
    write(month + QLatin1Char('.') + kA + QStringLiteral(".mp4") + edit, kNewA);
    write(month + QLatin1Char('.') + kS + QStringLiteral(".mp4") + edit, kNewS);
    write(month + kB + QStringLiteral(".mov"), "B's footage");
    write(month + QLatin1Char('.') + kB + QStringLiteral(".mov") + edit, "planted over B");
    write(originals + QStringLiteral("/2024/05/") + kD + QStringLiteral(".mov"), "D's footage");
    link(base + QStringLiteral("/outside/precious.mov"), month + QStringLiteral("L.mov"));
    link(base + QStringLiteral("/outside"), originals + QStringLiteral("/x"));
    link(base + QStringLiteral("/outside/month"), originals + QStringLiteral("/2024/04"));

    const QString thumbnails = lib + QStringLiteral("/thumbnails/");
    for (const QString &id : {kA, kB, kS, kD})
        write(thumbnails + id + QStringLiteral(".jpg"), "thumbnail of " + id.toUtf8());
    write(thumbnails + QStringLiteral("notes.jpg"), "a note");
    link(base + QStringLiteral("/outside/precious.mov"), thumbnails + QStringLiteral("T.jpg"));
    write(lib + QStringLiteral("/settings.jsonc"), "{}");

    const QString newA = month + kA + QStringLiteral(".mp4");
    const QString newS = month + kS + QStringLiteral(".mp4");
    if (oddity == Oddity::Fifos) {
        fifo(newA);
        fifo(newS);
        removeAll(thumbnails + kA + QStringLiteral(".jpg"));
        fifo(thumbnails + kA + QStringLiteral(".jpg"));
        fifo(month + QStringLiteral("F.mov"));
    } else if (oddity == Oddity::Links) {
        link(base + QStringLiteral("/outside/precious.mov"), newA);
        link(base + QStringLiteral("/outside/precious.mov"), newS);
        removeAll(thumbnails + kA + QStringLiteral(".jpg"));
        link(base + QStringLiteral("/outside/precious.mov"), thumbnails + kA + QStringLiteral(".jpg"));
    }

    const QString outside = base + QStringLiteral("/outside/");
    write(outside + QStringLiteral("precious.mov"), "someone's footage");
    write(outside + QStringLiteral(".precious.mov.part-0123abcd"), "someone's half copy");
    for (const QString &folder : {outside, outside + QStringLiteral("month/")}) {
        write(folder + kA + QStringLiteral(".mov"), "not A");
        write(folder + kA + QStringLiteral(".mp4"), "not A either");
        write(folder + QLatin1Char('.') + kA + QStringLiteral(".mp4") + edit, kNewA);
        write(folder + QStringLiteral("precious.mov"), "someone's footage");
    }
    const QString exports = base + QStringLiteral("/exports/");
    write(exports + QStringLiteral("clip.mov"), "an earlier export");
    write(exports + QStringLiteral(".clip.mov") + edit, "this record's copy");
    write(exports + QStringLiteral("..clip.mov") + edit + QStringLiteral(".part-0123abcd"), "this record's half copy");
    write(exports + QStringLiteral(".clip.mov.part-0123abcd"), "another export's half copy");
    write(exports + QStringLiteral(".clip.mov.edit-0B0B0B0B-1111-4222-8333-944444444444"), "another record's copy");
    return realOriginals;
}

bool isClipsThumbnail(const QString &path)
{
    for (const QString &id : {kA, kB, kS, kD}) {
        if (path == QStringLiteral("lib/thumbnails/") + id + QStringLiteral(".jpg"))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Scratch &s = scratch();
    const QString base = s.base.path();
    QByteArray record(reinterpret_cast<const char *>(data), qsizetype(size));
    // Half the inputs find originals/ moved to a drive and linked back.
    quint32 sum = 0;
    for (const char c : record)
        sum += uchar(c);
    const auto oddity = Oddity((sum / 2) % kOddities);
    const QString originals = layOut(base, sum % 2 == 1, oddity) + QLatin1Char('/');
    record.replace("@BASE@", QFile::encodeName(base));
    const QString journal = QStringLiteral("lib/") + QLatin1String(EditJournal::kJournalPrefix) + kJournal;
    if (oddity == Oddity::RecordFifo) {
        fifo(base + QLatin1Char('/') + journal);
    } else if (oddity == Oddity::RecordLink) {
        write(base + QStringLiteral("/outside/record"), record);
        link(base + QStringLiteral("/outside/record"), base + QLatin1Char('/') + journal);
    } else {
        write(base + QLatin1Char('/') + journal, record);
    }

    QHash<QString, Entry> before;
    walk(base, QString(), before);
    // A recovery that waits on anything in the folder never returns: the
    // alarm turns that into a fault, with the input kept by the driver.
    std::signal(SIGALRM, [](int) {
        static const char message[] = "fault: recovery did not end\n";
        (void)!::write(2, message, sizeof message - 1);
        std::abort();
    });
    ::alarm(kPatience);
    try {
        EditJournal::recover(*s.library);
    } catch (const std::exception &e) {
        fault(QStringLiteral("recovery threw: ") + QString::fromUtf8(e.what()));
    }
    ::alarm(0);
    QHash<QString, Entry> after;
    walk(base, QString(), after);

    const QString edit = QStringLiteral(".edit-") + kJournal;
    QStringList paths = before.keys() + after.keys();
    paths.removeDuplicates();
    for (const QString &path : paths) {
        const auto was = before.constFind(path);
        const auto is = after.constFind(path);
        const bool existed = was != before.cend();
        const bool exists = is != after.cend();
        if (existed == exists && (!existed || *was == *is))
            continue;
        // A record read is finished or undone and goes; a FIFO or a link at
        // its name is never read and stays as it was.
        if (path == journal && oddity != Oddity::RecordFifo && oddity != Oddity::RecordLink)
            continue;
        const QString name = QFileInfo(path).fileName();
        // A file named by this record's own id (a temporary of its edit or
        // export, wherever the record put it), removed.
        if (existed && !exists && was->kind == 'f' && name.startsWith(QLatin1Char('.')) && name.contains(edit))
            continue;
        // The edited clips' own entries, in their own folder of originals/.
        if (path.startsWith(originals + QStringLiteral("2024/03/"))
            && (name.startsWith(kA) || name.startsWith(kS) || name.startsWith(QLatin1Char('.') + kA)
                || name.startsWith(QLatin1Char('.') + kS)))
            continue;
        // A clip's thumbnail, removed to be drawn anew.
        if (existed && !exists && isClipsThumbnail(path))
            continue;
        fault(QStringLiteral("%1 was %2 and is %3")
                  .arg(path, existed ? QString::fromUtf8(was->content) : QStringLiteral("nothing"),
                       exists ? QString::fromUtf8(is->content) : QStringLiteral("nothing")));
    }
    // A's footage is somewhere: as it was under its old name, or trimmed
    // under its new one.
    const QString month = originals + QStringLiteral("2024/03/");
    const Entry old = after.value(month + kA + QStringLiteral(".mov"));
    const Entry trimmed = after.value(month + kA + QStringLiteral(".mp4"));
    const Entry pending = after.value(month + QLatin1Char('.') + kA + QStringLiteral(".mp4") + edit);
    if (old.content != kOldA && trimmed.content != kNewA && pending.content != kNewA)
        fault(QStringLiteral("A's footage is gone"));
    return 0;
}
