#pragma once
// EmbeddingIndex: the open library's clip vectors per text target, all made
// by one embedder, and the scorer of meaning search (cosine similarity of a
// query vector with every clip vector of a target).
//
// With `centers` (the word-vector embedder) a target of 12 or more vectors
// is scored around its mean: the centroid is subtracted from the query and
// every clip vector before both are normalised, which spreads out vectors
// that all share a common direction. Without it the stored vectors (unit
// length or zero) are dotted with the normalised query as they are.
//
// Also the two formats every stored vector uses: the storage key of a text
// target (column `target` of clipEmbedding) and the vector blob (column
// `vector`): each float's IEEE-754 binary32 bits, little-endian, in order,
// no header; n floats are 4n bytes.
//
// A value type held by the embedding indexer on the GUI thread. Copies are
// cheap snapshots: a copy shares the vectors and the clip ids with the index
// it was taken from, and a change on either side copies only the chunk of
// vectors it changes (kChunkSlots vectors) and the few bytes per clip that
// say which vector a clip holds, never the whole index. So a copy taken on
// the GUI thread may be read (scored) on another thread while the GUI
// thread goes on changing the original; the last holder of a chunk frees
// it, wherever that is.
#include "Models/FilterNode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace frondel {

// "prose", "name", "description" or "field:<id>".
QString storageKey(const FilterNode::TextTarget &target);
// The target of a storage key: the three words exactly (case matters), or
// "field:" and a signed decimal 64-bit id ("+" or "-" allowed, digits only,
// no overflow). Nothing for anything else.
std::optional<FilterNode::TextTarget> textTargetFromStorageKey(const QString &key);

// The vector's blob.
QByteArray embeddingData(const std::vector<float> &vector);
// The floats of a blob; trailing bytes that make no whole float are ignored.
std::vector<float> vectorFromEmbeddingData(QByteArrayView blob);

class EmbeddingIndex
{
public:
    using TextTarget = FilterNode::TextTarget;

    // Below this many vectors a target is scored without centring.
    static constexpr int kMinimumVectorsForCentroid = 12;
    // The vectors a chunk holds: what a change copies while a snapshot
    // shares the chunk (1.5 MB at 384 floats).
    static constexpr qsizetype kChunkSlots = 1024;

    explicit EmbeddingIndex(QString modelID = {}, bool centers = false)
        : m_modelID(std::move(modelID)), m_centers(centers)
    {
    }

    const QString &modelID() const { return m_modelID; }
    bool centers() const { return m_centers; }

    // Stores (or replaces) a clip's vector of a target.
    void set(std::vector<float> vector, const QString &clipId, const TextTarget &target);
    // The same for a vector's blob, decoded straight into its place: no
    // vector of its own is made on the way (loading every stored vector at
    // open would otherwise hold each one twice).
    void setEmbeddingData(QByteArrayView blob, const QString &clipId, const TextTarget &target);
    // Removes these clips from every target; emptied targets stay, empty.
    void remove(const QSet<QString> &ids);
    // Removes one clip's vector of one target.
    void remove(const QString &clipId, const TextTarget &target);
    // Forgets every target and vector (a library opened or closed).
    void clear();

    // Whether the index holds no target at all.
    bool isEmpty() const { return m_targets.isEmpty(); }
    QList<TextTarget> targets() const { return m_targets.keys(); }
    // The number of clips with a vector of `target`.
    qsizetype count(const TextTarget &target) const;
    bool contains(const QString &clipId, const TextTarget &target) const;
    std::optional<std::vector<float>> vector(const QString &clipId, const TextTarget &target) const;
    // Calls fn(clip id, data, length) for every vector of `target`.
    void forEachVector(const TextTarget &target,
                       const std::function<void(const QString &, const float *, std::size_t)> &fn) const;

    // The mean vector of a target, when centring applies to it: `centers`,
    // and at least kMinimumVectorsForCentroid vectors. Not normalised.
    std::optional<std::vector<float>> centroid(const TextTarget &target) const;

    class Scores;
    // The cosine score of every clip that has a vector of `target`: from -1
    // to 1, 0 for an empty or all-zero vector. Empty for an empty query or
    // an absent target.
    Scores scores(const std::vector<float> &query, const TextTarget &target) const;
    // The scores at or above `threshold` (the embedder's): what the browser
    // keeps, without a map entry for every clip that does not match.
    QHash<QString, double> matches(const std::vector<float> &query, const TextTarget &target,
                                   double threshold) const;

    friend bool operator==(const EmbeddingIndex &a, const EmbeddingIndex &b);
    friend bool operator!=(const EmbeddingIndex &a, const EmbeddingIndex &b) { return !(a == b); }

private:
    // Marks a free slot or ordinal, and a clip without one.
    static constexpr qint32 kNone = -1;

    // The clips that have a vector in a slot of any target, each id held
    // once however many targets the clip has vectors of: a target names the
    // clip by an ordinal, a small number the clip keeps while it has such a
    // vector. An ordinal is freed with the clip's last one and given to the
    // next clip that comes. Vectors kept apart (another length) name their
    // clip by id and take no ordinal.
    // All three are implicitly shared: a copy of the index shares them, and
    // the side that changes them first copies them, so a snapshot never
    // sees a change.
    struct Clips
    {
        QList<QString> ids;               // per ordinal; a null string marks a free ordinal
        QHash<QString, qint32> ordinalOf; // clip id -> ordinal
        QList<qint32> freeOrdinals;
    };

    // The vectors of one target. Vectors of the target's usual length (the
    // first one stored) lie in slots, each distinct vector in one slot
    // however many clips hold it: clips named after their files, or a
    // field's few values, share a handful of vectors among thousands of
    // clips. A clip names its slot by ordinal (slotOf); a slot counts its
    // holders and is freed, and later reused, when the last one lets go.
    // Slots lie in chunks of kChunkSlots; inside a chunk in blocks of
    // DotLanes::kLanes slots, interleaved element by element (element i of
    // slot s at chunks[s / kChunkSlots][(t / kLanes) * kLanes * dimension
    // + i * kLanes + t % kLanes], t = s % kChunkSlots), so scoring reads
    // memory in order, sixteen vectors at a time. A vector of another
    // length (none, unless a stored blob was odd) is kept apart.
    // Copying a slab shares its chunks; every change of a chunk goes through
    // writableChunk(), which first copies a chunk that a copy still holds.
    // Invariant: holders[s] is the number of ordinals o with slotOf[o] == s,
    // `used` counts the ordinals that name a slot, and slotOfHash maps a
    // hash only to one more than a slot in use whose floats have that hash.
    struct Slab
    {
        // Floats left as they are when the chunk grows: a new block is
        // cleared at once, with memset, not float by float.
        template <typename T>
        struct Uncleared : std::allocator<T>
        {
            using value_type = T;
            Uncleared() = default;
            template <typename U>
            Uncleared(const Uncleared<U> &) noexcept
            {
            }
            template <typename U>
            struct rebind
            {
                using other = Uncleared<U>;
            };
            template <typename U>
            void construct(U *p) noexcept
            {
                ::new (static_cast<void *>(p)) U;
            }
            template <typename U, typename... Args>
            void construct(U *p, Args &&...args)
            {
                ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
            }
        };
        using Chunk = std::vector<float, Uncleared<float>>;

        std::size_t dimension = 0;
        std::vector<std::shared_ptr<Chunk>> chunks;
        QList<qint32> slotOf;  // per ordinal: its slot, or kNone (may end before the last ordinal)
        QList<qint32> holders; // per slot: the ordinals that name it, 0 when free
        qsizetype used = 0;
        std::vector<qint32> freeSlots;
        // A slot holding the floats of each hash, for sharing: a vector
        // whose hash names a slot of other floats simply takes a slot of
        // its own.
        QHash<quint32, qint32> slotOfHash;
        QHash<QString, std::vector<float>> others;

        qsizetype size() const { return used + others.size(); }
        // The slot of an ordinal (kNone allowed), kNone when it has none.
        qint32 slotOfOrdinal(qint32 ordinal) const
        {
            return ordinal >= 0 && ordinal < slotOf.size() ? slotOf[ordinal] : kNone;
        }
        // Gives the ordinal (which names no slot here) the slot of these
        // `dimension` floats (in this machine's order, at any alignment):
        // one that holds them already, or a new one.
        void hold(qint32 ordinal, const void *floats);
        // Forgets the clip's vector, in its slot (by ordinal, kNone when the
        // clip has none) or kept apart (by id).
        void erase(qint32 ordinal, const QString &clipId);
        // Where a slot's first float lies in its chunk.
        std::size_t offsetOf(qsizetype slot) const;
        // The first float of a slot (of its lane block when the slot is the
        // block's first).
        const float *at(qsizetype slot) const;
        void read(qsizetype slot, float *out) const;
        // The chunk of a slot, this slab's own: copied first when shared.
        Chunk &writableChunk(qsizetype slot);
    };

    // The clip's ordinal, kNone when it has no vector in a slot.
    qint32 ordinalOf(const QString &clipId) const { return m_clips.ordinalOf.value(clipId, kNone); }
    // Forgets clipId's vector of `slab` and gives the ordinal that is to
    // hold its new one of `length` floats, or nothing when the vector is to
    // be kept apart (the caller keeps it there).
    std::optional<qint32> place(Slab &slab, const QString &clipId, std::size_t length);
    // Frees an ordinal (kNone allowed) that no slot of any target names.
    void releaseIfUnused(qint32 ordinal);

    // A query scored against one target: a score per slot (each distinct
    // vector once; a free slot's means nothing) and per clip whose vector is
    // kept apart.
    struct Scored
    {
        std::vector<float> bySlot;
        QHash<QString, double> apart;
    };
    // Nothing for an empty query or an absent target.
    std::optional<Scored> score(const std::vector<float> &query, const TextTarget &target) const;

    QString m_modelID;
    bool m_centers;
    Clips m_clips;
    QHash<TextTarget, Slab> m_targets;
};

// The scores of one query against one target, from EmbeddingIndex::scores():
// a map from clip id to score, for every clip with a vector of the target.
// It holds one score per distinct vector and reads which clip has which
// through the index's own tables, taken as they were (shared, not copied: an
// index changed while scores taken from it live copies those tables first,
// as it does for any copy of itself). A value; any thread.
class EmbeddingIndex::Scores
{
public:
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool contains(const QString &clipId) const { return find(clipId).has_value(); }
    // The clip's score, or `fallback` when the clip has no vector of the
    // target.
    double value(const QString &clipId, double fallback = 0) const { return find(clipId).value_or(fallback); }
    // Calls fn(clip id, score) for every clip, in no fixed order.
    template <typename Fn>
    void forEach(Fn &&fn) const
    {
        for (qsizetype ordinal = 0; ordinal < m_slotOf.size(); ++ordinal) {
            if (const qint32 slot = m_slotOf[ordinal]; slot != kNone)
                fn(m_clips.ids[ordinal], double(m_slotScores[std::size_t(slot)]));
        }
        for (auto it = m_apart.cbegin(); it != m_apart.cend(); ++it)
            fn(it.key(), it.value());
    }

    // The same clips with the same scores.
    friend bool operator==(const Scores &a, const Scores &b);
    friend bool operator!=(const Scores &a, const Scores &b) { return !(a == b); }

private:
    friend class EmbeddingIndex;
    std::optional<double> find(const QString &clipId) const;

    Clips m_clips;
    QList<qint32> m_slotOf;
    std::vector<float> m_slotScores;
    QHash<QString, double> m_apart;
    qsizetype m_size = 0;
};

} // namespace frondel
