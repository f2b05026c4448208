#include "Store/ClipBatch.h"

#include "Models/AIState.h"

namespace frondel {

ClipBatch::ClipBatch(const QList<MediaItem> &clips)
{
    for (const MediaItem &clip : clips)
        add(clip);
}

ClipBatch::ClipBatch(const EntryList &entries)
{
    all.reserve(entries.size());
    for (const LibraryEntry &entry : entries)
        add(entry.clip);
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
