#pragma once
// Decoded clip thumbnails kept in memory under a byte budget, so scrolling a
// grid or table does not read the same JPEG files again.
//
// Keyed by the thumbnail file's absolute path (a relative path is made
// absolute against the current folder); nothing else, so two views of one
// file share an entry. Each image costs width × height × 4 bytes; when the
// total passes the budget the least recently used entries leave. An image
// larger than the whole budget is not kept.
//
// Threads: every member may be called from any thread (one mutex guards the
// entries). decode() reads the file on the work pool and hands the result
// back to the GUI thread.
//
// Staleness: the store drops a path with remove() after it rewrote or
// deleted the file. A decode that started before that removal does not put
// its (possibly old) image into the cache when it ends; it still delivers
// the image to its caller, whose own generation check decides.
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace frondel {

class ThumbnailCache final
{
public:
    static constexpr qint64 kDefaultCostLimit = 268435456; // 256 MiB
    // The largest thumbnail file decoded: 8 MiB (the library's own are a
    // few tens of KiB).
    static constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;

    // The process-wide cache, with the default budget; made on first use and
    // never destroyed.
    static ThumbnailCache &shared();

    explicit ThumbnailCache(qint64 costLimitBytes = kDefaultCostLimit);
    ThumbnailCache(const ThumbnailCache &) = delete;
    ThumbnailCache &operator=(const ThumbnailCache &) = delete;

    // Width × height × 4; 0 for a null image.
    static qint64 cost(const QImage &image);

    // The cached image of `path`, or a null image. A hit counts as a use.
    QImage image(const QString &path) const;
    // Stores `image` under `path`, replacing an entry already there. A null
    // image is not stored.
    void insert(const QImage &image, const QString &path);
    // Drops the entry of `path`, and keeps any decode of it under way from
    // storing its result.
    void remove(const QString &path);
    // Drops every entry (the library closed), with the same effect on
    // decodes under way.
    void removeAll();

    // Reads the file at `path` on the work pool (nothing is resized or
    // re-encoded). Only a regular file standing at that name is read: it
    // is opened without blocking and a link there is not followed, so a
    // FIFO, a device or a link gives a null image at once; a file larger
    // than kMaxFileSize is not read. On success the image enters the cache, unless the path
    // was removed meanwhile. Then `done` runs on the GUI thread with the
    // image, or a null image when the file is missing or unreadable; it is
    // dropped when `context` died first. `context` must live on the GUI
    // thread; `done` must not throw.
    void decode(const QString &path, QObject *context, std::function<void(QImage)> done);

    // The bytes held now and the budget.
    qint64 totalCost() const;
    qint64 costLimit() const;

private:
    struct State;
    static QString keyOf(const QString &path);

    // Shared with decodes under way, so a cache destroyed before they end
    // leaves them a valid (if unused) place to finish.
    std::shared_ptr<State> m_state;
};

} // namespace frondel
