#pragma once
// FFmpegLog: FFmpeg's own messages (and those of the encoders it hosts,
// such as x264, which print through it) go to the application's log, in
// the category "frondel.ffmpeg", instead of straight to the terminal.
//
// The category is off at every level by default, so a normal run prints
// nothing FFmpeg says. A person turns it on with the usual logging rules,
// e.g. QT_LOGGING_RULES="frondel.ffmpeg.critical=true;frondel.ffmpeg.warning=true"
// for FFmpeg's errors and warnings, or "frondel.ffmpeg=true" for everything
// down to its debug lines. FFmpeg's levels map as: panic, fatal, error → critical; warning →
// warning; info → info; verbose, debug → debug. Trace lines (meant for
// FFmpeg's own developers, one per packet) are never passed on.
//
// FFmpeg calls its log callback from whatever thread it runs on and often
// sends one line in several pieces; the pieces are gathered per thread and
// a line is logged once it ends, at the level of its first piece. A
// message is formatted only when the category takes its level, so a
// disabled category costs one check per call.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFFmpeg)

namespace frondel::FFmpegLog {

// Makes FFmpeg's log callback the bridge above: at start-up, before the
// first FFmpeg call, and again after anything that sets its own. libmpv is
// one: starting a player makes mpv's log FFmpeg's, and the end of that
// player puts FFmpeg's default (printing to the terminal) back. Calling it
// again costs nothing. Any thread.
void install();

} // namespace frondel::FFmpegLog
