#pragma once
// Small helpers shared by the tests: the per-process temp root, fresh temp
// folders, waiting on the event loop, and video fixtures made by the ffmpeg
// command-line tool.
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace frondel::test {

void setTestRoot(const QString &path);
// The per-process temporary root made by the test main.
QString testRoot();
// A new empty folder under the test root.
QString makeTempDir(const QString &prefix = QStringLiteral("dir"));

// The folder of the user defaults (QSettings' user scope, so AppDefaults,
// the recent libraries, the last library) for the running test. The test
// main gives each test a fresh one below $XDG_CONFIG_HOME before it starts,
// so what one test writes is never read by the next, whether the tests run
// one per process (ctest) or many in one.
QString settingsFolder();
// Points the user defaults at `folder` from now on (made when missing).
void useSettingsFolder(const QString &folder);

// Runs the event loop until `done` returns true or `timeoutMs` passes.
// Returns what `done` returned last.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);

// Runs `ffmpeg -y -loglevel error <args>`; true when it exited 0.
bool runFfmpeg(const QStringList &args);

// A small test clip: `seconds` long, `width`x`height`, 30 fps, one keyframe
// every `gop` frames, H.264 in mp4 unless the path says otherwise, with a
// sine audio track when `audio` is set. Returns false when ffmpeg failed.
bool makeClip(const QString &path, double seconds = 2.0, int width = 320, int height = 240,
              bool audio = true, int gop = 30);

// Every file below `root` (links not followed into), hidden ones too, as
// paths relative to it, sorted.
QStringList filesUnder(const QString &root);

// The files this process holds open, as the kernel names them (a removed
// file ends in " (deleted)").
QStringList openFiles();

// Writes bytes to a file, creating its folder.
bool writeFile(const QString &path, const QByteArray &bytes);
// The file's bytes (empty when unreadable).
QByteArray readAll(const QString &path);

// A list of texts as one line per entry, so a failed comparison shows the
// two lists readably.
std::string lines(const QStringList &list);

} // namespace frondel::test
