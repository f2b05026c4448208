#pragma once
// A small BERT encoder with random weights, made at test time by
// tests/data/make_tiny_bert.py with Debian's python3-onnx, and its sentence
// vectors computed independently by the same script with numpy.
#include "Search/Embedding/Embedder.h"

#include <QString>
#include <optional>
#include <vector>

namespace frondel::test {

struct TinyBertOptions
{
    QString form = QStringLiteral("ours"); // "ours" or "export"
    bool fixedLength = false;               // inputs fixed at 128 positions
    QStringList extraArguments;             // e.g. MiniLM-shaped sizes
};

struct TinyBert
{
    QString folder;
    QString modelPath;      // model.onnx
    QString vocabularyPath; // vocab.txt
    QString weightsPath;    // weights.npz
};

// The script's path (FRONDEL_TEST_DATA, else beside the sources).
QString tinyBertScript();
// Makes a model in a new temporary folder; nothing when python failed (the
// failure is reported through gtest).
std::optional<TinyBert> makeTinyBert(const TinyBertOptions &options = {}, const QString &parent = {});
// The numpy reference vectors of token id lists (real tokens only).
std::optional<EmbeddingVectors> referenceVectors(const TinyBert &model, const std::vector<std::vector<qint32>> &ids);

} // namespace frondel::test
