#pragma once
// Reading the user defaults as a freshly started process would. QSettings
// keeps what this process wrote in memory with its original types, so only a
// new process shows how values come back from the file (Qt 6.4 gives an
// empty list back as an invalid value and a one-item list as a string).
//
// The parent runs one DISABLED_ test of this same binary in a child process
// that shares its settings folder; the child writes what it read to a file.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include "Harness/TestEnvironment.h"
#include "Support/AppDefaults.h"

namespace frondel::test {

inline constexpr const char *kRestartConfigVar = "FRONDEL_RESTART_CONFIG_HOME";
inline constexpr const char *kRestartOutputVar = "FRONDEL_RESTART_OUTPUT";

// Runs `childTest` ("Suite.DISABLED_Name") in a new process, with `extra`
// added to its environment (FRONDEL_TEST_PLATFORM for another screen …), and
// answers what it wrote through writeRestartOutput(); an empty answer when
// it failed.
inline QByteArray runRestarted(const QString &childTest, const QProcessEnvironment &extra = {})
{
    // The child reads the file: what this process wrote must be in it.
    frondel::AppDefaults::flush();
    const QString output = makeTempDir(QStringLiteral("restart")) + QStringLiteral("/output");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRestartConfigVar), settingsFolder());
    env.insert(QString::fromLatin1(kRestartOutputVar), output);
    env.insert(extra);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + childTest});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {};
    QFile file(output);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// In the child: points this process at the parent's settings folder.
// False when not started by runRestarted().
inline bool enterRestartedProcess()
{
    const QString folder = qEnvironmentVariable(kRestartConfigVar);
    if (folder.isEmpty())
        return false;
    useSettingsFolder(folder);
    return true;
}

inline void writeRestartOutput(const QByteArray &bytes)
{
    QFile file(qEnvironmentVariable(kRestartOutputVar));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace frondel::test
