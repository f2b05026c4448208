#include "Support/AppDefaults.h"

#include <QSettings>

namespace frondel {

namespace {

QSettings openStore()
{
    return QSettings(QString::fromLatin1(AppDefaults::kOrganization),
                     QString::fromLatin1(AppDefaults::kApplication));
}

} // namespace

bool AppDefaults::contains(const QString &key) { return openStore().contains(key); }

QVariant AppDefaults::value(const QString &key, const QVariant &fallback)
{
    const QSettings store = openStore();
    return store.contains(key) ? store.value(key) : fallback;
}

std::optional<QString> AppDefaults::string(const QString &key)
{
    const QVariant v = openStore().value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

QStringList AppDefaults::stringList(const QString &key)
{
    const QSettings store = openStore();
    if (!store.contains(key))
        return {};
    const QVariant v = store.value(key);
    switch (v.typeId()) {
    case QMetaType::UnknownType: // an empty list, as the INI file gives it back
        return {};
    case QMetaType::QString: // a one-item list after a restart
        return QStringList{v.toString()};
    case QMetaType::QStringList:
        return v.toStringList();
    case QMetaType::QVariantList: {
        QStringList list;
        for (const QVariant &item : v.toList()) {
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

void AppDefaults::setValue(const QString &key, const QVariant &value)
{
    openStore().setValue(key, value);
    emit changes().keyChanged(key);
}

void AppDefaults::setStringList(const QString &key, const QStringList &list)
{
    openStore().setValue(key, QVariant(list));
    emit changes().keyChanged(key);
}

void AppDefaults::remove(const QString &key)
{
    openStore().remove(key);
    emit changes().keyChanged(key);
}

AppDefaultsChanges &AppDefaults::changes()
{
    static AppDefaultsChanges notice;
    return notice;
}

QString AppDefaults::fileName() { return openStore().fileName(); }

} // namespace frondel
