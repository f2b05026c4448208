#include "Search/Embedding/EmbeddingIndex.h"

#include "Search/Embedding/DotLanes.h"
#include "Search/Embedding/EmbeddingMath.h"

#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace frondel {

namespace {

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
    if (text.isEmpty())
        return std::nullopt;
    // Accumulate as a negative number, which reaches the minimum too.
    qint64 value = 0;
    const qint64 min = std::numeric_limits<qint64>::min();
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        if (value < (min + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == min)
        return std::nullopt;
    return -value;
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

std::vector<float> vectorFromEmbeddingData(QByteArrayView blob)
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

void EmbeddingIndex::Slab::erase(qint32 ordinal, const QString &clipId)
{
    const qsizetype slot = slotOfOrdinal(ordinal);
    if (slot == kNone) {
        others.remove(clipId);
        return;
    }
    ordinals[slot] = kNone;
    slotOf[ordinal] = kNone;
    freeSlots.push_back(slot);
    if (--used == 0) {
        chunks.clear();
        ordinals = {};
        slotOf = {};
        freeSlots.clear();
    }
}

const float *EmbeddingIndex::Slab::at(qsizetype slot) const
{
    constexpr std::size_t lanes = DotLanes::kLanes;
    const std::size_t inChunk = std::size_t(slot % kChunkSlots);
    return chunks[std::size_t(slot / kChunkSlots)]->data() + inChunk / lanes * lanes * dimension + inChunk % lanes;
}

EmbeddingIndex::Slab::Chunk &EmbeddingIndex::Slab::writableChunk(qsizetype slot)
{
    std::shared_ptr<Chunk> &chunk = chunks[std::size_t(slot / kChunkSlots)];
    if (chunk.use_count() > 1) {
        // A snapshot reads it, maybe on another thread: this side takes a
        // copy and leaves the snapshot's as it is.
        auto copy = std::make_shared<Chunk>();
        copy->reserve(std::size_t(kChunkSlots) * dimension);
        copy->assign(chunk->cbegin(), chunk->cend());
        chunk = std::move(copy);
    } else {
        // Sole holder: whatever a snapshot read of it before letting go is
        // ordered before the writes that follow.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *chunk;
}

float *EmbeddingIndex::Slab::writableAt(qsizetype slot)
{
    constexpr std::size_t lanes = DotLanes::kLanes;
    const std::size_t inChunk = std::size_t(slot % kChunkSlots);
    return writableChunk(slot).data() + inChunk / lanes * lanes * dimension + inChunk % lanes;
}

void EmbeddingIndex::Slab::read(qsizetype slot, float *out) const
{
    constexpr std::size_t lanes = DotLanes::kLanes;
    const float *base = at(slot);
    for (std::size_t i = 0; i < dimension; ++i)
        out[i] = base[i * lanes];
}

void EmbeddingIndex::Slab::write(qsizetype slot, const float *vector)
{
    constexpr std::size_t lanes = DotLanes::kLanes;
    float *base = writableAt(slot);
    for (std::size_t i = 0; i < dimension; ++i)
        base[i * lanes] = vector[i];
}

void EmbeddingIndex::Slab::writeData(qsizetype slot, const char *blob)
{
    constexpr std::size_t lanes = DotLanes::kLanes;
    float *base = writableAt(slot);
    for (std::size_t i = 0; i < dimension; ++i) {
        const quint32 bits = qFromLittleEndian<quint32>(blob + 4 * i);
        std::memcpy(base + i * lanes, &bits, 4);
    }
}

qsizetype EmbeddingIndex::Slab::claim(qint32 ordinal)
{
    Q_ASSERT(slotOfOrdinal(ordinal) == kNone);
    qsizetype slot;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
        ordinals[slot] = ordinal;
    } else {
        slot = ordinals.size();
        ordinals.append(ordinal);
        const qsizetype inChunk = slot % kChunkSlots;
        if (inChunk == 0) {
            // A chunk's whole room at once: it never moves while it fills
            // (the pages untouched yet cost no memory).
            chunks.push_back(std::make_shared<Chunk>());
            chunks.back()->reserve(std::size_t(kChunkSlots) * dimension);
        }
        if (std::size_t(inChunk) % DotLanes::kLanes == 0) {
            Chunk &chunk = writableChunk(slot);
            chunk.resize(chunk.size() + DotLanes::kLanes * dimension, 0.0f);
        }
    }
    if (slotOf.size() <= ordinal)
        slotOf.resize(ordinal + 1, kNone);
    slotOf[ordinal] = qint32(slot);
    ++used;
    return slot;
}

std::optional<qsizetype> EmbeddingIndex::place(Slab &slab, const QString &clipId, std::size_t length)
{
    const qint32 held = ordinalOf(clipId);
    slab.erase(held, clipId);
    if (slab.used == 0)
        slab.dimension = length;
    if (length == 0 || length != slab.dimension) {
        releaseIfUnused(held);
        return std::nullopt;
    }
    if (held != kNone)
        return slab.claim(held);
    qint32 ordinal;
    if (!m_clips.freeOrdinals.isEmpty()) {
        ordinal = m_clips.freeOrdinals.takeLast();
        m_clips.ids[ordinal] = clipId;
    } else {
        ordinal = qint32(m_clips.ids.size());
        m_clips.ids.append(clipId);
    }
    m_clips.ordinalOf.insert(clipId, ordinal);
    return slab.claim(ordinal);
}

void EmbeddingIndex::releaseIfUnused(qint32 ordinal)
{
    if (ordinal == kNone)
        return;
    for (const Slab &slab : std::as_const(m_targets)) {
        if (slab.slotOfOrdinal(ordinal) != kNone)
            return;
    }
    m_clips.ordinalOf.remove(std::exchange(m_clips.ids[ordinal], QString()));
    if (m_clips.ordinalOf.isEmpty())
        m_clips = Clips();
    else
        m_clips.freeOrdinals.append(ordinal);
}

void EmbeddingIndex::set(std::vector<float> vector, const QString &clipId, const TextTarget &target)
{
    Slab &slab = m_targets[target];
    if (const std::optional<qsizetype> slot = place(slab, clipId, vector.size()))
        slab.write(*slot, vector.data());
    else
        slab.others.insert(clipId, std::move(vector));
}

void EmbeddingIndex::setEmbeddingData(QByteArrayView blob, const QString &clipId, const TextTarget &target)
{
    Slab &slab = m_targets[target];
    if (const std::optional<qsizetype> slot = place(slab, clipId, std::size_t(blob.size() / 4)))
        slab.writeData(*slot, blob.data());
    else
        slab.others.insert(clipId, vectorFromEmbeddingData(blob));
}

void EmbeddingIndex::reserve(const TextTarget &target, std::size_t dimension, qsizetype count)
{
    if (dimension == 0 || count <= 0)
        return;
    Slab &slab = m_targets[target];
    if (slab.used > 0 && slab.dimension != dimension)
        return;
    slab.dimension = dimension;
    const std::size_t slotCount = std::size_t(slab.ordinals.size() + count);
    slab.chunks.reserve((slotCount + std::size_t(kChunkSlots) - 1) / std::size_t(kChunkSlots));
    slab.ordinals.reserve(qsizetype(slotCount));
    // Each of the vectors to come may bring a clip of its own; the targets
    // of one library mostly name the same clips, so the largest count makes
    // room for nearly all of them.
    const qsizetype clips = m_clips.ordinalOf.size() + count;
    slab.slotOf.reserve(clips);
    m_clips.ids.reserve(clips);
    m_clips.ordinalOf.reserve(clips);
}

void EmbeddingIndex::remove(const QSet<QString> &ids)
{
    // Each target frees its slots in the order of `ids`, as one pass per
    // target would: where later vectors go does not depend on the loops.
    for (const QString &id : ids) {
        const qint32 held = ordinalOf(id);
        for (auto it = m_targets.begin(); it != m_targets.end(); ++it)
            it.value().erase(held, id);
        releaseIfUnused(held);
    }
}

void EmbeddingIndex::remove(const QString &clipId, const TextTarget &target)
{
    const auto it = m_targets.find(target);
    if (it == m_targets.end())
        return;
    const qint32 held = ordinalOf(clipId);
    it.value().erase(held, clipId);
    releaseIfUnused(held);
}

void EmbeddingIndex::clear()
{
    m_targets.clear();
    m_clips = Clips();
}

qsizetype EmbeddingIndex::count(const TextTarget &target) const
{
    const auto it = m_targets.constFind(target);
    return it == m_targets.cend() ? 0 : it.value().size();
}

bool EmbeddingIndex::contains(const QString &clipId, const TextTarget &target) const
{
    const auto it = m_targets.constFind(target);
    return it != m_targets.cend()
           && (it.value().slotOfOrdinal(ordinalOf(clipId)) != kNone || it.value().others.contains(clipId));
}

std::optional<std::vector<float>> EmbeddingIndex::vector(const QString &clipId, const TextTarget &target) const
{
    const auto it = m_targets.constFind(target);
    if (it == m_targets.cend())
        return std::nullopt;
    const Slab &slab = it.value();
    const qsizetype slot = slab.slotOfOrdinal(ordinalOf(clipId));
    if (slot != kNone) {
        std::vector<float> vector(slab.dimension);
        slab.read(slot, vector.data());
        return vector;
    }
    const auto other = slab.others.constFind(clipId);
    if (other != slab.others.cend())
        return other.value();
    return std::nullopt;
}

void EmbeddingIndex::forEachVector(const TextTarget &target,
                                   const std::function<void(const QString &, const float *, std::size_t)> &fn) const
{
    const auto it = m_targets.constFind(target);
    if (it == m_targets.cend())
        return;
    const Slab &slab = it.value();
    std::vector<float> vector(slab.dimension);
    for (qsizetype slot = 0; slot < slab.ordinals.size(); ++slot) {
        const qint32 ordinal = slab.ordinals[slot];
        if (ordinal == kNone)
            continue;
        slab.read(slot, vector.data());
        fn(m_clips.ids[ordinal], vector.data(), slab.dimension);
    }
    for (auto other = slab.others.cbegin(); other != slab.others.cend(); ++other)
        fn(other.key(), other.value().data(), other.value().size());
}

std::optional<std::vector<float>> EmbeddingIndex::centroid(const TextTarget &target) const
{
    if (!m_centers)
        return std::nullopt;
    const auto it = m_targets.constFind(target);
    if (it == m_targets.cend() || it.value().size() < kMinimumVectorsForCentroid)
        return std::nullopt;
    const Slab &slab = it.value();
    // L: the length of the target's vectors. They all come from one
    // embedder; only a stray stored vector can differ.
    const std::size_t length = slab.used > 0 ? slab.dimension : slab.others.cbegin().value().size();
    std::vector<float> sum(length, 0.0f);
    forEachVector(target, [&](const QString &, const float *v, std::size_t n) {
        n = std::min(n, length);
        for (std::size_t i = 0; i < n; ++i)
            sum[i] += v[i];
    });
    const float count = float(slab.size());
    for (float &x : sum)
        x /= count;
    return sum;
}

bool operator==(const EmbeddingIndex &a, const EmbeddingIndex &b)
{
    if (a.m_modelID != b.m_modelID || a.m_centers != b.m_centers || a.m_targets.size() != b.m_targets.size())
        return false;
    for (auto it = a.m_targets.cbegin(); it != a.m_targets.cend(); ++it) {
        if (!b.m_targets.contains(it.key()) || b.count(it.key()) != it.value().size())
            return false;
        bool same = true;
        a.forEachVector(it.key(), [&](const QString &id, const float *v, std::size_t n) {
            const std::optional<std::vector<float>> other = b.vector(id, it.key());
            same = same && other && other->size() == n && std::equal(v, v + n, other->begin());
        });
        if (!same)
            return false;
    }
    return true;
}

template <typename Sink>
void EmbeddingIndex::scoreEach(const std::vector<float> &query, const TextTarget &target, Sink &&sink) const
{
    const auto it = m_targets.constFind(target);
    if (query.empty() || it == m_targets.cend())
        return;
    const Slab &slab = it.value();

    if (const std::optional<std::vector<float>> c = centroid(target)) {
        std::vector<float> q(std::min(query.size(), c->size()));
        for (std::size_t i = 0; i < q.size(); ++i)
            q[i] = query[i] - (*c)[i];
        EmbeddingMath::normalize(q.data(), q.size());
        std::vector<float> centred;
        forEachVector(target, [&](const QString &id, const float *v, std::size_t n) {
            centred.resize(std::min(n, c->size()));
            for (std::size_t i = 0; i < centred.size(); ++i)
                centred[i] = v[i] - (*c)[i];
            EmbeddingMath::normalize(centred.data(), centred.size());
            sink(id, double(EmbeddingMath::dot(q, centred)));
        });
        return;
    }

    const std::vector<float> q = EmbeddingMath::normalized(query);
    if (slab.dimension == q.size()) {
        // Vectors of the usual length: a block of sixteen at a time, in
        // memory order.
        constexpr qsizetype lanes = DotLanes::kLanes;
        float sums[lanes];
        const qint32 *ordinals = slab.ordinals.constData();
        const QString *ids = m_clips.ids.constData();
        for (qsizetype first = 0; first < slab.ordinals.size(); first += lanes) {
            const qsizetype end = std::min(first + lanes, slab.ordinals.size());
            DotLanes::dots(q.data(), q.size(), slab.at(first), sums);
            for (qsizetype slot = first; slot < end; ++slot) {
                if (ordinals[slot] != kNone)
                    sink(ids[ordinals[slot]], double(sums[slot - first]));
            }
        }
        for (auto other = slab.others.cbegin(); other != slab.others.cend(); ++other)
            sink(other.key(), double(EmbeddingMath::dot(q, other.value())));
        return;
    }
    // A query of another length than the stored vectors: the plain dot over
    // the shorter length.
    forEachVector(target, [&](const QString &id, const float *v, std::size_t n) {
        sink(id, double(EmbeddingMath::dot(q.data(), v, std::min(n, q.size()))));
    });
}

QHash<QString, double> EmbeddingIndex::scores(const std::vector<float> &query, const TextTarget &target) const
{
    QHash<QString, double> result;
    result.reserve(count(target));
    scoreEach(query, target, [&](const QString &id, double score) { result.insert(id, score); });
    return result;
}

QHash<QString, double> EmbeddingIndex::matches(const std::vector<float> &query, const TextTarget &target,
                                               double threshold) const
{
    QHash<QString, double> result;
    scoreEach(query, target, [&](const QString &id, double score) {
        if (score >= threshold)
            result.insert(id, score);
    });
    return result;
}

} // namespace frondel
