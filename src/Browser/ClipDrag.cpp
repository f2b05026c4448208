#include "Browser/ClipDrag.h"

#include "Browser/BrowserState.h"
#include "Support/PasteboardTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPointer>
#include <algorithm>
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
    // Some of the listed clips, by id.
    ClipDragData(const BrowserState &browser, QStringList ids) : m_browser(&browser), m_ids(std::move(ids)) {}
    // Every listed clip: the list and its ids' set, both shared; the ids in
    // list order are made only when a reader asks for them.
    ClipDragData(const BrowserState &browser, EntryList listed, QSet<QString> idSet)
        : m_browser(&browser), m_listed(std::move(listed)), m_listedWhole(true), m_idSet(std::move(idSet))
    {
    }

    bool isEmpty() const { return m_listedWhole ? m_listed.isEmpty() : m_ids.isEmpty(); }
    const QStringList &ids() const
    {
        if (m_listedWhole && m_ids.isEmpty()) {
            m_ids.reserve(m_listed.size());
            for (const LibraryEntry &entry : m_listed)
                m_ids.append(entry.clip.id);
        }
        return m_ids;
    }
    QStringList firstIDs(qsizetype count) const
    {
        if (!m_listedWhole)
            return m_ids.mid(0, count);
        QStringList first;
        for (qsizetype i = 0; i < std::min(count, m_listed.size()); ++i)
            first.append(m_listed[i].clip.id);
        return first;
    }
    const QSet<QString> &idSet() const
    {
        if (m_idSet.isEmpty())
            m_idSet = QSet<QString>(ids().cbegin(), ids().cend());
        return m_idSet;
    }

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
                self->setUrls(m_browser->urls(idSet()));
            self->setData(PasteboardTypes::kItemIds, idsJson(ids()));
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    inline static const QString kUriList = QStringLiteral("text/uri-list");
    QPointer<const BrowserState> m_browser;
    EntryList m_listed;
    bool m_listedWhole = false;
    mutable QStringList m_ids;
    mutable QSet<QString> m_idSet;
    bool m_written = false;
};

} // namespace

bool carriesIDs(const QMimeData &data)
{
    if (const auto *drag = dynamic_cast<const ClipDragData *>(&data))
        return !drag->isEmpty();
    return readIDs(data).has_value();
}

QStringList firstIDs(const QMimeData &data, qsizetype count)
{
    if (const auto *drag = dynamic_cast<const ClipDragData *>(&data))
        return drag->firstIDs(count);
    return readIDs(data).value_or(QStringList()).mid(0, count);
}

std::optional<QStringList> readIDs(const QMimeData &data)
{
    if (const auto *drag = dynamic_cast<const ClipDragData *>(&data))
        return drag->isEmpty() ? std::nullopt : std::optional<QStringList>(drag->ids());
    if (!data.hasFormat(PasteboardTypes::kItemIds))
        return std::nullopt;
    return parseIDs(data.data(PasteboardTypes::kItemIds));
}

std::optional<QSet<QString>> readIDSet(const QMimeData &data)
{
    if (const auto *drag = dynamic_cast<const ClipDragData *>(&data))
        return drag->isEmpty() ? std::nullopt : std::optional<QSet<QString>>(drag->idSet());
    const std::optional<QStringList> ids = readIDs(data);
    return ids ? std::optional<QSet<QString>>(QSet<QString>(ids->cbegin(), ids->cend())) : std::nullopt;
}

std::unique_ptr<QMimeData> mimeData(const BrowserState &browser, const QString &pressedID)
{
    if (!browser.store().library())
        return nullptr;
    const QSet<QString> &selected = browser.selectedItemIDs();
    if (browser.selectsEveryListedClip() && selected.contains(pressedID)) {
        // Every listed clip: the list and the selection as they are; nothing
        // is looked up or copied clip by clip.
        if (browser.items().isEmpty())
            return nullptr;
        return std::make_unique<ClipDragData>(browser, browser.items(), selected);
    }
    QStringList ids = draggedIDs(browser.items(), selected, pressedID);
    if (ids.isEmpty())
        return nullptr;
    return std::make_unique<ClipDragData>(browser, std::move(ids));
}

} // namespace frondel::ClipDrag
