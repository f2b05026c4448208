#include "Search/Embedding/EmbeddingIndexer.h"

#include "Database/AppDatabase.h"
#include "Support/Error.h"

#include <QThread>
#include <openssl/evp.h>

#include <algorithm>

namespace frondel {

namespace {

const QString kLoadSql = QStringLiteral("SELECT clipId, target, vector FROM clipEmbedding WHERE model = ?");
const QString kStoredRowsSql = QStringLiteral("SELECT clipId, target, textHash, model FROM clipEmbedding");
const QString kDeleteSql = QStringLiteral("DELETE FROM clipEmbedding WHERE clipId = ? AND target = ?");
const QString kUpsertSql = QStringLiteral("INSERT INTO clipEmbedding (clipId, target, model, textHash, vector, updatedAt)\n"
                                          "VALUES (?, ?, ?, ?, ?, ?)\n"
                                          "ON CONFLICT(clipId, target) DO UPDATE SET\n"
                                          "    model = excluded.model, textHash = excluded.textHash,\n"
                                          "    vector = excluded.vector, updatedAt = excluded.updatedAt");
// Up to this many ids a run reads only their stored rows; more read all.
constexpr qsizetype kMaxBoundIds = 500;

struct StoredRow
{
    QString hash;
    QString model;
};

// The stored rows keyed by clip id, then target key.
using StoredRows = QHash<QString, QHash<QString, StoredRow>>;

StoredRows readStoredRows(const std::optional<QSet<QString>> &ids, Connection &db)
{
    StoredRows rows;
    auto add = [&](const Statement &s) {
        rows[s.text(QStringLiteral("clipId"))].insert(s.text(QStringLiteral("target")),
                                                       StoredRow{s.text(QStringLiteral("textHash")),
                                                                 s.text(QStringLiteral("model"))});
    };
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
        for (qsizetype i = 0; i < sorted.size(); ++i)
            s.bind(int(i + 1), sorted[i]);
        while (s.step())
            add(s);
        return rows;
    }
    db.forEach(kStoredRowsSql, add);
    return rows;
}

} // namespace

// What the run's read found.
struct EmbeddingIndexer::Plan
{
    struct Text
    {
        Prose prose;
        bool current = false; // a stored row has this text's hash and the model id
    };
    std::vector<Text> texts; // grouped by document, in the documents' order
    std::vector<RowKey> deletions;
    int withoutProse = 0;
    int newProse = 0;
};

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
    const QByteArray utf8 = text.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(utf8.constData(), std::size_t(utf8.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        throw Error(QStringLiteral("SHA-256 is not available."));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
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

void EmbeddingIndexer::loadStoredVectors()
{
    assertGuiThread();
    const std::shared_ptr<AppDatabase> db = m_database ? m_database() : nullptr;
    if (!db)
        return;
    struct Row
    {
        QString clipId;
        TextTarget target;
        std::vector<float> vector;
    };
    std::vector<Row> rows;
    int rowCount = 0;
    try {
        db->read([&](Connection &c) {
            c.forEach(
                kLoadSql,
                [&](const Statement &s) {
                    ++rowCount;
                    const std::optional<TextTarget> target = textTargetFromStorageKey(s.text(QStringLiteral("target")));
                    const QByteArray blob = s.blob(QStringLiteral("vector"));
                    if (!target || blob.size() % 4 != 0)
                        return;
                    rows.push_back(Row{s.text(QStringLiteral("clipId")), *target, vectorFromEmbeddingData(blob)});
                },
                m_index.modelID());
        });
    } catch (const std::exception &) {
        // As if nothing were stored: the next run embeds every text whose
        // vector is not in memory, so no clip stays unsearchable.
        rows.clear();
        rowCount = 0;
    }

    // Every vector of one model has one length. A blob of another length
    // (cut short, or empty) would be dotted over the shorter length and
    // score wrongly for good: leave it out, so the run embeds it again.
    QHash<std::size_t, int> lengths;
    for (const Row &row : rows)
        ++lengths[row.vector.size()];
    std::size_t usual = 0;
    int most = 0;
    for (auto it = lengths.cbegin(); it != lengths.cend(); ++it) {
        if (it.value() > most || (it.value() == most && it.key() > usual)) {
            usual = it.key();
            most = it.value();
        }
    }
    for (Row &row : rows) {
        if (row.vector.size() == usual && usual > 0)
            m_index.set(std::move(row.vector), row.clipId, row.target);
    }
    if (rowCount > 0)
        raiseRevision();
}

void EmbeddingIndexer::libraryOpened()
{
    assertGuiThread();
    ++m_generation;
    m_index.clear();
    m_queryVectors.clear();
    m_pendingQueries.clear();
    setStatus(Status::idle());
    loadStoredVectors();
    reconcile();
}

void EmbeddingIndexer::libraryClosed()
{
    assertGuiThread();
    ++m_generation;
    m_reconcileTask.cancel();
    m_refreshTask.cancel();
    m_pendingRefresh.clear();
    m_index.clear();
    m_queryVectors.clear();
    m_pendingQueries.clear();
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
    m_pendingRefresh.unite(ids);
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
    m_index.remove(ids);
    raiseRevision();
}

void EmbeddingIndexer::embed(const std::optional<QSet<QString>> &ids, quint64 generation)
{
    assertGuiThread();
    const std::shared_ptr<AppDatabase> db = m_database ? m_database() : nullptr;
    if (!db || generation != m_generation)
        return;
    const QString model = m_index.modelID();
    const DocumentReader reader = m_documents;
    db->asyncRead<Plan>(
        this,
        [ids, model, reader](Connection &c) {
            Plan plan;
            const QList<ClipDocument> documents = reader ? reader(ids, c) : QList<ClipDocument>{};
            const StoredRows stored = readStoredRows(ids, c);
            for (const ClipDocument &document : documents) {
                const QMap<TextTarget, QString> texts = EmbeddingIndexer::texts(document.document);
                if (!texts.contains(TextTarget::prose()))
                    ++plan.withoutProse;
                const QHash<QString, StoredRow> rows = stored.value(document.id);
                for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
                    const std::optional<TextTarget> target = textTargetFromStorageKey(row.key());
                    if (target && !texts.contains(*target))
                        plan.deletions.push_back(RowKey{document.id, row.key()});
                }
                for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
                    const QString hash = textHash(text.value());
                    const auto row = rows.constFind(storageKey(text.key()));
                    const bool current = row != rows.cend() && row->hash == hash && row->model == model;
                    if (row == rows.cend() && text.key() == TextTarget::prose())
                        ++plan.newProse;
                    plan.texts.push_back(Plan::Text{Prose{document.id, text.key(), text.value(), hash}, current});
                }
            }
            return plan;
        },
        [this, ids, generation, db](Result<Plan> result) {
            if (generation != m_generation || !result.hasValue())
                return; // a failed read changes nothing
            onPlanRead(ids, generation, std::move(result).get());
        });
}

void EmbeddingIndexer::onPlanRead(const std::optional<QSet<QString>> &ids, quint64 generation, Plan plan)
{
    if (!ids) {
        setWithoutProse(plan.withoutProse);
    } else {
        const auto deletedProse = std::count_if(plan.deletions.begin(), plan.deletions.end(), [](const RowKey &k) {
            return k.target == storageKey(TextTarget::prose());
        });
        setWithoutProse(std::max(0, m_withoutProse + int(deletedProse) - plan.newProse));
    }

    // A current row is skipped only while its vector is in memory: a row
    // that failed to load (or whose blob was unusable) is embedded again
    // instead of leaving its clip out of meaning search for good.
    std::vector<Prose> toEmbed;
    for (Plan::Text &text : plan.texts) {
        if (!text.current || !m_index.contains(text.prose.id, text.prose.target))
            toEmbed.push_back(std::move(text.prose));
    }

    if (plan.deletions.empty()) {
        embedTexts(std::move(toEmbed), generation);
        return;
    }
    const std::shared_ptr<AppDatabase> db = m_database ? m_database() : nullptr;
    if (!db)
        return;
    const std::vector<RowKey> deletions = plan.deletions;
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
            raiseRevision();
            embedTexts(std::move(toEmbed), generation);
        });
}

void EmbeddingIndexer::embedTexts(std::vector<Prose> texts, quint64 generation)
{
    if (texts.empty()) {
        if (m_status.kind != Status::Kind::Unavailable)
            setStatus(Status::ready());
        return;
    }
    setStatus(Status::preparing());
    auto shared = std::make_shared<const std::vector<Prose>>(std::move(texts));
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
                    s.bindAll(prose.id, storageKey(prose.target), model, prose.hash, embeddingData((*vectors)[i]),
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
                }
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
    if (memo != m_queryVectors.cend())
        return memo.value();
    if (m_status.kind == Status::Kind::Unavailable || m_pendingQueries.contains(key))
        return std::nullopt;

    m_pendingQueries.insert(key);
    const quint64 generation = m_generation;
    m_embedder->embed({key}, this, [this, key, generation](Result<EmbeddingVectors> result) {
        if (generation != m_generation)
            return;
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
    const quint64 generation = m_generation;
    m_embedder->prepare(this, [this, generation](Result<void> result) {
        if (!result.hasValue() && generation == m_generation)
            setStatus(Status::unavailable(describe(result.error())));
    });
}

} // namespace frondel
