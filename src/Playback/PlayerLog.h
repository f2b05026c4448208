#pragma once
// PlayerLog: what the player and the sound libraries under it say goes to
// the application's log, in the category "frondel.player", instead of
// straight to the terminal.
//
// The category is off at every level by default (as "frondel.ffmpeg"), so
// a normal run prints nothing of it; QT_LOGGING_RULES="frondel.player=true"
// turns it on. It carries the player's own warnings (a file it could not
// play, a picture turn it could not honour) and ALSA's error lines, which
// libasound prints to the terminal itself unless given a handler (on a
// machine without a sound card, every player start prints ten of them).
// PipeWire's client library logs on its own: while the category's warnings
// are off and PIPEWIRE_DEBUG is not set by the person, it is set to "0" at
// start-up, which silences PipeWire's client log; with the category on,
// PipeWire prints as it would.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace frondel::PlayerLog {

// At start-up, before any thread is started (it may set an environment
// variable) and before the first player. Calling it again costs nothing.
void install();

} // namespace frondel::PlayerLog
