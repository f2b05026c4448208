#pragma once
// WordVectorEmbedder: a text's vector is the mean of its words' vectors
// (the words of FuzzyIndex::tokens), normalised. The word vectors are the
// English vectors that the build trains from WordNet's glosses with
// fastText and places in the resources folder:
//   WordVectors.vec  fastText text format: a "count dimension" header line,
//                    then one "word v1 ... vd" line per word;
//   WordVectors.id   the model id, "nl-words-en/<dimension>@<revision>";
//   WordVectors.bin  optional: the same vectors in the binary form the build
//                    writes beside the .vec (WordVectorFile.h).
// Without the .vec and the .id (or with an id of another form) the model id
// is "nl-words-en/none" and every call fails with ModelUnavailable.
//
// The id is read when the embedder is created; the vectors are opened on the
// embedder's own serial executor by the first prepare() or embed(), off the
// GUI thread, and kept for the life of the process. When the .bin beside
// the .vec (the .vec's path with ".bin" for ".vec") is well formed, of the
// id's dimension and written from the .vec as it is now, it is mapped
// read-only: no table on the heap, and only the pages of the words looked up
// become resident. Otherwise the .vec (tens of MB of text) is parsed onto
// the heap. Both give the same floats, bit for bit, and so the same vectors.
// A .vec that turns out unreadable fails that call and every later one with
// ModelUnavailable (it is not read again).
//
// Threads: the async calls run on the serial executor. prepareNow() and
// embedNow() are the same work on the caller's thread, serialised with the
// executor by a mutex (tests and benchmarks use them).
#include "Search/Embedding/Embedder.h"
#include "Search/Embedding/SerialExecutor.h"

#include <memory>
#include <mutex>
#include <optional>

namespace frondel {

class WordVectorEmbedder final : public Embedder
{
public:
    static constexpr double kThreshold = 0.4;
    static constexpr const char *kVectorsFile = "WordVectors.vec";
    static constexpr const char *kModelIdFile = "WordVectors.id";

    // The files of the resources folder.
    WordVectorEmbedder();
    WordVectorEmbedder(const QString &vectorsPath, const QString &modelIdPath);
    ~WordVectorEmbedder() override;

    QString modelID() const override { return m_modelID; }
    double threshold() const override { return kThreshold; }
    bool centers() const override { return true; }
    // False when the model id ends in "none".
    bool hasModel() const { return m_dimension.has_value(); }

    void prepare(QObject *context, std::function<void(Result<void>)> done) override;
    void embed(const QStringList &texts, QObject *context,
               std::function<void(Result<EmbeddingVectors>)> done) override;

    // Throw EmbedderError (ModelUnavailable).
    void prepareNow();
    EmbeddingVectors embedNow(const QStringList &texts);

private:
    struct Vectors;
    void loadLocked();

    QString m_vectorsPath;
    QString m_modelID;
    std::optional<int> m_dimension; // from the model id; none without a model

    std::mutex m_mutex; // guards the two below
    std::unique_ptr<Vectors> m_vectors;
    bool m_loadFailed = false;

    SerialExecutor m_executor; // last: destroyed first, waiting for tasks that use the members above
};

} // namespace frondel
