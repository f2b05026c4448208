#include "Search/Embedding/EmbeddingIndexer.h"

#include "Database/AppDatabase.h"
#include "Database/IdPool.h"
#include "Support/Error.h"
#include "Support/OffThread.h"
#include "Support/SharedSets.h"

#include <QThread>
#include <QThreadPool>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <string>

namespace frondel {

namespace {

const QString kLoadSql = QStringLiteral("SELECT clipId, target, vector FROM clipEmbedding WHERE model = ?");
// The storage keys met while reading stored vectors, each parsed once: a
// library has a handful of targets, and a row's key is looked up among them
// without making a string of it.
class StorageKeys
{
public:
    // The number of `key` (a row's UTF-8 bytes).
    int find(QByteArrayView key)
    {
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i] == key)
                return int(i);
        }
        m_keys.push_back(key.toByteArray());
        m_texts.push_back(QString::fromUtf8(m_keys.back()));
        m_targets.push_back(textTargetFromStorageKey(m_texts.back()));
        return int(m_keys.size() - 1);
    }
    // The target of a key's number; nothing for a key that names none.
    const std::optional<FilterNode::TextTarget> &target(int key) const { return m_targets[std::size_t(key)]; }
    // The key itself.
    const QString &text(int key) const { return m_texts[std::size_t(key)]; }

private:
    std::vector<QByteArray> m_keys;
    std::vector<QString> m_texts;
    std::vector<std::optional<FilterNode::TextTarget>> m_targets;
};

// The stored rows with whether the current model (the bound value) made
// them, so no model text is kept per row.
const QString kStoredRowsSql =
    QStringLiteral("SELECT clipId, target, textHash, model = ? AS sameModel FROM clipEmbedding");
const QString kDeleteSql = QStringLiteral("DELETE FROM clipEmbedding WHERE clipId = ? AND target = ?");
const QString kUpsertSql = QStringLiteral("INSERT INTO clipEmbedding (clipId, target, model, textHash, vector, updatedAt)\n"
                                          "VALUES (?, ?, ?, ?, ?, ?)\n"
                                          "ON CONFLICT(clipId, target) DO UPDATE SET\n"
                                          "    model = excluded.model, textHash = excluded.textHash,\n"
                                          "    vector = excluded.vector, updatedAt = excluded.updatedAt");
// Up to this many ids a run reads only their stored rows; more read all.
constexpr qsizetype kMaxBoundIds = 500;

// The stored rows of the clips a run reads, with the SHA-256 each vector
// was made from and whether the current model made it.
//
// A full run holds every stored row of the library at once (hundreds of
// thousands), beside the documents it reads and the fuzzy index built from
// them in the same pass. A few small blocks per row (the clip id, the target
// key, the digest, a map node) would be left as holes among the index's
// blocks when freed, so the rows are kept flat instead: one array of fixed
// records, the digest in place, the target as the number of its key and the
// clip id as the id pool's string, found through one table of first rows.
class StoredRows
{
public:
    struct Row
    {
        std::array<char, 32> digest{};
        bool hasDigest = false; // the stored text was 32 bytes of hexadecimal
        bool sameModel = false;
        int key = 0;           // in keys()
        qint32 next = -1;      // the clip's next row, or -1
    };

    // Adds the current row of kStoredRowsSql.
    void add(const Statement &s)
    {
        Row row;
        row.key = m_keys.find(s.utf8(1));
        // As QByteArray::fromHex reads it, so a hash stored in capitals or
        // with stray characters compares as it always did.
        const QByteArrayView hex = s.utf8(2);
        const QByteArray digest = QByteArray::fromHex(QByteArray::fromRawData(hex.data(), hex.size()));
        if (digest.size() == qsizetype(row.digest.size())) {
            std::copy(digest.cbegin(), digest.cend(), row.digest.begin());
            row.hasDigest = true;
        }
        row.sameModel = s.int64(3) != 0;

        const qint32 at = qint32(m_rows.size());
        const QString clipId = IdPool::shared(s.utf8(0));
        const auto first = m_first.constFind(clipId);
        if (first == m_first.cend()) {
            m_first.insert(clipId, at);
        } else {
            qint32 last = first.value();
            while (m_rows[size_t(last)].next >= 0)
                last = m_rows[size_t(last)].next;
            m_rows[size_t(last)].next = at;
        }
        m_rows.push_back(row);
    }

    // The clip's first row, or -1; next rows through Row::next.
    qint32 firstOf(const QString &clipId) const { return m_first.value(clipId, -1); }
    const Row &row(qint32 at) const { return m_rows[size_t(at)]; }
    // Of the rows from `first` on, the one of target key `key`, or null.
    const Row *rowOf(qint32 first, const QString &key) const
    {
        for (qint32 at = first; at >= 0; at = row(at).next) {
            if (m_keys.text(row(at).key) == key)
                return &row(at);
        }
        return nullptr;
    }
    const StorageKeys &keys() const { return m_keys; }

private:
    StorageKeys m_keys;
    std::vector<Row> m_rows;
    QHash<QString, qint32> m_first;
};

StoredRows readStoredRows(const std::optional<QSet<QString>> &ids, const QString &model, Connection &db)
{
    StoredRows rows;
    auto add = [&](const Statement &s) { rows.add(s); };
    if (ids && ids->size() <= kMaxBoundIds) {
        if (ids->isEmpty())
            return rows;
        QStringList sorted(ids->cbegin(), ids->cend());
        sorted.sort();
        QStringList marks;
        for (qsizetype i = 0; i < sorted.size(); ++i)
            marks.append(QStringLiteral("?"));
        Statement s = db.prepare(kStoredRowsSql + QStringLiteral(" WHERE clipId IN (") +
                                 marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
        s.bind(1, model);
        for (qsizetype i = 0; i < sorted.size(); ++i)
            s.bind(int(i + 2), sorted[i]);
        while (s.step())
            add(s);
        return rows;
    }
    db.forEach(kStoredRowsSql, add, model);
    return rows;
}

QByteArray sha256(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(utf8.constData(), std::size_t(utf8.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        throw Error(QStringLiteral("SHA-256 is not available."));
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

} // namespace

struct EmbeddingIndexer::Plan
{
    struct Key
    {
        QString clipId;
        TextTarget target;
    };
    std::vector<Prose> changed; // grouped by document, in the documents' order
    std::vector<Key> current;   // a stored row has the text's hash and the model id
    std::vector<RowKey> deletions;
    int withoutProse = 0;
    int newProse = 0;

    // Leaves these clips to runs of their own.
    void leaveOut(const QSet<QString> &ids)
    {
        if (ids.isEmpty())
            return;
        std::erase_if(changed, [&](const Prose &p) { return ids.contains(p.id); });
        std::erase_if(current, [&](const Key &k) { return ids.contains(k.clipId); });
        std::erase_if(deletions, [&](const RowKey &k) { return ids.contains(k.clipId); });
    }
};

struct EmbeddingIndexer::Reconciliation::State
{
    StoredRows stored;
    std::optional<TextKeys> only;
    std::shared_ptr<Plan> plan = std::make_shared<Plan>();
};

EmbeddingIndexer::Reconciliation::Reconciliation(const std::optional<QSet<QString>> &ids, const QString &model,
                                                 Connection &db, std::optional<TextKeys> only)
    : m_state(std::make_unique<State>())
{
    if (!only)
        m_state->stored = readStoredRows(ids, model, db);
    m_state->only = std::move(only);
}

EmbeddingIndexer::Reconciliation::~Reconciliation() = default;

void EmbeddingIndexer::Reconciliation::add(const QString &clipId, const SemanticDocument &document)
{
    Plan &plan = *m_state->plan;
    const QMap<TextTarget, QString> texts = EmbeddingIndexer::texts(document);
    if (m_state->only) {
        for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
            if (m_state->only->contains({clipId, storageKey(text.key())}))
                plan.changed.push_back(Prose{clipId, text.key(), text.value()});
        }
        return;
    }

    if (!texts.contains(TextTarget::prose()))
        ++plan.withoutProse;
    const StoredRows &stored = m_state->stored;
    const qint32 first = stored.firstOf(clipId);
    for (qint32 at = first; at >= 0; at = stored.row(at).next) {
        const std::optional<TextTarget> &target = stored.keys().target(stored.row(at).key);
        if (target && !texts.contains(*target))
            plan.deletions.push_back(RowKey{clipId, stored.keys().text(stored.row(at).key)});
    }
    for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
        const QByteArray digest = sha256(text.value());
        const StoredRows::Row *row = stored.rowOf(first, storageKey(text.key()));
        if (!row && text.key() == TextTarget::prose())
            ++plan.newProse;
        if (row && row->hasDigest && row->sameModel
            && std::equal(row->digest.cbegin(), row->digest.cend(), digest.cbegin(), digest.cend()))
            plan.current.push_back(Plan::Key{clipId, text.key()});
        else
            plan.changed.push_back(Prose{clipId, text.key(), text.value()});
    }
}

std::shared_ptr<EmbeddingIndexer::Plan> EmbeddingIndexer::Reconciliation::take()
{
    m_state->stored = {};
    return std::exchange(m_state->plan, std::make_shared<Plan>());
}

EmbeddingIndexer::EmbeddingIndexer(std::unique_ptr<Embedder> embedder, DatabaseSource database,
                                   DocumentReader documents, QObject *parent)
    : QObject(parent), m_embedder(std::move(embedder)), m_database(std::move(database)),
      m_documents(std::move(documents)), m_index(m_embedder->modelID(), m_embedder->centers())
{
}

EmbeddingIndexer::~EmbeddingIndexer()
{
    m_reconcileTask.cancel();
    m_refreshTask.cancel();
}

void EmbeddingIndexer::assertGuiThread() const { Q_ASSERT(QThread::currentThread() == thread()); }

QMap<FilterNode::TextTarget, QString> EmbeddingIndexer::texts(const SemanticDocument &document)
{
    QMap<TextTarget, QString> texts = document.textsByTarget();
    const QString embeddingText = document.embeddingText();
    if (embeddingText.isEmpty())
        texts.remove(TextTarget::prose());
    else
        texts.insert(TextTarget::prose(), embeddingText);
    return texts;
}

QString EmbeddingIndexer::textHash(const QString &text)
{
    return QString::fromLatin1(sha256(text).toHex());
}

void EmbeddingIndexer::setStatus(const Status &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void EmbeddingIndexer::setWithoutProse(int count)
{
    if (m_withoutProse == count)
        return;
    m_withoutProse = count;
    emit withoutProseChanged();
}

void EmbeddingIndexer::raiseRevision()
{
    ++m_revision;
    emit revisionChanged();
}

void EmbeddingIndexer::fail(const QString &message)
{
    setStatus(Status::unavailable(message));
    emit meaningIndexChanged();
}

// The stored vectors of one model, indexed off the GUI thread.
struct EmbeddingIndexer::LoadedVectors
{
    quint64 generation = 0;
    EmbeddingIndex index;
    int rowCount = 0; // rows of the model read, usable or not
};

void EmbeddingIndexer::loadStoredVectors()
{
    assertGuiThread();
    const std::shared_ptr<AppDatabase> db = m_database ? m_database() : nullptr;
    if (!db)
        return;
    m_loadingVectors = true;
    const quint64 generation = m_generation;
    const QString model = m_index.modelID();
    const bool centers = m_index.centers();
    db->asyncBackgroundRead<LoadedVectors>(
        this,
        [generation, model, centers](Connection &c) {
            LoadedVectors loaded{generation, EmbeddingIndex(model, centers), 0};
            // Every vector of one model has one length. A blob of another
            // length (cut short, or empty) would be dotted over the shorter
            // length and score wrongly for good: leave it out, so the run
            // embeds it again. The usual length is the one most rows have;
            // the read takes the first usable row's length for it and counts
            // the rows of every length as it goes, so in the usual case one
            // pass decodes each blob straight into its place. Only when most
            // rows turn out to have another length is the index read again
            // for that one.
            StorageKeys keys;
            struct Sizes
            {
                int key;
                int bytes;
                qsizetype rows;
            };
            std::vector<Sizes> sizes; // a handful: targets times lengths
            auto readVectors = [&](int wanted, bool counting) {
                // The same clip's vectors of several targets share one id
                // string, the one the listing and the fuzzy index hold; its
                // rows mostly come one after another.
                std::string lastId;
                QString id;
                c.forEach(
                    kLoadSql,
                    [&](const Statement &s) {
                        sqlite3_stmt *row = s.handle();
                        const int key = keys.find(s.utf8(1));
                        const int bytes = sqlite3_column_bytes(row, 2);
                        const std::optional<TextTarget> &target = keys.target(key);
                        if (counting) {
                            ++loaded.rowCount; // read, usable or not
                            auto it = std::find_if(sizes.begin(), sizes.end(),
                                                   [&](const Sizes &x) { return x.key == key && x.bytes == bytes; });
                            if (it == sizes.end())
                                it = sizes.insert(sizes.end(), Sizes{key, bytes, 0});
                            ++it->rows;
                            if (wanted == 0 && target && bytes > 0 && bytes % 4 == 0)
                                wanted = bytes;
                        }
                        if (!target || bytes != wanted || bytes == 0)
                            return;
                        const QByteArrayView clipId = s.utf8(0);
                        if (QByteArrayView(lastId.data(), qsizetype(lastId.size())) != clipId) {
                            lastId.assign(clipId.data(), std::size_t(clipId.size()));
                            id = IdPool::shared(clipId);
                        }
                        const auto blob = static_cast<const char *>(sqlite3_column_blob(row, 2));
                        loaded.index.setEmbeddingData(QByteArrayView(blob, bytes), id, *target);
                    },
                    model);
                return wanted;
            };
            const int read = readVectors(0, true);

            QHash<std::size_t, qsizetype> lengths;
            for (const Sizes &size : sizes) {
                if (keys.target(size.key) && size.bytes % 4 == 0)
                    lengths[std::size_t(size.bytes / 4)] += size.rows;
            }
            std::size_t usual = 0;
            qsizetype most = 0;
            for (auto it = lengths.cbegin(); it != lengths.cend(); ++it) {
                if (it.value() > most || (it.value() == most && it.key() > usual)) {
                    usual = it.key();
                    most = it.value();
                }
            }
            if (usual * 4 != std::size_t(read)) {
                loaded.index = EmbeddingIndex(model, centers);
                if (usual > 0)
                    readVectors(int(usual * 4), false);
            }
            return loaded;
        },
        [this, generation, model, centers](Result<LoadedVectors> result) {
            if (generation != m_generation)
                return;
            // A failed read is as if nothing were stored: the next run embeds
            // every text whose vector is not in memory, so no clip stays
            // unsearchable.
            onVectorsLoaded(result.hasValue() ? std::move(result).get()
                                              : LoadedVectors{generation, EmbeddingIndex(model, centers), 0});
        });
}

void EmbeddingIndexer::onVectorsLoaded(LoadedVectors loaded)
{
    m_loadingVectors = false;
    if (!m_removedWhileLoading.isEmpty())
        loaded.index.remove(std::exchange(m_removedWhileLoading, {}));
    // The index is empty while loading (runs wait, and nothing else sets a
    // vector), so the loaded one replaces it whole.
    m_index = std::move(loaded.index);
    ++m_indexChanges;

    // Texts asked for meanwhile whose vectors came: their matches can be
    // read now.
    bool released = false;
    for (auto it = m_pendingQueries.begin(); it != m_pendingQueries.end();) {
        if (m_queryVectors.contains(*it)) {
            it = m_pendingQueries.erase(it);
            released = true;
        } else {
            ++it;
        }
    }
    if (loaded.rowCount > 0)
        raiseRevision();
    if (loaded.rowCount > 0 || released)
        emit meaningIndexChanged();

    applyWaitingPlan();
    if (std::exchange(m_prewarmAfterLoad, false))
        prewarm();
    if (std::exchange(m_runAfterLoad, false)) {
        const bool full = std::exchange(m_fullRunAfterLoad, false);
        const QSet<QString> ids = std::exchange(m_idsAfterLoad, {});
        embed(full ? std::nullopt : std::optional<QSet<QString>>(ids), m_generation);
    }
}

void EmbeddingIndexer::libraryOpened()
{
    assertGuiThread();
    ++m_generation;
    m_index.clear();
    ++m_indexChanges;
    forgetRemovals();
    m_queryVectors.clear();
    m_pendingQueries.clear();
    forgetLoading();
    setStatus(Status::idle());
    loadStoredVectors();
    reconcile();
}

void EmbeddingIndexer::forgetLoading()
{
    // A whole library's plan and id sets are freed on the pool: on the GUI
    // thread they would hold a close for a tenth of a second or more.
    QThreadPool &pool = workPool();
    const auto none = [](const auto &ids) { return ids.isEmpty(); };
    m_pass.reset();
    letGoOn(pool, std::exchange(m_touchedDuringPass, {}), none);
    letGoOn(pool, std::exchange(m_waitingPlan, nullptr), [](const std::shared_ptr<Plan> &plan) { return !plan; });
    m_missingRuns = 0;
    m_loadingVectors = false;
    m_prewarmAfterLoad = false;
    m_runAfterLoad = false;
    m_fullRunAfterLoad = false;
    letGoOn(pool, std::exchange(m_idsAfterLoad, {}), none);
    letGoOn(pool, std::exchange(m_removedWhileLoading, {}), none);
}

void EmbeddingIndexer::libraryClosed()
{
    assertGuiThread();
    ++m_generation;
    m_reconcileTask.cancel();
    m_refreshTask.cancel();
    letGoOn(workPool(), std::exchange(m_pendingRefresh, {}),
            [](const QSet<QString> &ids) { return ids.isEmpty(); });
    letGoOn(workPool(), std::exchange(m_index, EmbeddingIndex()),
            [](const EmbeddingIndex &index) { return index.isEmpty(); });
    ++m_indexChanges;
    forgetRemovals();
    m_queryVectors.clear();
    m_pendingQueries.clear();
    forgetLoading();
    setWithoutProse(0);
    setStatus(Status::idle());
}

void EmbeddingIndexer::reconcile()
{
    assertGuiThread();
    m_reconcileTask.cancel();
    const quint64 generation = m_generation;
    m_reconcileTask = Scheduler::shared().after(kReconcileDelay, this, [this, generation] {
        if (generation == m_generation)
            embed(std::nullopt, generation);
    });
}

void EmbeddingIndexer::refresh(const QSet<QString> &ids)
{
    assertGuiThread();
    if (ids.isEmpty())
        return;
    uniteShared(m_pendingRefresh, ids);
    if (m_pass)
        uniteShared(m_touchedDuringPass, ids);
    m_refreshTask.cancel();
    const quint64 generation = m_generation;
    m_refreshTask = Scheduler::shared().after(kRefreshDelay, this, [this, generation] {
        if (generation != m_generation)
            return;
        const QSet<QString> taken = std::exchange(m_pendingRefresh, {});
        embed(taken, generation);
    });
}

void EmbeddingIndexer::removeClips(const QSet<QString> &ids)
{
    assertGuiThread();
    if (m_loadingVectors)
        uniteShared(m_removedWhileLoading, ids);
    if (m_pass)
        uniteShared(m_touchedDuringPass, ids);
    if (ids.size() < kRemovedOnPoolFrom && m_removals.empty()) {
        m_index.remove(ids);
        ++m_indexChanges;
        raiseRevision();
        return;
    }
    m_removals.push_back(Removal{ids, {}});
    startRemoval();
}

void EmbeddingIndexer::startRemoval()
{
    if (m_removalRunning || m_removals.empty())
        return;
    m_removalRunning = true;
    const quint64 generation = m_generation;
    const quint64 changes = m_indexChanges;
    const Removal &first = m_removals.front();
    runOffThread<std::shared_ptr<EmbeddingIndex>>(
        workPool(), this,
        [index = m_index, ids = first.ids, kept = first.setSince]() mutable {
            auto removed = std::make_shared<EmbeddingIndex>(std::move(index));
            removed->remove(kept.isEmpty() ? ids : ids - kept);
            return removed;
        },
        [this, generation, changes](Result<std::shared_ptr<EmbeddingIndex>> result) {
            m_removalRunning = false;
            // A library opened or closed: its removals are gone.
            if (generation != m_generation)
                return;
            std::shared_ptr<EmbeddingIndex> removed = result.hasValue() ? std::move(result).get() : nullptr;
            const auto none = [](const auto &value) { return value.isEmpty(); };
            if (removed && changes != m_indexChanges) {
                // Vectors came or went meanwhile: again, on the index as it
                // is now.
                letGoOn(workPool(), std::move(*removed), none);
                startRemoval();
                return;
            }
            Removal done = std::move(m_removals.front());
            m_removals.pop_front();
            if (removed) {
                std::swap(m_index, *removed);
                letGoOn(workPool(), std::move(*removed), none);
            } else {
                // Out of memory on the pool: here, as small removals go.
                m_index.remove(done.setSince.isEmpty() ? done.ids : done.ids - done.setSince);
            }
            ++m_indexChanges;
            letGoOn(workPool(), std::move(done.ids), none);
            raiseRevision();
            startRemoval();
        });
}

void EmbeddingIndexer::forgetRemovals()
{
    // A removal still running lands under an old generation and is dropped.
    for (Removal &removal : m_removals)
        letGoOn(workPool(), std::move(removal.ids), [](const auto &ids) { return ids.isEmpty(); });
    m_removals.clear();
}

void EmbeddingIndexer::embed(const std::optional<QSet<QString>> &ids, quint64 generation)
{
    assertGuiThread();
    const std::shared_ptr<AppDatabase> db = m_database ? m_database() : nullptr;
    if (!db || generation != m_generation)
        return;
    if (m_loadingVectors) {
        // A run decides what is current by the vectors in memory: before
        // they are loaded it would embed every stored text again.
        m_runAfterLoad = true;
        if (ids)
            m_idsAfterLoad.unite(*ids);
        else
            m_fullRunAfterLoad = true;
        return;
    }
    const QString model = m_index.modelID();
    const DocumentReader reader = m_documents;
    // A full run is a pass like the store's: edits meanwhile are left to
    // their own runs.
    const std::optional<FullPass> pass = ids ? std::nullopt : std::optional<FullPass>(startPass(true));
    db->asyncRead<std::shared_ptr<Plan>>(
        this,
        [ids, model, reader](Connection &c) {
            Reconciliation reconciliation(ids, model, c);
            if (reader) {
                reader(ids, c, [&](ClipDocument &&document) {
                    reconciliation.add(document.id, document.document);
                    return true;
                });
            }
            return reconciliation.take();
        },
        [this, ids, generation, pass](Result<std::shared_ptr<Plan>> result) {
            if (pass) {
                finishFullPass(*pass, result.hasValue() ? std::move(result).get() : nullptr);
                return;
            }
            if (generation != m_generation || !result.hasValue())
                return; // a failed read changes nothing
            const std::shared_ptr<Plan> plan = std::move(result).get();
            onPlanRead(ids, generation, *plan);
        });
}

EmbeddingIndexer::FullPass EmbeddingIndexer::beginFullPass()
{
    assertGuiThread();
    return startPass(false);
}

EmbeddingIndexer::FullPass EmbeddingIndexer::startPass(bool due)
{
    m_reconcileTask.cancel();
    m_fullRunAfterLoad = false;
    // A run that waits for the vectors for no clip in particular was the
    // full run this pass replaces.
    if (m_idsAfterLoad.isEmpty())
        m_runAfterLoad = false;
    m_waitingPlan.reset();
    m_touchedDuringPass.clear();
    m_pass = FullPass{m_generation, ++m_lastPassId, m_index.modelID()};
    m_passDue = due;
    if (!due) {
        const quint64 id = m_pass->id;
        m_reconcileTask = Scheduler::shared().after(kReconcileDelay, this, [this, id] {
            if (!m_pass || m_pass->id != id)
                return;
            m_passDue = true;
            applyWaitingPlan();
        });
    }
    return *m_pass;
}

void EmbeddingIndexer::finishFullPass(const FullPass &pass, std::shared_ptr<Plan> plan)
{
    assertGuiThread();
    if (pass.generation != m_generation || !m_pass || m_pass->id != pass.id)
        return;
    if (!plan) {
        // A failed read changes nothing.
        m_pass.reset();
        m_touchedDuringPass.clear();
        return;
    }
    if (!m_passDue || m_loadingVectors) {
        // What is current depends on the vectors in memory.
        m_waitingPlan = std::move(plan);
        return;
    }
    m_pass.reset();
    plan->leaveOut(std::exchange(m_touchedDuringPass, {}));
    onPlanRead(std::nullopt, m_generation, *plan);
}

void EmbeddingIndexer::applyWaitingPlan()
{
    if (m_waitingPlan && m_pass) {
        std::shared_ptr<Plan> plan = std::exchange(m_waitingPlan, nullptr);
        finishFullPass(*m_pass, std::move(plan));
    }
}

void EmbeddingIndexer::embedMissing(const TextKeys &keys, quint64 generation)
{
    const std::shared_ptr<AppDatabase> db = m_database ? m_database() : nullptr;
    if (!db)
        return;
    QSet<QString> ids;
    for (const auto &key : keys)
        ids.insert(key.first);
    ++m_missingRuns;
    setStatus(Status::preparing());
    const QString model = m_index.modelID();
    const DocumentReader reader = m_documents;
    db->asyncRead<std::shared_ptr<Plan>>(
        this,
        [ids, keys, model, reader](Connection &c) {
            Reconciliation reconciliation(ids, model, c, keys);
            if (reader) {
                reader(ids, c, [&](ClipDocument &&document) {
                    reconciliation.add(document.id, document.document);
                    return true;
                });
            }
            return reconciliation.take();
        },
        [this, ids, generation](Result<std::shared_ptr<Plan>> result) {
            if (generation != m_generation)
                return;
            --m_missingRuns;
            std::shared_ptr<Plan> plan = result.hasValue() ? std::move(result).get() : std::make_shared<Plan>();
            onPlanRead(ids, generation, *plan);
        });
}

struct EmbeddingIndexer::CurrentCheck
{
    quint64 generation = 0;
    std::vector<Plan::Key> keys; // looked up from `next` on
    std::size_t next = 0;
    TextKeys missing;
    std::vector<Prose> toEmbed;
    std::vector<RowKey> deletions;
};

void EmbeddingIndexer::onPlanRead(const std::optional<QSet<QString>> &ids, quint64 generation, Plan &plan)
{
    if (!ids) {
        setWithoutProse(plan.withoutProse);
    } else {
        const auto deletedProse = std::count_if(plan.deletions.begin(), plan.deletions.end(), [](const RowKey &k) {
            return k.target == storageKey(TextTarget::prose());
        });
        setWithoutProse(std::max(0, m_withoutProse + int(deletedProse) - plan.newProse));
    }

    auto check = std::make_shared<CurrentCheck>();
    check->generation = generation;
    check->keys = std::exchange(plan.current, {});
    check->toEmbed = std::exchange(plan.changed, {});
    check->deletions = std::exchange(plan.deletions, {});
    checkCurrent(std::move(check));
}

void EmbeddingIndexer::checkCurrent(std::shared_ptr<CurrentCheck> check)
{
    // A library opened or closed between slices: the plan is of the old one.
    if (check->generation != m_generation) {
        letGoOn(workPool(), std::move(check->keys), [](const auto &keys) { return keys.empty(); });
        return;
    }
    // A current row is skipped only while its vector is in memory: a row
    // that failed to load (or whose blob was unusable) is embedded again
    // instead of leaving its clip out of meaning search for good. Its text
    // was not kept: a run of its own reads it again.
    const std::size_t end = std::min(check->keys.size(), check->next + kCurrentCheckSlice);
    for (; check->next < end; ++check->next) {
        const Plan::Key &key = check->keys[check->next];
        if (!m_index.contains(key.clipId, key.target))
            check->missing.insert({key.clipId, storageKey(key.target)});
    }
    if (check->next < check->keys.size()) {
        QMetaObject::invokeMethod(this, [this, check]() { checkCurrent(check); }, Qt::QueuedConnection);
        return;
    }
    // Freeing every key of a big library is itself a stall.
    letGoOn(workPool(), std::move(check->keys), [](const auto &keys) { return keys.empty(); });
    applyCheckedPlan(*check);
}

void EmbeddingIndexer::applyCheckedPlan(CurrentCheck &check)
{
    const quint64 generation = check.generation;
    if (!check.missing.isEmpty())
        embedMissing(std::exchange(check.missing, {}), generation);
    std::vector<Prose> toEmbed = std::move(check.toEmbed);

    if (check.deletions.empty()) {
        embedTexts(std::move(toEmbed), generation);
        return;
    }
    const std::shared_ptr<AppDatabase> db = m_database ? m_database() : nullptr;
    if (!db)
        return;
    const std::vector<RowKey> deletions = std::move(check.deletions);
    db->asyncWrite<void>(
        this,
        [deletions](Connection &c) {
            Statement s = c.prepare(kDeleteSql);
            for (const RowKey &key : deletions) {
                s.reset();
                s.bindAll(key.clipId, key.target);
                s.run();
            }
        },
        [this, deletions, generation, toEmbed = std::move(toEmbed)](Result<void>) mutable {
            // A failed delete is ignored: the rows stay stale and the next
            // run finds them again.
            if (generation != m_generation)
                return;
            for (const RowKey &key : deletions) {
                if (const auto target = textTargetFromStorageKey(key.target))
                    m_index.remove(key.clipId, *target);
            }
            ++m_indexChanges;
            raiseRevision();
            embedTexts(std::move(toEmbed), generation);
        });
}

void EmbeddingIndexer::embedTexts(std::vector<Prose> texts, quint64 generation)
{
    if (texts.empty()) {
        if (m_status.kind != Status::Kind::Unavailable && m_missingRuns == 0)
            setStatus(Status::ready());
        return;
    }
    setStatus(Status::preparing());
    // A whole library's prose, captured by every batch's callbacks: a close
    // drops those on the GUI thread, and the last one frees it on the pool.
    auto shared = sharedFreedOnPool(std::move(texts));
    m_embedder->prepare(this, [this, shared, generation](Result<void> result) {
        if (generation != m_generation)
            return;
        if (!result.hasValue()) {
            fail(describe(result.error()));
            return;
        }
        setStatus(Status::indexing(0, int(shared->size())));
        embedBatch(shared, 0, generation);
    });
}

void EmbeddingIndexer::embedBatch(std::shared_ptr<const std::vector<Prose>> texts, std::size_t start,
                                  quint64 generation)
{
    const std::size_t total = texts->size();
    const std::size_t count = std::min<std::size_t>(kBatchSize, total - start);
    QStringList batch;
    for (std::size_t i = start; i < start + count; ++i)
        batch.append((*texts)[i].text);

    m_embedder->embed(batch, this, [this, texts, start, count, total, generation](Result<EmbeddingVectors> result) {
        if (generation != m_generation)
            return;
        if (!result.hasValue()) {
            fail(describe(result.error()));
            return;
        }
        auto vectors = std::make_shared<EmbeddingVectors>(std::move(result).get());
        if (vectors->size() != count)
            return;
        const std::shared_ptr<AppDatabase> db = m_database ? m_database() : nullptr;
        if (!db)
            return;
        const QString model = m_index.modelID();
        const QDateTime now = Scheduler::shared().now();
        db->asyncWrite<void>(
            this,
            [texts, start, count, vectors, model, now](Connection &c) {
                Statement s = c.prepare(kUpsertSql);
                for (std::size_t i = 0; i < count; ++i) {
                    const Prose &prose = (*texts)[start + i];
                    s.reset();
                    s.bindAll(prose.id, storageKey(prose.target), model, textHash(prose.text), embeddingData((*vectors)[i]),
                              now);
                    s.run();
                }
            },
            [this, texts, start, count, total, vectors, generation](Result<void>) {
                // A failed write is ignored: the vectors serve until the
                // library closes and are computed again at the next open.
                if (generation != m_generation)
                    return;
                for (std::size_t i = 0; i < count; ++i) {
                    const Prose &prose = (*texts)[start + i];
                    m_index.set(std::move((*vectors)[i]), prose.id, prose.target);
                    // A clip back under a removed id keeps its vector.
                    for (Removal &removal : m_removals) {
                        if (removal.ids.contains(prose.id))
                            removal.setSince.insert(prose.id);
                    }
                }
                ++m_indexChanges;
                const std::size_t done = start + count;
                setStatus(done < total ? Status::indexing(int(done), int(total)) : Status::ready());
                raiseRevision();
                emit meaningIndexChanged();
                if (done < total)
                    embedBatch(texts, done, generation);
            });
    });
}

std::optional<std::vector<float>> EmbeddingIndexer::queryVector(const QString &text)
{
    assertGuiThread();
    const QString key = text.trimmed().toLower();
    if (key.isEmpty())
        return std::nullopt;
    const auto memo = m_queryVectors.constFind(key);
    if (memo != m_queryVectors.cend()) {
        if (!m_loadingVectors)
            return memo.value();
        // The vector is here but the clips' vectors are not: wait for them.
        m_pendingQueries.insert(key);
        return std::nullopt;
    }
    if (m_status.kind == Status::Kind::Unavailable || m_pendingQueries.contains(key))
        return std::nullopt;

    m_pendingQueries.insert(key);
    const quint64 generation = m_generation;
    m_embedder->embed({key}, this, [this, key, generation](Result<EmbeddingVectors> result) {
        if (generation != m_generation)
            return;
        // While the stored vectors load the text stays pending: its matches
        // wait for them.
        if (!m_loadingVectors || !result.hasValue())
            m_pendingQueries.remove(key);
        if (!result.hasValue()) {
            fail(describe(result.error()));
            return;
        }
        EmbeddingVectors vectors = std::move(result).get();
        // No vector is remembered too: asking again would only reload the
        // windows and ask again, for ever.
        m_queryVectors.insert(key, vectors.empty() ? std::nullopt
                                                   : std::optional<std::vector<float>>(std::move(vectors.front())));
        if (m_status.kind == Status::Kind::Idle)
            setStatus(Status::ready());
        emit meaningIndexChanged();
    });
    return std::nullopt;
}

void EmbeddingIndexer::prewarm()
{
    assertGuiThread();
    if (m_loadingVectors) {
        m_prewarmAfterLoad = true;
        return;
    }
    const quint64 generation = m_generation;
    m_embedder->prepare(this, [this, generation](Result<void> result) {
        if (!result.hasValue() && generation == m_generation)
            setStatus(Status::unavailable(describe(result.error())));
    });
}

} // namespace frondel
