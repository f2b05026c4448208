#include "Models/LibraryEntry.h"

namespace frondel {

QList<ClosedRange> LibraryEntry::highlightBands() const
{
    QList<ClosedRange> bands;
    if (!clip.durationSeconds || !(*clip.durationSeconds > 0))
        return bands;
    const double d = *clip.durationSeconds;
    bands.reserve(highlights.size());
    for (const Highlight &h : highlights) {
        // Written so that a NaN quotient lands on the safe side: a bound that
        // is not below 1 becomes 1, one that is not at least 0 becomes 0.
        double s = h.inSeconds / d;
        double e = h.outSeconds / d;
        if (!(s < 1))
            s = 1;
        if (!(e < 1))
            e = 1;
        const double lower = s >= 0 ? s : 0;
        const double upper = e >= lower ? e : lower;
        bands.append({lower, upper});
    }
    return bands;
}

std::optional<ClosedRange> LibraryEntry::hoverRange() const
{
    if (highlights.isEmpty())
        return std::nullopt;
    const Highlight &first = highlights.first();
    if (!(first.inSeconds < first.outSeconds))
        return std::nullopt;
    return ClosedRange{first.inSeconds, first.outSeconds};
}

size_t qHash(const LibraryEntry &entry, size_t seed)
{
    size_t h = qHashMulti(seed, entry.clip, entry.highlights.size());
    for (const Highlight &highlight : entry.highlights)
        h = qHash(highlight, h);
    return h;
}

} // namespace frondel
