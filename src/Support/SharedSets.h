#pragma once
// Sets of ids that many holders share: a write's clips, a selection, the
// clips marked for a re-read. Qt's sets are implicitly shared, so handing a
// whole library's ids from one holder to the next costs a reference, as
// long as nobody inserts them one by one.
#include <QSet>

namespace frondel {

// Adds `more` to `into`. An empty `into` takes a share of `more` instead of
// a copy of each element: marking a hundred thousand clips costs nothing
// when nothing was marked before.
template <typename T>
void uniteShared(QSet<T> &into, const QSet<T> &more)
{
    if (into.isEmpty())
        into = more;
    else
        into.unite(more);
}

} // namespace frondel
