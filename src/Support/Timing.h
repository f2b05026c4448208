#pragma once
// The timing log: an optional file of "<label> <ms> ms" lines for measuring
// how long the browser takes to reload and redraw. Off unless the process
// was launched with the argument "--time"; then each call appends one line
// to "Frondel-timing.log" in the temporary folder (QDir::tempPath()).
//
// Off costs one test of a flag computed once; the label callable is not run
// and nothing is allocated. On, each line opens, appends and closes the file;
// no handle stays open. Nothing is ever reported: a line that cannot be
// written is dropped.
//
// The temporary folder is shared with other users, so the file is opened
// without following a symbolic link, without blocking on a FIFO, created
// with mode 0600, and written only when it is a regular file owned by us
// with a single link.
//
// GUI thread only (so lines never interleave within the process).
#include "Support/OffThread.h"

#include <QString>
#include <QStringList>
#include <utility>

namespace frondel::Timing {

// Seconds on a monotonic clock: the start value handed to log().
double now();

// Whether "--time" is among the application's arguments; computed on first
// use (after the application object exists) and kept for the process.
bool enabled();
// The log file's path, computed on first use.
QString filePath();

// Appends "<label()> <elapsed ms with one decimal> ms" when timing is on.
// `label` is any callable returning QString; it runs only when on.
template <typename Label>
void log(Label &&label, double since);

// Like log(), but writes (and builds the label) when the GUI thread's event
// queue next runs, that is after the work under way now, including the
// layout and painting it caused. Nothing happens when timing is off.
// `label` runs later, so it must capture what it names by value.
template <typename Label>
void logWhenMainIsFree(Label &&label, double since);

// ---- The pieces, public for tests ----

// True when some argument equals "--time" exactly.
bool isRequestedBy(const QStringList &arguments);
// "<label> <ms, one decimal> ms\n".
QString formatLine(const QString &label, double elapsedSeconds);
// Appends `line` as UTF-8 to `path` with the precautions above. False when
// nothing was written.
bool appendLine(const QString &path, const QString &line);

void writeLine(const QString &label, double since);

// While timing is on: from now until the application quits, every time the
// GUI thread's event loop stays away from its queue for longer than
// kStallMs, one line "stall <ms> ms" with the time it was away. Does nothing
// when timing is off. Call once, after the application object exists.
inline constexpr double kStallMs = 50.0;
void watchStalls();

template <typename Label>
void log(Label &&label, double since)
{
    if (!enabled())
        return;
    writeLine(std::forward<Label>(label)(), since);
}

template <typename Label>
void logWhenMainIsFree(Label &&label, double since)
{
    if (!enabled())
        return;
    postToGuiThread([label = std::forward<Label>(label), since]() mutable { writeLine(label(), since); });
}

} // namespace frondel::Timing
