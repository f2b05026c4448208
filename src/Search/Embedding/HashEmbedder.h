#pragma once
// HashEmbedder: meaning search without a model. A text's vector is its
// bag of words hashed into 4096 slots (32-bit FNV-1a of each distinct
// word's UTF-8, low 12 bits), normalised. Needs nothing, never fails; used
// by tests and as the store's choice when told to avoid models.
//
// A value type. vector() is pure; embed() runs on the work pool.
#include "Search/Embedding/Embedder.h"

namespace frondel {

class HashEmbedder final : public Embedder
{
public:
    static constexpr int kDimension = 4096;
    static constexpr quint32 kOffsetBasis = 0x811C9DC5u;
    static constexpr quint32 kPrime = 0x01000193u;

    HashEmbedder(QString modelID = QStringLiteral("hash-words/1"), double threshold = 0.5, bool centers = false)
        : m_modelID(std::move(modelID)), m_threshold(threshold), m_centers(centers)
    {
    }

    QString modelID() const override { return m_modelID; }
    double threshold() const override { return m_threshold; }
    bool centers() const override { return m_centers; }

    // Does nothing; never fails.
    void prepare(QObject *context, std::function<void(Result<void>)> done) override;
    // vector() of every text; never fails.
    void embed(const QStringList &texts, QObject *context,
               std::function<void(Result<EmbeddingVectors>)> done) override;

    // The hashed vector of one text: 4096 zeros when it has no words.
    static EmbeddingVector vector(const QString &text);
    static quint32 fnv1a(const QByteArray &bytes);

private:
    QString m_modelID;
    double m_threshold;
    bool m_centers;
};

} // namespace frondel
