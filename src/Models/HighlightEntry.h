#pragma once
// HighlightEntry: a highlight together with its clip, for the places that
// handle highlights on their own (drag out, renders, highlight rows).
// Identity is the highlight's id.
#include "Models/Highlight.h"
#include "Models/MediaItem.h"

namespace frondel {

struct HighlightEntry
{
    Highlight highlight;
    MediaItem clip;

    const QString &id() const { return highlight.id; }

    friend bool operator==(const HighlightEntry &a, const HighlightEntry &b)
    {
        return a.highlight == b.highlight && a.clip == b.clip;
    }
    friend bool operator!=(const HighlightEntry &a, const HighlightEntry &b) { return !(a == b); }
};

inline size_t qHash(const HighlightEntry &entry, size_t seed = 0)
{
    return qHash(entry.clip, qHash(entry.highlight, seed));
}

} // namespace frondel
