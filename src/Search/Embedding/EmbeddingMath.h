#pragma once
// The two vector functions every embedder and the vector index share. Both
// work in single precision and in element order, so every caller rounds the
// same way.
#include <cstddef>
#include <vector>

namespace frondel::EmbeddingMath {

// `v` scaled to unit length; an empty or all-zero vector comes back as it is.
std::vector<float> normalized(std::vector<float> v);
// Normalises in place (same rule).
void normalize(float *v, std::size_t n);

// The dot product over the shorter of the two lengths; 0 when either is
// empty.
float dot(const std::vector<float> &a, const std::vector<float> &b);
float dot(const float *a, const float *b, std::size_t n);

} // namespace frondel::EmbeddingMath
