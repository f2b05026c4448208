#include "Browser/ClipDrag.h"

#include "Browser/BrowserState.h"
#include "Support/PasteboardTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPointer>
#include <utility>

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

namespace {

// The drag's data, written when a target asks for it: a drop on a sidebar
// row of this application takes the ids as they are (readIDs()), and the
// files and the JSON array are written only for a target that reads them
// (a file manager, a window's import), since for a whole library's
// selection they hold the GUI thread for half a second. The files are those
// the browser lists when they are asked for.
class ClipDragData final : public QMimeData
{
public:
    ClipDragData(const BrowserState &browser, QStringList ids) : m_browser(&browser), m_ids(std::move(ids)) {}

    const QStringList &ids() const { return m_ids; }

    QStringList formats() const override
    {
        return m_written ? QMimeData::formats() : QStringList{kUriList, PasteboardTypes::kItemIds};
    }
    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (!m_written) {
            // As a plain QMimeData holds them, so every reader converts them
            // as it would.
            auto *self = const_cast<ClipDragData *>(this);
            self->m_written = true;
            if (m_browser)
                self->setUrls(m_browser->urls(QSet<QString>(m_ids.cbegin(), m_ids.cend())));
            self->setData(PasteboardTypes::kItemIds, idsJson(m_ids));
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    inline static const QString kUriList = QStringLiteral("text/uri-list");
    QPointer<const BrowserState> m_browser;
    QStringList m_ids;
    bool m_written = false;
};

} // namespace

std::optional<QStringList> readIDs(const QMimeData &data)
{
    if (const auto *drag = dynamic_cast<const ClipDragData *>(&data))
        return drag->ids().isEmpty() ? std::nullopt : std::optional<QStringList>(drag->ids());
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
    return std::make_unique<ClipDragData>(browser, ids);
}

} // namespace frondel::ClipDrag
