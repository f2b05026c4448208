/*
 * Keeps one vector per clip and text target and scores a query against a whole target. A clip has
 * one ordinal for all targets; a target's Slab maps it to a slot, and clips whose floats are alike
 * to the bit can share one. Slots lie interleaved in chunks for DotLanes, while vectors whose
 * length does not fit the slab go to its others map under the clip id. Both setters call place,
 * which removes the clip's old vector and picks the ordinal, before hold files the floats.
 * Snapshots share chunks until this side writes to them.
 */
#include "Search/Embedding/EmbeddingIndex.h"

#include "Search/Embedding/DotLanes.h"
#include "Search/Embedding/EmbeddingMath.h"

#include <QSysInfo>
#include <QVarLengthArray>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace frondel {

namespace {

// storageKey writes these spellings and textTargetFromStorageKey compares against them exactly,
// case included, so a key written under one spelling is not recognised after a change.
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
    // Catches the empty text and a sign with nothing after it. A second sign, as in "+-5", fails
    // the digit check below.
    if (text.isEmpty())
        return std::nullopt;
    // Accumulate as a negative number, which reaches the minimum too.
    qint64 value = 0;
    const qint64 min = std::numeric_limits<qint64>::min();
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Refuses a digit before the multiplication can overflow. For digit 8 the bound is
        // -922337203685477580, so -9223372036854775808 is still reached; for digit 9 it is
        // -922337203685477579, and the same leading digits are refused.
        if (value < (min + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart: 9223372036854775808 without a minus is one past the
    // largest qint64, and negating the value would overflow.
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
        // "field:12" gives field 12, while "field:" and "field:1x" fall through to nullopt.
        if (const auto id = strictInt64(QStringView(key).mid(kFieldPrefix.size())))
            return Target::field(*id);
    }
    return std::nullopt;
}

QByteArray embeddingData(const std::vector<float> &vector)
{
    // Four bytes per float, lowest byte first on any machine: 1.0f has the bits 0x3F800000 and is
    // written as 00 00 80 3F.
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

namespace {

// The first `count` little-endian floats of a blob, into `out`.
void decodeFloats(const char *in, std::size_t count, float *out)
{
    for (std::size_t i = 0; i < count; ++i) {
        const quint32 bits = qFromLittleEndian<quint32>(in + 4 * i);
        std::memcpy(out + i, &bits, 4);
    }
}

} // namespace

std::vector<float> vectorFromEmbeddingData(QByteArrayView blob)
{
    // The division drops an incomplete float at the end: a blob of 10 bytes gives two floats and
    // its last two bytes are not read.
    std::vector<float> vector(std::size_t(blob.size() / 4));
    decodeFloats(blob.constData(), vector.size(), vector.data());
    return vector;
}

namespace {

// The hash a slab files a vector's floats under: of their bits, so only
// floats alike to the bit share a slot (and so score alike to the bit).
// Every bit counts, in four independent streams of 64-bit words (a
// multiply and a rotation per word), so hashing a library's vectors costs
// a small part of reading them.
quint32 hashOf(const void *floats, std::size_t dimension)
{
    constexpr quint64 kMultiplier = 0x9E3779B97F4A7C15ull;
    const std::size_t bytes = dimension * sizeof(float);
    const auto *in = static_cast<const unsigned char *>(floats);
    const auto word = [in](std::size_t at) {
        quint64 w;
        std::memcpy(&w, in + at, sizeof w);
        return w;
    };
    const auto mix = [](quint64 h, quint64 w) {
        h = (h ^ w) * kMultiplier;
        return (h << 29) | (h >> 35);
    };
    // The first stream starts from the byte count, so the length takes part in the hash. The other
    // starting values differ, so equal words do not leave the streams in equal states.
    quint64 a = bytes, b = 0x243F6A8885A308D3ull, c = 0x13198A2E03707344ull, d = 0xA4093822299F31D0ull;
    std::size_t at = 0;
    for (; at + 32 <= bytes; at += 32) {
        a = mix(a, word(at));
        b = mix(b, word(at + 8));
        c = mix(c, word(at + 16));
        d = mix(d, word(at + 24));
    }
    // What is left below 32 bytes goes into the first stream float by float: ten floats are 40
    // bytes, one round of the loop above and two of this one.
    for (; at < bytes; at += sizeof(float)) {
        quint32 w;
        std::memcpy(&w, in + at, sizeof w);
        a = mix(a, w);
    }
    // Chaining the streams through mix makes their order matter, and the shift below folds the
    // upper half into the 32 bits that are kept.
    const quint64 all = mix(mix(mix(a, b), c), d);
    return quint32(all ^ (all >> 32));
}

// Room for one vector's floats on the stack (on the heap past 512).
using Floats = QVarLengthArray<float, 512>;

} // namespace

void EmbeddingIndex::Slab::hold(qint32 ordinal, const void *floats)
{
    // place erases the clip's old vector first. Were the ordinal still mapped, its old slot's
    // holder count and `used` would stay one too high.
    Q_ASSERT(slotOfOrdinal(ordinal) == kNone);
    constexpr std::size_t lanes = DotLanes::kLanes;
    const auto *in = static_cast<const char *>(floats);
    // One look-up for both finding and filing: a hash met for the first
    // time comes back as 0 and is filed below, before the table changes.
    qint32 &filed = slotOfHash[hashOf(floats, dimension)];
    qint32 slot = kNone;
    // The table holds slot + 1, which leaves 0 for a missing entry. An equal hash is just a
    // candidate until the bytes agree, so 0.0 and -0.0 do not share a slot.
    if (filed > 0) {
        Floats held(static_cast<qsizetype>(dimension));
        read(filed - 1, held.data());
        if (std::memcmp(held.data(), in, dimension * sizeof(float)) == 0)
            slot = filed - 1;
    }
    if (slot == kNone) {
        // The slot freed last is taken first. Its holder count is already 0 and its lanes exist,
        // so neither holders nor the chunk grows.
        if (!freeSlots.empty()) {
            slot = freeSlots.back();
            freeSlots.pop_back();
        } else {
            slot = qint32(holders.size());
            holders.append(0);
            const std::size_t inChunk = std::size_t(slot % kChunkSlots);
            if (inChunk == 0) {
                // A chunk's whole room at once: it never moves while it
                // fills (the pages untouched yet cost no memory).
                chunks.push_back(std::make_shared<Chunk>());
                chunks.back()->reserve(std::size_t(kChunkSlots) * dimension);
            }
            // With dimension 3, the slot at place 16 of a chunk appends 48 floats, the room for
            // places 16 to 31; the next fifteen new slots find their lanes ready.
            if (inChunk % lanes == 0) {
                // A block of lanes, the lanes no slot holds yet zero.
                Chunk &chunk = writableChunk(slot);
                const std::size_t end = chunk.size();
                chunk.resize(end + lanes * dimension);
                std::memset(chunk.data() + end, 0, lanes * dimension * sizeof(float));
            }
        }
        // Reached just for a vector that needs a slot of its own. Joining a held slot writes no
        // floats, so a chunk shared with a snapshot is not copied for it.
        float *base = writableChunk(slot).data() + offsetOf(slot);
        // Copied by bytes because the source may be a blob, whose address need not be aligned for
        // float.
        for (std::size_t i = 0; i < dimension; ++i)
            std::memcpy(base + i * lanes, in + i * sizeof(float), sizeof(float));
        // After a hash collision the entry stays with the slot filed first and this one remains
        // unfiled, so a later twin of this vector gets another slot.
        if (filed == 0)
            filed = slot + 1;
    }
    ++holders[slot];
    // slotOf reaches as far as the highest ordinal held here since the last reset, so clips known
    // through other targets may lie past its end.
    if (slotOf.size() <= ordinal)
        slotOf.resize(ordinal + 1, kNone);
    slotOf[ordinal] = slot;
    ++used;
}

// Removes the clip's vector from wherever this slab keeps it, its slot or others. The ordinal
// itself stays assigned; callers release it once all targets are done.
void EmbeddingIndex::Slab::erase(qint32 ordinal, const QString &clipId)
{
    const qint32 slot = slotOfOrdinal(ordinal);
    if (slot == kNone) {
        others.remove(clipId);
        return;
    }
    slotOf[ordinal] = kNone;
    // The last slotted vector is gone, so the slot bookkeeping starts afresh and the steps per
    // slot below are not needed. others is kept, and place takes the next vector's length as the
    // new dimension.
    if (--used == 0) {
        chunks.clear();
        slotOf = {};
        holders = {};
        freeSlots.clear();
        slotOfHash = {};
        return;
    }
    // Other clips still share the slot, so its floats and its hash entry must stay.
    if (--holders[slot] > 0)
        return;
    // No hash is kept per slot, so it is computed again from the floats, which remain in the chunk
    // until the slot is reused.
    Floats held(static_cast<qsizetype>(dimension));
    read(slot, held.data());
    const auto filed = slotOfHash.find(hashOf(held.data(), dimension));
    // After a collision the entry may name a different slot. Removing it then would keep later
    // equal vectors from finding that slot.
    if (filed != slotOfHash.end() && filed.value() == slot + 1)
        slotOfHash.erase(filed);
    freeSlots.push_back(slot);
}

std::size_t EmbeddingIndex::Slab::offsetOf(qsizetype slot) const
{
    constexpr std::size_t lanes = DotLanes::kLanes;
    const std::size_t inChunk = std::size_t(slot % kChunkSlots);
    // Start of the slot's block plus its lane. At place 18 of a chunk with dimension 3 this is 48
    // + 2 = 50, and the slot's elements lie at 50, 66 and 82.
    return inChunk / lanes * lanes * dimension + inChunk % lanes;
}

const float *EmbeddingIndex::Slab::at(qsizetype slot) const
{
    return chunks[std::size_t(slot / kChunkSlots)]->data() + offsetOf(slot);
}

EmbeddingIndex::Slab::Chunk &EmbeddingIndex::Slab::writableChunk(qsizetype slot)
{
    std::shared_ptr<Chunk> &chunk = chunks[std::size_t(slot / kChunkSlots)];
    if (chunk.use_count() > 1) {
        // A snapshot reads it, maybe on another thread: this side takes a
        // copy and leaves the snapshot's as it is.
        auto copy = std::make_shared<Chunk>();
        // Room for the full chunk again, as in hold, so that blocks appended later do not move the
        // floats.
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

void EmbeddingIndex::Slab::read(qsizetype slot, float *out) const
{
    constexpr std::size_t lanes = DotLanes::kLanes;
    const float *base = at(slot);
    for (std::size_t i = 0; i < dimension; ++i)
        out[i] = base[i * lanes];
}

// Prepares the slab for a new vector of `length` floats. An ordinal means the caller must pass it
// to hold next; nullopt means the vector belongs in others.
std::optional<qint32> EmbeddingIndex::place(Slab &slab, const QString &clipId, std::size_t length)
{
    const qint32 held = ordinalOf(clipId);
    // The old vector goes before the length is checked, so a slab whose sole slotted vector has 3
    // floats can have it replaced by one of 5 and takes 5 as its dimension.
    slab.erase(held, clipId);
    if (slab.used == 0)
        slab.dimension = length;
    if (length == 0 || length != slab.dimension) {
        // The erase may have taken the clip's last slot in any target, and others is keyed by id
        // and needs no ordinal.
        releaseIfUnused(held);
        return std::nullopt;
    }
    // Possibly in no slab at this moment. It is kept because hold is about to use it again.
    if (held != kNone)
        return held;
    qint32 ordinal;
    if (!m_clips.freeOrdinals.isEmpty()) {
        ordinal = m_clips.freeOrdinals.takeLast();
        m_clips.ids[ordinal] = clipId;
    } else {
        ordinal = qint32(m_clips.ids.size());
        m_clips.ids.append(clipId);
    }
    m_clips.ordinalOf.insert(clipId, ordinal);
    return ordinal;
}

void EmbeddingIndex::releaseIfUnused(qint32 ordinal)
{
    if (ordinal == kNone)
        return;
    // The ordinal is common to all targets: giving it to another clip while one slab still maps it
    // would hand that clip a foreign vector.
    for (const Slab &slab : std::as_const(m_targets)) {
        if (slab.slotOfOrdinal(ordinal) != kNone)
            return;
    }
    // One step empties the id in the list and passes the old id to the removal, which keeps ids
    // and ordinalOf in agreement.
    m_clips.ordinalOf.remove(std::exchange(m_clips.ids[ordinal], QString()));
    // With no slotted clip left, a fresh Clips drops the emptied ids and the free list, and
    // numbering restarts at 0.
    if (m_clips.ordinalOf.isEmpty())
        m_clips = Clips();
    else
        m_clips.freeOrdinals.append(ordinal);
}

void EmbeddingIndex::set(std::vector<float> vector, const QString &clipId, const TextTarget &target)
{
    Slab &slab = m_targets[target];
    // hold copies the floats into a chunk, so the vector itself is moved just on the other path.
    if (const std::optional<qint32> ordinal = place(slab, clipId, vector.size()))
        slab.hold(*ordinal, vector.data());
    else
        slab.others.insert(clipId, std::move(vector));
}

void EmbeddingIndex::setEmbeddingData(QByteArrayView blob, const QString &clipId, const TextTarget &target)
{
    Slab &slab = m_targets[target];
    // place has matched this length to the slab's dimension, which is the number of floats hold
    // reads from the blob.
    if (const std::optional<qint32> ordinal = place(slab, clipId, std::size_t(blob.size() / 4))) {
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            // The blob's bytes are the floats already.
            slab.hold(*ordinal, blob.constData());
        } else {
            Floats vector(blob.size() / 4);
            decodeFloats(blob.constData(), std::size_t(vector.size()), vector.data());
            slab.hold(*ordinal, vector.data());
        }
    } else {
        slab.others.insert(clipId, vectorFromEmbeddingData(blob));
    }
}

void EmbeddingIndex::remove(const QSet<QString> &ids)
{
    // Each target frees its slots in the order of `ids`, as one pass per
    // target would: where later vectors go does not depend on the loops.
    for (const QString &id : ids) {
        // Looked up once, before the erases, and released after the last of them. The id goes
        // along because a vector in others is found by it.
        const qint32 held = ordinalOf(id);
        for (auto it = m_targets.begin(); it != m_targets.end(); ++it)
            it.value().erase(held, id);
        releaseIfUnused(held);
    }
}

void EmbeddingIndex::remove(const QString &clipId, const TextTarget &target)
{
    // A find, because operator[] would create a slab for a target that has none.
    const auto it = m_targets.find(target);
    if (it == m_targets.end())
        return;
    const qint32 held = ordinalOf(clipId);
    it.value().erase(held, clipId);
    releaseIfUnused(held);
}

void EmbeddingIndex::clear()
{
    // The model id and the centring setting stay; just the vectors and the ordinals go.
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
    // A clip can own an ordinal through another target while its vector for this one lies in
    // others, so both places are asked.
    return it != m_targets.cend()
           && (it.value().slotOfOrdinal(ordinalOf(clipId)) != kNone || it.value().others.contains(clipId));
}

std::optional<std::vector<float>> EmbeddingIndex::vector(const QString &clipId, const TextTarget &target) const
{
    const auto it = m_targets.constFind(target);
    if (it == m_targets.cend())
        return std::nullopt;
    const Slab &slab = it.value();
    const qint32 slot = slab.slotOfOrdinal(ordinalOf(clipId));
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

// Visits the slotted clips in ordinal order, then others. For slotted clips the pointer leads to
// one buffer that is overwritten for later slots, so fn must copy what it wants to keep.
void EmbeddingIndex::forEachVector(const TextTarget &target,
                                   const std::function<void(const QString &, const float *, std::size_t)> &fn) const
{
    const auto it = m_targets.constFind(target);
    if (it == m_targets.cend())
        return;
    const Slab &slab = it.value();
    std::vector<float> vector(slab.dimension);
    qint32 inVector = kNone;
    for (qsizetype ordinal = 0; ordinal < slab.slotOf.size(); ++ordinal) {
        const qint32 slot = slab.slotOf[ordinal];
        if (slot == kNone)
            continue;
        // Neighbouring ordinals that share a slot reuse the floats already gathered.
        if (slot != inVector)
            slab.read(slot, vector.data());
        inVector = slot;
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
    // Runs by clip, not by slot, so a vector shared by three clips weighs three times in the mean.
    forEachVector(target, [&](const QString &, const float *v, std::size_t n) {
        // A longer stray is cut to L and a shorter one adds to its first elements alone, yet each
        // counts fully in the divisor below.
        n = std::min(n, length);
        for (std::size_t i = 0; i < n; ++i)
            sum[i] += v[i];
    });
    const float count = float(slab.size());
    for (float &x : sum)
        x /= count;
    return sum;
}

// Compares contents by clip id, so two indexes filled in a different order, with other ordinals
// and slots, can be equal. Equal counts plus a match in b for each clip of a rule out extra clips
// in b.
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
            // Compares float values, not bits: 0.0 equals -0.0 here, although hold keeps them in
            // separate slots.
            same = same && other && other->size() == n && std::equal(v, v + n, other->begin());
        });
        if (!same)
            return false;
    }
    return true;
}

std::optional<EmbeddingIndex::Scored> EmbeddingIndex::score(const std::vector<float> &query,
                                                            const TextTarget &target) const
{
    const auto it = m_targets.constFind(target);
    if (query.empty() || it == m_targets.cend())
        return std::nullopt;
    const Slab &slab = it.value();
    const std::optional<std::vector<float>> c = centroid(target);
    const std::vector<float> q = [&] {
        // Without a centroid the stored vectors are used as they are. The dot is a cosine because
        // embedders deliver unit vectors, or zeros, and the query is normalized here.
        if (!c)
            return EmbeddingMath::normalized(query);
        std::vector<float> centredQuery(std::min(query.size(), c->size()));
        for (std::size_t i = 0; i < centredQuery.size(); ++i)
            centredQuery[i] = query[i] - (*c)[i];
        EmbeddingMath::normalize(centredQuery.data(), centredQuery.size());
        return centredQuery;
    }();

    // Each slot is scored once, however many clips share its vector; the
    // clips then take their slot's score.
    constexpr qsizetype lanes = DotLanes::kLanes;
    const qsizetype slotCount = slab.holders.size();
    Scored scored;
    // Rounded up to whole blocks because dots writes sixteen results at a time: 17 slots need room
    // for 32.
    scored.bySlot.resize(std::size_t((slotCount + lanes - 1) / lanes * lanes));
    // The block path scores free slots as well, from whatever floats they last held. No ordinal
    // maps to such a slot, so no clip receives that number.
    if (c || slab.dimension != q.size()) {
        // Centred, or a query of another length than the stored vectors
        // (the plain dot over the shorter length): one slot at a time.
        std::vector<float> v(slab.dimension);
        std::vector<float> centred(c ? std::min(slab.dimension, c->size()) : 0);
        for (qsizetype slot = 0; slot < slotCount; ++slot) {
            if (slab.holders[slot] == 0)
                continue;
            slab.read(slot, v.data());
            if (!c) {
                scored.bySlot[std::size_t(slot)] = EmbeddingMath::dot(q, v);
                continue;
            }
            for (std::size_t i = 0; i < centred.size(); ++i)
                centred[i] = v[i] - (*c)[i];
            // Taking the mean away changes the length, so the vector is normalized again to keep
            // the dot a cosine, as was done for the query.
            EmbeddingMath::normalize(centred.data(), centred.size());
            scored.bySlot[std::size_t(slot)] = EmbeddingMath::dot(q, centred);
        }
    } else {
        // A block of sixteen at a time, in memory order.
        for (qsizetype first = 0; first < slotCount; first += lanes)
            DotLanes::dots(q.data(), q.size(), slab.at(first), scored.bySlot.data() + first);
    }
    // Vectors outside the slots get the same arithmetic one by one, filed under the clip id since
    // they have no slot to look up.
    for (auto other = slab.others.cbegin(); other != slab.others.cend(); ++other) {
        if (!c) {
            scored.apart.insert(other.key(), double(EmbeddingMath::dot(q, other.value())));
            continue;
        }
        std::vector<float> centred(std::min(other.value().size(), c->size()));
        for (std::size_t i = 0; i < centred.size(); ++i)
            centred[i] = other.value()[i] - (*c)[i];
        EmbeddingMath::normalize(centred.data(), centred.size());
        scored.apart.insert(other.key(), double(EmbeddingMath::dot(q, centred)));
    }
    return scored;
}

EmbeddingIndex::Scores EmbeddingIndex::scores(const std::vector<float> &query, const TextTarget &target) const
{
    Scores result;
    std::optional<Scored> scored = score(query, target);
    if (!scored)
        return result;
    // The target is present, since score gives a value just for one it found.
    const Slab &slab = m_targets.find(target).value();
    // The result carries its own ordinals and slot map, so find still gives these scores after the
    // index has reassigned either.
    result.m_clips = m_clips;
    result.m_slotOf = slab.slotOf;
    result.m_slotScores = std::move(scored->bySlot);
    result.m_apart = std::move(scored->apart);
    result.m_size = slab.size();
    return result;
}

QHash<QString, double> EmbeddingIndex::matches(const std::vector<float> &query, const TextTarget &target,
                                               double threshold) const
{
    QHash<QString, double> result;
    const std::optional<Scored> scored = score(query, target);
    if (!scored)
        return result;
    const Slab &slab = m_targets.find(target).value();
    const qint32 *slotOf = slab.slotOf.constData();
    const QString *ids = m_clips.ids.constData();
    for (qsizetype ordinal = 0; ordinal < slab.slotOf.size(); ++ordinal) {
        if (slotOf[ordinal] == kNone)
            continue;
        // Widened from float before the inclusive comparison: the float nearest 0.7 becomes about
        // 0.69999999 and misses a threshold of 0.7, while the one nearest 0.6 becomes about
        // 0.60000002 and meets 0.6.
        const double value = scored->bySlot[std::size_t(slotOf[ordinal])];
        if (value >= threshold)
            result.insert(ids[ordinal], value);
    }
    for (auto it = scored->apart.cbegin(); it != scored->apart.cend(); ++it) {
        if (it.value() >= threshold)
            result.insert(it.key(), it.value());
    }
    return result;
}

std::optional<double> EmbeddingIndex::Scores::find(const QString &clipId) const
{
    const qint32 ordinal = m_clips.ordinalOf.value(clipId, kNone);
    // A clip added through another target may have an ordinal past the end of this target's map,
    // or one without a slot here. Its score, if there is one, is then in m_apart.
    if (ordinal != kNone && ordinal < m_slotOf.size() && m_slotOf[ordinal] != kNone)
        return double(m_slotScores[std::size_t(m_slotOf[ordinal])]);
    const auto apart = m_apart.constFind(clipId);
    if (apart != m_apart.cend())
        return apart.value();
    return std::nullopt;
}

// Matches scores by clip id, so differing ordinals or slots do not matter. Equal sizes make
// checking a's clips against b sufficient.
bool operator==(const EmbeddingIndex::Scores &a, const EmbeddingIndex::Scores &b)
{
    if (a.size() != b.size())
        return false;
    bool same = true;
    a.forEach([&](const QString &id, double score) {
        const std::optional<double> other = b.find(id);
        same = same && other && *other == score;
    });
    return same;
}

} // namespace frondel
