#pragma once
// FileFacts: one fact about each file (its keyframe spacing, whether it is
// worth a player) worked out once and kept for the process, so a clip
// hovered or skimmed again is not read again. Keyed by the path together
// with the file's size and time of change: a file rewritten by a trim or
// split is asked again.
//
// Any thread: guarded by its own mutex. The work runs outside the lock, so
// two threads asking about one file at once may both work it out (the
// answer is the same). At most kLimit files are kept; past that the list
// starts again.
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <mutex>

namespace frondel {

template <typename T>
class FileFacts
{
public:
    static constexpr qsizetype kLimit = 4096;

    // The kept fact of `path`, or `work(path)` (kept for next time). Reads
    // the file's size and time of change: call it off the GUI thread.
    template <typename Work>
    T get(const QString &path, Work work)
    {
        const QFileInfo info(path);
        const qint64 bytes = info.size();
        const QDateTime changed = info.lastModified();
        {
            const std::lock_guard lock(m_mutex);
            const auto found = m_known.constFind(path);
            if (found != m_known.cend() && found->bytes == bytes && found->changed == changed)
                return found->value;
        }
        T value = work(path);
        const std::lock_guard lock(m_mutex);
        if (m_known.size() >= kLimit)
            m_known.clear();
        m_known.insert(path, Known{bytes, changed, value});
        return value;
    }

private:
    struct Known
    {
        qint64 bytes = 0;
        QDateTime changed;
        T value;
    };
    std::mutex m_mutex;
    QHash<QString, Known> m_known; // guarded by m_mutex
};

} // namespace frondel
