/*
 * Turns each text into a normalised word-count vector by hashing its words to slots; the work runs
 * on workPool() and the outcome goes to `done`.
 */
#include "Search/Embedding/HashEmbedder.h"

#include "Search/Embedding/EmbeddingMath.h"
#include "Search/Embedding/SerialExecutor.h"
#include "Search/FuzzyIndex.h"
#include "Support/WorkPool.h"

namespace frondel {

quint32 HashEmbedder::fnv1a(const QByteArray &bytes)
{
    quint32 hash = kOffsetBasis;
    for (const char byte : bytes) {
        // Goes through quint8 because char may be signed: 0xC3 would otherwise widen to 0xFFFFFFC3
        // and disturb the high bits.
        hash ^= quint32(quint8(byte));
        hash *= kPrime;
    }
    return hash;
}

EmbeddingVector HashEmbedder::vector(const QString &text)
{
    EmbeddingVector v(kDimension, 0.0f);
    // 4096 is a power of two, so masking with 0xFFF is the hash modulo 4096. Words that collide
    // add up in one slot.
    for (const QString &token : FuzzyIndex::tokens(text))
        v[fnv1a(token.toUtf8()) & quint32(kDimension - 1)] += 1.0f;
    return EmbeddingMath::normalized(std::move(v));
}

void HashEmbedder::prepare(QObject *context, std::function<void(Result<void>)> done)
{
    runOffThread<void>(workPool(), context, [] {}, std::move(done));
}

void HashEmbedder::embed(const QStringList &texts, QObject *context,
                         std::function<void(Result<EmbeddingVectors>)> done)
{
    // Captures only the texts: the task owes nothing to this embedder's life.
    runOffThread<EmbeddingVectors>(
        workPool(), context,
        [texts] {
            EmbeddingVectors vectors;
            vectors.reserve(std::size_t(texts.size()));
            for (const QString &text : texts)
                vectors.push_back(vector(text));
            return vectors;
        },
        std::move(done));
}

} // namespace frondel
