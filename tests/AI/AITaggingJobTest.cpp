// One clip's tagging end to end: a real library with ffmpeg-made clips, the
// store's queue, the fake proxy answering the file store and generation, and
// a manual clock for the polls and the retry delays.
#include "AI/AITagger.h"
#include "AI/GeminiClient.h"
#include "Harness/FakeProxy.h"
#include "Harness/MediaFixtures.h"
#include "Harness/TrimFixtures.h"
#include "Library/LibrarySettings.h"
#include "Models/AICall.h"
#include "Models/Highlight.h"
#include "Store/LibraryStoreFixture.h"
#include "Support/WorkPool.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace frondel {
namespace {

using namespace std::chrono_literals;
using test::FakeProxy;
using Answer = FakeProxy::Answer;

using namespace test::gemini;

// Builds a finished model reply around `text`. The usage block gives a prompt count and a total,
// not an output count, so output tokens have to be worked out as the difference: the defaults give
// 1500 - 1200 = 300, and 900 with 1000 gives 100.
Answer generation(const QString &text, int input = 1200, int total = 1500)
{
    return Answer::json(200, {{"candidates", QJsonArray{QJsonObject{
                                                 {"content", QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", text}}}}}},
                                                 {"finishReason", "STOP"}}}},
                              {"usageMetadata", QJsonObject{{"promptTokenCount", input}, {"totalTokenCount", total}}}});
}

// The answer mixes values the tagger can use with some it can't: SetUp adds a "Close-up" tag but
// no "Invented" one, and adds no "Rating" field. The highlight, 0.5 s to 1.5 s, fits inside the
// default two-second clip.
const char *const kGoodAnswer = R"({"name":"Kettlebell swings","description":"Two clean reps",
    "Shot":["Close-up","Invented"],"Outdoors":true,"Rating":4,
    "highlights":[{"title":"Rep","start":"0:00.5","end":"0:01.5"}]})";

// Joins a real library and store to a proxy that plays the remote service. A test adds clips, asks
// the store for drafts, then alternates between letting events run and moving the manual clock.
// Results are read back from the database, from the proxy's request log and from the temp folder,
// which should end up empty.
class AITaggingJobTest : public test::LibraryStoreFixture
{
protected:
    // The order matters: the environment is built from the proxy, so the proxy has to be listening
    // first, and the catalog is reloaded after the fields and the tag are added so that the store
    // sees them.
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        ASSERT_TRUE(proxy.isListening());
        env = std::make_unique<test::QuilletTestEnvironment>(proxy);
        path = makeLibrary();
        makeStore();
        store->open(path);
        shot = addField("Shot", "multiSelect");
        addTag(shot, "Close-up");
        outdoors = addField("Outdoors", "boolean");
        store->reloadCatalog();
        serveNormally();
    }
    // The usual service: an upload, an active file, a good answer.
    void serveNormally()
    {
        // The upload address handed out points back at the proxy, so the second upload request
        // also arrives here and can be scripted on its own.
        proxy.on("POST", kStart, Answer::json(200, {{"uploadUrl", proxy.url(QString::fromUtf8(kUpload)).toString()}}));
        proxy.on("POST", kUpload,
                 Answer::json(200, {{"file", QJsonObject{{"name", "files/abc123"}, {"uri", "uri-1"}, {"state", "ACTIVE"}}}}));
        proxy.on("GET", kFile, Answer::json(200, {{"state", "ACTIVE"}, {"uri", "uri-1"}}));
        proxy.on("DELETE", kFile, Answer::empty(204));
        proxy.on("POST", kGenerate, generation(QString::fromUtf8(kGoodAnswer)));
    }
    // Runs while the derived members still exist, so late requests find a live proxy. The tagger
    // is drained first, then the worker threads, and only then do the environment and the store's
    // fixture go. The wait gives up after its time limit and teardown continues regardless.
    void TearDown() override
    {
        // Nothing may still run against the fixture's objects.
        if (store && store->aiTagger())
            test::waitUntil([&] { return store->aiTagger()->remaining() == 0; }, 20000);
        workPool().waitForDone();
        env.reset();
        LibraryStoreFixture::TearDown();
    }

    // A clip whose file ffmpeg made inside the library's originals.
    QString addRealClip(const QString &name, const QString &status = "new", double seconds = 2.0)
    {
        // The fresh id names the file as well as the row, so clips with equal names never share an
        // original.
        const QString id = makeRecordId();
        const QString relative = "2024/01/" + id + ".mp4";
        EXPECT_TRUE(test::makeClip(path + "/originals/" + relative, seconds, 320, 240, true));
        database()->write([&](Connection &c) {
            MediaItem clip;
            clip.id = id;
            clip.filename = name + ".mp4";
            clip.name = name;
            clip.relativePath = relative;
            clip.fileHash = "hash-" + id;
            clip.durationSeconds = 2.0;
            clip.status = status;
            // Each clip is imported one second after the one before it, so import times are
            // distinct and follow the order of the calls.
            clip.importedAt = QDateTime::fromSecsSinceEpoch(1700000000 + clipCounter++, QTimeZone::utc());
            clip.insert(c);
        });
        return id;
    }

    // Writes into the settings of the library at `path`. The tests call it before any clip is
    // queued, so the limit is in place when the first job starts.
    void setConcurrency(int n)
    {
        LibrarySettings::merge({{LibrarySettings::kAIConcurrencyKey, QJsonValue(n)}}, path);
    }

    // Runs the event loop, moving the clock on whenever something waits on
    // it, until `done`.
    bool drive(const std::function<bool()> &done, std::chrono::milliseconds step = 2000ms)
    {
        // The clock moves before `done` is checked, and by one step per poll, so a 15 s delay at
        // the default step comes due on the eighth poll, at 16 s. The 60000 limit is real time,
        // not manual time. Tests that need the clock to stand still call waitUntil directly
        // instead.
        return test::waitUntil(
            [&] {
                if (scheduler.pendingCount() > 0)
                    scheduler.advance(step);
                return done();
            },
            60000);
    }
    // Also false while the store has no tagger, so a wait on it can't succeed before a library is
    // open.
    bool idle() const { return store->aiTagger() && store->aiTagger()->remaining() == 0; }
    // The stored copies' deletions go out without anyone waiting for them.
    int deletesArrived(int expected)
    {
        // Waits for at least `expected` deletions but returns the real count, so the caller's
        // comparison catches a surplus as well as a shortfall. With 0 expected the wait ends at
        // once, and only events already due are handled.
        test::waitUntil([&] { return proxy.count("DELETE", kFile) >= expected; }, 10000);
        QCoreApplication::processEvents();
        return proxy.count("DELETE", kFile);
    }

    MediaItem clip(const QString &id) const
    {
        // The row must exist: the result of the fetch is dereferenced without a check.
        return database()->read([&](Connection &c) { return *MediaItem::fetchOne(c, id); });
    }
    QList<AICall> usage() const { return database()->read([](Connection &c) { return AICall::fetchAll(c); }); }
    QStringList tagsOf(const QString &id) const
    {
        // Sorted by name in the query, so a comparison with a fixed list doesn't depend on the
        // order of insertion.
        QStringList names;
        database()->read([&](Connection &c) {
            c.forEach("SELECT o.name FROM mediaFieldOption m JOIN fieldOption o ON o.id = m.optionId "
                      "WHERE m.mediaItemId = ? ORDER BY o.name",
                      [&](const Statement &row) { names << row.text(0); }, id);
        });
        return names;
    }

    test::ScopedTempFolder tmp;
    FakeProxy proxy;
    // Declared after the proxy it was built from, so it is also destroyed before it.
    std::unique_ptr<test::QuilletTestEnvironment> env;
    QString path;
    qint64 shot = 0;
    qint64 outdoors = 0;
};

// Two clips go through together, one new and one already marked ready. Both are sent to the model
// and logged, but only the new one moves to "draft"; the ready one keeps its status.
TEST_F(AITaggingJobTest, SuccessWritesTheDraftAndCleansUp)
{
    const QString fresh = addRealClip("fresh");
    const QString ready = addRealClip("ready", "ready");
    store->requestAIDraft({fresh, ready});
    ASSERT_TRUE(drive([&] { return idle(); }));

    const MediaItem a = clip(fresh);
    EXPECT_EQ(a.name, "Kettlebell swings");
    EXPECT_EQ(a.description, "Two clean reps");
    EXPECT_EQ(a.status, "draft");
    EXPECT_EQ(a.aiState, std::nullopt);
    EXPECT_EQ(a.aiError, std::nullopt);
    EXPECT_EQ(tagsOf(fresh), QStringList{"Close-up"}) << "an invented tag is never created";
    const auto value = database()->read([&](Connection &c) {
        return c.scalarInt("SELECT boolValue FROM mediaFieldValue WHERE mediaItemId = ? AND fieldId = ?", fresh, outdoors);
    });
    EXPECT_EQ(value, 1);
    const auto highlights = database()->read([&](Connection &c) {
        QStringList list;
        c.forEach("SELECT name, inSeconds, outSeconds FROM highlight WHERE clipId = ?",
                  [&](const Statement &row) { list << QStringLiteral("%1 %2-%3").arg(row.text(0)).arg(row.real(1)).arg(row.real(2)); },
                  fresh);
        return list;
    });
    // Checks that the answer's "0:00.5" and "0:01.5" were parsed into seconds.
    EXPECT_EQ(highlights, QStringList{"Rep 0.5-1.5"});
    EXPECT_EQ(clip(ready).status, "ready");

    const QList<AICall> rows = usage();
    ASSERT_EQ(rows.size(), 2);
    for (const AICall &row : rows) {
        EXPECT_EQ(row.kind, AICall::Kind::Tag);
        EXPECT_EQ(row.inputTokens, 1200);
        // The total less the prompt: 1500 - 1200.
        EXPECT_EQ(row.outputTokens, 300);
        EXPECT_EQ(row.error, std::nullopt);
        EXPECT_EQ(row.model, LibrarySettings::kDefaultGeminiModel);
    }
    EXPECT_EQ(deletesArrived(2), 2);
    // The model requests carried the schema and the prompt with the digest
    // in place. Two jobs run at once, so their requests interleave.
    int withDigest = 0;
    // The log also holds uploads, polls and deletions, so the loop counts bodies that mention the
    // catalog's tag instead of relying on positions. Exactly two must, one model request for each
    // clip.
    for (const auto &request : proxy.requests()) {
        const QByteArray body = QJsonDocument(request.json()).toJson();
        EXPECT_FALSE(body.contains("{{PROPERTIES}}"));
        withDigest += body.contains("Close-up") ? 1 : 0;
    }
    EXPECT_EQ(withDigest, 2);
    EXPECT_TRUE(tmp.entries().isEmpty()) << tmp.entries().join(' ').toStdString();
}

// With one slot the order of the model requests is fixed, so a scripted sequence can tell the
// clips apart. The flaky clip takes the first 503, the steady one the good answer, and the flaky
// one the last three 503s. That is one attempt and three retries for the first clip plus one for
// the second, five requests in all.
TEST_F(AITaggingJobTest, PassingFailuresRetryBehindLaterClipsThenFail)
{
    setConcurrency(1);
    const QString flaky = addRealClip("flaky");
    const QString steady = addRealClip("steady");
    const Answer busy = Answer::json(503, {{"error", "overloaded"}});
    proxy.onSequence("POST", kGenerate,
                     {busy, generation(QString::fromUtf8(kGoodAnswer)), busy, busy, busy});
    store->requestAIDraft({flaky, steady});
    AITagger &tagger = *store->aiTagger();

    // The first failure: back to "queued", waiting 15 s in its slot.
    ASSERT_TRUE(test::waitUntil([&] { return proxy.count("POST", kGenerate) == 1 && scheduler.pendingCount() > 0; }, 60000));
    ASSERT_TRUE(test::waitUntil([&] { return clip(flaky).aiState == "queued"; }));
    // The delayed job still counts as processing although its clip's row says "queued" again, so
    // the steady clip can't start during the delay.
    EXPECT_EQ(tagger.processingJobs(), (QList<AITagger::Job>{{flaky, 0}}));
    EXPECT_EQ(tagger.pending(), (QList<AITagger::Job>{{steady, 0}}));
    // Probes both sides of the 15 s delay: after 14 s nothing has moved, and one more second frees
    // the slot.
    scheduler.advance(14s);
    EXPECT_EQ(tagger.pending(), (QList<AITagger::Job>{{steady, 0}}));
    scheduler.advance(1s);
    // The retry waits behind the clip queued after it.
    ASSERT_TRUE(test::waitUntil([&] { return clip(steady).aiState == std::nullopt; }, 60000));
    ASSERT_TRUE(drive([&] { return idle(); }, 5000ms));

    EXPECT_EQ(clip(steady).name, "Kettlebell swings");
    const MediaItem failed = clip(flaky);
    // A clip that has run out of retries carries an error and no state, so it is no longer shown
    // as queued or processing.
    EXPECT_EQ(failed.aiState, std::nullopt);
    ASSERT_TRUE(failed.aiError);
    EXPECT_TRUE(failed.aiError->startsWith("Model: ")) << failed.aiError->toStdString();
    EXPECT_TRUE(failed.aiError->contains("overloaded")) << failed.aiError->toStdString();
    EXPECT_EQ(proxy.count("POST", kGenerate), 5);
    // Each attempt is logged, failed ones included, and each makes its own upload, so usage rows
    // and deletions both number five, like the model requests.
    EXPECT_EQ(usage().size(), 5);
    EXPECT_EQ(deletesArrived(5), 5) << "every stored copy is deleted";
    EXPECT_EQ(tagger.batchTotal(), 0);
    EXPECT_TRUE(tmp.entries().isEmpty()) << tmp.entries().join(' ').toStdString();
}

// Each case breaks one stage of the job in a way that a retry wouldn't cure. The error must be
// prefixed with the stage's name, appear alike on the clip and in the usage row, and come after a
// single upload start.
TEST_F(AITaggingJobTest, LastingFailuresAreWrittenAtOnce)
{
    struct Case
    {
        const char *name;
        std::function<void()> script;
        const char *prefix;
        int deletes;
        qint64 inputTokens;
    };
    // A refusal whose quoted first 300 bytes end 5 bytes into the echoed
    // credential: those bytes must not reach the clip or the usage log.
    const QByteArray padding(300 - 5, 'x');
    const std::string refusedCut = "Upload: The upload was refused (403): " + padding.toStdString() + "[cred";
    // `deletes` is 0 only where the upload itself was refused, as no file was stored then.
    // `inputTokens` is nonzero only where the model answered: an unusable answer still used tokens
    // and must be logged with them.
    const Case cases[] = {
        {"a refusal cut inside the echoed credential",
         [&] { proxy.on("POST", kUpload, Answer::text(403, padding + env->token() + " refused")); }, refusedCut.c_str(),
         0, 0},
        {"400 from the model", [&] { proxy.on("POST", kGenerate, Answer::json(400, {{"error", "bad request"}})); },
         "Model: ", 1, 0},
        {"a file that stays processing",
         [&] {
             proxy.on("POST", kUpload,
                      Answer::json(200, {{"file", QJsonObject{{"name", "files/abc123"}, {"uri", "u"}, {"state", "PROCESSING"}}}}));
             proxy.on("GET", kFile, Answer::json(200, {{"state", "PROCESSING"}}));
         },
         "File processing: ", 1, 0},
        {"an answer that is no JSON", [&] { proxy.on("POST", kGenerate, generation("```json\n{}\n```", 900, 1000)); },
         "Answer: The AI returned something that isn't the requested JSON.", 1, 900},
    };
    for (const Case &c : cases) {
        // Puts back the answers the previous case replaced, and must come before the case's own
        // script, which would otherwise be overwritten. Clearing the log makes the counts below
        // apply to this case alone.
        serveNormally();
        proxy.clearRequests();
        c.script();
        const QString id = addRealClip(c.name);
        store->requestAIDraft({id});
        ASSERT_TRUE(drive([&] { return idle(); })) << c.name;
        const MediaItem done = clip(id);
        ASSERT_TRUE(done.aiError) << c.name;
        EXPECT_TRUE(done.aiError->startsWith(c.prefix)) << c.name << ": " << done.aiError->toStdString();
        EXPECT_EQ(done.aiState, std::nullopt) << c.name;
        EXPECT_EQ(deletesArrived(c.deletes), c.deletes) << c.name;
        EXPECT_EQ(proxy.count("POST", kStart), 1) << c.name << ": not retried";
        // Usage rows pile up over the cases, so the newest one is taken and its clip id checked.
        const AICall row = usage().last();
        EXPECT_EQ(row.clipId, id);
        EXPECT_EQ(row.error, done.aiError) << c.name;
        EXPECT_EQ(row.inputTokens, c.inputTokens) << c.name;
        if (c.inputTokens > 0) {
            // The generation answer gives 1000 in total and 900 for the prompt.
            EXPECT_EQ(row.outputTokens, 100);
            EXPECT_TRUE(row.costUSD.has_value()) << "the default model has a price";
        }
        EXPECT_TRUE(tmp.entries().isEmpty()) << c.name;
    }
}

// Cancels at the latest moment that still precedes the answer, from inside the proxy's handler.
// The good answer then arrives for a clip that no longer wants it: nothing may be written to the
// clip, yet the stored copy is deleted and the tokens are logged.
TEST_F(AITaggingJobTest, ACancelledClipGetsNothingButItsRequestIsLogged)
{
    const QString id = addRealClip("cancelled");
    proxy.on("POST", kGenerate, [&](const FakeProxy::Request &) {
        store->cancelAIDraft({id}); // while the model works
        return generation(QString::fromUtf8(kGoodAnswer));
    });
    store->requestAIDraft({id});
    ASSERT_TRUE(drive([&] { return idle(); }));
    const MediaItem after = clip(id);
    EXPECT_EQ(after.name, "cancelled");
    EXPECT_EQ(after.status, "new");
    EXPECT_EQ(after.aiState, std::nullopt);
    EXPECT_EQ(after.aiError, std::nullopt);
    EXPECT_TRUE(tagsOf(id).isEmpty());
    EXPECT_EQ(deletesArrived(1), 1);
    ASSERT_EQ(usage().size(), 1);
    EXPECT_EQ(usage().first().inputTokens, 1200);
}

// Shows that the database row, not the queue, decides whether a job runs: enqueue() skips the
// marking that requestAIDraft does, so only the clip set to 'queued' by hand may be processed.
// With one slot, the second job can start only if the first gives its slot back without having
// done anything.
TEST_F(AITaggingJobTest, AJobWhoseClipIsNoLongerQueuedDoesNothing)
{
    setConcurrency(1);
    const QString taken = addRealClip("taken");
    const QString next = addRealClip("next");
    execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued' WHERE id = '%1'").arg(next));
    // The queue is handed a clip that nobody queued (a second pick of a clip
    // already done), then one that is queued.
    store->aiTagger()->enqueue({{taken, 0}, {next, 0}});
    ASSERT_TRUE(drive([&] { return idle(); }));
    EXPECT_EQ(clip(taken).name, "taken");
    EXPECT_EQ(clip(taken).aiState, std::nullopt);
    EXPECT_EQ(clip(next).name, "Kettlebell swings") << "the next job still starts";
    ASSERT_EQ(usage().size(), 1);
    EXPECT_EQ(usage().first().clipId, next);
}

// Five clips compete for two slots. Holding both jobs at the file-processing stage gives a third
// one every chance to start wrongly before the two are let go.
TEST_F(AITaggingJobTest, NeverMoreRequestsAtOnceThanTheLimit)
{
    setConcurrency(2);
    // Stored files stay "PROCESSING" until released, so the jobs that got a
    // slot park at the service, polling on the manual clock.
    bool released = false;
    // Replaces the fixture's upload answer, which is already "ACTIVE", so that the jobs have to
    // poll.
    proxy.on("POST", kUpload,
             Answer::json(200, {{"file", QJsonObject{{"name", "files/abc123"}, {"uri", "u"}, {"state", "PROCESSING"}}}}));
    // Reads `released` by reference on each poll, so flipping the flag below lets the parked jobs
    // continue.
    proxy.on("GET", kFile, [&](const FakeProxy::Request &) {
        return released ? Answer::json(200, {{"state", "ACTIVE"}, {"uri", "u"}})
                        : Answer::json(200, {{"state", "PROCESSING"}});
    });
    QSet<QString> clips;
    for (int i = 0; i < 5; ++i)
        clips << addRealClip(QStringLiteral("c%1").arg(i));
    store->requestAIDraft(clips);
    // The clock stands still until both slots' jobs have reached the service.
    ASSERT_TRUE(test::waitUntil([&] { return proxy.count("POST", kStart) == 2; }, 60000));
    // Eight polls between two jobs take several rounds of the clock, which is time enough for an
    // extra upload to show up.
    ASSERT_TRUE(drive([&] { return proxy.count("GET", kFile) >= 8; }));
    EXPECT_EQ(proxy.count("POST", kStart), 2) << "two jobs hold both slots";
    released = true;
    ASSERT_TRUE(drive([&] { return idle(); }));
    // The count is ignored, but the wait is needed: a deletion still on its way would leave `open`
    // above 0.
    deletesArrived(5);
    // A job is at the service from its upload's start to its file's deletion.
    int open = 0, most = 0;
    for (const FakeProxy::Request &request : proxy.requests()) {
        // Replays the log in order. Start, start, delete, start gives 1, 2, 1, 2, so the peak
        // stays at 2; a start logged before an earlier job's deletion would push it to 3.
        // Expecting exactly 2 also proves that the jobs did overlap.
        if (request.path == kStart)
            most = std::max(most, ++open);
        else if (request.method == "DELETE")
            --open;
    }
    EXPECT_EQ(open, 0);
    EXPECT_EQ(most, 2);
    EXPECT_EQ(proxy.count("POST", kStart), 5);
    EXPECT_EQ(usage().size(), 5);
    EXPECT_TRUE(tmp.entries().isEmpty()) << tmp.entries().join(' ').toStdString();
}

// Covers failures in setup and in the downscale, both of which come before any upload. Each must
// leave an error on the clip and one usage row, with no upload start at the proxy.
TEST_F(AITaggingJobTest, FailuresBeforeTheServiceIsReached)
{
    struct Case
    {
        const char *name;
        std::function<QString()> makeClip;
        QByteArray token;
        const char *message;
        // Defaults to true, so only the case without an address has to spell it out.
        bool addressSet = true;
    };
    const Case cases[] = {
        {"no credential", [&] { return addRealClip("fine"); }, QByteArray(),
         "Setup: No Quillet credential is set: put it in QUILLET_TOKEN or in the credentials file in Frondel's config "
         "folder."},
        {"neither address nor credential", [&] { return addRealClip("bare"); }, QByteArray(),
         "Setup: No Quillet address or credential is set: put the service's https address in QUILLET_API, and the "
         "credential in QUILLET_TOKEN or in the credentials file in Frondel's config folder.",
         false},
        {"audio only",
         [&] {
             // Swaps the file behind an existing row for one with sound only, so the path still
             // resolves and the downscale is what fails.
             const QString id = addRealClip("sound");
             const QString file = path + "/originals/" + clip(id).relativePath;
             QFile::remove(file);
             EXPECT_TRUE(test::makeAudioOnly(file));
             return id;
         },
         "tok-1", "Downscale: The clip has no video track."},
        {"a stored path outside the library",
         [&] {
             // From "originals", two steps up lead out of the library folder, so the path names a
             // file beside the library. Only the stage prefix is compared here.
             const QString id = addRealClip("escape");
             execute(QStringLiteral("UPDATE mediaItem SET relativePath = '../../outside.mp4' WHERE id = '%1'").arg(id));
             return id;
         },
         "tok-1", "Downscale: "},
    };
    for (const Case &c : cases) {
        // The old environment has to go first: a plain assignment would construct the new one
        // before destroying the old, whose destructor would then run last.
        env.reset();
        env = std::make_unique<test::QuilletTestEnvironment>(
            c.addressSet ? proxy.url().toString().toUtf8() : QByteArray(), c.token);
        proxy.clearRequests();
        // Earlier cases have left rows behind, so the check is on the increase.
        const qsizetype rowsBefore = usage().size();
        const QString id = c.makeClip();
        store->requestAIDraft({id});
        ASSERT_TRUE(drive([&] { return idle(); })) << c.name;
        const MediaItem after = clip(id);
        ASSERT_TRUE(after.aiError) << c.name;
        EXPECT_TRUE(after.aiError->startsWith(c.message)) << c.name << ": " << after.aiError->toStdString();
        EXPECT_EQ(proxy.count("POST", kStart), 0) << c.name;
        EXPECT_EQ(usage().size(), rowsBefore + 1) << c.name << ": one row, no retry";
        EXPECT_TRUE(tmp.entries().isEmpty()) << c.name << ": " << tmp.entries().join(' ').toStdString();
    }
}

// Closes the library while a retry is waiting on the clock, then opens another. When the delay
// runs out, the old job must neither send a second request nor touch the new library.
TEST_F(AITaggingJobTest, AJobThatOutlivesItsLibraryStaysThere)
{
    const QString id = addRealClip("slow");
    proxy.on("POST", kGenerate, Answer::json(503, {{"error", "busy"}}));
    store->requestAIDraft({id});
    // Uses waitUntil and not drive(), which would move the clock and let the retry fire before the
    // library is closed.
    ASSERT_TRUE(test::waitUntil([&] { return proxy.count("POST", kGenerate) == 1 && scheduler.pendingCount() > 0; }, 60000));
    ASSERT_TRUE(test::waitUntil([&] { return clip(id).aiState == "queued"; }));

    store->close();
    const QString other = makeLibrary(QStringLiteral("other"));
    store->open(other);
    scheduler.advance(15s); // the old job's retry comes due
    QCoreApplication::processEvents();
    ASSERT_TRUE(drive([&] { return idle(); }));

    // Its row went to its own library; nothing started in the new one. The
    // closed library's file is read on its own, as the next open would.
    EXPECT_TRUE(usage().isEmpty());
    // Opened directly, without the store, so no tagger picks the queued clip up again before its
    // state is read.
    const std::shared_ptr<AppDatabase> first = Library::openOrCreate(path).database();
    const QList<AICall> firstRows = first->read([](Connection &c) { return AICall::fetchAll(c); });
    ASSERT_EQ(firstRows.size(), 1);
    EXPECT_EQ(firstRows.first().clipId, id);
    EXPECT_EQ(proxy.count("POST", kGenerate), 1);
    EXPECT_EQ(store->aiTagger()->batchTotal(), 0);
    EXPECT_EQ(first->read([&](Connection &c) { return c.scalarText("SELECT aiState FROM mediaItem WHERE id = ?", id); }),
              "queued")
        << "left for the next open";
}

// The downscale reads the clip's original, a file of the library: closing
// the library stops it, and the close returns with nothing of the library
// open. The clip is left to the next open, which queues it again.
TEST_F(AITaggingJobTest, ClosingTheLibraryStopsADownscaleOfItsOriginal)
{
    // Forty seconds of video keep the downscale busy long enough to be caught with the file open.
    const QString id = addRealClip("long", "new", 40.0);
    // Resolved only after the clip exists, because canonicalFilePath() returns an empty string for
    // a missing file. Symbolic links on the way to the temp folder would otherwise spoil the
    // comparison with the open files.
    const QString original = QFileInfo(path + "/originals/2024/01/" + id + ".mp4").canonicalFilePath();
    // The trailing slash keeps a sibling folder whose name merely begins with the library's from
    // matching.
    const QString below = QFileInfo(path).canonicalFilePath() + '/';
    store->requestAIDraft({id});
    ASSERT_TRUE(test::waitUntil([&] { return test::openFiles().contains(original); }, 60000))
        << "the downscale never opened the original";

    // The open files are listed straight after close() with no wait in between, so the close
    // itself must have let go of them.
    store->close();
    QStringList open;
    for (const QString &file : test::openFiles()) {
        if (file.startsWith(below))
            open << file;
    }
    EXPECT_EQ(test::lines(open), "");
    EXPECT_EQ(proxy.count("POST", kStart), 0) << "nothing was uploaded";
    // Lets the stopped work and its queued events finish before the temp folder is checked for
    // leftovers.
    workPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(tmp.entries().isEmpty()) << tmp.entries().join(' ').toStdString();
    const std::shared_ptr<AppDatabase> closed = Library::openOrCreate(path).database();
    EXPECT_EQ(closed->read([&](Connection &c) { return c.scalarText("SELECT aiState FROM mediaItem WHERE id = ?", id); }),
              "processing");
}

// A trigger makes the highlight insert fail in the middle of applying a good answer. SQLite's
// ABORT undoes only the failing statement, so the name and tags written before it disappear only
// if the whole transaction is rolled back. The error and the cleared state then have to be written
// apart from that transaction.
TEST_F(AITaggingJobTest, AFailedApplyEndsAsAFailureNotAsProcessing)
{
    const QString id = addRealClip("stuck");
    // The draft's write breaks on its highlights, after its tags went in.
    execute("CREATE TRIGGER refuse BEFORE INSERT ON highlight BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    store->requestAIDraft({id});
    ASSERT_TRUE(drive([&] { return idle(); }));
    const MediaItem after = clip(id);
    EXPECT_EQ(after.aiState, std::nullopt);
    ASSERT_TRUE(after.aiError);
    EXPECT_TRUE(after.aiError->startsWith("Answer: ")) << after.aiError->toStdString();
    EXPECT_EQ(after.name, "stuck") << "the whole write was rolled back";
    EXPECT_TRUE(tagsOf(id).isEmpty());
}

} // namespace
} // namespace frondel
