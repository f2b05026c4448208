/*
 * Decodes the current row of a SQLite statement into records, one value at a time. The reader
 * looks up column positions on first use, then wraps each value in a short-lived Cell, which
 * checks for NULL and the storage class before it converts and reports a failure with the column's
 * name. Nothing here steps the statement, so id bytes and the record read after them come from the
 * same row as long as the caller does not step in between. A few repetitive media columns pass
 * their texts through pools that live as long as the reader.
 */
#include "Query/RecordBatchReader.h"

#include "Models/RecordRow.h"

#include <QDate>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <sqlite3.h>

namespace frondel {

namespace {

// MediaItem's columns, in the order of its fields.
constexpr const char *kMediaColumns[] = {
    "id",         "filename",    "relativePath", "fileHash",     "fileSize",      "width",
    "height",     "durationSeconds", "capturedAt", "importedAt", "description",   "name",
    "cameraMake", "cameraModel", "lensModel",    "videoCodec",   "frameRate",     "sourceItemId",
    "isHDR",      "audioChannels", "audioSpatial", "status",     "aiState",       "aiError",
};
// Each enumerator is the index of its column in kMediaColumns, m_mediaColumns and m_pools, so both
// lists must change together and in the same order.
enum MediaColumn {
    Id, Filename, RelativePath, FileHash, FileSize, Width, Height, DurationSeconds, CapturedAt, ImportedAt,
    Description, Name, CameraMake, CameraModel, LensModel, VideoCodec, FrameRate, SourceItemId, IsHDR,
    AudioChannels, AudioSpatial, Status, AIState, AIError, MediaColumnCount
};
// Catches a column added to only one of the two lists. It compares counts, not order: two swapped
// names would still compile.
static_assert(std::size(kMediaColumns) == MediaColumnCount);

// highlight() and highlightClipIdBytes() address these by number (1 is clipId), so a new column
// belongs at the end or those numbers must move too.
constexpr const char *kHighlightColumns[] = {"id", "clipId", "name", "inSeconds", "outSeconds", "sortIndex",
                                             "createdAt"};

// One value of the current row, read with the record layer's rules.
class Cell
{
public:
    // The storage class is taken once, before any value is fetched, because SQLite leaves the
    // reported type undefined after a fetch has converted the value. A Cell therefore describes
    // only the row that was current when it was made.
    Cell(const Statement &row, int index, const char *column)
        : m_row(row), m_stmt(row.handle()), m_index(index), m_column(column), m_type(sqlite3_column_type(m_stmt, index))
    {
    }

    bool isNull() const { return m_type == SQLITE_NULL; }

    // The raw UTF-8 of a required text value, valid until the next step.
    QByteArrayView bytes() const
    {
        requirePresent();
        if (m_type != SQLITE_TEXT)
            failType("text");
        // The text is fetched before its size: sqlite3_column_bytes() then counts the bytes of the
        // UTF-8 form just returned.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, m_index));
        return QByteArrayView(p, sqlite3_column_bytes(m_stmt, m_index));
    }

    // Without a pool argument Pool is nullptr_t and the pool branch is compiled out. Deducing the
    // type also lets Cell use the reader's private TextPool without naming it.
    template <typename Pool = std::nullptr_t>
    QString text(Pool *pool = nullptr) const
    {
        requirePresent();
        if (m_type != SQLITE_TEXT)
            failType("text");
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, m_index));
        const int n = sqlite3_column_bytes(m_stmt, m_index);
        // A zero-length text returns here, so it never takes up a place in a pool.
        if (n == 0)
            return QString(QLatin1String(""));
        if constexpr (!std::is_same_v<Pool, std::nullptr_t>) {
            if (pool) {
                // A hit hands out another reference to the pooled string, with no decoding and no
                // new text allocated.
                if (std::optional<QString> shared = pool->find(p, n))
                    return *shared;
                QString text = QString::fromUtf8(p, n);
                pool->add(p, n, text);
                return text;
            }
        }
        return QString::fromUtf8(p, n);
    }
    template <typename Pool = std::nullptr_t>
    std::optional<QString> optionalText(Pool *pool = nullptr) const
    {
        return isNull() ? std::nullopt : std::optional<QString>(text(pool));
    }

    // An INTEGER, or a REAL holding a whole number exactly.
    qint64 integer() const
    {
        requirePresent();
        if (m_type == SQLITE_INTEGER)
            return sqlite3_column_int64(m_stmt, m_index);
        if (m_type == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(m_stmt, m_index);
            // Casting a double outside qint64's range is undefined, so the range is tested first.
            // The lower bound, -2^63, fits and is allowed; 2^63 does not fit, hence the strict
            // upper comparison. 3.0 gives 3, while 3.5 and 1e19 fail.
            if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
                return qint64(d);
        }
        failType("an integer");
    }
    std::optional<qint64> optionalInteger() const
    {
        return isNull() ? std::nullopt : std::optional<qint64>(integer());
    }
    std::optional<bool> optionalBoolean() const
    {
        return isNull() ? std::nullopt : std::optional<bool>(integer() != 0);
    }

    double real() const
    {
        requirePresent();
        // An INTEGER is accepted as well: a stored 12 is read as 12.0.
        if (m_type != SQLITE_INTEGER && m_type != SQLITE_FLOAT)
            failType("a number");
        return sqlite3_column_double(m_stmt, m_index);
    }
    std::optional<double> optionalReal() const { return isNull() ? std::nullopt : std::optional<double>(real()); }

    QDateTime date() const
    {
        requirePresent();
        if (m_type != SQLITE_TEXT)
            failType("text");
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, m_index));
        const int n = sqlite3_column_bytes(m_stmt, m_index);
        // The fixed-form parser goes first; its refusal only means the general parser gets the
        // same text. The column fails when both refuse.
        QDateTime d = parseStoredDate(p, n);
        if (!d.isValid())
            d = parseDatabaseDate(QString::fromUtf8(p, n));
        if (!d.isValid())
            record::failColumn(m_row, m_column,
                               QStringLiteral("“%1” is not a date").arg(QString::fromUtf8(p, n)));
        return d;
    }
    std::optional<QDateTime> optionalDate() const
    {
        return isNull() ? std::nullopt : std::optional<QDateTime>(date());
    }

private:
    void requirePresent() const
    {
        if (isNull())
            record::failColumn(m_row, m_column, QStringLiteral("NULL in a required column"));
    }

    [[noreturn]] void failType(const char *expected) const
    {
        // Indexed by SQLite's type codes, 1 (INTEGER) to 5 (NULL); slot 0 takes any other code.
        static const char *kNames[] = {"", "an integer", "a real", "text", "a blob", "NULL"};
        record::failColumn(m_row, m_column,
                           QStringLiteral("expected %1, found %2")
                               .arg(QLatin1String(expected), QLatin1String(kNames[m_type >= 1 && m_type <= 5 ? m_type : 0])));
    }

    // Exactly "yyyy-MM-dd HH:mm:ss.SSS" or "yyyy-MM-dd HH:mm:ss", the form the
    // record layer writes; an invalid date for anything else (the caller
    // then falls back on the general parser).
    static QDateTime parseStoredDate(const char *p, int n)
    {
        // Checking the length first keeps the fixed positions below in bounds: 19 bytes reach
        // index 18, and the milliseconds reach index 22 of 23.
        if (n != 23 && n != 19)
            return {};
        // Reads exactly `count` ASCII digits, so signs and blanks are refused; `out` is written
        // only on success. "042" gives 0, 4, 42.
        const auto digits = [p](int at, int count, int &out) {
            int v = 0;
            for (int i = at; i < at + count; ++i) {
                if (p[i] < '0' || p[i] > '9')
                    return false;
                v = v * 10 + (p[i] - '0');
            }
            out = v;
            return true;
        };
        int year, month, day, hour, minute, second, millis = 0;
        if (p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':')
            return {};
        if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day) || !digits(11, 2, hour)
            || !digits(14, 2, minute) || !digits(17, 2, second))
            return {};
        if (n == 23 && (p[19] != '.' || !digits(20, 3, millis)))
            return {};
        if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
            return {};
        // Plain arithmetic on days since 1970, read as UTC. "1970-01-02 03:04:05.678" is 1 day:
        // ((24 + 3) * 60 + 4) * 60000 = 97440000, plus 5000 and 678 makes 97445678. Earlier dates
        // work too: 1969-12-31 23:59:59 has days = -1 and gives -1000.
        const qint64 days = QDate(year, month, day).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
        const qint64 msecs = ((days * 24 + hour) * 60 + minute) * 60'000 + qint64(second) * 1000 + millis;
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    }

    const Statement &m_row;
    sqlite3_stmt *m_stmt;
    int m_index;
    const char *m_column;
    int m_type;
};

} // namespace

std::optional<QString> RecordBatchReader::TextPool::find(const char *utf8, int size) const
{
    // Compares the undecoded bytes, so a hit costs no UTF-8 conversion. A linear scan is enough
    // because the pool holds at most kCapacity texts.
    for (const auto &[bytes, text] : m_texts) {
        if (bytes.size() == size && std::memcmp(bytes.constData(), utf8, size_t(size)) == 0)
            return text;
    }
    return std::nullopt;
}

void RecordBatchReader::TextPool::add(const char *utf8, int size, const QString &text)
{
    if (m_full)
        return;
    // The 33rd distinct text ends pooling for this column: the list is emptied, find() then scans
    // nothing and add() returns at once. Strings already handed out hold their own references and
    // stay valid.
    if (m_texts.size() == kCapacity) {
        m_full = true;
        m_texts.clear(); // not a low-cardinality column after all
        return;
    }
    m_texts.emplace_back(QByteArray(utf8, size), text);
}

// Only keeps the reference. Columns are looked up by the first read of each record kind, so a
// statement for highlights need not have the media columns.
RecordBatchReader::RecordBatchReader(const Statement &statement) : m_statement(statement) {}

void RecordBatchReader::resolveMediaColumns()
{
    if (!m_mediaColumns.empty())
        return;
    for (const char *column : kMediaColumns)
        m_mediaColumns.push_back(m_statement.columnIndex(QString::fromLatin1(column)));
    // Must happen before readMediaItem() takes addresses into m_pools. The vector is not resized
    // again, so those addresses stay good during the read.
    m_pools.resize(MediaColumnCount);
}

void RecordBatchReader::resolveHighlightColumns()
{
    if (!m_highlightColumns.empty())
        return;
    for (const char *column : kHighlightColumns)
        m_highlightColumns.push_back(m_statement.columnIndex(QString::fromLatin1(column)));
}

QByteArrayView RecordBatchReader::mediaItemIdBytes()
{
    resolveMediaColumns();
    // The Cell is gone when this returns, but the view points into SQLite's memory for the row,
    // not into the Cell.
    return Cell(m_statement, m_mediaColumns[Id], kMediaColumns[Id]).bytes();
}

QByteArrayView RecordBatchReader::highlightClipIdBytes()
{
    resolveHighlightColumns();
    return Cell(m_statement, m_highlightColumns[1], kHighlightColumns[1]).bytes();
}

void RecordBatchReader::readMediaItem(MediaItem &m, const QString &id)
{
    resolveMediaColumns();
    const auto cell = [this](MediaColumn c) { return Cell(m_statement, m_mediaColumns[c], kMediaColumns[c]); };
    const auto pool = [this](MediaColumn c) { return &m_pools[c]; };
    // The test is for a null id, which means none was given. With an id handed in, the row's own
    // id column is neither read nor checked here, so the caller must have compared it.
    m.id = id.isNull() ? cell(Id).text() : id;
    m.filename = cell(Filename).text();
    m.relativePath = cell(RelativePath).text();
    m.fileHash = cell(FileHash).text();
    m.fileSize = cell(FileSize).integer();
    m.width = cell(Width).optionalInteger();
    m.height = cell(Height).optionalInteger();
    m.durationSeconds = cell(DurationSeconds).optionalReal();
    m.capturedAt = cell(CapturedAt).optionalDate();
    m.importedAt = cell(ImportedAt).date();
    m.description = cell(Description).text();
    m.name = cell(Name).text();
    m.cameraMake = cell(CameraMake).optionalText(pool(CameraMake));
    m.cameraModel = cell(CameraModel).optionalText(pool(CameraModel));
    m.lensModel = cell(LensModel).optionalText(pool(LensModel));
    m.videoCodec = cell(VideoCodec).optionalText(pool(VideoCodec));
    m.frameRate = cell(FrameRate).optionalReal();
    m.sourceItemId = cell(SourceItemId).optionalText();
    m.isHDR = cell(IsHDR).optionalBoolean();
    m.audioChannels = cell(AudioChannels).optionalInteger();
    m.audioSpatial = cell(AudioSpatial).optionalBoolean();
    // Pooled like the camera columns, but required: a NULL status fails, whereas a NULL camera
    // gives an empty optional.
    m.status = cell(Status).text(pool(Status));
    m.aiState = cell(AIState).optionalText(pool(AIState));
    m.aiError = cell(AIError).optionalText();
}

Highlight RecordBatchReader::highlight(const QString &clipId)
{
    resolveHighlightColumns();
    const auto cell = [this](int c) { return Cell(m_statement, m_highlightColumns[size_t(c)], kHighlightColumns[c]); };
    Highlight h;
    h.id = cell(0).text();
    // As with the media id, a clip id handed in replaces the column without a check.
    h.clipId = clipId.isNull() ? cell(1).text() : clipId;
    h.name = cell(2).text();
    h.inSeconds = cell(3).real();
    h.outSeconds = cell(4).real();
    h.sortIndex = cell(5).integer();
    h.createdAt = cell(6).date();
    return h;
}

} // namespace frondel
