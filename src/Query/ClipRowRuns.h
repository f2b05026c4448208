#pragma once
// ClipRowRuns: the rows of a table whose rows each name a clip, copied out
// of SQLite so that what is made of them can be made later or on another
// thread (a connection serves one thread at a time).
//
// Rows are kept in runs of consecutive rows of one clip. The link and value
// tables are scanned in the order their rows were written, which is clip by
// clip, so a clip's rows almost always form one run: its id is kept once,
// and whatever is made of its rows is made once, at its final size. A clip
// whose rows come in several runs has several runs.
//
// Not thread-safe; moved to the thread that reads it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace frondel {

template <typename Row>
class ClipRowRuns
{
public:
    // Room for about `rows` rows of clips whose ids take about `idBytes`
    // bytes each, and as many runs at most, so that the blocks are not
    // copied as they grow.
    void reserve(std::size_t rows, std::size_t idBytes)
    {
        m_rows.reserve(rows);
        m_runs.reserve(rows);
        m_bytes.reserve(rows * idBytes);
    }

    // Makes the rows appended next belong to clip `id`: a new run unless
    // the last run is of that clip.
    void beginRow(std::string_view id)
    {
        if (!m_runs.empty() && id == idOf(m_runs.back()))
            return;
        m_runs.push_back({m_bytes.size(), id.size(), m_rows.size()});
        if (!id.empty()) // a NULL id has no bytes to copy
            m_bytes.append(id);
    }

    // The rows, for appending a row after beginRow().
    std::vector<Row> &rows() { return m_rows; }
    const std::vector<Row> &rows() const { return m_rows; }

    // Text copied beside the ids: appendBytes(), then bytes(start, size)
    // with the byteCount() before it.
    std::size_t byteCount() const { return m_bytes.size(); }
    void appendBytes(std::string_view bytes) { m_bytes.append(bytes); }
    std::string_view bytes(std::size_t start, std::size_t size) const
    {
        return std::string_view(m_bytes).substr(start, size);
    }

    // Calls fn(clip id, first row, end of rows) for each run that has rows.
    template <typename Fn>
    void forEachRun(Fn &&fn) const
    {
        for (std::size_t r = 0; r < m_runs.size(); ++r) {
            const std::size_t end = r + 1 < m_runs.size() ? m_runs[r + 1].firstRow : m_rows.size();
            if (end > m_runs[r].firstRow)
                fn(idOf(m_runs[r]), m_rows.data() + m_runs[r].firstRow, m_rows.data() + end);
        }
    }

private:
    struct Run
    {
        std::size_t idStart = 0, idSize = 0; // in m_bytes
        std::size_t firstRow = 0;
    };
    std::string_view idOf(const Run &run) const { return std::string_view(m_bytes).substr(run.idStart, run.idSize); }

    std::string m_bytes; // clip ids and any text copied beside them
    std::vector<Run> m_runs;
    std::vector<Row> m_rows;
};

} // namespace frondel
