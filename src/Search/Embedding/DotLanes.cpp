#include "Search/Embedding/DotLanes.h"

#include <cstring>

namespace frondel::DotLanes {

namespace {

// Four lanes in one SIMD register (SSE on x86-64, NEON on ARM). Operations
// on these vectors are element-wise IEEE single precision; without FMA in
// the baseline instruction set and with contraction off in ISO C++ mode the
// product is rounded before it is added.
typedef float Float4 __attribute__((vector_size(16)));
static_assert(kLanes == 16, "the kernel below holds four registers of four lanes");

inline Float4 load(const float *p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

void dots(const float *query, std::size_t n, const float *block, float *out)
{
    Float4 s0 = {0, 0, 0, 0};
    Float4 s1 = s0, s2 = s0, s3 = s0;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = query[i];
        const Float4 q = {x, x, x, x};
        const float *row = block + i * kLanes;
        s0 += q * load(row);
        s1 += q * load(row + 4);
        s2 += q * load(row + 8);
        s3 += q * load(row + 12);
    }
    std::memcpy(out, &s0, sizeof s0);
    std::memcpy(out + 4, &s1, sizeof s1);
    std::memcpy(out + 8, &s2, sizeof s2);
    std::memcpy(out + 12, &s3, sizeof s3);
}

} // namespace frondel::DotLanes
