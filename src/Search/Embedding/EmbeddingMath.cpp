/*
 * Scales vectors to unit length and takes dot products; the vector overloads hand over to the
 * pointer ones.
 */
#include "Search/Embedding/EmbeddingMath.h"

#include <algorithm>
#include <cmath>

namespace frondel::EmbeddingMath {

void normalize(float *v, std::size_t n)
{
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += v[i] * v[i];
    // Written as a negation so that a NaN sum also returns early and leaves `v` unchanged. {3, 4}
    // sums to 25 and becomes {0.6, 0.8}.
    if (!(sum > 0))
        return;
    const float length = std::sqrt(sum);
    for (std::size_t i = 0; i < n; ++i)
        v[i] /= length;
}

std::vector<float> normalized(std::vector<float> v)
{
    normalize(v.data(), v.size());
    return v;
}

float dot(const float *a, const float *b, std::size_t n)
{
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

float dot(const std::vector<float> &a, const std::vector<float> &b)
{
    return dot(a.data(), b.data(), std::min(a.size(), b.size()));
}

} // namespace frondel::EmbeddingMath
