/*
 * Decides whether the running program sits in a self-contained folder worth moving, asks the user,
 * and carries the move out. offerMoveToApplications() drives it: programFolder() and needsMove()
 * filter, placeCopy() has copyFolder() fill a temporary neighbour of the target and renames it
 * into place, and only then is the new program started and this one told to quit. Failures travel
 * upward as an optional reason, where nullopt means success, and end in an alert. The folder
 * copied from is left where it is.
 */
#include "Support/InstallLocation.h"

#include "Support/Alerts.h"
#include "Support/AppDefaults.h"
#include "Support/Trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace frondel {

namespace {

QString quoted(const QString &path) { return QStringLiteral(u"\u201C") + path + QStringLiteral(u"\u201D"); }

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray local(const QString &path) { return QFile::encodeName(path); }

// Uses lstat() so that a link counts as an item even when what it points to is gone. An lstat()
// failure of whatever cause reads as nothing there.
bool existsOrLink(const QString &path)
{
    struct stat st;
    return ::lstat(local(path).constData(), &st) == 0;
}

// Copies one entry below an existing folder; returns the reason on failure.
std::optional<QString> copyEntry(const QString &source, const QString &target)
{
    struct stat st;
    if (::lstat(local(source).constData(), &st) != 0)
        return QStringLiteral("Couldn't read %1: %2").arg(quoted(source), reason(errno));

    // lstat() describes the link itself, so a link to a folder is recreated as a link and not
    // descended into, which also keeps link cycles from recursing.
    if (S_ISLNK(st.st_mode)) {
        // The link's own text, so a relative link stays relative.
        QByteArray text(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
        // A link that reports size 0 gets a 4096-byte buffer. readlink() writes no terminator, so
        // the text is cut to the returned length before symlink() takes it as a C string.
        const ssize_t length = ::readlink(local(source).constData(), text.data(), text.size());
        if (length < 0)
            return QStringLiteral("Couldn't read the link %1: %2").arg(quoted(source), reason(errno));
        text.truncate(length);
        if (::symlink(text.constData(), local(target).constData()) != 0)
            return QStringLiteral("Couldn't create the link %1: %2").arg(quoted(target), reason(errno));
        return std::nullopt;
    }

    if (S_ISDIR(st.st_mode)) {
        // Made writable for the copy; its own bits are set once it is full.
        if (::mkdir(local(target).constData(), 0700) != 0)
            return QStringLiteral("Couldn't create the folder %1: %2").arg(quoted(target), reason(errno));
        // System brings broken links and special files into the listing: the links get copied, and
        // a FIFO or socket fails the copy instead of being left out unnoticed.
        const QStringList names = QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                         | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            if (auto failure = copyEntry(source + QLatin1Char('/') + name, target + QLatin1Char('/') + name))
                return failure;
        }
        if (::chmod(local(target).constData(), st.st_mode & 07777) != 0)
            return QStringLiteral("Couldn't set the permissions of %1: %2").arg(quoted(target), reason(errno));
        return std::nullopt;
    }

    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a file or folder.").arg(quoted(source));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("Couldn't open %1: %2").arg(quoted(source), in.errorString());
    QFile out(target);
    // NewOnly makes the open fail when the target already exists, so an existing file is not
    // truncated.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QStringLiteral("Couldn't create %1: %2").arg(quoted(target), out.errorString());
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        if (read < 0)
            return QStringLiteral("Couldn't read %1: %2").arg(quoted(source), in.errorString());
        if (read == 0)
            break;
        if (out.write(buffer.constData(), read) != read)
            return QStringLiteral("Couldn't write %1: %2").arg(quoted(target), out.errorString());
    }
    // QFile buffers writes, so an error such as a full disk may surface only here, after every
    // write() has reported success.
    if (!out.flush())
        return QStringLiteral("Couldn't write %1: %2").arg(quoted(target), out.errorString());
    out.close();
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100755 becomes 0755.
    if (::chmod(local(target).constData(), st.st_mode & 07777) != 0)
        return QStringLiteral("Couldn't set the permissions of %1: %2").arg(quoted(target), reason(errno));
    return std::nullopt;
}

// Removes a copy this code made, folders made read-only included.
void removeCopy(const QString &path)
{
    if (!existsOrLink(path))
        return;
    // Links skip this block because changing permissions or listing entries would follow them to
    // items outside the copy; only the link itself is removed below.
    if (!QFileInfo(path).isSymLink()) {
        // The owner needs all three rights to list a folder and delete its entries; a copied
        // folder with mode 0555 would otherwise keep its contents.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadOwner);
        if (QFileInfo(path).isDir()) {
            const QStringList names =
                QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString &name : names)
                removeCopy(path + QLatin1Char('/') + name);
            QDir().rmdir(path);
            return;
        }
    }
    QFile::remove(path);
}

// Puts a full copy of `folder` at `target`, the old item there going to the
// Trash; returns the reason on failure, with the old item still in place.
std::optional<QString> placeCopy(const QString &folder, const QString &target)
{
    const QString applications = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(applications))
        return QStringLiteral("Couldn't create the folder %1.").arg(quoted(applications));

    // Lies beside the target so that the final rename stays within one folder and needs no second
    // copy. For a target named Frondel the name is ".Frondel.moving-" plus eight random hex
    // digits, which keeps it clear of leftovers from an earlier attempt.
    const QString temporary = applications + QStringLiteral("/.") + QFileInfo(target).fileName()
                              + QStringLiteral(".moving-")
                              + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // No cleanup is needed here, as copyFolder() removes its own partial result.
    if (auto failure = InstallLocation::copyFolder(folder, temporary))
        return failure;

    QString trashed;
    // The old item has to go first, since rename() does not replace a folder that has entries. It
    // is touched only now that the copy is complete.
    if (existsOrLink(target) && !moveToTrash(target, &trashed)) {
        removeCopy(temporary);
        return QStringLiteral("The item already at %1 couldn't be moved to the Trash.").arg(quoted(target));
    }
    if (::rename(local(temporary).constData(), local(target).constData()) != 0) {
        // Read before the cleanup, whose system calls may overwrite errno.
        const QString why = reason(errno);
        removeCopy(temporary);
        // Empty when nothing stood at the target, and then there is nothing to bring back.
        if (!trashed.isEmpty())
            ::rename(local(trashed).constData(), local(target).constData());
        return QStringLiteral("Couldn't move the copy to %1: %2").arg(quoted(target), why);
    }
    return std::nullopt;
}

void showFailure(const QString &name, const QString &why)
{
    Alerts::Alert alert;
    alert.title = name + QStringLiteral(" couldn't be moved");
    alert.message = QStringLiteral("Drag it to the Applications folder yourself.") + QStringLiteral("\n\n") + why;
    alert.buttons = {Alerts::Button{QStringLiteral("OK"), Alerts::Role::Default}};
    Alerts::shared().run(alert, nullptr);
}

} // namespace

// Call it once the QCoreApplication object exists; without one the program path is empty and
// programFolder() finds no folder.
InstallLocation::System InstallLocation::System::live()
{
    System system;
    system.programPath = QCoreApplication::applicationFilePath();
    system.homePath = QDir::homePath();
    system.downloadsPath = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation).value(0);
    system.resourcesOverridden = !qEnvironmentVariableIsEmpty("FRONDEL_RESOURCES");
    system.isReadOnly = [](const QString &path) {
        const QStorageInfo storage(path);
        return storage.isValid() && storage.isReadOnly();
    };
    system.startDetached = [](const QString &program) { return QProcess::startDetached(program, {}); };
    system.quit = []() { QCoreApplication::quit(); };
    return system;
}

std::optional<QString> InstallLocation::programFolder(const System &system)
{
    if (system.resourcesOverridden || system.programPath.isEmpty())
        return std::nullopt;
    const QFileInfo program(system.programPath);
    const QString bin = QDir::cleanPath(program.absolutePath());
    if (QFileInfo(bin).fileName() != QLatin1String("bin"))
        return std::nullopt;
    // For /home/u/Downloads/Frondel/bin/frondel, bin is /home/u/Downloads/Frondel/bin and the
    // folder /home/u/Downloads/Frondel. A program directly in /bin gives "/", which is refused
    // next.
    const QString folder = QDir::cleanPath(bin + QStringLiteral("/.."));
    if (folder == QLatin1String("/") || !QFileInfo(folder + QStringLiteral("/share/frondel")).isDir())
        return std::nullopt;
    // Shared prefixes hold other programs too: never a folder of our own.
    const QString home = QDir::cleanPath(system.homePath);
    for (const QString &prefix : {QStringLiteral("/usr"), QStringLiteral("/usr/local"), home + QStringLiteral("/.local")}) {
        if (folder == prefix)
            return std::nullopt;
    }
    if (QFileInfo::exists(folder + QStringLiteral("/CMakeCache.txt")))
        return std::nullopt;
    return folder;
}

bool InstallLocation::needsMove(const QString &folder, const System &system)
{
    const QString path = QDir::cleanPath(folder);
    const QString applications = QDir::cleanPath(system.homePath) + QStringLiteral("/Applications/");
    // Checked first, so a copy already in place is left alone even on a read-only file system. The
    // prefix ends in a slash, so a sibling such as ~/Applications-old does not match.
    if (path.startsWith(applications))
        return false;
    if (system.isReadOnly && system.isReadOnly(path))
        return true;
    // An empty Downloads path would turn the prefix into "/" and match every absolute path, hence
    // the check.
    if (!system.downloadsPath.isEmpty()
        && path.startsWith(QDir::cleanPath(system.downloadsPath) + QLatin1Char('/')))
        return true;
    return path.startsWith(QLatin1String("/media/")) || path.startsWith(QLatin1String("/run/media/"));
}

QString InstallLocation::targetFolder(const QString &folder, const System &system)
{
    return QDir::cleanPath(system.homePath) + QStringLiteral("/Applications/") + QFileInfo(folder).fileName();
}

void InstallLocation::offerMoveToApplications(const System &system)
{
    const std::optional<QString> folder = programFolder(system);
    if (!folder || !needsMove(*folder, system))
        return;
    const QString key = QString::fromLatin1(kDontAskKey);
    if (AppDefaults::value(key, false).toBool())
        return;

    const QString name = QFileInfo(*folder).fileName();
    Alerts::Alert alert;
    alert.title = QStringLiteral("Move ") + name + QStringLiteral(" to the Applications folder?");
    // The promise of updating itself from there does not hold here: only
    // the move is announced.
    alert.message = QStringLiteral("It will move there and open again.");
    alert.buttons = {Alerts::Button{QStringLiteral("Move to Applications"), Alerts::Role::Default},
                     Alerts::Button{QStringLiteral("Not Now"), Alerts::Role::Cancel}};
    alert.style = Alerts::Style::Confirmation;
    alert.checkbox = QStringLiteral("Don't ask again");
    const Alerts::Answer answer = Alerts::shared().ask(alert, nullptr);
    if (answer.checked)
        AppDefaults::setValue(key, true);
    // Button 0 is "Move to Applications", so the order of the buttons above matters here.
    if (answer.button != 0)
        return;

    const QString target = targetFolder(*folder, system);
    if (auto failure = placeCopy(*folder, target)) {
        showFailure(name, *failure);
        return;
    }
    const QString program = target + QStringLiteral("/bin/") + QString::fromLatin1(kProgramName);
    // Starting comes before quitting, so a failed start leaves this instance running. The copy
    // already placed at the target stays there.
    if (!system.startDetached || !system.startDetached(program)) {
        showFailure(name, QStringLiteral("The copy at %1 couldn't be started.").arg(quoted(program)));
        return;
    }
    if (system.quit)
        system.quit();
}

std::optional<QString> InstallLocation::copyFolder(const QString &source, const QString &target)
{
    // Refusing an existing target also protects it from the cleanup below, which can then delete
    // only what this call created.
    if (existsOrLink(target))
        return QStringLiteral("%1 already exists.").arg(quoted(target));
    // isDir() follows links, so a link to a folder needs its own test; copyEntry() would copy just
    // the link.
    if (!QFileInfo(source).isDir() || QFileInfo(source).isSymLink())
        return QStringLiteral("%1 is not a folder.").arg(quoted(source));
    std::optional<QString> failure = copyEntry(source, target);
    if (failure)
        removeCopy(target);
    return failure;
}

} // namespace frondel
