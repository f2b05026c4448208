/*
 * Keeps the clips to be tagged in two lists, waiting and running, and turns the model's JSON
 * answer into typed values. Jobs come in through enqueue(), directly or from a database read that
 * lands in onQueuedRead(). kick() moves them into free slots and hands them to the runner, whose
 * callback reaches finish(), which kicks again. m_known counts the jobs of a clip over both lists,
 * so whatever adds to or removes from a list must adjust it too. Once detach() has run, nothing
 * new starts and the object goes away with its last running job.
 */
#include "AI/AITagger.h"

#include "AI/AITaggingJob.h"
#include "AI/GeminiClient.h"
#include "AI/QuilletError.h"
#include "Database/AppDatabase.h"
#include "Library/LibrarySettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace frondel {

namespace {

constexpr int kMaxHighlights = 12;
constexpr double kShortestHighlight = 0.5;

// An accented letter may be one code point or a letter plus a combining mark, and QString compares
// the two as different. Both sides of a comparison must pass through here.
QString nfc(const QString &text) { return text.normalized(QString::NormalizationForm_C); }

// A missing member, a value of another type and a blank text all give nullopt, so a draft never
// carries an empty text.
std::optional<QString> trimmedText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString trimmed = value.toString().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool transientStatus(int status) { return status == 408 || status == 429 || status >= 500; }

} // namespace

AITagger::AITagger(std::shared_ptr<AITaggingHost> host, QObject *parent) : QObject(parent), m_host(std::move(host))
{
    // The raw pointer has two owners to clean it up: the job is a child of the tagger, and it
    // calls deleteLater() on itself when it ends. start() may call `done` before it returns, for
    // instance when the clip can't be claimed.
    m_runner = [](AITagger &tagger, const Job &job, std::function<void()> done) {
        auto *run = new AITaggingJob(tagger, job, std::move(done));
        run->start();
    };
}

AITagger::~AITagger() = default;

double AITagger::progress() const
{
    if (m_batchTotal < 1)
        return 0;
    // With a batch of 5, one job waiting and two running, this is (5 - 3) / 5 = 0.4. The casts
    // keep it from being an integer division, which would give 0.
    return double(m_batchTotal - remaining()) / double(m_batchTotal);
}

void AITagger::setRunner(Runner runner) { m_runner = std::move(runner); }

void AITagger::setBatchTotal(int total)
{
    if (m_batchTotal == total)
        return;
    m_batchTotal = total;
    emit batchTotalChanged();
}

// A count rather than a set, because a retried job enters m_pending before its failed run leaves
// m_processing: the count goes 1, 2, 1 and the clip stays known throughout.
void AITagger::forget(const QString &clipId)
{
    auto it = m_known.find(clipId);
    if (it == m_known.end())
        return;
    if (--it.value() <= 0)
        m_known.erase(it);
}

void AITagger::enqueue(const QList<Job> &jobs)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_detached)
        return;
    // With 3 jobs left of a batch of 10, two new ones make the total 12; with none left, the same
    // two start a batch of 2.
    int total = remaining() == 0 ? 0 : m_batchTotal;
    bool added = false;
    for (const Job &job : jobs) {
        // m_known grows inside the loop, so an id that appears twice in `jobs` is also added just
        // once.
        if (isQueued(job.id))
            continue;
        m_pending.append(job);
        ++m_known[job.id];
        ++total;
        added = true;
    }
    setBatchTotal(total);
    if (added)
        emit pendingChanged();
    // Needed even when nothing was added: jobs held back during a resume are started by the
    // enqueue() that ends it, which may bring an empty list.
    kick();
}

// Lowering the limit stops no running job; kick() merely starts none until enough of them have
// ended.
int AITagger::concurrencyLimit() const
{
    const std::optional<Library> library = m_host->library();
    if (!library)
        return 1;
    return LibrarySettings::load(library->rootPath()).aiConcurrency();
}

void AITagger::kick()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_detached || m_pending.isEmpty() || m_resumesUnderWay > 0)
        return;
    // With a limit of 4, three running and five waiting, one job starts and four stay. Both lists
    // are final before any signal goes out, so listeners never see a job in neither list. m_known
    // needs no change, as the job only moves.
    const int limit = concurrencyLimit();
    QList<Job> started;
    while (m_processing.size() < limit && !m_pending.isEmpty()) {
        const Job job = m_pending.takeFirst();
        m_processing.append(job);
        started.append(job);
    }
    if (started.isEmpty())
        return;
    emit pendingChanged();
    emit processingJobsChanged();
    for (const Job &job : started) {
        // Each job starts on the next turn, so no caller of kick() sees a
        // job's first writes inside its own call.
        QTimer::singleShot(0, this, [this, job]() {
            // The timer is tied to `this`, but the runner may keep its callback for longer than
            // the tagger lives, hence the guarded pointer.
            m_runner(*this, job, [this, job, guard = QPointer<AITagger>(this)]() {
                if (guard)
                    finish(job);
            });
        });
    }
}

void AITagger::readQueued(bool resumeProcessing)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_detached)
        return;
    const std::optional<Library> library = m_host->library();
    if (!library)
        return;
    // Every queued id of a big library, and for a resume a write over the
    // whole table: neither belongs on the GUI thread.
    const std::shared_ptr<AppDatabase> database = library->database();
    // The number identifies this read in m_queueReads. Its entry must exist before the work
    // begins, so that clips settled from now on are noted; overlapping reads each keep their own
    // set.
    const quint64 read = ++m_lastQueueRead;
    m_queueReads.insert(read, {});
    if (resumeProcessing)
        ++m_resumesUnderWay;
    // The update and the select run in one write, so the list includes the clips just put back to
    // "queued".
    std::function<QList<Job>(Connection &)> work = [resumeProcessing](Connection &c) {
        if (resumeProcessing)
            c.execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued' WHERE aiState = 'processing'"));
        QList<Job> jobs;
        // Attempt counts live only in memory, so a job read from the database starts at 0 and has
        // all its retries again.
        c.forEach(QStringLiteral("SELECT id FROM mediaItem WHERE aiState = 'queued' ORDER BY importedAt"),
                  [&](const Statement &row) { jobs.append(Job{row.text(0), 0}); });
        return jobs;
    };
    // A failed read must also reach onQueuedRead(), as nullopt: otherwise m_resumesUnderWay would
    // stay above 0 and no job would start again.
    std::function<void(Result<QList<Job>>)> done = [this, read, database,
                                                    resumeProcessing](Result<QList<Job>> result) {
        onQueuedRead(read, database, resumeProcessing,
                     result.hasValue() ? std::optional(std::move(result).get()) : std::nullopt);
    };
    if (resumeProcessing)
        database->asyncWrite<QList<Job>>(this, std::move(work), std::move(done));
    else
        database->asyncRead<QList<Job>>(this, std::move(work), std::move(done));
}

void AITagger::onQueuedRead(quint64 read, const std::shared_ptr<AppDatabase> &database, bool resumeProcessing,
                            std::optional<QList<Job>> jobs)
{
    // This bookkeeping comes before every early return. A read that is dropped still has to leave
    // m_queueReads and lower the resume count.
    const QSet<QString> settled = m_queueReads.take(read);
    if (resumeProcessing)
        --m_resumesUnderWay;
    if (m_detached)
        return;
    // The library closed or another one opened: these clips are not its.
    const std::optional<Library> library = m_host->library();
    // Compares the objects, not their contents. The callback holds the old database alive, so a
    // newly opened one can't have the same address.
    if (!library || library->database() != database)
        return;
    if (!jobs) {
        // Nothing is resumed now; the rows stay as they are for the next
        // try. Jobs enqueued meanwhile may start.
        kick();
        return;
    }
    // Clips still waiting or running need no filtering here, because enqueue() skips the ids it
    // knows.
    if (!settled.isEmpty())
        jobs->removeIf([&](const Job &job) { return settled.contains(job.id); });
    enqueue(*jobs);
}

void AITagger::noteSettled(const QString &clipId)
{
    for (auto it = m_queueReads.begin(); it != m_queueReads.end(); ++it)
        it->insert(clipId);
}

void AITagger::resumePending() { readQueued(true); }

void AITagger::pickUpQueued() { readQueued(false); }

void AITagger::takeBackWaiting(const QSet<QString> &clipIDs)
{
    // A read under way may have seen these clips queued before they were
    // taken back; its answer must not bring them back.
    if (!m_queueReads.isEmpty()) {
        for (const QString &id : clipIDs)
            noteSettled(id);
    }
    // Only the list in memory changes, not the rows. batchTotal stays too, so clips taken back
    // count as done: with 6 of 10 left, dropping 2 moves progress() from 0.4 to 0.6.
    if (clipIDs.isEmpty() || m_pending.isEmpty())
        return;
    QList<Job> kept;
    kept.reserve(m_pending.size());
    for (const Job &job : std::as_const(m_pending)) {
        if (clipIDs.contains(job.id))
            forget(job.id);
        else
            kept.append(job);
    }
    if (kept.size() == m_pending.size())
        return;
    m_pending = std::move(kept);
    emit pendingChanged();
}

void AITagger::detach()
{
    // Set before the signals below, so a listener that answers them with enqueue() or kick()
    // changes nothing.
    m_detached = true;
    if (!m_pending.isEmpty()) {
        for (const Job &job : std::as_const(m_pending))
            forget(job.id);
        m_pending.clear();
        emit pendingChanged();
    }
    setBatchTotal(0);
    // With jobs still running, finish() does this after the last one.
    if (m_processing.isEmpty())
        deleteLater();
}

void AITagger::retry(const Job &job)
{
    if (m_detached)
        return;
    // Called while the failed run still holds its slot. There is no kick() here, because the
    // finish() that follows frees the slot and kicks.
    m_pending.append(job);
    ++m_known[job.id];
    emit pendingChanged();
}

void AITagger::finish(const Job &job)
{
    const qsizetype before = m_processing.size();
    // Runs backwards so that removeAt() doesn't shift entries yet to be visited. Equality covers
    // the attempts as well, so the run with 0 attempts goes while a retry of the same clip with 1
    // would stay.
    for (qsizetype i = m_processing.size() - 1; i >= 0; --i) {
        if (m_processing.at(i) == job) {
            m_processing.removeAt(i);
            forget(job.id);
            noteSettled(job.id);
        }
    }
    if (m_processing.size() != before)
        emit processingJobsChanged();
    if (m_detached) {
        // The store has moved on: nothing of this library is shown any more.
        if (m_processing.isEmpty())
            deleteLater();
        return;
    }
    m_host->jobEnded(job.id);
    // A retry already in m_pending keeps remaining() above 0, so the batch goes on and its total
    // is kept.
    if (remaining() == 0)
        setBatchTotal(0);
    kick();
}

// --- Reading the answer ---------------------------------------------------

bool AITagger::optionExists(const QString &name, qint64 fieldId) const
{
    const QString wanted = nfc(name);
    for (const FieldOption &tag : m_host->tags()) {
        if (tag.fieldId == fieldId && nfc(tag.name) == wanted)
            return true;
    }
    return false;
}

AIDraft AITagger::parseDraft(const QString &text, std::optional<double> duration) const
{
    return parseDraft(text, duration, m_host->fields(), m_host->tags());
}

AIDraft AITagger::parseDraft(const QString &text, std::optional<double> duration, const QList<Field> &fields,
                             const QList<FieldOption> &tags)
{
    AIDraft draft;
    QJsonParseError error{};
    // Only a text that isn't a JSON object fails the whole answer. Further down, a member of the
    // wrong type just leaves its own property without a value.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw GeminiClient::Failure::api(QStringLiteral("The AI returned something that isn't the requested JSON."));
    const QJsonObject answer = document.object();

    draft.name = trimmedText(answer.value(QLatin1String("name")));
    draft.description = trimmedText(answer.value(QLatin1String("description")));

    // The library's spelling of a tag named (up to canonical equivalence)
    // `name` in the property, so the write finds the very tag.
    const auto spelling = [&](const QString &name, qint64 fieldId) -> std::optional<QString> {
        const QString wanted = nfc(name);
        for (const FieldOption &tag : tags) {
            if (tag.fieldId == fieldId && (tag.name == name || nfc(tag.name) == wanted))
                return tag.name;
        }
        return std::nullopt;
    };

    for (const Field &field : fields) {
        if (field.aiMode != FieldAIMode::Ai || !field.id)
            continue;
        // The answer's own members of these names are not this property.
        if (field.name == QLatin1String("name") || field.name == QLatin1String("description")
            || field.name == QLatin1String("highlights"))
            continue;
        const qint64 id = *field.id;
        if (!answer.contains(field.name))
            continue;
        const QJsonValue value = answer.value(field.name);
        switch (field.type) {
        case FieldType::MultiSelect: {
            if (!value.isArray())
                break;
            const QJsonArray names = value.toArray();
            // One entry that isn't a string discards the whole list, whereas a name the library
            // doesn't have is skipped alone.
            if (!std::all_of(names.begin(), names.end(), [](const QJsonValue &v) { return v.isString(); }))
                break;
            for (const QJsonValue &name : names) {
                if (const auto tag = spelling(name.toString(), id))
                    draft.tags.append(AIDraft::TagPick{id, *tag});
            }
            break;
        }
        case FieldType::SingleSelect:
            if (value.isString()) {
                if (const auto tag = spelling(value.toString(), id))
                    draft.tags.append(AIDraft::TagPick{id, *tag});
            }
            break;
        case FieldType::Boolean:
            if (value.isBool()) {
                // Besides true and false, the numbers 1 and 0 are accepted. Anything else, such as
                // 2 or the text "true", leaves the property unset.
                draft.bools.insert(id, value.toBool());
            } else if (value.isDouble() && (value.toDouble() == 1 || value.toDouble() == 0)) {
                draft.bools.insert(id, value.toDouble() == 1);
            }
            break;
        case FieldType::Text:
            if (const auto text = trimmedText(value))
                draft.texts.insert(id, *text);
            break;
        case FieldType::Scale:
            if (value.isDouble()) {
                // 3.9 becomes 3, 7 becomes 5, and 0.9 becomes 0 and is dropped. The cap is applied
                // before the conversion, since a double too large for qint64 has no defined
                // result.
                const double n = std::trunc(value.toDouble());
                if (std::isfinite(n) && n >= 1)
                    draft.ints.insert(id, n > 5 ? 5 : qint64(n));
            }
            break;
        }
    }

    draft.highlights = parseHighlights(answer.value(QLatin1String("highlights")), duration);
    return draft;
}

QList<AIDraft::HighlightPick> AITagger::parseHighlights(const QJsonValue &value, std::optional<double> duration)
{
    if (!value.isArray())
        return {};
    const QJsonArray items = value.toArray();
    // One entry that isn't an object empties the result; an object whose start or end can't be
    // read is skipped by itself.
    if (!std::all_of(items.begin(), items.end(), [](const QJsonValue &v) { return v.isObject(); }))
        return {};
    // With no known duration the upper bound is infinite, so only negative times are changed. With
    // a duration of 30, 42 becomes 30 and -3 becomes 0.
    const double limit = duration ? *duration : std::numeric_limits<double>::infinity();
    const auto clamp = [limit](double t) {
        if (std::isnan(t))
            return 0.0;
        const double upper = std::min(t, limit);
        return std::isnan(upper) ? 0.0 : std::max(0.0, upper);
    };
    QList<AIDraft::HighlightPick> picks;
    for (const QJsonValue &item : items) {
        const QJsonObject object = item.toObject();
        const std::optional<double> start = seconds(object.value(QLatin1String("start")));
        if (!start)
            continue;
        const std::optional<double> end = seconds(object.value(QLatin1String("end")));
        if (!end)
            continue;
        const QJsonValue title = object.value(QLatin1String("title"));
        AIDraft::HighlightPick pick{title.isString() ? title.toString().trimmed() : QString(), clamp(*start),
                                    clamp(*end)};
        // Measured after clamping: in a clip of 10 seconds, 9.8 to 12 becomes 9.8 to 10 and is
        // dropped. A range whose end lies before its start is negative and goes too.
        if (pick.end - pick.start >= kShortestHighlight)
            picks.append(pick);
    }
    std::stable_sort(picks.begin(), picks.end(),
                     [](const AIDraft::HighlightPick &a, const AIDraft::HighlightPick &b) { return a.start < b.start; });
    // Cut after the sort, so the earliest picks are kept whatever order the model gave them in.
    if (picks.size() > kMaxHighlights)
        picks.resize(kMaxHighlights);
    return picks;
}

std::optional<double> AITagger::seconds(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString();
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only spaces and tabs are stripped. A line feed stays in the text and makes the pattern below
    // refuse it.
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    text = text.mid(begin, end - begin);
    // Whole pieces only: "\\z", not "$", which would let a final line feed through.
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?(\\d+(\\.\\d*)?|\\.\\d+)\\z"));
    // Empty pieces are skipped, so ":30" reads as 30. A text that is empty or only colons has no
    // pieces and gives nullopt.
    const QStringList pieces = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    double total = 0;
    for (const QString &piece : pieces) {
        if (!decimal.match(piece).hasMatch())
            return std::nullopt;
        // Each further piece shifts the sum up by a factor of 60: "1:02:30" goes 1, 62, 3750.
        total = total * 60 + piece.toDouble();
    }
    // Hundreds of digits read as infinity.
    if (!std::isfinite(total))
        return std::nullopt;
    return total;
}

bool AITagger::isTransient(const std::exception_ptr &error)
{
    try {
        // Rethrowing is how the type behind the pointer is found out, so `error` must not be null.
        std::rethrow_exception(error);
    } catch (const QuilletError &e) {
        switch (e.kind()) {
        case QuilletError::Kind::Network:
            return true;
        case QuilletError::Kind::Provider:
        case QuilletError::Kind::Http:
            return transientStatus(e.status());
        default:
            return false;
        }
    } catch (const GeminiClient::Failure &e) {
        // An answer that can't be read is an Api failure and so final; only refused uploads are
        // judged by their status here.
        return e.kind() == GeminiClient::Failure::Kind::Upload && transientStatus(e.status());
    } catch (...) {
        return false;
    }
}

} // namespace frondel
