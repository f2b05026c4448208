/*
 * Runs a Python script that makes small BERT models and computes reference vectors for them.
 * makeTinyBert has the script fill a folder and returns the paths in it; referenceVectors puts
 * token ids into that same folder as JSON, runs the script on the saved weights and reads the
 * vectors back. The folder must therefore still exist when the reference is asked for.
 */
#include "Search/Embedding/TinyBert.h"

#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace frondel::test {

namespace {

bool runScript(const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{tinyBertScript()} + arguments);
    // A process that cannot start or runs longer than three minutes fails the wait; the exit code
    // means something only after a normal exit, so the status is tested first.
    if (!python.waitForFinished(180000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        ADD_FAILURE() << "make_tiny_bert.py failed: " << python.readAllStandardError().constData();
        return false;
    }
    return true;
}

} // namespace

QString tinyBertScript()
{
    QString data = qEnvironmentVariable("FRONDEL_TEST_DATA");
    if (data.isEmpty())
        data = QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../../data"));
    return QDir(data).absoluteFilePath(QStringLiteral("make_tiny_bert.py"));
}

std::optional<TinyBert> makeTinyBert(const TinyBertOptions &options, const QString &parent)
{
    // A given parent is used directly, without a subfolder, and the file names are fixed, so two
    // models need two folders.
    const QString folder = parent.isEmpty() ? makeTempDir(QStringLiteral("bert")) : parent;
    QStringList arguments{QStringLiteral("model"), QStringLiteral("--out"), folder, QStringLiteral("--form"),
                          options.form};
    if (options.fixedLength)
        arguments << QStringLiteral("--fixed");
    arguments << options.extraArguments;
    if (!runScript(arguments))
        return std::nullopt;
    return TinyBert{folder, folder + QStringLiteral("/model.onnx"), folder + QStringLiteral("/vocab.txt"),
                    folder + QStringLiteral("/weights.npz")};
}

std::optional<EmbeddingVectors> referenceVectors(const TinyBert &model, const std::vector<std::vector<qint32>> &ids)
{
    QJsonArray lists;
    for (const auto &list : ids) {
        QJsonArray json;
        for (const qint32 id : list)
            json.append(id);
        lists.append(json);
    }
    const QString idsPath = model.folder + QStringLiteral("/ids.json");
    const QString outPath = model.folder + QStringLiteral("/reference.json");
    if (!writeFile(idsPath, QJsonDocument(lists).toJson(QJsonDocument::Compact)))
        return std::nullopt;
    if (!runScript({QStringLiteral("reference"), QStringLiteral("--weights"), model.weightsPath,
                    QStringLiteral("--ids"), idsPath, QStringLiteral("--out"), outPath}))
        return std::nullopt;
    QFile out(outPath);
    if (!out.open(QIODevice::ReadOnly))
        return std::nullopt;
    EmbeddingVectors vectors;
    // Output that is not a JSON array gives an empty list here, not nullopt, so callers have to
    // compare the count with their input.
    for (const QJsonValue &vector : QJsonDocument::fromJson(out.readAll()).array()) {
        EmbeddingVector v;
        for (const QJsonValue &x : vector.toArray())
            v.push_back(float(x.toDouble()));
        vectors.push_back(std::move(v));
    }
    return vectors;
}

} // namespace frondel::test
