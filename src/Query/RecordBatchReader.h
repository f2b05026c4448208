#pragma once
// RecordBatchReader: decodes MediaItem and Highlight rows of one statement
// that returns many of them (a listing of a whole library), with the record
// layer's strict rules (MediaItem::fromRow, Highlight::fromRow) but without
// their per-value costs: column positions are looked up once per statement,
// values are read straight from SQLite, and dates in the stored form
// "yyyy-MM-dd HH:mm:ss.SSS" are parsed without a format parser (any other
// text goes through parseDatabaseDate, so the result is the same).
//
// A NULL in a required column, a value of the wrong storage class or a date
// that is no date throws DatabaseError naming the column, as the records
// do. Borrowed: the statement must outlive the reader; the statement's
// thread only.
#include "Database/Statement.h"
#include "Models/Highlight.h"
#include "Models/MediaItem.h"

#include <QByteArrayView>
#include <optional>
#include <utility>
#include <vector>

namespace frondel {

class RecordBatchReader
{
public:
    // The statement must select every column of the record it is asked to
    // read, by its own name (MediaItem::selectSql(), Highlight::selectSql()).
    explicit RecordBatchReader(const Statement &statement);

    // The UTF-8 bytes of the current row's clip id (valid until the next
    // step), for a caller that checks a row before decoding the rest. It may
    // then hand in an equal id it already holds, so that the record shares
    // that string instead of making another.
    QByteArrayView mediaItemIdBytes();
    // Writes the row over every field of `into`: a record already in its
    // place in a list, so that it is not built elsewhere and moved there.
    void readMediaItem(MediaItem &into, const QString &id = QString());

    // Likewise for a highlight's clip id.
    QByteArrayView highlightClipIdBytes();
    Highlight highlight(const QString &clipId = QString());

private:
    // Repeated texts of a low-cardinality column (status, camera, codec)
    // share one QString: a whole library's rows then allocate a handful of
    // strings for these columns instead of one per row.
    class TextPool
    {
    public:
        std::optional<QString> find(const char *utf8, int size) const;
        void add(const char *utf8, int size, const QString &text);

    private:
        static constexpr size_t kCapacity = 32; // past this the column is left alone
        std::vector<std::pair<QByteArray, QString>> m_texts;
        bool m_full = false;
    };

    void resolveMediaColumns();
    void resolveHighlightColumns();

    const Statement &m_statement;
    // Positions of the record's columns, resolved on first use.
    std::vector<int> m_mediaColumns;
    std::vector<int> m_highlightColumns;
    std::vector<TextPool> m_pools; // one per MediaItem column; used for the few pooled ones
};

} // namespace frondel
