/*
 * Offers a highlight's rendered file as drag data and runs the drag through a replaceable
 * function. mimeData() returns plain data when the store already has a path, else a DeferredData,
 * whose retrieveData() calls fetch() to get the file. start() joins the two halves by passing that
 * data to the current runner().
 */
#include "Views/Common/HighlightDrag.h"

#include "Store/LibraryStore.h"

#include <QDrag>
#include <QEventLoop>
#include <QUrl>
#include <QWidget>

#include <utility>

namespace frondel::HighlightDrag {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

Qt::DropAction execDrag(QWidget *source, QMimeData *data)
{
    auto *drag = new QDrag(source);
    drag->setMimeData(data);
    return drag->exec(Qt::CopyAction, Qt::CopyAction);
}

Runner &runner()
{
    // One runner for the whole process, created on first use; setRunner() swaps it through the
    // returned reference.
    static Runner current = execDrag;
    return current;
}

} // namespace

void prepare(LibraryStore &store, const HighlightEntry &entry)
{
    store.renderHighlights({entry});
}

QMimeData *mimeData(const QList<HighlightEntry> &entries, LibraryStore &store)
{
    if (entries.isEmpty())
        return new QMimeData;
    const HighlightEntry &entry = entries.constFirst();
    if (const std::optional<QString> path = store.renderURL(entry.highlight, entry.clip)) {
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(*path)});
        return data;
    }
    return new DeferredData(store, entry);
}

Qt::DropAction start(QWidget *source, const QList<HighlightEntry> &entries, LibraryStore &store)
{
    if (entries.isEmpty())
        return Qt::IgnoreAction;
    return runner()(source, mimeData(entries, store));
}

Runner setRunner(Runner replacement)
{
    return std::exchange(runner(), replacement ? std::move(replacement) : Runner(execDrag));
}

DeferredData::DeferredData(LibraryStore &store, HighlightEntry entry) : m_store(&store), m_entry(std::move(entry)) {}

QStringList DeferredData::formats() const
{
    return {kUriList};
}

bool DeferredData::hasFormat(const QString &mimeType) const
{
    // Answers from the name alone, so a target that merely checks formats does not set off a
    // render.
    return mimeType == kUriList;
}

std::optional<QString> DeferredData::fetch() const
{
    // Only a found path is kept. After a failure m_path stays empty and the next request tries
    // again.
    if (m_path)
        return m_path;
    if (!m_store)
        return std::nullopt;
    const QString id = m_entry.highlight.id;
    if (!m_store->renderedHighlightIDs().contains(id)) {
        // Renders now, or finds the render an earlier press or drag started
        // and waits for it to end: either way the file comes.
        m_store->renderHighlights({m_entry});
        // The render may already have ended inside the call above. Entering the loop then could
        // wait for a signal that never comes.
        if (m_store && m_store->renderingHighlightIDs().contains(id)) {
            QEventLoop loop;
            // The signal also fires for other highlights, hence the check of this id. With loop as
            // context, the connection ends when loop goes out of scope.
            QObject::connect(m_store.data(), &LibraryStore::renderingHighlightIDsChanged, &loop, [this, &loop, id]() {
                if (!m_store->renderingHighlightIDs().contains(id))
                    loop.quit();
            });
            // A store destroyed during the wait would never report the end; this quits the loop
            // and the null check below then answers nothing.
            QObject::connect(m_store.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    if (!m_store)
        return std::nullopt;
    m_path = m_store->renderURL(m_entry.highlight, m_entry.clip);
    return m_path;
}

QVariant DeferredData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != kUriList)
        return {};
    const std::optional<QString> path = fetch();
    if (!path)
        return {};
    const QUrl url = QUrl::fromLocalFile(*path);
    // The raw form of text/uri-list is percent-encoded and ends each line with CR LF; other
    // requested types get a list of QUrl.
    if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString)
        return url.toEncoded() + QByteArrayLiteral("\r\n");
    return QVariant(QList<QVariant>{url});
}

} // namespace frondel::HighlightDrag
