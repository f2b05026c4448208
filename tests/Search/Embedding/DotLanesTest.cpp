/*
 * Fills vectors with random numbers from a fixed seed, lays the same values out interleaved in one
 * block, and checks that the dot products taken lane by lane equal those taken vector by vector.
 * The comparison is exact, so another order of additions within a lane can fail it.
 */
#include "Search/Embedding/DotLanes.h"
#include "Search/Embedding/EmbeddingMath.h"

#include <gtest/gtest.h>

#include <random>

using namespace frondel;

// Every lane must give exactly the element-order dot product.
TEST(DotLanesTest, LanesEqualTheElementOrderDotProductBitForBit)
{
    constexpr int kLanes = DotLanes::kLanes;
    std::mt19937 rng(11);
    std::normal_distribution<float> normal;
    for (const std::size_t n : {std::size_t(1), std::size_t(7), std::size_t(37), std::size_t(384)}) {
        std::vector<std::vector<float>> vectors(kLanes, std::vector<float>(n));
        std::vector<float> block(n * kLanes);
        for (int k = 0; k < kLanes; ++k) {
            for (std::size_t i = 0; i < n; ++i) {
                vectors[std::size_t(k)][i] = normal(rng);
                // The lanes lie side by side: all first elements come first, then all second ones.
                block[i * kLanes + std::size_t(k)] = vectors[std::size_t(k)][i];
            }
        }
        std::vector<float> query(n);
        for (float &x : query)
            x = normal(rng);
        float out[kLanes];
        DotLanes::dots(query.data(), n, block.data(), out);
        for (int k = 0; k < kLanes; ++k)
            EXPECT_EQ(out[k], EmbeddingMath::dot(query, vectors[std::size_t(k)])) << "n=" << n << " k=" << k;
    }
}
