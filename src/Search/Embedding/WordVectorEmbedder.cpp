#include "Search/Embedding/WordVectorEmbedder.h"

#include "Search/Embedding/EmbedderError.h"
#include "Search/Embedding/EmbeddingMath.h"
#include "Search/FuzzyIndex.h"
#include "Support/Resources.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <charconv>
#include <string>
#include <string_view>
#include <unordered_map>

namespace frondel {

namespace {

const QString kMissingModelID = QStringLiteral("nl-words-en/none");

// Reads one whitespace-separated field starting at `p`; advances `p` past it.
std::string_view nextField(const char *&p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
        ++p;
    const char *start = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
        ++p;
    return std::string_view(start, std::size_t(p - start));
}

void skipLine(const char *&p, const char *end)
{
    while (p < end && *p != '\n')
        ++p;
    if (p < end)
        ++p;
}

} // namespace

struct WordVectorEmbedder::Vectors
{
    int dimension = 0;
    std::unordered_map<std::string, std::size_t> rows; // word -> first value's index
    std::vector<float> values;
};

WordVectorEmbedder::WordVectorEmbedder()
    : WordVectorEmbedder(resourcePath(QString::fromLatin1(kVectorsFile)),
                         resourcePath(QString::fromLatin1(kModelIdFile)))
{
}

WordVectorEmbedder::WordVectorEmbedder(const QString &vectorsPath, const QString &modelIdPath)
    : m_vectorsPath(vectorsPath), m_modelID(kMissingModelID)
{
    QFile idFile(modelIdPath);
    if (!QFileInfo(vectorsPath).isFile() || !idFile.open(QIODevice::ReadOnly))
        return;
    const QString id = QString::fromUtf8(idFile.readAll()).trimmed();
    static const QRegularExpression form(QStringLiteral("^nl-words-en/([0-9]{1,6})@([0-9]{1,9})$"));
    const QRegularExpressionMatch match = form.match(id);
    if (!match.hasMatch() || match.captured(1).toInt() <= 0)
        return;
    m_modelID = id;
    m_dimension = match.captured(1).toInt();
}

WordVectorEmbedder::~WordVectorEmbedder() = default;

void WordVectorEmbedder::loadLocked()
{
    if (m_vectors)
        return;
    if (!m_dimension || m_loadFailed)
        throw EmbedderError::modelUnavailable();

    auto fail = [&](const QString &why) {
        m_loadFailed = true;
        EmbedderError error = EmbedderError::modelUnavailable();
        throw EmbedderError(error.kind(), error.description(), m_vectorsPath + QStringLiteral(": ") + why);
    };

    QFile file(m_vectorsPath);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    const QByteArray bytes = file.readAll();
    const char *p = bytes.constData();
    const char *end = p + bytes.size();

    auto vectors = std::make_unique<Vectors>();
    vectors->dimension = *m_dimension;
    const std::size_t d = std::size_t(vectors->dimension);

    std::size_t count = 0;
    int headerDimension = 0;
    const std::string_view countText = nextField(p, end);
    const std::string_view dimensionText = nextField(p, end);
    if (std::from_chars(countText.data(), countText.data() + countText.size(), count).ec != std::errc() ||
        std::from_chars(dimensionText.data(), dimensionText.data() + dimensionText.size(), headerDimension).ec !=
            std::errc() ||
        headerDimension != vectors->dimension)
        fail(QStringLiteral("the header does not match the model id"));
    skipLine(p, end);

    vectors->rows.reserve(count);
    vectors->values.reserve(count * d);
    while (p < end) {
        const std::string_view word = nextField(p, end);
        if (word.empty()) {
            skipLine(p, end);
            continue;
        }
        const std::size_t row = vectors->values.size();
        for (std::size_t i = 0; i < d; ++i) {
            const std::string_view field = nextField(p, end);
            float value = 0;
            const auto parsed = std::from_chars(field.data(), field.data() + field.size(), value);
            if (field.empty() || parsed.ec != std::errc() || parsed.ptr != field.data() + field.size())
                fail(QStringLiteral("a malformed line for “%1”").arg(QString::fromUtf8(word.data(), qsizetype(word.size()))));
            vectors->values.push_back(value);
        }
        if (!nextField(p, end).empty())
            fail(QStringLiteral("a line longer than the dimension"));
        skipLine(p, end);
        vectors->rows.emplace(std::string(word), row);
    }
    if (vectors->rows.empty())
        fail(QStringLiteral("no word vectors"));
    m_vectors = std::move(vectors);
}

void WordVectorEmbedder::prepareNow()
{
    std::lock_guard lock(m_mutex);
    loadLocked();
}

EmbeddingVectors WordVectorEmbedder::embedNow(const QStringList &texts)
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    const std::size_t d = std::size_t(m_vectors->dimension);
    EmbeddingVectors result;
    result.reserve(std::size_t(texts.size()));
    std::vector<double> sum(d);
    for (const QString &text : texts) {
        std::fill(sum.begin(), sum.end(), 0.0);
        int known = 0;
        for (const QString &token : FuzzyIndex::tokens(text)) {
            const auto it = m_vectors->rows.find(token.toStdString());
            if (it == m_vectors->rows.end())
                continue;
            const float *v = m_vectors->values.data() + it->second;
            for (std::size_t i = 0; i < d; ++i)
                sum[i] += double(v[i]);
            ++known;
        }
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
    m_executor.run<EmbeddingVectors>(context, [this, texts] { return embedNow(texts); }, std::move(done));
}

} // namespace frondel
