#pragma once
// LibraryEntry: a clip with its highlights (in sortIndex order), the unit the
// browser, grid, table, inspector and page window show. Identity is the
// clip's id; equality covers the clip and the highlight list in order.
#include "Models/Highlight.h"
#include "Models/MediaItem.h"

#include <QList>
#include <optional>

namespace frondel {

// A closed range [lower, upper] of doubles.
struct ClosedRange
{
    double lower = 0;
    double upper = 0;
    friend bool operator==(const ClosedRange &a, const ClosedRange &b)
    {
        return a.lower == b.lower && a.upper == b.upper;
    }
    friend bool operator!=(const ClosedRange &a, const ClosedRange &b) { return !(a == b); }
};

struct LibraryEntry
{
    MediaItem clip;
    QList<Highlight> highlights;

    const QString &id() const { return clip.id; }
    std::optional<MediaItem::Orientation> orientation() const { return clip.orientation(); }
    // One band per highlight, as fractions of the clip's duration clamped to
    // [0, 1] (a band never runs backwards); empty without a positive duration.
    QList<ClosedRange> highlightBands() const;
    // The first highlight's range in seconds when it is a proper range
    // (in < out), unclamped; nothing otherwise.
    std::optional<ClosedRange> hoverRange() const;

    friend bool operator==(const LibraryEntry &a, const LibraryEntry &b)
    {
        return a.clip == b.clip && a.highlights == b.highlights;
    }
    friend bool operator!=(const LibraryEntry &a, const LibraryEntry &b) { return !(a == b); }
};

size_t qHash(const LibraryEntry &entry, size_t seed = 0);

} // namespace frondel
