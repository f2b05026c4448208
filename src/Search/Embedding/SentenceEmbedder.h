#pragma once
// SentenceEmbedder: the MiniLM sentence model, run on the machine with ONNX
// Runtime and fed by the WordPiece tokenizer. Files in the resources folder:
// MiniLM.onnx (the model) and MiniLMVocab.txt (its vocabulary).
//
// Two graph forms are accepted:
//   - ours: inputs "input_ids" and "attention_mask", output "embedding", the
//     pooled sentence vector (all its elements, in order);
//   - the common export: also "token_type_ids" (all zeros here), output
//     "last_hidden_state" [1, tokens, hidden], mean-pooled over the mask.
// Inputs are 32- or 64-bit integer tensors of shape [1, tokens].
//
// The model's contract is 128 positions: [CLS], the pieces, [SEP], padding.
// Padding only costs work: the mask hides it from attention and pooling.
// So when the graph's token axis is dynamic, only the real tokens are run
// (the same masked mean, for a fraction of the work); a graph fixed at 128
// positions gets the padded input.
//
// The model and tokenizer load on first use (prepare(), or embed(), which
// always prepares first) and stay for the life of the process; a failed load
// is tried again by the next call. Failures: EmbedderError ModelUnavailable
// when a file is missing or the graph does not have the inputs and output
// above; ModelFailed with ONNX Runtime's message when it cannot load or run
// the model; FileUnreadable when the vocabulary cannot be read.
//
// Threads: the async calls run one at a time on the embedder's serial
// executor. prepareNow() and embedNow() do the same work on the caller's
// thread, serialised with the executor by a mutex.
#include "Search/Embedding/Embedder.h"
#include "Search/Embedding/SerialExecutor.h"
#include "Search/Embedding/WordPieceTokenizer.h"

#include <memory>
#include <mutex>
#include <optional>

namespace frondel {

class SentenceEmbedder final : public Embedder
{
public:
    static constexpr int kSequenceLength = 128;
    static constexpr const char *kModelFile = "MiniLM.onnx";
    static constexpr const char *kVocabularyFile = "MiniLMVocab.txt";

    enum class Padding {
        TrimWhenAllowed, // run only the real tokens when the graph allows it
        Always,          // always run all 128 positions
    };

    // The files of the resources folder.
    SentenceEmbedder();
    SentenceEmbedder(const QString &modelPath, const QString &vocabularyPath,
                     Padding padding = Padding::TrimWhenAllowed);
    ~SentenceEmbedder() override;

    // Whether the resources folder holds both files.
    static bool isBundled();

    QString modelID() const override { return QStringLiteral("minilm-l6-v2/1"); }
    double threshold() const override { return 0.33; }
    bool centers() const override { return false; }

    void prepare(QObject *context, std::function<void(Result<void>)> done) override;
    void embed(const QStringList &texts, QObject *context,
               std::function<void(Result<EmbeddingVectors>)> done) override;

    void prepareNow();
    EmbeddingVectors embedNow(const QStringList &texts);

    // Whether the loaded graph runs on the real tokens only (false before a
    // successful prepare).
    bool runsUnpadded();

private:
    struct Model;
    void prepareLocked();
    EmbeddingVector embedOne(const QString &text);

    QString m_modelPath;
    QString m_vocabularyPath;
    Padding m_padding;

    std::mutex m_mutex; // guards the two below
    std::unique_ptr<Model> m_model;
    std::optional<WordPieceTokenizer> m_tokenizer;

    SerialExecutor m_executor; // last: destroyed first, waiting for tasks that use the members above
};

} // namespace frondel
