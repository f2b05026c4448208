// settings.jsonc: written by hand, by other editors and by the command-line
// tool, so it is outside input. Reading it must never crash, and a save
// must never change which keys the file holds or what the app reads from
// them, and a second save writes the same bytes. (Values are compared
// through the getters: a number JSON cannot write, such as 1e999, is
// written as null by any JSON writer.)
#include "Library/LibrarySettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    const QString path = QDir(folder.path()).filePath(QString::fromLatin1(frondel::LibrarySettings::kFileName));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    const frondel::LibrarySettings::Reading before = frondel::LibrarySettings::read(folder.path());
    // The getters read every key the app relies on.
    (void)before.settings.aiPrompt();
    (void)before.settings.modelPricing();
    (void)before.settings.aiConcurrency();
    if (before.state != frondel::LibrarySettings::FileState::Read)
        return 0;

    if (frondel::LibrarySettings::merge({}, folder.path()) != frondel::LibrarySettings::MergeOutcome::Written)
        std::abort();
    const QByteArray written = readAll(path);
    const frondel::LibrarySettings::Reading after = frondel::LibrarySettings::read(folder.path());
    if (after.state != frondel::LibrarySettings::FileState::Read
        || after.settings.raw().keys() != before.settings.raw().keys()
        || after.settings.autoTag() != before.settings.autoTag()
        || after.settings.libraryAbout() != before.settings.libraryAbout()
        || after.settings.geminiModel() != before.settings.geminiModel())
        std::abort();
    if (frondel::LibrarySettings::merge({}, folder.path()) != frondel::LibrarySettings::MergeOutcome::Written
        || readAll(path) != written)
        std::abort();
    return 0;
}
