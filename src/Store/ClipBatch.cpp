/*
 * Sums up clips into sets of ids by two routes that must agree: a list of records goes clip by
 * clip through add(), while an entry list goes through summarize(), which marks and counts first
 * and builds the sets afterwards. Both routes apply the same tests to a clip, so a change to a
 * test in one belongs in the other.
 */
#include "Store/ClipBatch.h"

#include "Models/AIState.h"

#include <vector>

namespace frondel {

ClipBatch::ClipBatch(const QList<MediaItem> &clips)
{
    for (const MediaItem &clip : clips)
        add(clip);
}

ClipBatch::ClipBatch(const EntryList &entries)
{
    summarize(entries, nullptr);
}

ClipBatch::ClipBatch(const EntryList &entries, const QSet<QString> &ids)
{
    summarize(entries, &ids);
}

void ClipBatch::summarize(const EntryList &entries, const QSet<QString> *ids)
{
    // One pass marks each clip; then each set is built from the marks
    // unless it holds no clip or every clip.
    enum Mark : quint8 { NotReady = 1, WithAI = 2, Failed = 4 };
    std::vector<quint8> marks;
    marks.reserve(entries.size());
    qsizetype notReadyCount = 0, withAICount = 0, failedCount = 0;
    for (const LibraryEntry &entry : entries) {
        const MediaItem &clip = entry.clip;
        quint8 mark = 0;
        const std::optional<ClipStatus> status = fromRaw<ClipStatus>(clip.status);
        statuses.insert(status.value_or(ClipStatus::New));
        // An empty optional differs from Ready, so unknown text lands here too.
        if (status != ClipStatus::Ready) {
            mark |= NotReady;
            ++notReadyCount;
        }
        // Any AIState case means a request is waiting or running.
        if (clip.aiState && fromRaw<AIState>(*clip.aiState)) {
            mark |= WithAI;
            ++withAICount;
        }
        if (clip.aiError) {
            mark |= Failed;
            ++failedCount;
        }
        marks.push_back(mark);
    }
    // Filled before part() runs, which hands out copies of it.
    if (ids) {
        all = *ids;
    } else {
        all.reserve(entries.size());
        for (const LibraryEntry &entry : entries)
            all.insert(entry.clip.id);
    }
    const qsizetype count = entries.size();
    // `size` must be the number of entries whose bit equals `marked`, since 0 and `count` skip the
    // scan. With 5 entries, 2 of them WithAI, draftable asks for the clear bit with size 3 and
    // scans; with none WithAI, size is 5 and it shares `all`.
    const auto part = [&](quint8 bit, bool marked, qsizetype size) {
        if (size == 0)
            return QSet<QString>();
        if (size == count)
            return all;
        QSet<QString> ofPart;
        ofPart.reserve(size);
        for (qsizetype i = 0; i < count; ++i) {
            // marks[i] belongs to entries.at(i), as the first pass pushed one mark per entry.
            if (bool(marks[i] & bit) == marked)
                ofPart.insert(entries.at(i).clip.id);
        }
        return ofPart;
    };
    notReady = part(NotReady, true, notReadyCount);
    withAI = part(WithAI, true, withAICount);
    draftable = part(WithAI, false, count - withAICount);
    failed = part(Failed, true, failedCount);
}

void ClipBatch::add(const MediaItem &clip)
{
    all.insert(clip.id);
    const std::optional<ClipStatus> status = fromRaw<ClipStatus>(clip.status);
    statuses.insert(status.value_or(ClipStatus::New));
    if (status != ClipStatus::Ready)
        notReady.insert(clip.id);
    // Any AIState case means a request is waiting or running.
    if (clip.aiState && fromRaw<AIState>(*clip.aiState))
        withAI.insert(clip.id);
    else
        draftable.insert(clip.id);
    if (clip.aiError)
        failed.insert(clip.id);
}

} // namespace frondel
