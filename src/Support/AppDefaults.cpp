#include "Support/AppDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QThreadPool>

namespace frondel {

namespace {

QSettings openStore()
{
    return QSettings(QString::fromLatin1(AppDefaults::kOrganization),
                     QString::fromLatin1(AppDefaults::kApplication));
}

// The store's file as it is named now. QSettings holds a file while it
// writes and syncs it, and every QSettings made on that file waits for it;
// the name is therefore taken from the organization's own store, in the
// same folder, which nothing here writes.
QString storeFile()
{
    const QSettings folder(QSettings::UserScope, QString::fromLatin1(AppDefaults::kOrganization));
    return QFileInfo(folder.fileName()).path() + QLatin1Char('/') + QString::fromLatin1(AppDefaults::kOrganization)
           + QLatin1Char('/') + QString::fromLatin1(AppDefaults::kApplication) + QStringLiteral(".conf");
}

// What this process knows of each settings file, and the one worker that
// writes to them.
//
// A file is read once, at its first read or write; from then on its keys
// are answered from memory, with every write applied at once, so nothing on
// the calling thread ever waits for the file. A write is also noted per file
// and key (the file as it was named when the write was made, so a later
// change of the settings folder does not move it) until it is on disk. The
// worker writes every noted key into its file and syncs it, then forgets
// the keys that were not written again meanwhile; writes made while it runs
// queue one more pass. flush() does a pass on the calling thread after any
// running one.
class DiskSync
{
public:
    static DiskSync &shared()
    {
        static DiskSync sync;
        return sync;
    }

    std::optional<QVariant> value(const QString &file, const QString &key)
    {
        load(file);
        QMutexLocker lock(&m_mutex);
        const QHash<QString, QVariant> &keys = m_known[file];
        const auto found = keys.constFind(key);
        if (found == keys.cend())
            return std::nullopt;
        return *found;
    }

    void note(const QString &file, const QString &key, std::optional<QVariant> value)
    {
        load(file);
        QMutexLocker lock(&m_mutex);
        QHash<QString, QVariant> &keys = m_known[file];
        if (value) {
            keys.insert(key, *value);
        } else {
            // QSettings removes the keys below a removed one with it.
            const QString below = key + QLatin1Char('/');
            keys.removeIf([&](const auto &it) { return it.key() == key || it.key().startsWith(below); });
        }
        m_pending[file][key] = Pending{std::move(value), ++m_serial};
        if (m_queued)
            return;
        m_queued = true;
        if (!m_postRoutine && QCoreApplication::instance()) {
            // The application's end writes what is still noted.
            m_postRoutine = true;
            qAddPostRoutine([]() { DiskSync::shared().flush(); });
        }
        m_worker.start([this]() { syncPass(); });
    }

    void flush()
    {
        m_worker.waitForDone();
        syncPass();
    }

private:
    DiskSync() { m_worker.setMaxThreadCount(1); }

    struct Pending
    {
        std::optional<QVariant> value; // empty: removed
        quint64 serial = 0;
    };
    using Files = QHash<QString, QHash<QString, Pending>>;

    // Reads `file` the first time it is asked for. The worker never holds a
    // file that was not read here first (it writes only noted keys), so
    // this read never waits for it.
    void load(const QString &file)
    {
        {
            QMutexLocker lock(&m_mutex);
            if (m_known.contains(file))
                return;
        }
        const auto keysOf = [](const QSettings &store) {
            QHash<QString, QVariant> keys;
            for (const QString &key : store.allKeys())
                keys.insert(key, store.value(key));
            return keys;
        };
        // The application's store (with QSettings' fallbacks), or, when the
        // settings folder moved since `file` was named, that file by name.
        const QSettings store = openStore();
        QHash<QString, QVariant> keys =
            store.fileName() == file ? keysOf(store) : keysOf(QSettings(file, QSettings::IniFormat));
        QMutexLocker lock(&m_mutex);
        if (!m_known.contains(file))
            m_known.insert(file, std::move(keys));
    }

    void syncPass()
    {
        QMutexLocker onePass(&m_passMutex);
        Files taken;
        {
            QMutexLocker lock(&m_mutex);
            taken = m_pending;
            m_queued = false;
        }
        for (auto file = taken.cbegin(); file != taken.cend(); ++file) {
            QSettings store(file.key(), QSettings::IniFormat);
            for (auto it = file->cbegin(); it != file->cend(); ++it) {
                if (it->value)
                    store.setValue(it.key(), *it->value);
                else
                    store.remove(it.key());
            }
            store.sync();
        }
        QMutexLocker lock(&m_mutex);
        for (auto file = taken.cbegin(); file != taken.cend(); ++file) {
            const auto now = m_pending.find(file.key());
            if (now == m_pending.end())
                continue;
            for (auto it = file->cbegin(); it != file->cend(); ++it) {
                const auto still = now->constFind(it.key());
                if (still != now->cend() && still->serial == it->serial)
                    now->remove(it.key());
            }
            if (now->isEmpty())
                m_pending.erase(now);
        }
    }

    QMutex m_mutex; // guards the five below
    QHash<QString, QHash<QString, QVariant>> m_known; // file -> key -> value
    Files m_pending;
    quint64 m_serial = 0;
    bool m_queued = false;
    bool m_postRoutine = false;
    QMutex m_passMutex; // one pass at a time: the worker's or flush()'s
    QThreadPool m_worker; // last, so it is gone (its pass done) first
};

// The key's value, written or stored; nullopt when it holds none.
std::optional<QVariant> lookUp(const QString &key) { return DiskSync::shared().value(storeFile(), key); }

void write(const QString &key, std::optional<QVariant> value)
{
    DiskSync::shared().note(storeFile(), key, std::move(value));
    emit AppDefaults::changes().keyChanged(key);
}

} // namespace

bool AppDefaults::contains(const QString &key) { return lookUp(key).has_value(); }

QVariant AppDefaults::value(const QString &key, const QVariant &fallback)
{
    return lookUp(key).value_or(fallback);
}

std::optional<QString> AppDefaults::string(const QString &key)
{
    const std::optional<QVariant> v = lookUp(key);
    if (v && v->typeId() == QMetaType::QString)
        return v->toString();
    return std::nullopt;
}

QStringList AppDefaults::stringList(const QString &key)
{
    const std::optional<QVariant> v = lookUp(key);
    if (!v)
        return {};
    switch (v->typeId()) {
    case QMetaType::UnknownType: // an empty list, as the INI file gives it back
        return {};
    case QMetaType::QString: // a one-item list after a restart
        return QStringList{v->toString()};
    case QMetaType::QStringList:
        return v->toStringList();
    case QMetaType::QVariantList: {
        QStringList list;
        for (const QVariant &item : v->toList()) {
            if (item.typeId() != QMetaType::QString)
                return {};
            list << item.toString();
        }
        return list;
    }
    default:
        return {};
    }
}

void AppDefaults::setValue(const QString &key, const QVariant &value) { write(key, value); }

void AppDefaults::setStringList(const QString &key, const QStringList &list) { write(key, QVariant(list)); }

void AppDefaults::remove(const QString &key) { write(key, std::nullopt); }

void AppDefaults::flush() { DiskSync::shared().flush(); }

AppDefaultsChanges &AppDefaults::changes()
{
    static AppDefaultsChanges notice;
    return notice;
}

QString AppDefaults::fileName() { return storeFile(); }

} // namespace frondel
