#pragma once
// Dot products of one query with sixteen vectors at once, for the vector
// index. The sixteen vectors lie interleaved in one block, element by
// element: element i of vector k is block[i * kLanes + k]. A scan over the
// block then reads memory strictly in order and multiplies whole rows of
// lanes at a time.
//
// Each lane's sum still runs in element order with a rounded product and a
// rounded addition per element, exactly as EmbeddingMath::dot, so results
// are bit-for-bit the same; only the lanes are independent of each other.
// Pure; any thread.
#include <cstddef>

namespace frondel::DotLanes {

constexpr int kLanes = 16;

// out[k] = the dot product of `query` (n floats) with lane k of `block`
// (n * kLanes floats), for every k below kLanes.
void dots(const float *query, std::size_t n, const float *block, float *out);

} // namespace frondel::DotLanes
