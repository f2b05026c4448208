/*
 * Turns texts into normalised vectors by running an ONNX graph over WordPiece token ids. The
 * asynchronous calls queue on the serial executor and end in the same blocking methods that
 * callers can use directly; those take the mutex, load whatever is still absent, and embedNow()
 * then runs the graph once per text. What the loader learns about the graph (input order and
 * types, chosen output, open length) is kept beside the session and steers how tensors are built
 * and the output is read. ONNX Runtime's exceptions are converted to EmbedderError before they
 * leave.
 */
#include "Search/Embedding/SentenceEmbedder.h"

#include "Search/Embedding/EmbedderError.h"
#include "Search/Embedding/EmbeddingMath.h"
#include "Support/Resources.h"

#include <QFileInfo>
#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <string>
#include <vector>

namespace frondel {

namespace {

const char *const kInputIds = "input_ids";
const char *const kAttentionMask = "attention_mask";
const char *const kTokenTypeIds = "token_type_ids";
const char *const kEmbeddingOutput = "embedding";
const char *const kHiddenStateOutput = "last_hidden_state";

Ort::Env &environment()
{
    // One environment per process; ONNX Runtime's own log stays quiet below
    // errors, which reach us as exceptions anyway.
    static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "frondel");
    return env;
}

EmbedderError modelFailed(const Ort::Exception &e)
{
    return EmbedderError(EmbedderError::Kind::ModelFailed, QString::fromUtf8(e.what()),
                         QStringLiteral("ONNX Runtime error %1").arg(int(e.GetOrtErrorCode())));
}

// Borrows kind and description from modelUnavailable(), so an unusable graph is reported like a
// missing file and differs only in the detail `why`.
EmbedderError unsuitableGraph(const QString &why)
{
    EmbedderError missing = EmbedderError::modelUnavailable();
    return EmbedderError(missing.kind(), missing.description(), why);
}

} // namespace

struct SentenceEmbedder::Model
{
    enum class Output { Embedding, HiddenState };
    struct Input
    {
        std::string name;
        ONNXTensorElementDataType type;
    };

    Ort::Session session{nullptr};
    std::vector<Input> inputs; // in the graph's order
    std::string outputName;
    Output output = Output::Embedding;
    bool dynamicLength = false;
};

SentenceEmbedder::SentenceEmbedder()
    : SentenceEmbedder(resourcePath(QString::fromLatin1(kModelFile)), resourcePath(QString::fromLatin1(kVocabularyFile)))
{
}

SentenceEmbedder::SentenceEmbedder(const QString &modelPath, const QString &vocabularyPath, Padding padding)
    : m_modelPath(modelPath), m_vocabularyPath(vocabularyPath), m_padding(padding)
{
}

// Defined here, where Model is complete, because unique_ptr needs the full type to delete it.
SentenceEmbedder::~SentenceEmbedder() = default;

bool SentenceEmbedder::isBundled()
{
    return QFileInfo(resourcePath(QString::fromLatin1(kModelFile))).isFile() &&
           QFileInfo(resourcePath(QString::fromLatin1(kVocabularyFile))).isFile();
}

// Loads whichever of the two parts is still absent. It takes no lock itself: prepareNow() and
// embedNow() already hold m_mutex, and std::mutex is not recursive, so it must not be locked again
// here.
void SentenceEmbedder::prepareLocked()
{
    if (m_model && m_tokenizer)
        return;
    // Both files must be present even when the model is already in memory, as it is after a
    // vocabulary failure.
    if (!QFileInfo(m_modelPath).isFile() || !QFileInfo(m_vocabularyPath).isFile())
        throw EmbedderError::modelUnavailable();

    if (!m_model) {
        // Filled as a local and handed to m_model only after the checks have passed, so a throw on
        // the way discards the half-read model and the next call starts over.
        auto model = std::make_unique<Model>();
        try {
            Ort::SessionOptions options;
            options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
            model->session = Ort::Session(environment(), m_modelPath.toStdString().c_str(), options);

            Ort::AllocatorWithDefaultOptions allocator;
            bool hasIds = false;
            bool hasMask = false;
            bool allDynamic = true;
            for (size_t i = 0; i < model->session.GetInputCount(); ++i) {
                const std::string name = model->session.GetInputNameAllocated(i, allocator).get();
                const Ort::TypeInfo type = model->session.GetInputTypeInfo(i);
                if (type.GetONNXType() != ONNX_TYPE_TENSOR)
                    throw unsuitableGraph(QStringLiteral("input %1 is not a tensor").arg(QString::fromStdString(name)));
                const auto tensor = type.GetTensorTypeAndShapeInfo();
                const ONNXTensorElementDataType element = tensor.GetElementType();
                const std::vector<int64_t> shape = tensor.GetShape();
                const bool known = name == kInputIds || name == kAttentionMask || name == kTokenTypeIds;
                const bool integer = element == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32 ||
                                     element == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;
                if (!known || !integer || shape.size() != 2)
                    throw unsuitableGraph(
                        QStringLiteral("unexpected input %1").arg(QString::fromStdString(name)));
                hasIds = hasIds || name == kInputIds;
                hasMask = hasMask || name == kAttentionMask;
                // ONNX Runtime gives -1 for an open dimension. One input fixed at [1, 128] is
                // enough to make this false, and then every input gets 128 positions, since
                // embedOne() uses one length for all.
                allDynamic = allDynamic && shape[1] < 0;
                model->inputs.push_back(Model::Input{name, element});
            }
            if (!hasIds || !hasMask)
                throw unsuitableGraph(QStringLiteral("input_ids or attention_mask missing"));
            model->dynamicLength = allDynamic;

            std::optional<std::string> embedding;
            std::optional<std::string> hidden;
            for (size_t i = 0; i < model->session.GetOutputCount(); ++i) {
                const std::string name = model->session.GetOutputNameAllocated(i, allocator).get();
                if (name == kEmbeddingOutput)
                    embedding = name;
                else if (name == kHiddenStateOutput)
                    hidden = name;
            }
            // The pooled output wins when a graph offers both, whatever their order, which saves
            // the averaging in embedOne().
            if (embedding) {
                model->outputName = *embedding;
                model->output = Model::Output::Embedding;
            } else if (hidden) {
                model->outputName = *hidden;
                model->output = Model::Output::HiddenState;
            } else {
                throw unsuitableGraph(QStringLiteral("no embedding or last_hidden_state output"));
            }
        } catch (const Ort::Exception &e) {
            throw modelFailed(e);
        }
        m_model = std::move(model);
    }

    // A failure here leaves the model loaded; the next call reads the
    // vocabulary again.
    m_tokenizer = WordPieceTokenizer::fromFile(m_vocabularyPath);
}

// Runs the graph on one text as a batch of one. Needs m_mutex held and prepareLocked() done, since
// it dereferences m_model and m_tokenizer directly. An Ort::Exception is left for embedNow() to
// convert.
EmbeddingVector SentenceEmbedder::embedOne(const QString &text)
{
    // Encodes to the full 128 positions first, then decides how many to run. If two words give one
    // piece each, the mask holds four ones ([CLS], two pieces, [SEP]); a trimmed run has shape [1,
    // 4], an untrimmed one [1, 128].
    const WordPieceTokenizer::Encoding encoding = m_tokenizer->encode(text, kSequenceLength);
    const auto realTokens = std::size_t(std::count(encoding.mask.begin(), encoding.mask.end(), 1));
    const bool trim = m_model->dynamicLength && m_padding == Padding::TrimWhenAllowed;
    // The mask is 1 for a prefix of the positions, so cutting after the
    // real tokens drops only padding.
    const std::size_t length = trim ? realTokens : std::size_t(kSequenceLength);
    const std::array<int64_t, 2> shape{1, int64_t(length)};

    const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    // Tensor storage, kept alive until the run returns.
    std::vector<std::vector<int32_t>> narrow;
    std::vector<std::vector<int64_t>> wide;
    narrow.reserve(m_model->inputs.size());
    wide.reserve(m_model->inputs.size());
    std::vector<Ort::Value> values;
    std::vector<const char *> names;
    for (const Model::Input &input : m_model->inputs) {
        const std::vector<qint32> *source = nullptr;
        std::vector<qint32> zeros;
        if (input.name == kInputIds) {
            source = &encoding.ids;
        } else if (input.name == kAttentionMask) {
            source = &encoding.mask;
        } else {
            // This can only be token_type_ids, as the loader refuses other names. `zeros` may end
            // with this iteration because its values are copied into `narrow` or `wide` below.
            zeros.assign(length, 0);
            source = &zeros;
        }
        // The tensor must have the element type the graph declared, so the 32-bit values are
        // widened for int64 inputs. CreateTensor wraps the buffer it is given instead of copying
        // it, which is why the data sits in vectors declared outside the loop.
        if (input.type == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32) {
            narrow.emplace_back(source->begin(), source->begin() + std::ptrdiff_t(length));
            values.push_back(Ort::Value::CreateTensor<int32_t>(memory, narrow.back().data(), length, shape.data(),
                                                               shape.size()));
        } else {
            wide.emplace_back(source->begin(), source->begin() + std::ptrdiff_t(length));
            values.push_back(Ort::Value::CreateTensor<int64_t>(memory, wide.back().data(), length, shape.data(),
                                                               shape.size()));
        }
        // Points into m_model->inputs, which stays unchanged during the run. Names and values are
        // matched by index, so both must grow together.
        names.push_back(input.name.c_str());
    }

    const char *outputName = m_model->outputName.c_str();
    std::vector<Ort::Value> outputs =
        m_model->session.Run(Ort::RunOptions{nullptr}, names.data(), values.data(), values.size(), &outputName, 1);
    if (outputs.size() != 1 || !outputs[0].IsTensor())
        throw unsuitableGraph(QStringLiteral("the output is not a tensor"));
    const auto info = outputs[0].GetTensorTypeAndShapeInfo();
    if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
        throw unsuitableGraph(QStringLiteral("the output is not 32-bit floats"));
    const float *data = outputs[0].GetTensorData<float>();
    const std::size_t count = info.GetElementCount();

    EmbeddingVector vector;
    if (m_model->output == Model::Output::Embedding) {
        vector.assign(data, data + count);
    } else {
        const std::vector<int64_t> outShape = info.GetShape();
        // The pooling below reads length * hidden floats straight from `data`, so the shape has to
        // agree before any row offset is computed.
        if (outShape.size() != 3 || outShape[0] != 1 || outShape[1] != int64_t(length))
            throw unsuitableGraph(QStringLiteral("last_hidden_state is not [1, tokens, hidden]"));
        const std::size_t hidden = std::size_t(outShape[2]);
        std::vector<double> sum(hidden, 0.0);
        std::size_t counted = 0;
        for (std::size_t t = 0; t < length; ++t) {
            if (encoding.mask[t] == 0)
                continue;
            // Rows lie one after another: with 384 hidden values, token 2 starts at float 768.
            const float *row = data + t * hidden;
            for (std::size_t h = 0; h < hidden; ++h)
                sum[h] += double(row[h]);
            ++counted;
        }
        vector.resize(hidden);
        for (std::size_t h = 0; h < hidden; ++h)
            vector[h] = float(sum[h] / double(std::max<std::size_t>(counted, 1)));
    }
    EmbeddingMath::normalize(vector.data(), vector.size());
    return vector;
}

void SentenceEmbedder::prepareNow()
{
    std::lock_guard lock(m_mutex);
    prepareLocked();
}

// Holds the mutex for the whole batch, so other callers wait until it ends. Vectors come back in
// the order of `texts`, and one failing text gives up the whole batch.
EmbeddingVectors SentenceEmbedder::embedNow(const QStringList &texts)
{
    std::lock_guard lock(m_mutex);
    prepareLocked();
    EmbeddingVectors vectors;
    vectors.reserve(std::size_t(texts.size()));
    try {
        for (const QString &text : texts)
            vectors.push_back(embedOne(text));
    } catch (const Ort::Exception &e) {
        throw modelFailed(e);
    }
    return vectors;
}

bool SentenceEmbedder::runsUnpadded()
{
    std::lock_guard lock(m_mutex);
    return m_model && m_model->dynamicLength && m_padding == Padding::TrimWhenAllowed;
}

void SentenceEmbedder::prepare(QObject *context, std::function<void(Result<void>)> done)
{
    m_executor.run<void>(context, [this] { prepareNow(); }, std::move(done));
}

void SentenceEmbedder::embed(const QStringList &texts, QObject *context,
                             std::function<void(Result<EmbeddingVectors>)> done)
{
    // Copies `texts` into the task, which may start after the caller's list is gone.
    m_executor.run<EmbeddingVectors>(context, [this, texts] { return embedNow(texts); }, std::move(done));
}

} // namespace frondel
