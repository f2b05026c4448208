#include "Browser/ClipDrag.h"

#include "Browser/BrowserState.h"
#include "Support/PasteboardTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

namespace frondel::ClipDrag {

bool passesThreshold(int dx, int dy) { return dx * dx + dy * dy >= kThreshold * kThreshold; }

QStringList draggedIDs(const EntryList &items, const QSet<QString> &selected, const QString &pressedID)
{
    const bool wholeSelection = selected.contains(pressedID);
    QStringList ids;
    for (const LibraryEntry &entry : items) {
        if (wholeSelection ? selected.contains(entry.clip.id) : entry.clip.id == pressedID)
            ids.append(entry.clip.id);
    }
    return ids;
}

QByteArray idsJson(const QStringList &ids)
{
    const QByteArray text = QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact);
    return text.isEmpty() ? QByteArrayLiteral("[]") : text;
}

std::optional<QStringList> parseIDs(const QByteArray &json)
{
    if (json.isEmpty() || json.size() > kMaxIdsBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    if (array.isEmpty())
        return std::nullopt;
    QStringList ids;
    ids.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isString())
            return std::nullopt;
        ids.append(value.toString());
    }
    return ids;
}

std::optional<QStringList> readIDs(const QMimeData &data)
{
    if (!data.hasFormat(PasteboardTypes::kItemIds))
        return std::nullopt;
    return parseIDs(data.data(PasteboardTypes::kItemIds));
}

std::unique_ptr<QMimeData> mimeData(const BrowserState &browser, const QString &pressedID)
{
    if (!browser.store().library())
        return nullptr;
    const QStringList ids = draggedIDs(browser.items(), browser.selectedItemIDs(), pressedID);
    if (ids.isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setUrls(browser.urls(QSet<QString>(ids.cbegin(), ids.cend())));
    data->setData(PasteboardTypes::kItemIds, idsJson(ids));
    return data;
}

} // namespace frondel::ClipDrag
