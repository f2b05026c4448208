#pragma once
// The interface of everything that turns texts into vectors for meaning
// search: the sentence model, the word vectors and the hashed bag of words.
// The vector index and the embedding indexer work with any of them.
//
// Vectors are 32-bit floats of one length per embedder, each of unit length
// or all zeros. `modelID` names the model and its version; it is stored
// beside every vector so that vectors of different models are never
// compared.
//
// Threads: the properties may be read on any thread. prepare() and embed()
// return at once; the work runs off the calling thread (a model embedder
// serves one request at a time on its own serial executor, so a query waits
// behind a running batch) and `done` runs on the GUI thread, or is dropped
// when `context` (an object of the GUI thread) is destroyed first. Failures
// arrive as the Result's error: EmbedderError, whose description the indexer
// shows as its unavailable status. The embedder must outlive the requests it was given;
// model embedders wait for their executor when destroyed.
#include "Support/Result.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace frondel {

using EmbeddingVector = std::vector<float>;
using EmbeddingVectors = std::vector<EmbeddingVector>;

class Embedder
{
public:
    virtual ~Embedder() = default;

    virtual QString modelID() const = 0;
    // The cosine score from which a clip counts as a meaning match.
    virtual double threshold() const = 0;
    // Whether the index scores around the mean vector of a target.
    virtual bool centers() const = 0;

    // Loads what the embedder needs; may be called any number of times and
    // finishes at once when everything is loaded.
    virtual void prepare(QObject *context, std::function<void(Result<void>)> done) = 0;
    // One vector per text, in the order of `texts`.
    virtual void embed(const QStringList &texts, QObject *context,
                       std::function<void(Result<EmbeddingVectors>)> done) = 0;
};

} // namespace frondel
