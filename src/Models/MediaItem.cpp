/*
 * Moves clip records between the table and MediaItem values, and derives display texts and the
 * orientation from them. Reads go through fetch() and fromRow(), which finds columns by name;
 * writes bind by position, so the column macros, bindValues() and the id position in update() have
 * to change together. Equality and qHash() cover the same fields, because hash containers need
 * equal items to hash alike. A new column therefore touches the macros, bindValues(), fromRow(),
 * operator== and qHash().
 */
#include "Models/MediaItem.h"

#include "Models/FileNames.h"
#include "Models/RecordRow.h"

#include <QLocale>
#include <cmath>

namespace frondel {

namespace {

// Table order of the columns, which is also the bind order of insert().
#define MEDIA_ITEM_COLUMNS                                                                                           \
    "id", "filename", "relativePath", "fileHash", "fileSize", "width", "height", "durationSeconds", "capturedAt",     \
        "importedAt", "cameraMake", "cameraModel", "lensModel", "videoCodec", "frameRate", "description",            \
        "sourceItemId", "isHDR", "audioChannels", "audioSpatial", "status", "name", "aiError", "aiState"
// The 23 columns besides the id, in the order bindValues() binds them. A swapped pair here would
// still compile but store values in the wrong columns.
#define MEDIA_ITEM_VALUE_COLUMNS                                                                                     \
    "filename", "relativePath", "fileHash", "fileSize", "width", "height", "durationSeconds", "capturedAt",           \
        "importedAt", "cameraMake", "cameraModel", "lensModel", "videoCodec", "frameRate", "description",            \
        "sourceItemId", "isHDR", "audioChannels", "audioSpatial", "status", "name", "aiError", "aiState"

// Binds the 23 non-key values to consecutive positions starting at `first`, which lets insert()
// put the id before them and update() put it after them.
void bindValues(Statement &s, const MediaItem &m, int first)
{
    int i = first;
    s.bind(i++, m.filename);
    s.bind(i++, m.relativePath);
    s.bind(i++, m.fileHash);
    s.bind(i++, m.fileSize);
    s.bind(i++, m.width);
    s.bind(i++, m.height);
    s.bind(i++, m.durationSeconds);
    s.bind(i++, m.capturedAt);
    s.bind(i++, m.importedAt);
    s.bind(i++, m.cameraMake);
    s.bind(i++, m.cameraModel);
    s.bind(i++, m.lensModel);
    s.bind(i++, m.videoCodec);
    s.bind(i++, m.frameRate);
    // NOT NULL texts: a null QString would bind NULL, so bind '' instead.
    s.bind(i++, m.description.isNull() ? QLatin1String("") : m.description);
    s.bind(i++, m.sourceItemId);
    s.bind(i++, m.isHDR);
    s.bind(i++, m.audioChannels);
    s.bind(i++, m.audioSpatial);
    s.bind(i++, m.status.isNull() ? QLatin1String("") : m.status);
    s.bind(i++, m.name.isNull() ? QLatin1String("") : m.name);
    s.bind(i++, m.aiError);
    s.bind(i++, m.aiState);
}

// Two absent values are equal, an absent and a present one are not. Presence is compared first, so
// both dereferences happen only when both sides hold a value.
bool sameDouble(const std::optional<double> &a, const std::optional<double> &b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

} // namespace

QString MediaItem::selectSql()
{
    return record::selectSql(kTable, {MEDIA_ITEM_COLUMNS});
}

MediaItem MediaItem::fromRow(const Statement &row)
{
    // Columns are looked up by name, so the order of these reads is free and need not follow the
    // macros.
    MediaItem m;
    m.id = record::text(row, "id");
    m.filename = record::text(row, "filename");
    m.relativePath = record::text(row, "relativePath");
    m.fileHash = record::text(row, "fileHash");
    m.fileSize = record::integer(row, "fileSize");
    m.width = record::optionalInteger(row, "width");
    m.height = record::optionalInteger(row, "height");
    m.durationSeconds = record::optionalReal(row, "durationSeconds");
    m.capturedAt = record::optionalDate(row, "capturedAt");
    m.importedAt = record::date(row, "importedAt");
    m.description = record::text(row, "description");
    m.name = record::text(row, "name");
    m.cameraMake = record::optionalText(row, "cameraMake");
    m.cameraModel = record::optionalText(row, "cameraModel");
    m.lensModel = record::optionalText(row, "lensModel");
    m.videoCodec = record::optionalText(row, "videoCodec");
    m.frameRate = record::optionalReal(row, "frameRate");
    m.sourceItemId = record::optionalText(row, "sourceItemId");
    m.isHDR = record::optionalBoolean(row, "isHDR");
    m.audioChannels = record::optionalInteger(row, "audioChannels");
    m.audioSpatial = record::optionalBoolean(row, "audioSpatial");
    m.status = record::text(row, "status");
    m.aiState = record::optionalText(row, "aiState");
    m.aiError = record::optionalText(row, "aiError");
    return m;
}

QList<MediaItem> MediaItem::fetchAll(Connection &c)
{
    return fetch(c, QString());
}

std::optional<MediaItem> MediaItem::fetchOne(Connection &c, const QString &id)
{
    const QList<MediaItem> items = fetch(c, QStringLiteral("WHERE \"id\" = ?"), id);
    if (items.isEmpty())
        return std::nullopt;
    return items.first();
}

void MediaItem::insert(Connection &c) const
{
    Statement s = c.prepare(record::insertSql(kTable, {"id", MEDIA_ITEM_VALUE_COLUMNS}));
    s.bind(1, id);
    // The id takes position 1, so the other values fill positions 2 to 24.
    bindValues(s, *this, 2);
    s.run();
}

void MediaItem::update(Connection &c) const
{
    Statement s = c.prepare(record::updateSql(kTable, {MEDIA_ITEM_VALUE_COLUMNS}, {"id"}));
    bindValues(s, *this, 1);
    // The id belongs to the WHERE part, after the 23 SET values at positions 1 to 23. This number
    // must grow with MEDIA_ITEM_VALUE_COLUMNS.
    s.bind(24, id);
    s.run();
    // An UPDATE that matches no row is not an SQL error by itself; this check turns it into one.
    // It must follow run() before anything else executes on the connection.
    record::requireChangedRow(c, QStringLiteral("clip “%1”").arg(id));
}

bool MediaItem::remove(Connection &c) const
{
    return deleteOne(c, id);
}

bool MediaItem::deleteOne(Connection &c, const QString &id)
{
    c.execute(record::deleteSql(kTable, {"id"}), id);
    return c.changes() > 0;
}

QString MediaItem::displayName() const
{
    return name.isEmpty() ? filename : name;
}

// A free function, so a size without a MediaItem gets the same rule. For example, 1920 by 1080 is
// Landscape, 1080 by 1920 is Portrait, and a zero or negative side gives nothing.
std::optional<MediaItem::Orientation> orientationOf(std::optional<qint64> width, std::optional<qint64> height)
{
    if (!width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    if (*width == *height)
        return MediaItem::Orientation::Square;
    return *width > *height ? MediaItem::Orientation::Landscape : MediaItem::Orientation::Portrait;
}

std::optional<MediaItem::Orientation> MediaItem::orientation() const
{
    return orientationOf(width, height);
}

std::optional<QString> MediaItem::audioDisplayName() const
{
    // Zero channels is treated like an unknown count: there is no text for it.
    if (!audioChannels || *audioChannels == 0)
        return std::nullopt;
    switch (*audioChannels) {
    case 1:
        return QStringLiteral("Mono");
    case 2:
        // The spatial flag matters only for two channels, and an unknown flag counts as not
        // spatial.
        return audioSpatial.value_or(false) ? QStringLiteral("Spatial") : QStringLiteral("Stereo");
    case 6:
        return QStringLiteral("5.1");
    case 8:
        return QStringLiteral("7.1");
    default:
        return QString::number(*audioChannels) + QStringLiteral("-channel");
    }
}

std::optional<QString> MediaItem::formattedFrameRate() const
{
    // The negated comparison also rejects NaN, for which `> 0` is false.
    if (!frameRate || !(*frameRate > 0) || !std::isfinite(*frameRate))
        return std::nullopt;
    // Hundredths, halves away from zero (std::round).
    const double r = std::round(*frameRate * 100.0) / 100.0;
    // A finite but huge rate can overflow in the multiplication by 100, so the result is checked
    // again.
    if (!std::isfinite(r))
        return std::nullopt;
    // Decimals appear only when the rounded rate has a fraction: 29.97003 becomes 29.97 and gives
    // "29.97 fps", while 23.999 becomes 24 and gives "24 fps".
    if (std::trunc(r) != r)
        return QString::asprintf("%.2f fps", r);
    // The bound is 2^63, the first double too large for qint64; converting it or anything above
    // would be undefined behaviour.
    if (r >= 9223372036854775808.0)
        return std::nullopt;
    return QString::number(qint64(r)) + QStringLiteral(" fps");
}

std::optional<QString> MediaItem::cameraDisplayName() const
{
    if (cameraMake && cameraModel) {
        // Case-insensitive in the user's locale: compare the locale's
        // lower-case forms.
        const QLocale locale;
        // The maker may occur anywhere in the model: "ACME" with "Acme One" gives "Acme One",
        // while "Acme" with "One" gives "Acme One" by joining. An empty maker is contained in
        // every model, so the model then stands alone.
        if (locale.toLower(*cameraModel).contains(locale.toLower(*cameraMake)))
            return *cameraModel;
        return *cameraMake + QLatin1Char(' ') + *cameraModel;
    }
    if (cameraMake)
        return *cameraMake;
    if (cameraModel)
        return *cameraModel;
    return std::nullopt;
}

QString MediaItem::exportFilename() const
{
    if (name.isEmpty())
        return filename;
    // The extension comes from the stored file, not from the name: "Beach" with the filename
    // "clip.mov" gives "Beach.mov". A name that already ends in ".mov" gets the extension a second
    // time.
    const QString extension = pathExtension(filename);
    return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
}

bool operator==(const MediaItem &a, const MediaItem &b)
{
    // What edits change first, the dates (compared through their time
    // zone) last: a window compares every clip of a whole library after an
    // action on all of them.
    return a.id == b.id && a.status == b.status && a.aiState == b.aiState && a.aiError == b.aiError
        && a.name == b.name && a.description == b.description && a.filename == b.filename
        && a.relativePath == b.relativePath && a.fileHash == b.fileHash && a.fileSize == b.fileSize
        && a.width == b.width && a.height == b.height && sameDouble(a.durationSeconds, b.durationSeconds)
        && a.cameraMake == b.cameraMake && a.cameraModel == b.cameraModel && a.lensModel == b.lensModel
        && a.videoCodec == b.videoCodec && sameDouble(a.frameRate, b.frameRate) && a.sourceItemId == b.sourceItemId
        && a.isHDR == b.isHDR && a.audioChannels == b.audioChannels && a.audioSpatial == b.audioSpatial
        && a.capturedAt == b.capturedAt && a.importedAt == b.importedAt;
}

namespace {

// The presence flag goes into the hash along with the value, so an absent optional and a present
// zero or empty text feed different input.
template <typename T>
size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

// QDateTime equality compares instants, so equal times in different zones must hash alike;
// milliseconds since the epoch give that. Invalid dates share one fixed value.
size_t hashDate(const QDateTime &d, size_t seed)
{
    return qHash(d.isValid() ? d.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), seed);
}

// 0.0 and -0.0 are equal, so they must hash alike.
size_t hashDouble(double d, size_t seed)
{
    return qHash(d == 0 ? 0.0 : d, seed);
}

} // namespace

size_t qHash(const MediaItem &m, size_t seed)
{
    // Each result seeds the next step, so a field's position counts and equal values in different
    // fields do not cancel out.
    size_t h = qHashMulti(seed, m.id, m.filename, m.relativePath, m.fileHash, m.fileSize);
    h = hashOptional(m.width, h);
    h = hashOptional(m.height, h);
    // Doubles skip hashOptional() because it would not go through the zero handling of
    // hashDouble(); the absent case still hashes false, as it does there.
    h = m.durationSeconds ? hashDouble(*m.durationSeconds, h) : qHash(false, h);
    h = m.capturedAt ? hashDate(*m.capturedAt, h) : qHash(false, h);
    h = hashDate(m.importedAt, h);
    h = qHashMulti(h, m.description, m.name);
    h = hashOptional(m.cameraMake, h);
    h = hashOptional(m.cameraModel, h);
    h = hashOptional(m.lensModel, h);
    h = hashOptional(m.videoCodec, h);
    h = m.frameRate ? hashDouble(*m.frameRate, h) : qHash(false, h);
    h = hashOptional(m.sourceItemId, h);
    h = hashOptional(m.isHDR, h);
    h = hashOptional(m.audioChannels, h);
    h = hashOptional(m.audioSpatial, h);
    h = qHash(m.status, h);
    h = hashOptional(m.aiState, h);
    return hashOptional(m.aiError, h);
}

} // namespace frondel
