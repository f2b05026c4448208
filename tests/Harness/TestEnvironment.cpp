/*
 * Gives tests temporary folders, a movable settings folder, a wait that keeps the event loop
 * running, and clips encoded by ffmpeg. The test root and the settings folder are process-wide
 * values that later calls read. makeClip builds an argument list and hands it to runFfmpeg, which
 * judges success by the exit code.
 */
#include "Harness/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QUuid>

namespace frondel::test {

namespace {
QString g_root;
QString g_settings;
} // namespace

void setTestRoot(const QString &path) { g_root = path; }

// Until a root is set, the system's temporary folder stands in.
QString testRoot() { return g_root.isEmpty() ? QDir::tempPath() : g_root; }

QString makeTempDir(const QString &prefix)
{
    // Twelve hex digits of a random UUID keep folders with the same prefix apart.
    const QString path = testRoot() + QLatin1Char('/') + prefix + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QDir().mkpath(path);
    return path;
}

QStringList filesUnder(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    // The iterator gives no fixed order, so sorting is what makes two listings comparable.
    found.sort();
    return found;
}

QStringList openFiles()
{
    QStringList open;
    // Each entry is a link to what a descriptor refers to. A removed file leaves a link without a
    // target, which QDir lists only with System.
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        open << fd.symLinkTarget();
    return open;
}

QString settingsFolder() { return g_settings; }

void useSettingsFolder(const QString &folder)
{
    QDir().mkpath(folder);
    g_settings = folder;
    // Native is INI on Linux; both are set so neither reads another test's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    // Only QSettings objects made after this use the new folder; existing ones keep their files.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Checked before any event is processed, so a condition that already holds returns at once.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A short sleep per round keeps the polling from using a whole core.
        QThread::msleep(1);
    }
    return true;
}

bool runFfmpeg(const QStringList &args)
{
    QProcess p;
    p.setProgram(QStringLiteral("ffmpeg"));
    p.setArguments(QStringList{QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                               QStringLiteral("error")} + args);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    // Also false when ffmpeg cannot start or takes over two minutes; QProcess kills a child still
    // running when it is destroyed.
    if (!p.waitForFinished(120000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool makeClip(const QString &path, double seconds, int width, int height, bool audio, int gop)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString dur = QString::number(seconds);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=%1x%2:rate=30:duration=%3").arg(width).arg(height).arg(dur)};
    if (audio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(dur);
    // At 30 fps a gop of 30 puts keyframes at most one second apart, a gop of 15 half a second.
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("ultrafast")
         << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-g") << QString::number(gop);
    if (audio)
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-shortest");
    args << path;
    return runFfmpeg(args);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure.
    return f.write(bytes) == bytes.size();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string lines(const QStringList &list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

} // namespace frondel::test
