/*
 * Keeps embedding vectors per text target and clip id, and scores a target's vectors against a
 * query by dot product. Vectors enter through set() and leave through the two remove() overloads;
 * centroid() and scores() read the same nested map and derive what they need on each call, so no
 * cached result goes stale after a change. The free functions turn targets into text keys and
 * vectors into byte blobs, and back again.
 */
#include "Library/Embedding/EmbeddingIndex.h"

#include "Library/Embedding/EmbeddingMath.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>

namespace frondel {

namespace {

// Both conversions below share these constants; a changed value would leave keys already written
// under the old one unrecognised.
const QString kProseKey = QStringLiteral("prose");
const QString kNameKey = QStringLiteral("name");
const QString kDescriptionKey = QStringLiteral("description");
const QString kFieldPrefix = QStringLiteral("field:");

// Strict decimal: an optional sign, then one or more ASCII digits, nothing
// else, within 64 bits.
std::optional<qint64> strictInt64(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
    }
    // Catches the empty text and a lone sign, which would otherwise come out as 0.
    if (text.isEmpty())
        return std::nullopt;
    // Accumulate as a negative number, which reaches the minimum too.
    qint64 value = 0;
    const qint64 min = std::numeric_limits<qint64>::min();
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Division truncates toward zero, so this tests exactly whether value * 10 - digit would
        // fall below the minimum. With value at -922337203685477580, digit 8 passes and lands on
        // the minimum, while digit 9 raises the limit to -922337203685477579 and is refused.
        if (value < (min + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart: "9223372036854775808" without a minus sign is out
    // of range, and negating it would overflow.
    if (value == min)
        return std::nullopt;
    return -value;
}

// Scores vectors of the query's length eight at a time. Each clip's sum still
// runs in element order (the same rounding as EmbeddingMath::dot); the eight
// independent sums keep the processor busy instead of waiting on one chain
// of additions.
constexpr int kLanes = 8;

// All kLanes pointers must be set and each must reach at least n floats; out receives kLanes sums
// in the same order.
void dotLanes(const float *query, std::size_t n, const float *const *vectors, float *out)
{
    float sum[kLanes] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const float q = query[i];
        for (int k = 0; k < kLanes; ++k)
            sum[k] += q * vectors[k][i];
    }
    for (int k = 0; k < kLanes; ++k)
        out[k] = sum[k];
}

} // namespace

QString storageKey(const FilterNode::TextTarget &target)
{
    using Kind = FilterNode::TextTarget::Kind;
    switch (target.kind()) {
    case Kind::Prose: return kProseKey;
    case Kind::Name: return kNameKey;
    case Kind::Description: return kDescriptionKey;
    case Kind::Field: return kFieldPrefix + QString::number(target.fieldId());
    }
    return {};
}

// Reads more spellings than storageKey() writes: "field:+7" and "field:007" both give field 7,
// which is written back as "field:7". An unknown key or a malformed id gives nullopt.
std::optional<FilterNode::TextTarget> textTargetFromStorageKey(const QString &key)
{
    using Target = FilterNode::TextTarget;
    if (key == kProseKey)
        return Target::prose();
    if (key == kNameKey)
        return Target::name();
    if (key == kDescriptionKey)
        return Target::description();
    if (key.startsWith(kFieldPrefix)) {
        if (const auto id = strictInt64(QStringView(key).mid(kFieldPrefix.size())))
            return Target::field(*id);
    }
    return std::nullopt;
}

// Four bytes per float, lowest byte first whatever the machine's order: 1.0f (bits 0x3F800000) is
// stored as 00 00 80 3F.
QByteArray embeddingData(const std::vector<float> &vector)
{
    QByteArray blob(qsizetype(vector.size() * 4), Qt::Uninitialized);
    char *out = blob.data();
    for (const float value : vector) {
        quint32 bits;
        std::memcpy(&bits, &value, 4);
        qToLittleEndian(bits, out);
        out += 4;
    }
    return blob;
}

// Inverse of embeddingData(). The division drops an incomplete last float, so a blob of 10 bytes
// gives two values and the loop never reads past its end.
std::vector<float> vectorFromEmbeddingData(const QByteArray &blob)
{
    std::vector<float> vector(std::size_t(blob.size() / 4));
    const char *in = blob.constData();
    for (float &value : vector) {
        const quint32 bits = qFromLittleEndian<quint32>(in);
        std::memcpy(&value, &bits, 4);
        in += 4;
    }
    return vector;
}

// Creates the target's map on first use; a clip that already has a vector there gets it replaced.
void EmbeddingIndex::set(std::vector<float> vector, const QString &clipId, const TextTarget &target)
{
    m_vectors[target].insert(clipId, std::move(vector));
}

void EmbeddingIndex::remove(const QSet<QString> &ids)
{
    for (auto it = m_vectors.begin(); it != m_vectors.end(); ++it) {
        for (const QString &id : ids)
            it.value().remove(id);
    }
}

void EmbeddingIndex::remove(const QString &clipId, const TextTarget &target)
{
    const auto it = m_vectors.find(target);
    if (it != m_vectors.end())
        it.value().remove(clipId);
}

bool EmbeddingIndex::contains(const QString &clipId, const TextTarget &target) const
{
    const auto it = m_vectors.constFind(target);
    return it != m_vectors.cend() && it.value().contains(clipId);
}

std::optional<std::vector<float>> EmbeddingIndex::centroid(const TextTarget &target) const
{
    if (!m_centers)
        return std::nullopt;
    const auto it = m_vectors.constFind(target);
    if (it == m_vectors.cend() || it.value().size() < kMinimumVectorsForCentroid)
        return std::nullopt;
    const TargetVectors &vectors = it.value();
    // L is the length of the target's vectors; they all come from one
    // embedder, so the first one's length is everyone's.
    const std::size_t length = vectors.cbegin().value().size();
    std::vector<float> sum(length, 0.0f);
    for (const std::vector<float> &v : vectors) {
        // The shorter length bounds the read when a vector differs in size from the first.
        const std::size_t n = std::min(length, v.size());
        for (std::size_t i = 0; i < n; ++i)
            sum[i] += v[i];
    }
    const float count = float(vectors.size());
    for (float &x : sum)
        x /= count;
    return sum;
}

// An empty query or an unknown target gives an empty result. With a centroid, query and stored
// vectors are both shifted by it and rescaled, so the score is the cosine of the angle between
// them as seen from the mean. Without one, only the query is normalized and stored vectors count
// at the length they have.
QHash<QString, double> EmbeddingIndex::scores(const std::vector<float> &query, const TextTarget &target) const
{
    QHash<QString, double> result;
    const auto it = m_vectors.constFind(target);
    if (query.empty() || it == m_vectors.cend())
        return result;
    const TargetVectors &vectors = it.value();
    result.reserve(vectors.size());

    if (const std::optional<std::vector<float>> c = centroid(target)) {
        std::vector<float> q(std::min(query.size(), c->size()));
        for (std::size_t i = 0; i < q.size(); ++i)
            q[i] = query[i] - (*c)[i];
        // Normalizing must follow the subtraction, which changes the vector's length.
        EmbeddingMath::normalize(q.data(), q.size());
        std::vector<float> centred;
        for (auto v = vectors.cbegin(); v != vectors.cend(); ++v) {
            const std::vector<float> &stored = v.value();
            // One buffer serves all clips; it is resized each time because stored lengths may
            // differ.
            centred.resize(std::min(stored.size(), c->size()));
            for (std::size_t i = 0; i < centred.size(); ++i)
                centred[i] = stored[i] - (*c)[i];
            EmbeddingMath::normalize(centred.data(), centred.size());
            result.insert(v.key(), double(EmbeddingMath::dot(q, centred)));
        }
        return result;
    }

    const std::vector<float> q = EmbeddingMath::normalized(query);
    const std::size_t n = q.size();
    const QString *keys[kLanes];
    const float *lanes[kLanes];
    float sums[kLanes];
    int filled = 0;
    for (auto v = vectors.cbegin(); v != vectors.cend(); ++v) {
        const std::vector<float> &stored = v.value();
        if (stored.size() != n) {
            // Another length (a stray stored vector): the plain dot over the
            // shorter length.
            result.insert(v.key(), double(EmbeddingMath::dot(q, stored)));
            continue;
        }
        // Pointers to the key and the floats suffice, since the map is not modified while a batch
        // fills.
        keys[filled] = &v.key();
        lanes[filled] = stored.data();
        if (++filled == kLanes) {
            dotLanes(q.data(), n, lanes, sums);
            for (int k = 0; k < kLanes; ++k)
                result.insert(*keys[k], double(sums[k]));
            filled = 0;
        }
    }
    // The last, incomplete batch: 19 vectors of the query's length make two full batches and leave
    // 3 for this loop.
    for (int k = 0; k < filled; ++k)
        result.insert(*keys[k], double(EmbeddingMath::dot(q.data(), lanes[k], n)));
    return result;
}

} // namespace frondel
