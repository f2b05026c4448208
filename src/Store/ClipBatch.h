#pragma once
// ClipBatch: what a selection of clips holds, as the status menus, the
// inspector and the AI buttons need it before they act.
//
// A plain value, compared set by set. `draftable` and `withAI` split `all`
// between them (an AI request waiting or running, or not); `notReady`,
// `failed` and `statuses` are independent of that split. Stored texts that
// name no case are read leniently, because the command-line tool shares the
// database: an unknown status counts as New (and as not ready), an unknown
// AI state as no request.
#include "Models/ClipStatus.h"
#include "Models/MediaItem.h"
#include "Query/EntryList.h"

#include <QList>
#include <QSet>
#include <QString>

namespace frondel {

struct ClipBatch
{
    QSet<QString> all;       // every clip of the batch
    QSet<QString> draftable; // no AI request waiting or running
    QSet<QString> notReady;  // status other than Ready
    QSet<QString> withAI;    // aiState "queued" or "processing"
    QSet<QString> failed;    // aiError present, whatever its text (even empty)
    QSet<ClipStatus> statuses;

    ClipBatch() = default;
    // The summary of these records. Pure.
    explicit ClipBatch(const QList<MediaItem> &clips);
    // The same of the entries' clips, with no copy of their records (a
    // whole library's selection is summed up off the GUI thread). A set
    // that holds every clip is `all` itself, shared, so only the sets that
    // tell the clips apart are built. Pure.
    explicit ClipBatch(const EntryList &entries);
    // The same, where `ids` are the ids of exactly these entries (a whole
    // selection's, all listed): `all` shares them rather than being built.
    ClipBatch(const EntryList &entries, const QSet<QString> &ids);

    bool isEmpty() const { return all.isEmpty(); }

    friend bool operator==(const ClipBatch &, const ClipBatch &) = default;

private:
    void add(const MediaItem &clip);
    void summarize(const EntryList &entries, const QSet<QString> *ids);
};

} // namespace frondel
