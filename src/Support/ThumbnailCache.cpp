#include "Support/ThumbnailCache.h"

#include "Support/OffThread.h"
#include "Support/RegularFile.h"

#include <QBuffer>
#include <QCache>
#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>

namespace frondel {

struct ThumbnailCache::State
{
    explicit State(qint64 costLimit) : images(costLimit) {}

    struct Decoding
    {
        quint64 generation = 0; // changes when the path is removed
        int count = 0;          // decodes of the path under way
    };

    // Callers hold `mutex`.
    void insert(const QString &key, const QImage &image)
    {
        if (image.isNull()) {
            images.remove(key);
            return;
        }
        // QCache frees the copy itself when it cannot hold it (over budget).
        images.insert(key, new QImage(image), ThumbnailCache::cost(image));
    }

    // Registers a decode of `key`; returns the generation it must still see
    // at its end to store its result.
    quint64 beginDecode(const QString &key)
    {
        QMutexLocker lock(&mutex);
        Decoding &decoding = decodings[key];
        if (decoding.count == 0)
            decoding.generation = ++nextGeneration;
        ++decoding.count;
        return decoding.generation;
    }

    void endDecode(const QString &key, quint64 generation, const QImage &image)
    {
        QMutexLocker lock(&mutex);
        const auto it = decodings.find(key);
        Q_ASSERT(it != decodings.end() && it->count > 0);
        const bool current = it->generation == generation;
        if (--it->count == 0)
            decodings.erase(it);
        if (current && !image.isNull())
            insert(key, image);
    }

    QMutex mutex;
    // Guarded by `mutex`.
    QCache<QString, QImage> images;
    QHash<QString, Decoding> decodings; // only paths with a decode under way
    quint64 nextGeneration = 0;
};

ThumbnailCache &ThumbnailCache::shared()
{
    static ThumbnailCache *const instance = new ThumbnailCache; // lives as long as the process
    return *instance;
}

ThumbnailCache::ThumbnailCache(qint64 costLimitBytes) : m_state(std::make_shared<State>(costLimitBytes)) {}

qint64 ThumbnailCache::cost(const QImage &image)
{
    return qint64(image.width()) * qint64(image.height()) * 4;
}

QString ThumbnailCache::keyOf(const QString &path)
{
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QImage ThumbnailCache::image(const QString &path) const
{
    const QString key = keyOf(path);
    QMutexLocker lock(&m_state->mutex);
    const QImage *found = m_state->images.object(key);
    return found ? *found : QImage();
}

void ThumbnailCache::insert(const QImage &image, const QString &path)
{
    const QString key = keyOf(path);
    QMutexLocker lock(&m_state->mutex);
    m_state->insert(key, image);
}

void ThumbnailCache::remove(const QString &path)
{
    const QString key = keyOf(path);
    QMutexLocker lock(&m_state->mutex);
    m_state->images.remove(key);
    const auto it = m_state->decodings.find(key);
    if (it != m_state->decodings.end())
        it->generation = ++m_state->nextGeneration;
}

void ThumbnailCache::removeAll()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->images.clear();
    for (State::Decoding &decoding : m_state->decodings)
        decoding.generation = ++m_state->nextGeneration;
}

qint64 ThumbnailCache::totalCost() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->images.totalCost();
}

qint64 ThumbnailCache::costLimit() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->images.maxCost();
}

void ThumbnailCache::decode(const QString &path, QObject *context, std::function<void(QImage)> done)
{
    const QString key = keyOf(path);
    const quint64 generation = m_state->beginDecode(key);
    workPool().start(
        [state = m_state, key, generation, guard = QPointer<QObject>(context), done = std::move(done)]() mutable {
            QImage image;
            try {
                // Only a regular file at the thumbnail's own name, opened
                // without blocking: a FIFO there never holds a pool thread.
                const std::optional<QByteArray> bytes =
                    files::readRegularFile(key, kMaxFileSize, files::AtName::RefuseLink);
                if (bytes) {
                    QBuffer buffer;
                    buffer.setData(*bytes);
                    buffer.open(QIODevice::ReadOnly);
                    QImageReader reader(&buffer);
                    image = reader.read();
                }
            } catch (...) {
                // A decoder that throws counts as an unreadable file; nothing
                // may leave a pool task.
                image = QImage();
            }
            state->endDecode(key, generation, image);
            // The context may die on the GUI thread at any moment: it is
            // checked there, on its own thread.
            postToGuiThread([guard = std::move(guard), image = std::move(image), done = std::move(done)]() {
                if (guard)
                    done(image);
            });
        });
}

} // namespace frondel
