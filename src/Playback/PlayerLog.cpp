#include "Playback/PlayerLog.h"

#include <QByteArray>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

// Registered with the "fatal" threshold: every level is off until a
// logging rule turns one on.
Q_LOGGING_CATEGORY(lcPlayer, "frondel.player", QtFatalMsg)

namespace frondel::PlayerLog {

namespace {

// libasound's error handler and its setter, as its header declares them;
// looked up in the already loaded library (libmpv brings it) so that
// building needs no ALSA headers.
using AlsaErrorHandler = void (*)(const char *file, int line, const char *function, int err, const char *fmt, ...);
using AlsaSetHandler = int (*)(AlsaErrorHandler);

void alsaError(const char *file, int line, const char *function, int err, const char *fmt, ...)
{
    if (!lcPlayer().isWarningEnabled())
        return;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    qCWarning(lcPlayer).noquote() << QStringLiteral("ALSA %1:%2:(%3) %4%5")
                                         .arg(QString::fromUtf8(file ? file : ""))
                                         .arg(line)
                                         .arg(QString::fromUtf8(function ? function : ""))
                                         .arg(QString::fromUtf8(text))
                                         .arg(err ? QStringLiteral(": error %1").arg(err) : QString());
}

bool g_installed = false;

} // namespace

void install()
{
    if (g_installed)
        return;
    g_installed = true;
    if (!lcPlayer().isWarningEnabled() && qEnvironmentVariableIsEmpty("PIPEWIRE_DEBUG"))
        qputenv("PIPEWIRE_DEBUG", "0");
    if (void *alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD)) {
        if (auto set = reinterpret_cast<AlsaSetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&alsaError);
        dlclose(alsa); // still loaded: libmpv holds it
    }
}

} // namespace frondel::PlayerLog
