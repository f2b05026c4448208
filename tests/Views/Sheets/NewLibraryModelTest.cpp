// The New Library sheet's state, headless: a fake drafter answers when the
// test says so and a manual clock paces the reveal and the toast.
#include "AI/QuilletError.h"
#include "Harness/AppTestFixture.h"
#include "Schema/ProposedPropertyNames.h"
#include "Schema/SchemaProposalError.h"
#include "Views/Sheets/NewLibraryModel.h"

#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using namespace std::chrono_literals;
using Phase = NewLibraryModel::Phase;
using Kind = Phase::Kind;

// A cancelled call is reported as a network error with a special reason, so it reaches the model
// by the same path as a real failure.
std::exception_ptr cancelled() { return std::make_exception_ptr(QuilletError::network(QuilletCall::cancelledReason())); }
std::exception_ptr failure() { return std::make_exception_ptr(QuilletError::http(500, "busy")); }

// One request the fake drafter holds until the test answers it.
template <typename T>
struct Pending
{
    // Only the fields that belong to the kind of call are filled in. A describe request, for
    // example, leaves note, property and current empty.
    QString about;
    QString note;
    ProposedProperty property;
    QList<ProposedProperty> current;
    NewLibraryDrafter::Done<T> done;
    // Shared with the QuilletCall that the model holds. This is how an abort on the model's side
    // reaches the request kept here.
    std::shared_ptr<QuilletCall::Control> control = std::make_shared<QuilletCall::Control>();
    bool aborted = false;

    // Delivers one result at most. The flag is set before done() runs, so an answer given from
    // inside the callback, or a cancellation that arrives later, is dropped.
    void answer(Result<T> result)
    {
        if (control->decided)
            return;
        control->decided = true;
        done(std::move(result));
    }
};

class FakeDrafter final : public NewLibraryDrafter
{
public:
    // Shared by the four kinds of request: it wires up the abort, files the request in its list
    // and returns the call. Nothing is answered here, so the test decides when and in which order
    // replies come.
    template <typename T>
    static QuilletCall hold(QList<std::shared_ptr<Pending<T>>> &list, std::shared_ptr<Pending<T>> pending, QObject *context)
    {
        // The request owns its control, and the control will own the step below. A strong pointer
        // captured there would close the circle and keep the request alive for good.
        std::weak_ptr<Pending<T>> weak = pending;
        pending->control->stopStep = [weak, context]() {
            if (auto p = weak.lock()) {
                p->aborted = true;
                // The cancelled answer is posted and not given on the spot, so it arrives only
                // when the event loop runs. The lambda holds the request until then, and with
                // context as the receiver it is dropped if that object is gone first.
                QTimer::singleShot(0, context, [p]() { p->answer(Result<T>(cancelled())); });
            }
        };
        list.append(pending);
        return QuilletCall(pending->control);
    }

    QuilletCall describe(const QString &about, const QString &, QObject *context, Done<QString> done) override
    {
        auto p = std::make_shared<Pending<QString>>();
        p->about = about;
        p->done = std::move(done);
        return hold(describes, p, context);
    }
    // The unnamed text argument is ignored here and in the other requests, so no test can check
    // what was passed in it.
    QuilletCall propose(const QString &about, const QString &, QObject *context, Done<QList<ProposedProperty>> done) override
    {
        auto p = std::make_shared<Pending<QList<ProposedProperty>>>();
        p->about = about;
        p->done = std::move(done);
        return hold(proposals, p, context);
    }
    QuilletCall refine(const QString &about, const QList<ProposedProperty> &current, const QString &note, const QString &,
                       QObject *context, Done<SchemaDraft::Merge> done) override
    {
        auto p = std::make_shared<Pending<SchemaDraft::Merge>>();
        p->about = about;
        p->note = note;
        p->current = current;
        p->done = std::move(done);
        return hold(refines, p, context);
    }
    QuilletCall suggestMore(const QString &about, const ProposedProperty &property, const QString &, QObject *context,
                            Done<QList<ProposedProperty::Tag>> done) override
    {
        auto p = std::make_shared<Pending<QList<ProposedProperty::Tag>>>();
        p->about = about;
        p->property = property;
        p->done = std::move(done);
        return hold(suggestions, p, context);
    }

    // Each list keeps its requests in the order they were made, so index 1 is the second call of
    // that kind since the list was last cleared.
    QList<std::shared_ptr<Pending<QString>>> describes;
    QList<std::shared_ptr<Pending<QList<ProposedProperty>>>> proposals;
    QList<std::shared_ptr<Pending<SchemaDraft::Merge>>> refines;
    QList<std::shared_ptr<Pending<QList<ProposedProperty::Tag>>>> suggestions;
};

// Makes a multi-select property unless told otherwise. Neither the card nor its tags are marked as
// the user's own or as new; tests that need those marks set them afterwards.
ProposedProperty card(const QString &name, QStringList tags = {}, FieldType type = FieldType::MultiSelect)
{
    ProposedProperty p;
    p.name = name;
    p.type = type;
    for (const QString &t : tags) {
        ProposedProperty::Tag tag;
        tag.name = t;
        p.tags << tag;
    }
    return p;
}

using test::names;
using test::tagNames;

class NewLibraryModelTest : public test::AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Installed before any model is made, so the reveal and the toast wait for clock.advance()
        // and never for real time.
        Scheduler::install(&clock);
    }
    // The model goes first, while the clock it may have timers on is still installed. The clock is
    // a member of the fixture, so it is taken out before the fixture ends.
    void TearDown() override
    {
        model.reset();
        Scheduler::install(nullptr);
        AppFixture::TearDown();
    }

    // Each call replaces the model and its drafter, so references and the drafter pointer from an
    // earlier call must not be used any more. The count of closes is not reset and runs on over
    // all models of a test.
    NewLibraryModel &make(std::optional<QString> folder = std::nullopt)
    {
        auto fake = std::make_unique<FakeDrafter>();
        // The model takes ownership of the fake, so a plain pointer is kept for the test to answer
        // through.
        drafter = fake.get();
        model = std::make_unique<NewLibraryModel>(*store, LibraryStore::NewLibraryRequest{QUuid::createUuid(), folder},
                                                  std::move(fake));
        QObject::connect(model.get(), &NewLibraryModel::closeRequested, [this]() { ++closes; });
        // Called as part of the setup, so a draft placed in the store before make() is already in
        // the model it returns.
        model->restore();
        return *model;
    }

    // An empty folder that does not exist yet.
    static QString freshFolder() { return test::makeTempDir(QStringLiteral("new")) + QStringLiteral("/Trips"); }

    ManualScheduler clock;
    FakeDrafter *drafter = nullptr;
    std::unique_ptr<NewLibraryModel> model;
    int closes = 0;
};

TEST_F(NewLibraryModelTest, FolderProblemsAndTheFooterRules)
{
    const QString root = test::makeTempDir(QStringLiteral("folders"));
    // A folder whose only entry starts with a dot still counts as empty, as the table below
    // expects no problem for it.
    QDir(root).mkpath(QStringLiteral("hidden/.thumbs"));
    QDir(root).mkpath(QStringLiteral("one"));
    ASSERT_TRUE(test::writeFile(root + QStringLiteral("/one/a.mov"), "x"));
    QDir(root).mkpath(QStringLiteral("lib"));
    // An empty file will do: the name library.db alone makes the folder a library here.
    ASSERT_TRUE(test::writeFile(root + QStringLiteral("/lib/library.db"), ""));
    ASSERT_TRUE(test::writeFile(root + QStringLiteral("/file"), "x"));
    const QString other = QStringLiteral("This folder has other things in it. Choose an empty one.");
    struct Row
    {
        std::optional<QString> folder;
        QString problem;
    } rows[] = {
        {std::nullopt, {}},
        {root + QStringLiteral("/hidden"), {}},
        {root + QStringLiteral("/one"), other},
        {root + QStringLiteral("/file"), other},
        {root + QStringLiteral("/missing"), {}},
        {root + QStringLiteral("/lib"), QStringLiteral("This folder is already a library. Open it instead.")},
    };
    NewLibraryModel &m = make();
    // The same model goes through all the rows, so a problem left over from the row before would
    // show up as a failure.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.folder.value_or("none").toStdString());
        m.setFolder(row.folder);
        EXPECT_EQ(m.folderProblem(), row.problem);
        // Having no problem is not enough. The first row has no folder and no problem, and still
        // nothing can be created.
        EXPECT_EQ(m.canCreate(), row.folder && row.problem.isEmpty());
        m.setAbout(QStringLiteral("gym"));
        // With something written about the library, Continue depends on the folder alone. The
        // blank text below then turns it off in every row.
        EXPECT_EQ(m.canContinue(), m.canCreate());
        m.setAbout(QStringLiteral(" \n "));
        EXPECT_FALSE(m.canContinue());
    }
    m.setAbout(QString(900, 'a'));
    // Text beyond 800 letters is cut off: of the 900 given, the last 100 are dropped.
    EXPECT_EQ(m.about().size(), 800);

    struct Count
    {
        QList<ProposedProperty> list;
        QString label;
    };
    // Two manual properties, one of them a text property without tags. Together with Mood they
    // give 2 + 0 + 3 = 5 tags and "(2 manual)".
    ProposedProperty manual = card("Client", {"A", "B"}, FieldType::SingleSelect);
    manual.aiMode = FieldAIMode::Manual;
    ProposedProperty manual2 = card("Shoot", {}, FieldType::Text);
    manual2.aiMode = FieldAIMode::Manual;
    const Count counts[] = {
        {{}, "No properties yet"},
        {{card("Name")}, "No properties yet"},
        {{card("Mood", {"x"})}, u"1 property \u00B7 1 tag"_qs},
        {{card("A", {}, FieldType::Boolean), card("B", {}, FieldType::Text)}, u"2 properties \u00B7 0 tags"_qs},
        {{manual, manual2, card("Mood", {"x", "y", "z"})}, u"3 properties (2 manual) \u00B7 5 tags"_qs},
    };
    // A multi-select card without tags is not counted, so a lone "Name" reads as no properties.
    // Yes/no and text cards have no tags to offer and count without them.
    for (const Count &c : counts) {
        // The list gets into the model by way of the kept draft, which make() restores. No
        // drafting is needed to test the label.
        store->newLibraryDraft = LibraryStore::NewLibraryDraft{std::nullopt, {}, {}, c.list};
        EXPECT_EQ(make().countLabel(), c.label);
    }
}

TEST_F(NewLibraryModelTest, RestoreAndCancelKeepTheDraft)
{
    // A request with a folder ignores the kept draft and leaves it.
    const LibraryStore::NewLibraryDraft kept{QStringLiteral("/tmp/x"), QStringLiteral(" gym "), QStringLiteral("Gym."),
                                             {card("Mood", {"Calm"})}};
    store->newLibraryDraft = kept;
    const QString folder = freshFolder();
    NewLibraryModel &withFolder = make(folder);
    EXPECT_EQ(withFolder.folder(), folder);
    EXPECT_TRUE(withFolder.about().isEmpty());
    EXPECT_FALSE(withFolder.wide());
    // Compared as a whole, so restoring with a folder may neither clear the kept draft nor change
    // a part of it.
    EXPECT_EQ(store->newLibraryDraft, kept);

    // Without a folder the draft comes back, wide and ready.
    NewLibraryModel &restored = make();
    EXPECT_EQ(restored.folder(), kept.folder);
    EXPECT_EQ(restored.about(), kept.about);
    EXPECT_EQ(restored.libraryDescription(), kept.description);
    EXPECT_EQ(restored.phase().kind, Kind::Ready);
    // The kept text is " gym " with its blanks, but the text remembered for the generation is
    // trimmed.
    EXPECT_EQ(restored.aboutAtGeneration(), QStringLiteral("gym"));
    EXPECT_TRUE(restored.wide());

    // A draft without properties stays narrow and idle.
    store->newLibraryDraft = LibraryStore::NewLibraryDraft{folder, QStringLiteral("trips"), QStringLiteral("T."), {}};
    NewLibraryModel &narrow = make();
    // The draft has a folder, a text and a description, but without properties there is nothing to
    // show as ready.
    EXPECT_EQ(narrow.phase().kind, Kind::Idle);
    EXPECT_FALSE(narrow.wide());
    EXPECT_FALSE(narrow.aboutAtGeneration());

    // Cancelling with nothing worth keeping leaves the kept draft as it was.
    store->newLibraryDraft = kept;
    NewLibraryModel &blank = make(folder);
    // With the folder taken away again and only white space as text, nothing is left that is worth
    // keeping.
    blank.setFolder(std::nullopt);
    blank.setAbout(QStringLiteral(" \n"));
    blank.cancel();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(store->newLibraryDraft, kept);

    // Cancelling mid-draft keeps what is revealed and stops the reveal.
    NewLibraryModel &drafting = make(folder);
    drafting.setAbout(QStringLiteral("trips"));
    drafting.generate();
    // The first card appears together with the answer and the second waits for the clock, so the
    // cancel falls between the two.
    drafter->proposals[0]->answer(QList<ProposedProperty>{card("A", {"x"}), card("B", {"y"})});
    drafting.cancel();
    ASSERT_TRUE(store->newLibraryDraft);
    EXPECT_EQ(store->newLibraryDraft->folder, folder);
    EXPECT_EQ(names(store->newLibraryDraft->properties), QStringList{"A"});
    // One second is several reveal steps of 180 ms, so B would have appeared if the reveal were
    // still running.
    clock.advance(1s);
    EXPECT_EQ(names(drafting.properties()), QStringList{"A"});
}

TEST_F(NewLibraryModelTest, GenerateRevealsCardsPacedWithTheDescriptionEarlyOrLate)
{
    // The two requests run side by side and either may finish first, so the same checks run for
    // both orders.
    for (const bool descriptionFirst : {true, false}) {
        SCOPED_TRACE(descriptionFirst ? "description early" : "description late");
        NewLibraryModel &m = make(freshFolder());
        m.setAbout(QStringLiteral("  gym clips \n"));
        m.generate();
        ASSERT_EQ(drafter->describes.size(), 1);
        ASSERT_EQ(drafter->proposals.size(), 1);
        EXPECT_EQ(drafter->describes[0]->about, QStringLiteral("gym clips"));
        EXPECT_EQ(m.phase().kind, Kind::Generating);
        EXPECT_TRUE(m.describing());
        EXPECT_TRUE(m.wide());
        // Four placeholder rows stand in for the cards. Each revealed card takes the place of one,
        // down to a last row that stays until the reveal is over.
        EXPECT_EQ(m.skeletonRows(), 4);
        if (descriptionFirst)
            drafter->describes[0]->answer(QStringLiteral("Gym clips for Reels."));

        QList<ProposedProperty> five;
        for (int i = 0; i < 5; ++i)
            five << card(QStringLiteral("P%1").arg(i), {"t"});
        // Marked as new to show that a drafted card loses the mark when it is revealed, since here
        // the whole list is new.
        five[1].isNew = true;
        drafter->proposals[0]->answer(five);
        EXPECT_EQ(names(m.properties()), QStringList{"P0"});
        EXPECT_EQ(m.skeletonRows(), 3);
        // 179 ms and then 1 ms more pin the step at exactly 180 ms: the second card must not come
        // early.
        clock.advance(179ms);
        EXPECT_EQ(m.properties().size(), 1);
        clock.advance(1ms);
        EXPECT_EQ(m.properties().size(), 2);
        EXPECT_FALSE(m.properties()[1].isNew);
        if (!descriptionFirst)
            drafter->describes[0]->answer(QStringLiteral("Gym clips for Reels."));
        EXPECT_EQ(m.libraryDescription(), QStringLiteral("Gym clips for Reels."));
        EXPECT_FALSE(m.describing());
        // Three more steps of 180 ms bring the remaining cards. Four rows less five cards would be
        // below zero, yet one placeholder is still shown.
        clock.advance(540ms);
        EXPECT_EQ(m.properties().size(), 5);
        EXPECT_EQ(m.skeletonRows(), 1);
        EXPECT_EQ(m.phase().kind, Kind::Generating);
        // The phase changes one full step after the last card, not together with it.
        clock.advance(180ms);
        EXPECT_EQ(m.phase().kind, Kind::Ready);
        EXPECT_EQ(m.countLabel(), u"5 properties \u00B7 5 tags"_qs);
        drafter->describes.clear();
        drafter->proposals.clear();
    }
}

TEST_F(NewLibraryModelTest, FailuresAndCancelledTasks)
{
    NewLibraryModel &m = make(freshFolder());
    m.setAbout(QStringLiteral("gym"));
    m.generate();
    // A failed description only brings up a toast and ends its own waiting. The properties are a
    // separate request and go on.
    drafter->describes[0]->answer(failure());
    EXPECT_EQ(m.toast(), QStringLiteral("The description couldn't be written; what you typed is saved instead."));
    EXPECT_FALSE(m.describing());
    drafter->proposals[0]->answer(failure());
    // A failure of the properties, by contrast, changes the phase, and the text is kept in it for
    // the sheet to show.
    EXPECT_EQ(m.phase(), (Phase{Kind::Failed, "The properties couldn't be drafted. Try again in a moment."}));

    // Try Again while the first requests still run: they are aborted, and
    // the late cancelled description neither writes nor clears the flag
    // of the new one.
    m.generate();
    m.generate();
    // One description from the first generate() and one from each of the two that followed. Index
    // 1 is the aborted one and index 2 the current one.
    ASSERT_EQ(drafter->describes.size(), 3);
    EXPECT_TRUE(drafter->describes[1]->aborted);
    EXPECT_TRUE(drafter->proposals[1]->aborted);
    drafter->describes[1]->control->decided = false; // a reply that raced the abort
    // An ordinary reply from the aborted request. It must not be written, because a newer request
    // has taken its place.
    drafter->describes[1]->answer(QStringLiteral("stale"));
    // Lets the cancelled answers posted by the abort come due. The one for this description is
    // dropped, as the stale reply has already settled the request.
    test::AppFixture::settle();
    EXPECT_TRUE(m.describing());
    EXPECT_TRUE(m.libraryDescription().isEmpty());
    EXPECT_EQ(m.phase().kind, Kind::Generating);

    // A blank about only cancels.
    m.setAbout(QStringLiteral("  "));
    m.generate();
    test::AppFixture::settle();
    EXPECT_TRUE(drafter->proposals[2]->aborted);
    // The third request was aborted and no fourth was made, so the blank text stops the work
    // without starting any.
    EXPECT_EQ(drafter->proposals.size(), 3);
    EXPECT_EQ(m.phase().kind, Kind::Generating);
    EXPECT_FALSE(m.describing()); // the cancelled current task cleared it
}

TEST_F(NewLibraryModelTest, AFailureSaysWhatToSetWhenWaitingCannotMendIt)
{
    // A missing address or credential: the client's own message in place of
    // "Try again in a moment."; any other failure keeps it.
    struct Case
    {
        std::exception_ptr error;
        const char *remedy;
    };
    // The first three errors are about the setup, where trying again does not help. The others,
    // including a reply that makes no sense, may pass by themselves and keep the general advice.
    const Case cases[] = {
        {std::make_exception_ptr(QuilletError::missingAddress()),
         "No Quillet address is set: put the service's https address in QUILLET_API."},
        {std::make_exception_ptr(QuilletError::missingCredential()),
         "No Quillet credential is set: put it in QUILLET_TOKEN or in the credentials file in Frondel's config folder."},
        {std::make_exception_ptr(QuilletError::credentialsFileExposed()),
         "The Quillet credentials file must be readable by you alone (mode 0600)."},
        {failure(), "Try again in a moment."},
        {std::make_exception_ptr(QuilletError::network(QStringLiteral("Connection refused"))), "Try again in a moment."},
        {std::make_exception_ptr(QuilletError::provider(502, QStringLiteral("overloaded"))), "Try again in a moment."},
        {std::make_exception_ptr(SchemaProposalError::badResponse(QStringLiteral("no message in the reply"))),
         "Try again in a moment."},
    };
    NewLibraryModel &m = make(freshFolder());
    m.setAbout(QStringLiteral("gym"));
    for (const Case &c : cases) {
        const QString remedy = QString::fromUtf8(c.remedy);
        // Cleared in each round so that the indexes below start from 0 again; the model and its
        // drafter stay the same throughout.
        drafter->proposals.clear();
        drafter->refines.clear();
        drafter->suggestions.clear();

        m.generate();
        drafter->proposals[0]->answer(c.error);
        EXPECT_EQ(m.phase(), (Phase{Kind::Failed, QStringLiteral("The properties couldn't be drafted. ") + remedy}));

        m.setRefineNote(QStringLiteral("fewer"));
        // The drafting has just failed and the list is empty, yet a refinement can still be asked
        // for.
        m.refine();
        drafter->refines[0]->answer(c.error);
        // The last value marks the message as an error. The messages after a successful refinement
        // or suggestion carry false there.
        EXPECT_EQ(m.message(), (NewLibraryModel::Message{{}, QStringLiteral("Something went wrong. ") + remedy, true}));

        m.generate();
        // The second generate() of this round, hence index 1. Its one card is revealed with the
        // answer, so the clock need not move before a suggestion is asked for.
        drafter->proposals[1]->answer(QList<ProposedProperty>{card("Shot", {"Wide"})});
        ASSERT_EQ(m.properties().size(), 1);
        m.suggestMore(m.properties()[0].id);
        drafter->suggestions[0]->answer(c.error);
        EXPECT_EQ(m.message(), (NewLibraryModel::Message{{}, QStringLiteral("Something went wrong. ") + remedy, true}));
    }
}

TEST_F(NewLibraryModelTest, RefineAndSuggestResultsIncludingLateOnes)
{
    store->newLibraryDraft = LibraryStore::NewLibraryDraft{freshFolder(), QStringLiteral(" gym "), {},
                                                           {card("Shot", {"Wide"}), card("Mood", {"Calm"})}};
    NewLibraryModel &m = make();
    // The card is followed by its id, since refinements and edits may change its place or its
    // name.
    const QUuid shot = m.properties()[0].id;

    m.setRefineNote(QStringLiteral(" \t"));
    m.refine();
    // A note of blanks only sends no request.
    EXPECT_TRUE(drafter->refines.isEmpty());
    m.setRefineNote(QStringLiteral(" add drone "));
    m.refine();
    m.refine(); // one at a time
    ASSERT_EQ(drafter->refines.size(), 1);
    EXPECT_EQ(drafter->refines[0]->about, QStringLiteral("gym"));
    EXPECT_EQ(drafter->refines[0]->note, QStringLiteral("add drone"));
    EXPECT_TRUE(m.refining());
    // The list keeps the first card as it is, id included, and has Drone in place of Mood. The id
    // taken above therefore stays valid.
    const QList<ProposedProperty> refined{m.properties()[0], card("Drone", {"High", "Low"})};
    drafter->refines[0]->answer(SchemaDraft::Merge{refined, SchemaDiff{3, 0, 1}});
    EXPECT_EQ(names(m.properties()), (QStringList{"Shot", "Drone"}));
    // The message shows the counts that came with the reply, next to the text.
    EXPECT_EQ(m.message(), (NewLibraryModel::Message{{3, 0, 1}, "Your edits were kept.", false}));
    // The note is cleared once it has been carried out. After the failure further down it stays,
    // so it can be sent again without typing.
    EXPECT_TRUE(m.refineNote().isEmpty());
    EXPECT_FALSE(m.refining());
    EXPECT_FALSE(m.edited());

    m.setRefineNote(QStringLiteral("nothing"));
    m.refine();
    // The same list with empty counts: the model tells this case from a real change and says that
    // nothing happened.
    drafter->refines[1]->answer(SchemaDraft::Merge{m.properties(), {}});
    EXPECT_EQ(m.message()->text, QStringLiteral("Nothing to change for that note. Your list is as it was."));
    m.setRefineNote(QStringLiteral("break"));
    m.refine();
    drafter->refines[2]->answer(failure());
    EXPECT_EQ(m.message(), (NewLibraryModel::Message{{}, "Something went wrong. Try again in a moment.", true}));
    EXPECT_EQ(m.refineNote(), QStringLiteral("break"));

    // Suggestions: one at a time; tags the card got meanwhile are left out.
    m.suggestMore(shot);
    m.suggestMore(m.properties()[1].id);
    ASSERT_EQ(drafter->suggestions.size(), 1);
    // The call for the second card was ignored, so the first one is still the card being waited
    // for.
    EXPECT_EQ(m.suggesting(), shot);
    m.addTags(shot, QStringLiteral("Close"));
    ProposedProperty::Tag close;
    // Differs from the tag just added in case and blanks only, so it must be taken as the same
    // tag.
    close.name = QStringLiteral(" close ");
    ProposedProperty::Tag drone;
    drone.name = QStringLiteral("Drone");
    drone.isNew = true;
    drafter->suggestions[0]->answer(QList<ProposedProperty::Tag>{close, drone});
    EXPECT_EQ(tagNames(m.properties()[0]), (QStringList{"Wide", "Close", "Drone"}));
    EXPECT_TRUE(m.properties()[0].tags[2].isNew);
    // Two tags came back and one of them was already there, so the message counts 1.
    EXPECT_EQ(m.message(), (NewLibraryModel::Message{{1, 0, 0}, "Added to Shot.", false}));
    EXPECT_FALSE(m.suggesting());

    m.suggestMore(shot);
    // The card is renamed while its request is out. The message below still says Shot, the name it
    // had when the suggestion was asked for.
    m.editCard(shot, [](ProposedProperty &p) { p.name = QStringLiteral("Framing"); });
    drafter->suggestions[1]->answer(QList<ProposedProperty::Tag>{close});
    EXPECT_EQ(m.message()->text, QStringLiteral("Shot already has everything the model would add."));

    // Late replies: after a new generate(), an applied import, or the close.
    m.suggestMore(shot);
    m.setRefineNote(QStringLiteral("late"));
    m.refine();
    // A new generation empties the list and drops both requests that are still out, so neither
    // reply below may write to it or leave a message.
    m.generate();
    drafter->suggestions[2]->answer(QList<ProposedProperty::Tag>{drone});
    drafter->refines[3]->answer(SchemaDraft::Merge{{card("Late")}, {1, 0, 0}});
    EXPECT_TRUE(m.properties().isEmpty());
    EXPECT_FALSE(m.message());
    EXPECT_FALSE(m.refining());
    EXPECT_FALSE(m.suggesting());

    drafter->proposals.last()->answer(QList<ProposedProperty>{card("New", {"a"})});
    m.setRefineNote(QStringLiteral("late again"));
    m.refine();
    NewLibraryModel::ImportPreview preview;
    // The plan is worked out against the list of this moment and only takes effect in apply().
    preview.plan = SchemaDraft::planImport({card("Imported", {"x"})}, m.properties());
    preview.done = QStringLiteral("Imported properties.jsonc.");
    m.apply(preview);
    // If this reply were still accepted, Late would replace the whole list. The import has to win
    // because it came after the request.
    drafter->refines.last()->answer(SchemaDraft::Merge{{card("Late")}, {1, 0, 0}});
    EXPECT_EQ(names(m.properties()), (QStringList{"New", "Imported"}));
    EXPECT_EQ(m.message()->text, QStringLiteral("Imported properties.jsonc."));

    m.suggestMore(m.properties()[0].id);
    m.close();
    drafter->suggestions.last()->answer(QList<ProposedProperty::Tag>{drone});
    // A closed model still exists and can be read, but a late suggestion no longer changes its
    // cards.
    EXPECT_EQ(tagNames(m.properties()[0]), QStringList{"a"});
}

TEST_F(NewLibraryModelTest, ToastsMovesAndTags)
{
    // "Sunset" and "sunset " count as the same name once case and blanks are set aside, which sets
    // up the clash below. The text card is there as a place that cannot take tags.
    store->newLibraryDraft = LibraryStore::NewLibraryDraft{
        freshFolder(), QStringLiteral("gym"), {},
        {card("A", {"Sunset"}), card("Beach", {"sunset "}), card("C", {}, FieldType::Text)}};
    NewLibraryModel &m = make();
    const QUuid a = m.properties()[0].id;
    const QUuid beach = m.properties()[1].id;
    const QUuid c = m.properties()[2].id;
    std::optional<NewLibraryModel::Focus> focus;
    QObject::connect(&m, &NewLibraryModel::focusRequested, [&](const NewLibraryModel::Focus &f) { focus = f; });

    m.showToast(QStringLiteral("one"));
    clock.advance(2000ms);
    m.showToast(QStringLiteral("two"));
    // The clock is now at 3000 ms, which is 3000 after the first toast but only 1000 after the
    // second. At 4800 ms the second has had its 2800 ms and is gone.
    clock.advance(1000ms);
    EXPECT_EQ(m.toast(), QStringLiteral("two")); // the first timer does not hide it
    clock.advance(1800ms);
    EXPECT_FALSE(m.toast());

    // The first card cannot go further up, so the call changes nothing: no focus request and no
    // mark as edited.
    m.move(a, -1);
    EXPECT_FALSE(focus);
    EXPECT_FALSE(m.edited());
    m.move(beach, 1);
    EXPECT_EQ(names(m.properties()), (QStringList{"A", "C", "Beach"}));
    // The focus follows the card by its id to its new place, so it can be moved again from the
    // keyboard.
    EXPECT_EQ(focus, (NewLibraryModel::Focus{NewLibraryModel::Focus::Kind::PropertyName, beach}));
    EXPECT_TRUE(m.edited());

    const QUuid sunset = m.properties()[0].tags[0].id;
    // Refused with a toast, and the tag stays where it was. The toast uses the spelling of the tag
    // being moved.
    m.moveTag(sunset, a, beach);
    EXPECT_EQ(m.toast(), QStringLiteral(u"\u201CBeach\u201D already has a tag named Sunset."));
    m.moveTag(sunset, a, c); // not a select card
    EXPECT_EQ(tagNames(m.properties()[0]), QStringList{"Sunset"});
    m.editCard(beach, [](ProposedProperty &p) { p.tags.clear(); });
    m.moveTag(sunset, a, beach);
    EXPECT_TRUE(m.properties()[0].tags.isEmpty());
    // Beach is the third card after the move above. The tag arrives with its old id, so it was
    // moved and not made anew.
    EXPECT_EQ(m.properties()[2].tags[0].id, sunset);

    // The add-tag field.
    EXPECT_EQ(m.addTags(a, QStringLiteral(" , ,  ")), 0);
    EXPECT_EQ(m.addTags(a, QStringLiteral(" a, b ,, c")), 3);
    EXPECT_EQ(tagNames(m.properties()[0]), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(m.properties()[0].tags[0].mine);
    // The result counts the names read from the text, not the tags added: two are read, but the
    // second repeats the first and only brings up the toast.
    EXPECT_EQ(m.addTags(a, QStringLiteral("Gym, gym")), 2);
    EXPECT_EQ(tagNames(m.properties()[0]), (QStringList{"a", "b", "c", "Gym"}));
    EXPECT_EQ(m.toast(), QStringLiteral(u"\u201Cgym\u201D is already in A."));
    EXPECT_TRUE(m.removeLastTag(a));
    EXPECT_EQ(tagNames(m.properties()[0]), (QStringList{"a", "b", "c"}));
    // The text card has no tags, so there is nothing to remove and the call says so.
    EXPECT_FALSE(m.removeLastTag(c));

    m.addProperty();
    EXPECT_EQ(m.properties().size(), 4);
    EXPECT_TRUE(m.properties().last().mine);
    // The focus goes to the card just added, ready for its name to be typed.
    EXPECT_EQ(focus->card, m.properties().last().id);
}

TEST_F(NewLibraryModelTest, ImportAppliedMidRevealStopsTheReveal)
{
    const QString folder = freshFolder();
    NewLibraryModel &m = make(folder);
    m.setAbout(QStringLiteral("gym"));
    m.generate();
    drafter->proposals[0]->answer(QList<ProposedProperty>{card("A", {"x"}), card("B", {"y"}), card("C", {"z"})});
    EXPECT_EQ(m.properties().size(), 1);

    const QString file = test::makeTempDir(QStringLiteral("import")) + QStringLiteral("/properties.jsonc");
    PropertySchemaDocument document = ProposedProperty::document({card("Energy", {"Calm", "Intense"}, FieldType::SingleSelect)});
    const QString written = document.write(QFileInfo(file).path() + QStringLiteral("/export"), QStringLiteral("Other"));
    m.importFile(written);
    ASSERT_TRUE(m.importPreview());
    EXPECT_EQ(m.importPreview()->title, QStringLiteral(u"Import \u201Cproperties.jsonc\u201D"));
    // The preview was made while A was the only card, and B now appears behind it.
    clock.advance(180ms); // the reveal goes on underneath
    EXPECT_EQ(m.properties().size(), 2);
    m.apply(*m.importPreview());
    // B is gone although it had been revealed: the plan was built when only A was there, and
    // applying it puts that result in place of the list.
    EXPECT_EQ(names(m.properties()), (QStringList{"A", "Energy"}));
    EXPECT_EQ(m.phase().kind, Kind::Ready);
    // The count of 3 is the property Energy together with its two tags.
    EXPECT_EQ(m.message(), (NewLibraryModel::Message{{3, 0, 0}, "Imported properties.jsonc.", false}));
    clock.advance(1s);
    EXPECT_EQ(names(m.properties()), (QStringList{"A", "Energy"}));
    // The import ends the reveal but leaves the description request running, so its late answer is
    // still welcome.
    drafter->describes[0]->answer(QStringLiteral("Still filled in."));
    EXPECT_EQ(m.libraryDescription(), QStringLiteral("Still filled in."));

    // Unreadable sources become previews without a plan.
    ASSERT_TRUE(test::writeFile(file, "{ not json"));
    // The preview is replaced by one that carries the problems and no plan, so the sheet can show
    // why the file was refused.
    m.importFile(file);
    EXPECT_EQ(m.importPreview()->title, QStringLiteral(u"Can't import \u201Cproperties.jsonc\u201D"));
    EXPECT_FALSE(m.importPreview()->plan);
    EXPECT_FALSE(m.importPreview()->problems.isEmpty());
    m.importFile(file + QStringLiteral(".missing"));
    EXPECT_EQ(m.importPreview()->problems.size(), 1);
    const QString notLibrary = test::makeTempDir(QStringLiteral("plain"));
    m.copyProperties(notLibrary);
    EXPECT_EQ(m.importPreview()->problems,
              QStringList{notLibrary + QStringLiteral(" is not a library (no library.db inside).")});
    const QList<ProposedProperty> before = m.properties();
    // Without a plan there is nothing to apply, and the list must come through unchanged.
    m.apply(*m.importPreview());
    EXPECT_EQ(m.properties(), before);
}

TEST_F(NewLibraryModelTest, CreateAndItsFailure)
{
    const QString library = makeLibrary();
    NewLibraryModel &m = make(freshFolder());
    m.setAbout(QStringLiteral("  gym  "));
    m.addProperty();
    m.editCard(m.properties()[0].id, [](ProposedProperty &p) { p.name = QStringLiteral("Mood"); });

    // The folder became a library meanwhile: the alert text, and the state stays.
    const QString taken = test::makeTempDir(QStringLiteral("taken"));
    // The folder is set while it is still empty, so it is accepted. The library file is added only
    // afterwards.
    m.setFolder(taken);
    ASSERT_TRUE(test::writeFile(taken + QStringLiteral("/library.db"), ""));
    m.create(); // not creatable now: nothing happens
    // create() looks at the folder again and stops silently, as this is a case the footer already
    // rules out. An error text is left for failures in the creation itself.
    EXPECT_FALSE(m.creationError());
    QFile::remove(taken + QStringLiteral("/library.db"));
    // Holds the store's one job slot as a running import or export would. The library is opened
    // first, and the slot is given back further down so that the second create() can succeed.
    auto job = [&] {
        store->open(library);
        return LibraryStoreTestAccess::takeJobSlot(*store);
    }();
    m.create();
    EXPECT_EQ(m.creationError(), QStringLiteral("Cancel or wait for the running import/export before creating a library."));
    // A failed creation keeps the sheet open with its cards, so nothing has to be entered again.
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(names(m.properties()), QStringList{"Mood"});
    m.clearCreationError();
    EXPECT_FALSE(m.creationError());
    LibraryStoreTestAccess::endJob(*store, job);

    m.create();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(store->library()->rootPath(), taken);
    // No description was ever drafted, so the trimmed text about the library is stored in its
    // place.
    EXPECT_EQ(store->libraryDescription(), QStringLiteral("gym"));
    EXPECT_TRUE(std::any_of(store->fields().cbegin(), store->fields().cend(),
                            [](const Field &f) { return f.name == QStringLiteral("Mood"); }));
}

TEST_F(NewLibraryModelTest, ChoosingALibraryFolderOffersOpenOrCopy)
{
    const QString library = makeLibrary(QStringLiteral("Travel"));
    NewLibraryModel &m = make();
    m.setAbout(QStringLiteral("trips"));

    // The answers are queued before the call, since chooseFolder() asks the panel and then the
    // alert before it returns.
    panels.answers.push_back({library});
    alerts.answers.push_back(2); // Cancel
    m.chooseFolder(nullptr);
    EXPECT_FALSE(m.folder());
    ASSERT_EQ(panels.asked.size(), 1u);
    EXPECT_EQ(panels.asked[0].directory, LibraryStore::defaultLibrariesFolder());
    // The default folder exists by the time the panel has been asked for it, so the panel has a
    // real place to open in.
    EXPECT_TRUE(QFileInfo(LibraryStore::defaultLibrariesFolder()).isDir());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, u"\u201C"_qs + QFileInfo(library).fileName() + u"\u201D is already a library."_qs);

    panels.answers.push_back({library});
    alerts.answers.push_back(1); // Copy Its Properties
    m.chooseFolder(nullptr);
    ASSERT_TRUE(m.importPreview());
    // Copying only prepares a preview with a plan. The cards change when it is applied, just as
    // with an imported file.
    EXPECT_TRUE(m.importPreview()->plan);
    EXPECT_EQ(m.importPreview()->verb, QStringLiteral("Copy"));

    const QString empty = freshFolder();
    panels.answers.push_back({empty});
    // No alert answer is queued this time, because a folder that is not a library is taken without
    // a question.
    m.chooseFolder(nullptr);
    EXPECT_EQ(m.folder(), empty);
    // A folder that is gone opens the panel in its parent.
    panels.answers.push_back({library});
    alerts.answers.push_back(0); // Open This Library
    m.chooseFolder(nullptr);
    EXPECT_EQ(panels.asked.back().directory, QFileInfo(empty).path());
    // Opening the library closes the sheet once. Neither the cancelled choice nor the copy had
    // closed it.
    EXPECT_EQ(closes, 1);
    ASSERT_TRUE(store->newLibraryDraft); // kept as a cancel keeps it
    EXPECT_EQ(store->newLibraryDraft->about, QStringLiteral("trips"));
    ASSERT_TRUE(store->library());
    EXPECT_EQ(store->library()->rootPath(), library);
}

} // namespace
} // namespace frondel
