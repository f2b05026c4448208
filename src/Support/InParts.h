#pragma once
// One pass over a large input, split over the machine's cores.
//
// partsFor() says how many parts a pass over `count` items takes: one
// below `splitAt` (threads cost more than they save there), else as many as
// the machine has cores, at most `most`. inParts() runs `part(i)` for every
// i in [0, parts): the first on the calling thread, each other on a thread
// of its own, and gives back their results in part order. What a part
// throws reaches the caller once every part has ended.
//
// For const reads of shared data (each part writing only its own output):
// the parts run at the same time, with no lock between them.
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <future>
#include <type_traits>
#include <vector>

namespace frondel {

inline int partsFor(qsizetype count, qsizetype splitAt, int most)
{
    return count < splitAt ? 1 : std::clamp(QThread::idealThreadCount(), 1, most);
}

template <typename Part>
auto inParts(int parts, Part &&part) -> std::vector<std::invoke_result_t<Part &, int>>
{
    using Value = std::invoke_result_t<Part &, int>;
    // A future of std::async waits for its thread when it goes: a throw
    // leaves no part running.
    std::vector<std::future<Value>> others;
    others.reserve(size_t(std::max(parts - 1, 0)));
    for (int i = 1; i < parts; ++i)
        others.push_back(std::async(std::launch::async, [&part, i]() { return part(i); }));
    std::vector<Value> results;
    results.reserve(size_t(std::max(parts, 1)));
    results.push_back(part(0));
    for (std::future<Value> &other : others)
        results.push_back(other.get());
    return results;
}

} // namespace frondel
