#pragma once
// Where the application's read-only resources live (the sentence model and
// its vocabulary, the word vectors, icons): $FRONDEL_RESOURCES when set and
// not empty, else <executable dir>/../share/frondel when that folder exists,
// else the executable's own folder. Looked up on every call, so a test may
// point the variable elsewhere before it creates an embedder.
//
// Any thread (reads the environment and the application's path only; the
// fallbacks need a QCoreApplication).
#include <QString>

namespace frondel {

QString resourcesFolder();

// The absolute path of the resource `fileName` inside resourcesFolder(),
// whether or not the file exists.
QString resourcePath(const QString &fileName);

} // namespace frondel
