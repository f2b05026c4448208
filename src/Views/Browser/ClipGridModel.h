#pragma once
// ClipGridModel: the browser's clip list as a list model, one row per clip
// in the browser's order, for the grid's card delegate (and any other view
// of the same list).
//
// The model holds values only: the entries, and the plain values the cards
// need beside them (the store's catalog of properties and tags, the
// browser's tags, values and ratings per clip, the shown columns, the
// selection, the library folder and the thumbnail epoch). Whoever owns the
// browser state hands them in through the setters; the model never reads
// the library. Each setter announces exactly what changed: a republished
// list becomes precise removes, moves, inserts and changes of the rows that
// differ while they are few (kMaxSteps), and one layout change when the list
// changed all through (a filter that drops clips everywhere, a new sort),
// which moves the views' persistent rows (selection, current) with their
// clips; a selection change repaints only the rows whose selection flipped.
//
// Thumbnails: data(ThumbnailRole) answers from ThumbnailCache at once and
// never touches a file. On a miss it asks the cache to decode the file off
// the GUI thread (once per path and version) and answers the image it last
// showed for that clip, if any, so a rewritten thumbnail never flashes
// back to the loading state; when the decode ends, dataChanged repaints that
// one row. A failed read is not retried until the clip's version (its file
// hash and the store's thumbnail epoch) changes. Because only painted rows
// ask, the visible cards load first.
//
// GUI thread only. The cache is borrowed and must outlive the model.
#include "Models/LibraryEntry.h"
#include "Query/EntryList.h"
#include "Models/ClipValues.h"
#include "Models/ScaleSymbol.h"
#include "Views/Browser/ClipCardPills.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace frondel {

class ThumbnailCache;

class ClipGridModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Qt::DisplayRole gives the title (name, or file name).
    enum Role {
        IdRole = Qt::UserRole + 1, // QString
        EntryRole,                 // LibraryEntry
        StatusRole,                // int: ClipStatus as shown (unknown texts are New)
        AIStateRole,               // int: AIState, or invalid when none
        AIFailedRole,              // bool
        DescriptionRole,           // QString: empty while descriptions are hidden
        PillsRole,                 // QList<TagPill>
        RatingRole,                // qint64: 0 when none or the rating column is hidden
        RatingSymbolRole,          // int: ScaleSymbol
        IsSelectedRole,            // bool
        ThumbnailPathRole,         // QString: empty with no library
        ThumbnailVersionRole,      // QString: file hash "|" epoch
        ThumbnailRole,             // QImage: null while none is to show
        ThumbnailStateRole,        // int: ThumbnailState
    };
    enum class ThumbnailState { None, Loading, Ready, Failed };

    // A republished list goes out as row signals (one per run of rows
    // removed, per run inserted, per row moved) while they are at most
    // maxStepsFor() the longer list's rows, else as one layout change. Each
    // signal costs the views a pass over every row, so the longer the list,
    // the fewer: kStepRowsBudget rows passed over in all, never more than
    // kMaxSteps signals and always one.
    static constexpr int kMaxSteps = 64;
    static constexpr int kStepRowsBudget = 400000;
    static int maxStepsFor(int rows);
    // Beyond this many rows a selection or values change repaints every row
    // at once instead of working out which ones changed.
    static constexpr int kManyRows = 4096;
    // A list the model replaces that is at least this long is let go on the
    // work pool: when the model is its last holder, freeing a library's
    // worth of entries and their index by id takes about as long as
    // listing them, far more than the frame a republish may take.
    static constexpr int kLetGoOffThreadFrom = 4096;
    // Bytes of the images last shown per clip (most share their pixels with
    // the cache's entries; only those the cache dropped cost extra).
    static constexpr qint64 kShownImagesCost = 64 * 1024 * 1024;

    explicit ClipGridModel(QObject *parent = nullptr);
    ClipGridModel(ThumbnailCache &cache, QObject *parent = nullptr);
    ~ClipGridModel() override;

    // --- Inputs --------------------------------------------------------------
    // A new list (another row, another library): one reset.
    void resetEntries(EntryList entries);
    // The same list republished: only what differs is announced.
    void updateEntries(EntryList entries);
    void setCatalog(ClipCardCatalog catalog);
    // The properties whose columns are shown in the current row, and whether
    // its description column is.
    void setShownColumns(QSet<qint64> shownFieldIDs, bool showsDescription);
    void setItemValues(QHash<QString, QList<qint64>> tagIDsByItem,
                       QHash<QString, ClipValues> valuesByItem,
                       QHash<QString, qint64> ratingByItem);
    void setSelectedItemIDs(QSet<QString> ids);
    // The open library's folder; empty when none is open (no thumbnails).
    void setLibraryRoot(QString root);
    // Raised by the store after it rewrote thumbnails.
    void setThumbnailEpoch(qint64 epoch);

    // --- Reading ---------------------------------------------------------------
    const EntryList &entries() const { return m_entries; }
    std::optional<int> rowOf(const QString &itemID) const;
    const QSet<QString> &selectedItemIDs() const { return m_selected; }
    QString thumbnailPath(const QString &itemID) const;
    // The entry shown in `row` now (also while updateEntries() is under way,
    // so a view following the row signals reads the rows it knows).
    const LibraryEntry &entryAt(int row) const;
    // Whether resetEntries() or updateEntries() is sending its signals: a
    // view's selection that moves meanwhile follows the rows, not the user.
    bool isChangingRows() const { return m_changingRows; }
    const ClipCardCatalog &catalog() const { return m_catalog; }
    const QHash<QString, QList<qint64>> &tagIDsByItem() const { return m_tagIDsByItem; }
    const QHash<QString, ClipValues> &valuesByItem() const { return m_valuesByItem; }
    const QString &libraryRoot() const { return m_libraryRoot; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // The selection set changed (emitted after the rows were repainted).
    void selectedItemIDsChanged();
    // A new catalog was handed in (after its rows were repainted).
    void catalogChanged();

private:
    struct Shown
    {
        QString version;
        QImage image;
    };
    struct Request
    {
        QString version;
        bool failed = false; // finished without an image
    };

    QList<TagPill> pillsOf(const QString &itemID) const;
    qint64 ratingOf(const QString &itemID) const;
    QString thumbnailVersion(const MediaItem &clip) const;
    QImage thumbnail(const MediaItem &clip, ThumbnailState *state) const;
    void requestThumbnail(const QString &itemID, const QString &path, const QString &version) const;
    void thumbnailArrived(const QString &itemID, const QString &path, const QString &version, const QImage &image);
    // The same list in another order, with rows added and taken away, in
    // one layout change.
    // `changed`: the rows (in the new list) that stayed and changed; none
    // when not worked out (any row may have).
    void relayoutEntries(EntryList next, std::optional<QList<int>> changed);
    // Shows `next` in place of the list held, which is let go on the pool
    // when long. Call once the views are done reading the old rows.
    void takeEntries(EntryList next);
    void emitRowsChanged(QList<int> rows, const QList<int> &roles);
    void emitAllChanged(const QList<int> &roles);

    ThumbnailCache &m_cache;

    // GUI thread only. Always indexed by id (EntryList::indexRows).
    EntryList m_entries;
    // While updateEntries() sends its signals: the rows as the views know
    // them at that moment (pointers into the old and the new list).
    const QList<const LibraryEntry *> *m_staging = nullptr;
    bool m_changingRows = false;
    ClipCardCatalog m_catalog;
    QSet<qint64> m_shownFieldIDs;
    bool m_showsDescription = true;
    QHash<QString, QList<qint64>> m_tagIDsByItem;
    QHash<QString, ClipValues> m_valuesByItem;
    QHash<QString, qint64> m_ratingByItem;
    QSet<QString> m_selected;
    QString m_libraryRoot;
    qint64 m_thumbnailEpoch = 0;

    // Thumbnail bookkeeping, changed from data() (hence mutable).
    mutable QHash<QString, Request> m_requests; // by path
    mutable QCache<QString, Shown> m_shown;     // by clip id
};

} // namespace frondel

Q_DECLARE_METATYPE(frondel::LibraryEntry)
