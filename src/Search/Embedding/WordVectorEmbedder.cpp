/*
 * Turns texts into vectors by averaging the vectors of the words it knows. The constructor settles
 * the model id and dimension from the id file alone; the vectors are opened by the first prepare
 * or embed call. The asynchronous calls queue the same prepareNow() and embedNow() that callers
 * may run directly, and both take the mutex before loadLocked(). Loading tries the mapped binary
 * first, then parses the text, and remembers a failure so that later calls throw at once.
 */
#include "Search/Embedding/WordVectorEmbedder.h"

#include "Search/Embedding/EmbedderError.h"
#include "Search/Embedding/EmbeddingMath.h"
#include "Search/Embedding/WordVectorFile.h"
#include "Search/FuzzyIndex.h"
#include "Support/Resources.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <string>
#include <string_view>

namespace frondel {

namespace {

const QString kMissingModelID = QStringLiteral("nl-words-en/none");

} // namespace

// One of the two forms, whichever loadLocked() could use.
struct WordVectorEmbedder::Vectors
{
    // Null when the binary could not be used; find() then reads the parsed table instead.
    std::unique_ptr<WordVectorFile> mapped;
    WordVectorTable parsed;

    const float *find(const QString &word) const
    {
        // Both forms are keyed by UTF-8 bytes and compare them exactly, so the token must already
        // be spelled as in the vector file.
        const std::string utf8 = word.toStdString();
        return mapped ? mapped->find(utf8) : parsed.find(utf8);
    }
};

WordVectorEmbedder::WordVectorEmbedder()
    : WordVectorEmbedder(resourcePath(QString::fromLatin1(kVectorsFile)),
                         resourcePath(QString::fromLatin1(kModelIdFile)))
{
}

WordVectorEmbedder::WordVectorEmbedder(const QString &vectorsPath, const QString &modelIdPath)
    : m_vectorsPath(vectorsPath), m_modelID(kMissingModelID)
{
    // Each early return leaves m_dimension empty and the id at its missing value, which is what
    // makes loadLocked() throw later.
    QFile idFile(modelIdPath);
    if (!QFileInfo(vectorsPath).isFile() || !idFile.open(QIODevice::ReadOnly))
        return;
    const QString id = QString::fromUtf8(idFile.readAll()).trimmed();
    // For example "nl-words-en/100@3" gives dimension 100. The digit limit keeps toInt() in range,
    // and a dimension of 0 is refused below.
    static const QRegularExpression form(QStringLiteral("^nl-words-en/([0-9]{1,6})@([0-9]{1,9})$"));
    const QRegularExpressionMatch match = form.match(id);
    if (!match.hasMatch() || match.captured(1).toInt() <= 0)
        return;
    m_modelID = id;
    m_dimension = match.captured(1).toInt();
}

// Defined here because destroying the unique_ptr needs the complete Vectors type.
WordVectorEmbedder::~WordVectorEmbedder() = default;

// The caller must hold m_mutex.
void WordVectorEmbedder::loadLocked()
{
    if (m_vectors)
        return;
    if (!m_dimension || m_loadFailed)
        throw EmbedderError::modelUnavailable();

    // Sets the flag before throwing, and adds the path and cause to the standard error's kind and
    // description.
    auto fail = [&](const QString &why) {
        m_loadFailed = true;
        EmbedderError error = EmbedderError::modelUnavailable();
        throw EmbedderError(error.kind(), error.description(), m_vectorsPath + QStringLiteral(": ") + why);
    };

    auto vectors = std::make_unique<Vectors>();
    vectors->mapped = WordVectorFile::open(WordVectorFile::binaryPathFor(m_vectorsPath), m_vectorsPath, *m_dimension);
    if (!vectors->mapped) {
        QFile file(m_vectorsPath);
        if (!file.open(QIODevice::ReadOnly))
            fail(file.errorString());
        const QByteArray bytes = file.readAll();
        try {
            vectors->parsed = WordVectorTable::parseText(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                                         *m_dimension);
        } catch (const WordVectorFileError &e) {
            fail(e.description());
        }
    }
    // Assigned last, so a load that throws leaves m_vectors null.
    m_vectors = std::move(vectors);
}

void WordVectorEmbedder::prepareNow()
{
    std::lock_guard lock(m_mutex);
    loadLocked();
}

EmbeddingVectors WordVectorEmbedder::embedNow(const QStringList &texts)
{
    // Held for the whole batch, so a call from another thread waits until it is done.
    std::lock_guard lock(m_mutex);
    loadLocked();
    const std::size_t d = std::size_t(*m_dimension);
    EmbeddingVectors result;
    result.reserve(std::size_t(texts.size()));
    std::vector<double> sum(d);
    for (const QString &text : texts) {
        std::fill(sum.begin(), sum.end(), 0.0);
        int known = 0;
        for (const QString &token : FuzzyIndex::tokens(text)) {
            const float *v = m_vectors->find(token);
            // Unknown words do not count towards the mean: with three tokens and one unknown, the
            // sum is divided by 2.
            if (!v)
                continue;
            for (std::size_t i = 0; i < d; ++i)
                sum[i] += double(v[i]);
            ++known;
        }
        // A text with no known word keeps this zero vector, so result[i] still belongs to
        // texts[i].
        EmbeddingVector mean(d, 0.0f);
        if (known > 0) {
            for (std::size_t i = 0; i < d; ++i)
                mean[i] = float(sum[i] / double(known));
            EmbeddingMath::normalize(mean.data(), mean.size());
        }
        result.push_back(std::move(mean));
    }
    return result;
}

void WordVectorEmbedder::prepare(QObject *context, std::function<void(Result<void>)> done)
{
    m_executor.run<void>(context, [this] { prepareNow(); }, std::move(done));
}

void WordVectorEmbedder::embed(const QStringList &texts, QObject *context,
                               std::function<void(Result<EmbeddingVectors>)> done)
{
    // The list is captured by value because the task may run after the caller's reference is gone.
    m_executor.run<EmbeddingVectors>(context, [this, texts] { return embedNow(texts); }, std::move(done));
}

} // namespace frondel
