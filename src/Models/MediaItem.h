#pragma once
// MediaItem: the record of one clip, one row of the table `mediaItem`.
//
// A plain value. Every field is the column of the same name; insert() and
// update() write all 24 columns, an absent optional as NULL, dates as
// "yyyy-MM-dd HH:mm:ss.SSS" UTC text. Reading is strict: a NULL in a required
// column or a value of the wrong kind fails the read with DatabaseError.
// `status` and `aiState` stay texts, so a text that is no raw value is read
// and written back unchanged; use fromRaw<ClipStatus>/fromRaw<AIState> to
// interpret them.
//
// The record functions take a Connection lent by AppDatabase::read/write and
// run on that connection's thread; they open no transaction of their own.
#include "Database/Connection.h"
#include "Models/RawValue.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace frondel {

struct MediaItem
{
    // The shape of a clip's picture. Raw values "portrait", "landscape",
    // "square"; orientation conditions of the filter tree store them.
    enum class Orientation { Portrait, Landscape, Square };

    static constexpr const char *kTable = "mediaItem";
    // Column names for queries of other components.
    struct Columns
    {
        static constexpr const char *id = "id";
        static constexpr const char *fileHash = "fileHash";
    };

    QString id; // upper-case UUID (makeRecordId())
    QString filename;
    QString relativePath; // below the library's originals/ folder
    QString fileHash;
    qint64 fileSize = 0; // bytes
    std::optional<qint64> width;  // pixels, as shown (rotation applied)
    std::optional<qint64> height; // pixels
    std::optional<double> durationSeconds;
    std::optional<QDateTime> capturedAt;
    QDateTime importedAt;
    QString description;
    QString name; // empty when the clip has no name of its own
    std::optional<QString> cameraMake;
    std::optional<QString> cameraModel;
    std::optional<QString> lensModel;
    std::optional<QString> videoCodec;
    std::optional<double> frameRate; // frames per second
    std::optional<QString> sourceItemId;
    std::optional<bool> isHDR;
    std::optional<qint64> audioChannels;
    std::optional<bool> audioSpatial;
    QString status = QStringLiteral("new"); // a ClipStatus raw value, kept as text
    std::optional<QString> aiState;         // an AIState raw value, kept as text
    std::optional<QString> aiError;

    // --- Record operations -------------------------------------------------
    // Decodes the current row of a statement that selected the columns by
    // name (SELECT * or selectSql()). Throws DatabaseError on a bad row.
    static MediaItem fromRow(const Statement &row);
    // "SELECT <all columns> FROM mediaItem"; append a WHERE/ORDER BY clause.
    static QString selectSql();
    static QList<MediaItem> fetchAll(Connection &c);
    static std::optional<MediaItem> fetchOne(Connection &c, const QString &id);
    // Rows matching `clause` (e.g. "WHERE fileHash = ?"), arguments bound
    // from position 1. Values always go through `args`, never into `clause`.
    template <typename... Args>
    static QList<MediaItem> fetch(Connection &c, const QString &clause, const Args &...args)
    {
        Statement s = c.prepare(selectSql() + QLatin1Char(' ') + clause);
        s.bindAll(args...);
        QList<MediaItem> items;
        while (s.step())
            items.append(fromRow(s));
        return items;
    }
    void insert(Connection &c) const;
    // Writes every column of the row with this id; throws
    // DatabaseError(RecordNotFound) when there is no such row.
    void update(Connection &c) const;
    // Deletes the row with this id; false when there was none.
    bool remove(Connection &c) const;
    static bool deleteOne(Connection &c, const QString &id);

    // --- Derived values ----------------------------------------------------
    // `name`, or `filename` when the name is empty.
    QString displayName() const;
    // Nothing unless width and height are both present and positive.
    std::optional<Orientation> orientation() const;
    // "Mono", "Stereo", "Spatial", "5.1", "7.1" or "<n>-channel".
    std::optional<QString> audioDisplayName() const;
    // "29.97 fps", "12.50 fps", "25 fps"; nothing for an absent, NaN,
    // infinite or non-positive rate.
    std::optional<QString> formattedFrameRate() const;
    // Maker and model in one text, the model alone when it names the maker.
    std::optional<QString> cameraDisplayName() const;
    // The name the clip gets in an export folder: `name` plus the extension
    // of `filename`, or `filename` when the clip has no name. A display
    // value: pass it through sanitizedFileName() before writing a file.
    QString exportFilename() const;

    friend bool operator==(const MediaItem &a, const MediaItem &b);
    friend bool operator!=(const MediaItem &a, const MediaItem &b) { return !(a == b); }
};

size_t qHash(const MediaItem &item, size_t seed = 0);

template <>
struct EnumRawValues<MediaItem::Orientation>
{
    static constexpr std::array<const char *, 3> kNames{"portrait", "landscape", "square"};
};

// The orientation rule of a clip of that size.
std::optional<MediaItem::Orientation> orientationOf(std::optional<qint64> width, std::optional<qint64> height);

} // namespace frondel
