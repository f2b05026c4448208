/*
 * Takes one clip from "queued" to a written draft through a chain of callbacks. start() claims the
 * row, then downscale(), upload(), waitUntilActive(), generate() and answered() follow, each begun
 * by the success of the one before. An error in a stage goes to failed(), which cleans up and then
 * either puts the clip back for a retry or stores the message. The temporary local copy and the
 * uploaded file belong to the job until it deletes them. end() closes the run: it reports to the
 * queue and deletes the object.
 */
#include "AI/AITaggingJob.h"

#include "AI/QuilletAPI.h"
#include "AI/QuilletClient.h"
#include "AI/TaggingPrompt.h"
#include "Database/AppDatabase.h"
#include "Library/LibrarySettings.h"
#include "Media/LibraryService.h"
#include "Media/VideoDownscaler.h"
#include "Query/ClipQuery.h"
#include "Support/OffThread.h"
#include "Support/Scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>
#include <chrono>

namespace frondel {

namespace {

constexpr const char *kMimeType = "video/mp4";
// A clip of unknown length is described to the model as this long.
constexpr double kUnknownDuration = 60;

} // namespace

// Prefixes the messages stored with the clip and in the usage row, so they show where the run
// stopped.
QString AITaggingJob::label(Stage stage)
{
    switch (stage) {
    case Stage::Setup:
        return QStringLiteral("Setup");
    case Stage::Downscale:
        return QStringLiteral("Downscale");
    case Stage::Upload:
        return QStringLiteral("Upload");
    case Stage::FileProcessing:
        return QStringLiteral("File processing");
    case Stage::Model:
        return QStringLiteral("Model");
    case Stage::Answer:
        return QStringLiteral("Answer");
    }
    return {};
}

// The library is taken now and kept, so later writes go to the clip's own library even if another
// one is opened meanwhile.
AITaggingJob::AITaggingJob(AITagger &tagger, AITagger::Job job, std::function<void()> done)
    : QObject(&tagger), m_tagger(&tagger), m_job(std::move(job)), m_done(std::move(done)),
      m_library(tagger.host().library())
{
}

AITaggingJob::~AITaggingJob()
{
    {
        // The worker may finish its copy just as the job goes away. Under the lock, either it has
        // stored the path and the file is removed here, or it finds jobGone set and removes the
        // file itself.
        const std::lock_guard lock(m_handoff->mutex);
        m_handoff->jobGone = true;
        if (!m_handoff->copy.isEmpty())
            QFile::remove(m_handoff->copy);
    }
    removeLocalCopy();
}

void AITaggingJob::start()
{
    // A queue detached before this turn starts nothing: the clip stays
    // "queued" for the next open.
    if (!m_library || !m_tagger || m_tagger->isDetached() || !claim()) {
        end();
        return;
    }
    m_tagger->host().clipClaimed(m_clip.id);

    // Read once, so the model and the pricing stay the same for the whole run.
    const LibrarySettings settings = LibrarySettings::load(m_library->rootPath());
    m_model = settings.geminiModel();
    m_pricing = settings.modelPricing();
    m_usage = AIUsage::start(AICall::Kind::Tag, m_clip.id, m_clip.filename, m_model);
    // Copies, because the schema and the prompt must name the same properties and tags, and
    // answered() may need them after the library has closed.
    m_fields = m_tagger->host().fields();
    m_tags = m_tagger->host().tags();
    m_schema = TaggingPrompt::responseSchema(m_fields, m_tags);
    m_prompt = TaggingPrompt::assemble(settings.aiPrompt(), TaggingPrompt::propertiesDigest(m_fields, m_tags));

    // Without an address or a credential nothing can be uploaded: fail now,
    // before spending a transcode on it.
    try {
        m_token = QuilletAPI::access().credential;
    } catch (...) {
        // The last argument rules out a retry, whatever kind of error this is.
        failed(Stage::Setup, std::current_exception(), 0, 0, false);
        return;
    }
    // The stored path comes from the database, which another process also
    // writes: it must lead into the library's originals.
    try {
        m_source = LibraryService(*m_library).originalPath(m_clip.relativePath);
    } catch (...) {
        failed(Stage::Downscale, std::current_exception());
        return;
    }
    downscale();
}

bool AITaggingJob::claim()
{
    try {
        // The state is checked in the same write that changes it, so a clip that is gone or no
        // longer queued is left untouched. The returned row was fetched before the update, so its
        // own aiState still says "queued".
        std::optional<MediaItem> clip = m_library->database()->write([&](Connection &c) -> std::optional<MediaItem> {
            std::optional<MediaItem> row = MediaItem::fetchOne(c, m_job.id);
            if (!row || row->aiState != QLatin1String("queued"))
                return std::nullopt;
            c.execute(QStringLiteral("UPDATE mediaItem SET aiState = 'processing' WHERE id = ?"), m_job.id);
            return row;
        });
        if (!clip)
            return false;
        m_clip = *clip;
        return true;
    } catch (...) {
        writeFailure(describe(std::current_exception()));
        return false;
    }
}

void AITaggingJob::downscale()
{
    runOffThread<QString>(
        workPool(), this,
        [source = m_source, handoff = m_handoff, library = *m_library]() {
            // The original is the library's file: a close waits for a
            // downscale under way, which stops at its next packet.
            const std::optional<Library::Work> work = library.beginWork();
            if (!work)
                throw Error(QStringLiteral("The library was closed."));
            const QString copy = VideoDownscaler::downscaledVideoOnly(source, std::nullopt, QString(),
                                                                      [&library]() { return library.isClosing(); });
            const std::lock_guard lock(handoff->mutex);
            if (handoff->jobGone) {
                QFile::remove(copy);
                return QString();
            }
            handoff->copy = copy;
            return copy;
        },
        [this](Result<QString> result) {
            {
                // The copy changes hands here: m_localCopy owns it from now on, and the handoff
                // must no longer name it.
                const std::lock_guard lock(m_handoff->mutex);
                m_handoff->copy.clear();
            }
            try {
                // get() throws the error of a failed stage. The later stages use the same pattern,
                // each naming its own stage to failed().
                m_localCopy = std::move(result).get();
            } catch (...) {
                failed(Stage::Downscale, std::current_exception());
                return;
            }
            upload();
        });
}

void AITaggingJob::upload()
{
    GeminiClient(m_token, m_model)
        .upload(m_localCopy, QString::fromLatin1(kMimeType), this, [this](Result<GeminiClient::RemoteFile> result) {
            try {
                // A set m_stored means there is an uploaded file to delete. After a failed upload
                // it is still empty.
                m_stored = std::move(result).get();
            } catch (...) {
                failed(Stage::Upload, std::current_exception());
                return;
            }
            waitUntilActive();
        });
}

void AITaggingJob::waitUntilActive()
{
    GeminiClient(m_token, m_model)
        .waitUntilActive(*m_stored, this, [this](Result<GeminiClient::RemoteFile> result) {
            try {
                m_stored = std::move(result).get();
            } catch (...) {
                failed(Stage::FileProcessing, std::current_exception());
                return;
            }
            generate();
        });
}

void AITaggingJob::generate()
{
    // The assumed length goes only into the request. answered() passes on the optional itself, so
    // highlights of a clip of unknown length aren't cut at 60 seconds.
    const double duration = m_clip.durationSeconds.value_or(kUnknownDuration);
    GeminiClient(m_token, m_model)
        .generate(m_stored->uri, QString::fromLatin1(kMimeType), duration, m_schema, m_prompt, this,
                  [this](Result<GeminiClient::Answer> result) {
                      try {
                          const GeminiClient::Answer answer = std::move(result).get();
                          answered(answer);
                      } catch (...) {
                          failed(Stage::Model, std::current_exception());
                      }
                  });
}

void AITaggingJob::answered(const GeminiClient::Answer &answer)
{
    // The model has answered, so the uploaded file is no longer needed. Deleting it first covers
    // every way out below.
    deleteStoredFile();
    AIDraft draft;
    try {
        // Read against the catalog as it is now, unless the library closed
        // meanwhile: the open catalog then belongs to another library.
        draft = m_tagger && !m_tagger->isDetached()
            ? m_tagger->parseDraft(answer.text, m_clip.durationSeconds)
            : AITagger::parseDraft(answer.text, m_clip.durationSeconds, m_fields, m_tags);
    } catch (...) {
        // The tokens were spent although the answer is unusable, so they go into the usage row.
        failed(Stage::Answer, std::current_exception(), answer.inputTokens, answer.outputTokens);
        return;
    }
    // Comes before the write, so the usage is recorded even if the clip was cancelled or the write
    // fails.
    recordUsage(answer.inputTokens, answer.outputTokens, std::nullopt);
    try {
        m_library->database()->write([&](Connection &c) {
            const std::optional<QString> state =
                c.scalarText(QStringLiteral("SELECT aiState FROM mediaItem WHERE id = ?"), m_clip.id);
            // An empty state compares unequal as well, so a clip that was reset in the meantime
            // keeps what it has.
            if (state != QLatin1String("processing"))
                return;
            // The draft and the cleared state go into one write, so neither is stored without the
            // other. Only a "new" clip becomes a "draft"; any other status is kept.
            ClipQuery::write(draft, m_clip.id, true, c);
            c.execute(QStringLiteral("UPDATE mediaItem SET aiState = NULL, aiError = NULL,\n"
                                     "    status = CASE status WHEN 'new' THEN 'draft' ELSE status END\n"
                                     "WHERE id = ?"),
                      m_clip.id);
        });
    } catch (...) {
        // Rolled back whole; the clip must not stay "processing" for ever.
        writeFailure(label(Stage::Answer) + QStringLiteral(": ") + describe(std::current_exception()));
    }
    removeLocalCopy();
    end();
}

void AITaggingJob::failed(Stage stage, std::exception_ptr error, qint64 inputTokens, qint64 outputTokens,
                          bool mayRetry)
{
    // Each stage removes what exists by then: nothing before the copy is made, the local copy
    // after a failed upload, both files later on. At Answer the uploaded file is already deleted.
    switch (stage) {
    case Stage::Setup:
    case Stage::Downscale:
        break;
    case Stage::Upload:
    case Stage::Answer:
        removeLocalCopy();
        break;
    case Stage::FileProcessing:
    case Stage::Model:
        deleteStoredFile();
        removeLocalCopy();
        break;
    }
    const QString message = label(stage) + QStringLiteral(": ") + describe(error);
    recordUsage(inputTokens, outputTokens, message);

    // Attempts 0, 1 and 2 wait 15, 45 and 120 seconds; a failure with 3 attempts is final, so a
    // clip gets at most four runs in a row.
    if (mayRetry && AITagger::isTransient(error) && m_job.attempts < int(AITagger::kBackoffSeconds.size())) {
        // The row is "queued" during the wait, so the next open finds it if the program quits. If
        // the clip is no longer "processing", there is neither a retry nor an error to store.
        if (!requeue()) {
            end();
            return;
        }
        const std::chrono::seconds wait(AITagger::kBackoffSeconds.at(m_job.attempts));
        Scheduler::shared().after(wait, this, [this]() {
            // Must come before end(): the new job is then waiting when this one leaves its slot,
            // so the queue doesn't look empty and the batch total survives.
            if (m_tagger)
                m_tagger->retry(AITagger::Job{m_job.id, m_job.attempts + 1});
            end();
        });
        return;
    }
    writeFailure(message);
    end();
}

void AITaggingJob::deleteStoredFile()
{
    if (!m_stored)
        return;
    const GeminiClient::RemoteFile stored = *m_stored;
    // Cleared before the request, so a second call does nothing.
    m_stored.reset();
    const std::optional<QString> path = GeminiClient::filePath(stored.name);
    if (!path)
        return;
    // The answer does not matter, and the deletion outlives the job.
    QuilletClient(m_token).json(*path, QByteArrayLiteral("DELETE"), std::nullopt, {}, std::chrono::seconds(60),
                                QCoreApplication::instance(), [](Result<QJsonObject>) {});
}

void AITaggingJob::removeLocalCopy()
{
    if (m_localCopy.isEmpty())
        return;
    QFile::remove(m_localCopy);
    // Clearing the path lets end() and the destructor call this again without harm.
    m_localCopy.clear();
}

void AITaggingJob::recordUsage(qint64 inputTokens, qint64 outputTokens, const std::optional<QString> &error)
{
    // There is no usage to record for a job that ended before start() had set it up.
    if (!m_usage || !m_tagger)
        return;
    m_tagger->host().recordUsage(m_usage->finish(inputTokens, outputTokens, error, m_pricing), *m_library);
}

bool AITaggingJob::requeue()
{
    try {
        return m_library->database()->write([&](Connection &c) {
            c.execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued' WHERE id = ? AND aiState = 'processing'"),
                      m_job.id);
            // Zero changed rows mean the clip was cancelled, reset or deleted since it was
            // claimed.
            return c.changes() == 1;
        });
    } catch (...) {
        return false;
    }
}

void AITaggingJob::writeFailure(const QString &message)
{
    try {
        m_library->database()->write([&](Connection &c) {
            // "queued" is accepted too, because claim() may fail before the row has become
            // "processing". A state already cleared is left alone.
            c.execute(QStringLiteral("UPDATE mediaItem SET aiState = NULL, aiError = ?\n"
                                     "WHERE id = ? AND aiState IN ('queued', 'processing')"),
                      message, m_job.id);
        });
    } catch (...) {
        // Left as it is: the next open sets a "processing" row back to
        // "queued".
    }
}

void AITaggingJob::end()
{
    removeLocalCopy();
    // Emptied before the call, so a second end() can't report the same job twice.
    if (auto done = std::exchange(m_done, {}))
        done();
    // Deferred, because end() is reached from within the job's own methods and callbacks.
    deleteLater();
}

} // namespace frondel
