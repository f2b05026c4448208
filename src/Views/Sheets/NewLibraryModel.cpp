/*
 * Holds the working draft of a library that is not made yet: its folder, a sentence about the
 * footage, a description and a list of property cards. A draft request fills the list card by
 * card; hand edits, refinements, tag suggestions and confirmed imports then change the same list,
 * until create() passes it to the store or cancel() keeps it there. Work that can be stopped runs
 * as a Task with a cancelled flag, while refine and suggestion replies are checked against
 * m_generation, which rises when the list they were asked for is replaced. Closing ends both
 * kinds, and views follow through signals.
 */
#include "Views/Sheets/NewLibraryModel.h"

#include "AI/QuilletError.h"
#include "AI/SchemaProposer.h"
#include "Library/LibraryFolder.h"
#include "Library/LibrarySettings.h"
#include "Schema/PropertySchemaDocument.h"
#include "Schema/PropertySchemaError.h"
#include "Support/Alerts.h"
#include "Support/Desktop.h"
#include "Support/Error.h"
#include "Support/Panels.h"

#include <QDir>
#include <QFileInfo>

namespace frondel {

namespace {

// Leads for failureText(), each a whole sentence because the remedy follows after a single space.
const QString kDraftFailed = QStringLiteral("The properties couldn't be drafted.");
const QString kWentWrong = QStringLiteral("Something went wrong.");

// `lead` and what the user can do about `error`. Trying again cannot mend a
// missing service address or credential, so for those the client's own
// message (which names what to set, never the credential) takes the place
// of "Try again in a moment.".
QString failureText(const QString &lead, const std::exception_ptr &error)
{
    QString remedy = QStringLiteral("Try again in a moment.");
    if (QuilletError::needsSetUp(error)) {
        // An exception_ptr cannot be read directly; rethrowing it is the way to reach the typed
        // error and its description.
        try {
            std::rethrow_exception(error);
        } catch (const QuilletError &e) {
            remedy = e.description();
        }
    }
    return lead + QLatin1Char(' ') + remedy;
}

// Passes each request on to SchemaProposer and keeps no state. The model knows just the
// NewLibraryDrafter interface, so it can be constructed with another drafter.
class GatewayDrafter final : public NewLibraryDrafter
{
public:
    QuilletCall describe(const QString &about, const QString &model, QObject *context, Done<QString> done) override
    {
        return SchemaProposer::describe(about, model, context, std::move(done));
    }
    QuilletCall propose(const QString &about, const QString &model, QObject *context,
                        Done<QList<ProposedProperty>> done) override
    {
        return SchemaProposer::propose(about, model, context, std::move(done));
    }
    QuilletCall refine(const QString &about, const QList<ProposedProperty> &current, const QString &note,
                       const QString &model, QObject *context, Done<SchemaDraft::Merge> done) override
    {
        return SchemaProposer::refine(about, current, note, model, context, std::move(done));
    }
    QuilletCall suggestMore(const QString &about, const ProposedProperty &property, const QString &model,
                            QObject *context, Done<QList<ProposedProperty::Tag>> done) override
    {
        return SchemaProposer::suggestMore(about, property, model, context, std::move(done));
    }
};

// cleanPath() drops a trailing slash first, since fileName() of "/a/Trips/" is empty while that of
// "/a/Trips" is "Trips". The root folder still gives an empty name, so callers that need one must
// bring a fallback, as saveAs() does.
QString lastComponent(const QString &path) { return QFileInfo(QDir::cleanPath(path)).fileName(); }

QString curly(const QString &name) { return QStringLiteral(u"\u201C") + name + QStringLiteral(u"\u201D"); }

} // namespace

std::unique_ptr<NewLibraryDrafter> NewLibraryDrafter::gateway() { return std::make_unique<GatewayDrafter>(); }

// One cancellable piece of drafting work: a request, then (for the reveal)
// the waits between cards.
struct NewLibraryModel::Task
{
    // Replies hold the Task by shared_ptr, so the flag stays readable after the model has moved on
    // to a newer one.
    QuilletCall call;
    Scheduler::Handle wait;
    bool cancelled = false;

    // The flag is set before the wait and the call are stopped, so a callback that still runs,
    // even during the abort, finds it set. This may be called more than once on one task: cancel()
    // stops the task and the close that follows does so again.
    void cancel()
    {
        cancelled = true;
        wait.cancel();
        call.abort();
    }
};

const QStringList &NewLibraryModel::examples()
{
    static const QStringList list{
        QStringLiteral("B-roll of my clients training at the gym, for Reels"),
        QStringLiteral("Travel footage from a year in South America, drone and handheld"),
        QStringLiteral("Interviews and event coverage for a corporate client"),
    };
    return list;
}

// An empty result means there is nothing to complain about, which includes having no folder yet.
// That alone does not allow creation: canCreate() also asks for a folder. A missing folder counts
// as good as an empty one.
QString NewLibraryModel::folderProblem(const std::optional<QString> &folder)
{
    if (!folder)
        return {};
    switch (LibraryFolder::kind(*folder)) {
    case LibraryFolder::Kind::Library:
        return QStringLiteral("This folder is already a library. Open it instead.");
    case LibraryFolder::Kind::Occupied:
    case LibraryFolder::Kind::NotFolder:
        return QStringLiteral("This folder has other things in it. Choose an empty one.");
    case LibraryFolder::Kind::Empty:
    case LibraryFolder::Kind::Missing:
        return {};
    }
    return {};
}

NewLibraryModel::NewLibraryModel(LibraryStore &store, LibraryStore::NewLibraryRequest request,
                                 std::unique_ptr<NewLibraryDrafter> drafter, QObject *parent)
    : QObject(parent), m_store(store), m_request(std::move(request)), m_drafter(std::move(drafter))
{
}

NewLibraryModel::~NewLibraryModel() { close(); }

// Narrow only before any work: phase Idle and no cards. A failed draft with an empty list is still
// wide, because its phase is no longer Idle.
bool NewLibraryModel::wide() const { return !(m_phase.kind == Phase::Kind::Idle && m_properties.isEmpty()); }

bool NewLibraryModel::canCreate() const { return m_folder && folderProblem().isEmpty(); }

bool NewLibraryModel::canContinue() const { return canCreate() && !m_about.trimmed().isEmpty(); }

// A draft's own sentence is enough even if the text field has been emptied since, because
// sentence() prefers it for the request.
bool NewLibraryModel::canSuggest() const { return m_aboutAtGeneration || !m_about.trimmed().isEmpty(); }

// Three properties, one of them manual, with 12 tags in total read "3 properties (1 manual) · 12
// tags". The manual part is left out at zero, the tag part is not: one property without tags reads
// "1 property · 0 tags".
QString NewLibraryModel::countLabel() const
{
    const SchemaDraft::Counts counts = SchemaDraft::counts(m_properties);
    if (counts.properties == 0)
        return QStringLiteral("No properties yet");
    QString text = QString::number(counts.properties) + QStringLiteral(" propert")
                   + (counts.properties == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
    if (counts.manual > 0)
        text += QStringLiteral(" (") + QString::number(counts.manual) + QStringLiteral(" manual)");
    text += QStringLiteral(u" \u00B7 ") + QString::number(counts.tags) + QStringLiteral(" tag")
            + (counts.tags == 1 ? QString() : QStringLiteral("s"));
    return text;
}

// Placeholder rows fill the list up to four while cards arrive, and one stays below them after
// that: 0 cards give 4 rows, 3 cards give 1, and 6 cards still give 1, as more may follow. Outside
// Generating there are none.
int NewLibraryModel::skeletonRows() const
{
    if (m_phase.kind != Phase::Kind::Generating)
        return 0;
    return m_properties.size() < 4 ? 4 - int(m_properties.size()) : 1;
}

QString NewLibraryModel::model() const
{
    // The library does not exist yet, so no settings file is read.
    return LibrarySettings().aiGatewayModel();
}

// What the draft was generated from wins over what is typed now, so refinements and suggestions
// keep to the subject of the cards on screen. A list built by hand has no such sentence and uses
// the current text.
QString NewLibraryModel::sentence() const { return m_aboutAtGeneration.value_or(m_about.trimmed()); }

// For changes of phase that stand alone. Code that changes more than the phase writes m_phase
// directly and emits stateChanged() itself, once everything is consistent.
void NewLibraryModel::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    emit stateChanged();
}

// ---- Lifecycle -------------------------------------------------------------

void NewLibraryModel::restore()
{
    // A folder named by the request means a fresh start: the stored draft is then ignored as a
    // whole, its texts and cards included.
    m_folder = m_request.folder;
    if (!m_request.folder && m_store.newLibraryDraft) {
        const LibraryStore::NewLibraryDraft &draft = *m_store.newLibraryDraft;
        m_folder = draft.folder;
        m_about = draft.about;
        m_description = draft.description;
        m_properties = draft.properties;
        // The stored draft carries no phase, so one with cards comes back as Ready, even if it was
        // kept in the middle of a reveal. It does not record the generating sentence either; the
        // text about the footage stands in for it.
        if (!m_properties.isEmpty()) {
            m_phase = Phase{Phase::Kind::Ready, {}};
            m_aboutAtGeneration = draft.about.isEmpty() ? std::nullopt : std::optional<QString>(draft.about.trimmed());
        }
        emit listChanged();
    }
    emit stateChanged();
    // Focus is asked for last, after the views have been told of the restored texts and cards.
    emit focusRequested(Focus{Focus::Kind::About, {}});
}

void NewLibraryModel::setFolder(const std::optional<QString> &folder)
{
    if (m_folder == folder)
        return;
    m_folder = folder;
    emit stateChanged();
}

void NewLibraryModel::chooseFolder(QObject *window)
{
    const QString defaultFolder = LibraryStore::defaultLibrariesFolder();
    const QString start = m_folder.value_or(defaultFolder);
    QDir().mkpath(defaultFolder); // a failure only changes where the panel opens
    Panels::OpenPanel panel;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.canCreateDirectories = true;
    panel.prompt = QStringLiteral("Use as Library");
    panel.message = QStringLiteral("Choose or create an empty folder. It becomes the library, named after the folder.");
    // A chosen folder that does not exist yet cannot be opened, so the panel starts in its parent:
    // for a missing "/a/Trips" that is "/a".
    panel.directory = QFileInfo(start).isDir() ? start : QFileInfo(start).path();
    const QStringList chosen = Panels::shared().runOpenPanel(panel, window);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    const QString path = chosen.first();
    // Just a library gets the question below. Another folder is taken even if it is occupied:
    // folderProblem() then gives the reason and canCreate() stays false until a better one is
    // chosen.
    if (!LibraryFolder::holdsLibrary(path)) {
        setFolder(path);
        return;
    }
    Alerts::Alert alert;
    alert.title = curly(lastComponent(path)) + QStringLiteral(" is already a library.");
    alert.message = QStringLiteral("Open it instead of making a new one, or copy its properties and tags into this one?");
    alert.style = Alerts::Style::Confirmation;
    alert.buttons = {{QStringLiteral("Open This Library"), Alerts::Role::Default},
                     {QStringLiteral("Copy Its Properties"), Alerts::Role::Default},
                     {QStringLiteral("Cancel"), Alerts::Role::Cancel}};
    // The result is the index into alert.buttons, so the cases depend on the order of the list
    // above.
    switch (Alerts::shared().run(alert, window)) {
    case 0: {
        // The work so far is kept as a cancel keeps it; the sheet may go
        // away with the close, so the store is taken first.
        LibraryStore &store = m_store;
        cancel();
        store.openRecent(path);
        return;
    }
    case 1:
        copyProperties(path);
        return;
    default:
        return;
    }
}

// Closes the sheet but keeps the work in the store for restore(). Cards already revealed are kept,
// those still waiting are dropped with the task. With no folder, sentence or cards nothing is
// written, and a draft stored earlier stays as it was.
void NewLibraryModel::cancel()
{
    cancelTask();
    if (m_folder || !m_about.trimmed().isEmpty() || !m_properties.isEmpty())
        m_store.newLibraryDraft = LibraryStore::NewLibraryDraft{m_folder, m_about, m_description, m_properties};
    requestClose();
}

// Drafting is stopped first so the list cannot grow while the library is made from it. If the
// store throws, the sheet stays open with its texts and cards and shows the error, so the user can
// choose another folder and try again.
void NewLibraryModel::create()
{
    if (!canCreate())
        return;
    cancelTask();
    QString description = m_description.trimmed();
    // A library made without a written description gets the user's own sentence about the footage,
    // which may be empty too.
    if (description.isEmpty())
        description = m_about.trimmed();
    try {
        m_store.createLibrary(*m_folder, description, m_properties);
    } catch (...) {
        m_creationError = describe(std::current_exception());
        emit stateChanged();
        return;
    }
    requestClose();
}

void NewLibraryModel::clearCreationError()
{
    if (!m_creationError)
        return;
    m_creationError.reset();
    emit stateChanged();
}

// Everything is stopped before the signal goes out, and the signal is the last step because its
// receiver may destroy the model.
void NewLibraryModel::requestClose()
{
    close();
    emit closeRequested();
}

// Runs once, whether it comes from requestClose() or from the destructor. m_closed keeps new
// requests from starting.
void NewLibraryModel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Refine and suggestion calls have no Task to cancel; raising the generation makes their
    // replies count as outdated instead.
    ++m_generation;
    cancelTask();
    cancelDescribeTask();
    m_toastTimer.cancel();
}

// ---- Texts -----------------------------------------------------------------

void NewLibraryModel::setAbout(const QString &text)
{
    // Cut before comparing, so letters typed past the limit count as no change and emit nothing.
    // The limit is in UTF-16 units, as QString counts them.
    const QString cut = text.left(kMaxAboutLength);
    if (cut == m_about)
        return;
    m_about = cut;
    emit stateChanged();
}

void NewLibraryModel::setLibraryDescription(const QString &text)
{
    const QString cut = text.left(kMaxDescriptionLength);
    if (cut == m_description)
        return;
    m_description = cut;
    emit stateChanged();
}

void NewLibraryModel::setRefineNote(const QString &text)
{
    if (text == m_refineNote)
        return;
    m_refineNote = text;
    emit stateChanged();
}

// ---- Drafting --------------------------------------------------------------

void NewLibraryModel::cancelTask()
{
    // The pointer is kept, since a callback may still compare itself with it or read its flag; the
    // next generate() replaces it.
    if (m_task)
        m_task->cancel();
}

void NewLibraryModel::cancelDescribeTask()
{
    if (m_describeTask)
        m_describeTask->cancel();
}

// Starts over: the cards, description, message and refine note of the earlier draft are dropped.
// Two independent requests then run side by side, one for the description and one for the
// properties, so either can fail without stopping the other.
void NewLibraryModel::generate()
{
    if (m_closed)
        return;
    cancelTask();
    cancelDescribeTask();
    const QString about = m_about.trimmed();
    if (about.isEmpty())
        return;
    // Replies to a refine or suggestion asked for the old cards no longer match this number and
    // leave the new list alone.
    ++m_generation;
    m_properties.clear();
    m_description.clear();
    m_phase = Phase{Phase::Kind::Generating, {}};
    m_describing = true;
    m_message.reset();
    m_refineNote.clear();
    m_edited = false;
    m_aboutAtGeneration = about;
    emit listChanged();
    emit stateChanged();

    const QString name = model();
    auto describeTask = std::make_shared<Task>();
    // Stored before the request is made, so a reply that comes at once already finds itself to be
    // the current task.
    m_describeTask = describeTask;
    describeTask->call = m_drafter->describe(about, name, this, [this, describeTask](Result<QString> result) {
        // Only the current task clears the flag: a newer generate() has set
        // it again for its own request.
        if (m_describeTask == describeTask) {
            m_describing = false;
            m_describeTask.reset();
        }
        // A cancelled request still clears its busy flag above, but its text or its error is not
        // shown.
        if (!describeTask->cancelled) {
            try {
                // get() throws if the request failed, before m_description is touched. A reply is
                // held to the same length as typed text.
                m_description = std::move(result).get().left(kMaxDescriptionLength);
                emit descriptionArrived();
            } catch (...) {
                // The promise is kept by create(), which falls back to the sentence when the
                // description is empty.
                showToast(QStringLiteral("The description couldn't be written; what you typed is saved instead."));
            }
        }
        emit stateChanged();
    });

    auto task = std::make_shared<Task>();
    m_task = task;
    task->call = m_drafter->propose(about, name, this, [this, task](Result<QList<ProposedProperty>> result) {
        // The phase is left alone here: whatever cancelled the task decides what comes next.
        if (task->cancelled)
            return;
        QList<ProposedProperty> cards;
        try {
            cards = std::move(result).get();
        } catch (...) {
            setPhase(Phase{Phase::Kind::Failed, failureText(kDraftFailed, std::current_exception())});
            return;
        }
        // An answer without cards is a finished draft, not a failure. It must be handled here,
        // because revealNext() takes the first card without checking.
        if (cards.isEmpty()) {
            setPhase(Phase{Phase::Kind::Ready, {}});
            return;
        }
        revealNext(task, cards);
    });
}

// Shows one card, waits, then calls itself with the rest, so `remaining` must not be empty. Of
// three cards the first appears at once, the others after one and two intervals, and the phase
// becomes Ready after the third. Cards are appended to the list as it stands, so one added by hand
// in the meantime keeps its place.
void NewLibraryModel::revealNext(const std::shared_ptr<Task> &task, QList<ProposedProperty> remaining)
{
    ProposedProperty card = remaining.takeFirst();
    card.isNew = false;
    m_properties.append(card);
    emit listChanged();
    emit stateChanged();
    task->wait = Scheduler::shared().after(kRevealInterval, this, [this, task, remaining]() {
        if (task->cancelled)
            return;
        if (!remaining.isEmpty())
            revealNext(task, remaining);
        else
            setPhase(Phase{Phase::Kind::Ready, {}});
    });
}

// Sends the whole list with the note and takes back a merged list that replaces it. One refinement
// runs at a time; a second call is ignored until the reply is in.
void NewLibraryModel::refine()
{
    const QString note = m_refineNote.trimmed();
    if (note.isEmpty() || m_refining || m_closed)
        return;
    m_refining = true;
    m_message.reset();
    emit stateChanged();
    const quint64 generation = m_generation;
    m_drafter->refine(sentence(), m_properties, note, model(), this,
                      [this, generation](Result<SchemaDraft::Merge> result) {
                          // Cleared before the generation check: an outdated reply must also free
                          // the button for the next note.
                          m_refining = false;
                          if (generation != m_generation) {
                              // The draft it was made for is gone.
                              emit stateChanged();
                              return;
                          }
                          try {
                              // A failed request throws here, before anything is changed, so the
                              // list and the note survive and the user can send the note again.
                              SchemaDraft::Merge merge = std::move(result).get();
                              m_properties = merge.properties;
                              m_refineNote.clear();
                              // A diff equal to a default one means the merge changed nothing, and
                              // the message says so.
                              const bool nothing = merge.diff == SchemaDiff{};
                              m_message = Message{merge.diff,
                                                  nothing ? QStringLiteral("Nothing to change for that note. Your list is as it was.")
                                                          : QStringLiteral("Your edits were kept."),
                                                  false};
                              if (m_phase.kind == Phase::Kind::Idle)
                                  m_phase = Phase{Phase::Kind::Ready, {}};
                              emit listChanged();
                          } catch (...) {
                              m_message = Message{{}, failureText(kWentWrong, std::current_exception()), true};
                          }
                          emit stateChanged();
                      });
}

// m_suggesting holds the id of the card being asked about, and while it is set no other card can
// ask either.
void NewLibraryModel::suggestMore(const QUuid &cardID)
{
    if (m_suggesting || m_closed)
        return;
    const auto found = std::find_if(m_properties.cbegin(), m_properties.cend(),
                                    [&](const ProposedProperty &p) { return p.id == cardID; });
    if (found == m_properties.cend())
        return;
    // A copy, because an edit during the request could move or free the card that `found` points
    // to.
    const ProposedProperty card = *found;
    m_suggesting = cardID;
    m_message.reset();
    emit stateChanged();
    const quint64 generation = m_generation;
    m_drafter->suggestMore(
        sentence(), card, model(), this,
        [this, generation, cardID, askedName = card.name](Result<QList<ProposedProperty::Tag>> result) {
            m_suggesting.reset();
            if (generation != m_generation) {
                emit stateChanged();
                return;
            }
            try {
                const QList<ProposedProperty::Tag> tags = std::move(result).get();
                // Looked up again by id, as the card may have been moved or removed while the
                // request ran. If it is gone, the tags are dropped without a message.
                auto it = std::find_if(m_properties.begin(), m_properties.end(),
                                       [&](const ProposedProperty &p) { return p.id == cardID; });
                if (it != m_properties.end()) {
                    QList<ProposedProperty::Tag> kept;
                    // Tags the card already has, including those typed during the request, are
                    // left out. Of five suggestions with two known, three are appended and the
                    // message carries {3, 0, 0}.
                    for (const ProposedProperty::Tag &tag : tags) {
                        const bool known = std::any_of(it->tags.cbegin(), it->tags.cend(), [&](const ProposedProperty::Tag &t) {
                            return sameDraftName(t.name, tag.name);
                        });
                        if (!known)
                            kept.append(tag);
                    }
                    it->tags.append(kept);
                    if (!kept.isEmpty())
                        m_message = Message{{int(kept.size()), 0, 0}, QStringLiteral("Added to ") + it->name + QLatin1Char('.'), false};
                    else
                        m_message = Message{{}, askedName + QStringLiteral(" already has everything the model would add."), false};
                    // Just this card has to be redrawn; the order and number of cards are the
                    // same.
                    emit cardChanged(cardID);
                }
            } catch (...) {
                m_message = Message{{}, failureText(kWentWrong, std::current_exception()), true};
            }
            emit stateChanged();
        });
}

void NewLibraryModel::showToast(const QString &text)
{
    // Without this the timer of an earlier toast would clear the new text too soon.
    m_toastTimer.cancel();
    m_toast = text;
    emit stateChanged();
    m_toastTimer = Scheduler::shared().after(kToastDuration, this, [this]() {
        m_toast.reset();
        emit stateChanged();
    });
}

// ---- The list --------------------------------------------------------------

void NewLibraryModel::addProperty()
{
    ProposedProperty card;
    card.mine = true;
    m_properties.append(card);
    m_edited = true;
    // Adding by hand also starts the work: leaving Idle lets the list count as a draft although
    // nothing was generated.
    if (m_phase.kind == Phase::Kind::Idle)
        m_phase = Phase{Phase::Kind::Ready, {}};
    emit listChanged();
    emit stateChanged();
    // Comes after listChanged(), so a view has had the chance to build the card that is to take
    // the focus.
    emit focusRequested(Focus{Focus::Kind::PropertyName, card.id});
}

// `step` is signed, and a step past either end does nothing: from 0 by -1 gives -1 and returns.
// The two cards trade places and those between them stay, so moving A by 2 in A, B, C gives C, B,
// A.
void NewLibraryModel::move(const QUuid &cardID, int step)
{
    const auto it = std::find_if(m_properties.cbegin(), m_properties.cend(),
                                 [&](const ProposedProperty &p) { return p.id == cardID; });
    if (it == m_properties.cend())
        return;
    const qsizetype from = it - m_properties.cbegin();
    const qsizetype to = from + step;
    if (to < 0 || to >= m_properties.size())
        return;
    m_properties.swapItemsAt(from, to);
    m_edited = true;
    emit listChanged();
    emit stateChanged();
    emit focusRequested(Focus{Focus::Kind::PropertyName, cardID});
}

// Moves a tag to another card, which must be of a select type. The card keeps its tag if the
// target has one of the same name. Both iterators stay valid throughout, because tags change here
// but no card is added or removed.
void NewLibraryModel::moveTag(const QUuid &tagID, const QUuid &fromCardID, const QUuid &toCardID)
{
    if (fromCardID == toCardID)
        return;
    auto byID = [&](const QUuid &id) {
        return std::find_if(m_properties.begin(), m_properties.end(), [&](const ProposedProperty &p) { return p.id == id; });
    };
    const auto source = byID(fromCardID);
    const auto target = byID(toCardID);
    if (source == m_properties.end() || target == m_properties.end() || !isSelect(target->type))
        return;
    const auto tag = std::find_if(source->tags.begin(), source->tags.end(),
                                  [&](const ProposedProperty::Tag &t) { return t.id == tagID; });
    if (tag == source->tags.end())
        return;
    const bool taken = std::any_of(target->tags.cbegin(), target->tags.cend(),
                                   [&](const ProposedProperty::Tag &t) { return sameDraftName(t.name, tag->name); });
    if (taken) {
        showToast(curly(target->name) + QStringLiteral(" already has a tag named ") + tag->name + QLatin1Char('.'));
        return;
    }
    // Copied out first, since erase() invalidates `tag`.
    const ProposedProperty::Tag moved = *tag;
    source->tags.erase(tag);
    target->tags.append(moved);
    m_edited = true;
    emit cardChanged(fromCardID);
    emit cardChanged(toCardID);
    emit stateChanged();
}

// Runs `edit` on the card and returns whether the card exists, not whether it changed. Comparing
// with a copy keeps an edit without effect from marking the draft as edited. `edit` must not add
// or remove cards, as the iterator is used after it. Callers that change tags emit cardChanged()
// themselves.
bool NewLibraryModel::editCard(const QUuid &cardID, const std::function<void(ProposedProperty &)> &edit)
{
    const auto it = std::find_if(m_properties.begin(), m_properties.end(),
                                 [&](const ProposedProperty &p) { return p.id == cardID; });
    if (it == m_properties.end())
        return false;
    const ProposedProperty before = *it;
    edit(*it);
    if (*it == before)
        return true;
    m_edited = true;
    emit stateChanged(); // the count label follows
    return true;
}

void NewLibraryModel::removeCard(const QUuid &cardID)
{
    const qsizetype removed = m_properties.removeIf([&](const ProposedProperty &p) { return p.id == cardID; });
    if (removed == 0)
        return;
    m_edited = true;
    emit listChanged();
    emit stateChanged();
}

// Reads names separated by commas and returns how many it read, refused ones included. For a card
// without tags, "gym, ,gym,drone" gives three names: the blank piece is dropped, the second "gym"
// is refused because the first is already on the card, and the result is 3 with two tags added.
int NewLibraryModel::addTags(const QUuid &cardID, const QString &text)
{
    QStringList names;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Spaces and tabs only: a line break stays part of the name.
        qsizetype from = 0;
        qsizetype to = piece.size();
        while (from < to && (piece.at(from) == QLatin1Char(' ') || piece.at(from) == QLatin1Char('\t')))
            ++from;
        while (to > from && (piece.at(to - 1) == QLatin1Char(' ') || piece.at(to - 1) == QLatin1Char('\t')))
            --to;
        if (to > from)
            names << piece.mid(from, to - from);
    }
    if (names.isEmpty())
        return 0;
    QStringList refused;
    bool added = false;
    // Kept outside the edit because the toasts are shown after it, when the card is no longer at
    // hand.
    QString cardName;
    editCard(cardID, [&](ProposedProperty &card) {
        cardName = card.name;
        for (const QString &name : names) {
            const bool taken = std::any_of(card.tags.cbegin(), card.tags.cend(),
                                           [&](const ProposedProperty::Tag &t) { return sameDraftName(t.name, name); });
            if (taken) {
                refused << name;
                continue;
            }
            ProposedProperty::Tag tag;
            tag.name = name;
            tag.mine = true;
            card.tags.append(tag);
            added = true;
        }
    });
    for (const QString &name : refused)
        showToast(curly(name) + QStringLiteral(" is already in ")
                  + (cardName.isEmpty() ? QStringLiteral("this property") : cardName) + QLatin1Char('.'));
    if (added)
        emit cardChanged(cardID);
    return int(names.size());
}

// Returns false when there is no such card or it has no tags, so the caller can tell that nothing
// was removed.
bool NewLibraryModel::removeLastTag(const QUuid &cardID)
{
    const auto it = std::find_if(m_properties.cbegin(), m_properties.cend(),
                                 [&](const ProposedProperty &p) { return p.id == cardID; });
    if (it == m_properties.cend() || it->tags.isEmpty())
        return false;
    removeTag(cardID, it->tags.last().id);
    return true;
}

void NewLibraryModel::removeTag(const QUuid &cardID, const QUuid &tagID)
{
    bool removed = false;
    editCard(cardID, [&](ProposedProperty &card) {
        removed = card.tags.removeIf([&](const ProposedProperty::Tag &t) { return t.id == tagID; }) > 0;
    });
    if (removed)
        emit cardChanged(cardID);
}

// ---- Import and save -------------------------------------------------------

void NewLibraryModel::chooseFileToImport(QObject *window)
{
    Panels::OpenPanel panel;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    panel.allowedFileTypes = {QStringLiteral("jsonc"), QStringLiteral("json")};
    panel.prompt = QStringLiteral("Import");
    panel.message = QStringLiteral("Choose a properties.jsonc file. You'll see what it adds before anything changes.");
    panel.directory = Panels::startFolder(Panels::Place::PropertySchema);
    const QStringList chosen = Panels::shared().runOpenPanel(panel, window);
    if (chosen.isEmpty())
        return;
    Panels::rememberFolder(Panels::Place::PropertySchema, QFileInfo(chosen.first()).absolutePath());
    importFile(chosen.first());
}

// Prepares a preview and leaves the list alone; apply() makes the change. On failure the preview
// has problems and no plan, which apply() ignores.
void NewLibraryModel::importFile(const QString &path)
{
    const QString name = lastComponent(path);
    ImportPreview preview;
    preview.verb = QStringLiteral("Import");
    try {
        // The file is outside input: read with the properties file's limits.
        const PropertySchemaDocument document = PropertySchemaDocument::parse(PropertySchemaDocument::readFile(path));
        preview.plan = SchemaDraft::planImport(ProposedProperty::list(document), m_properties);
        preview.title = QStringLiteral("Import ") + curly(name);
        preview.done = QStringLiteral("Imported ") + name + QLatin1Char('.');
    } catch (const PropertySchemaError &e) {
        preview.title = QStringLiteral("Can't import ") + curly(name);
        preview.problems = e.problems();
    } catch (...) {
        preview.title = QStringLiteral("Can't import ") + curly(name);
        preview.problems = {describe(std::current_exception())};
    }
    m_importPreview = preview;
    emit stateChanged();
}

void NewLibraryModel::chooseLibraryToCopy(QObject *window)
{
    Panels::OpenPanel panel;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.canCreateDirectories = false;
    panel.prompt = QStringLiteral("Copy Properties");
    panel.message = QStringLiteral(u"Choose a library folder \u2014 the one that holds library.db. Its properties and tags "
                                   u"are copied into this sheet; its clips stay where they are.");
    panel.directory = LibraryStore::defaultLibrariesFolder();
    const QStringList chosen = Panels::shared().runOpenPanel(panel, window);
    if (!chosen.isEmpty())
        copyProperties(chosen.first());
}

// The counterpart of importFile() for an existing library folder, reached from its own panel and
// from the question in chooseFolder(). The result is again a preview that waits for apply().
void NewLibraryModel::copyProperties(const QString &folder)
{
    const QString name = lastComponent(folder);
    ImportPreview preview;
    preview.verb = QStringLiteral("Copy");
    try {
        preview.plan = SchemaDraft::planImport(LibraryStore::schemaDraft(folder), m_properties);
        preview.title = QStringLiteral("Copy from ") + curly(name);
        preview.done = QStringLiteral("Copied from ") + name + QLatin1Char('.');
    } catch (...) {
        preview.title = QStringLiteral("Can't copy from ") + curly(name);
        preview.problems = {describe(std::current_exception())};
    }
    m_importPreview = preview;
    emit stateChanged();
}

void NewLibraryModel::apply(const ImportPreview &preview)
{
    if (!preview.plan)
        return;
    ++m_generation; // a refine or suggestion still running was made for the old list
    m_properties = preview.plan->properties;
    // A reveal still running would go on appending its cards to the imported list. The description
    // request is not stopped, so its text can still arrive.
    if (m_phase.kind == Phase::Kind::Idle || m_phase.kind == Phase::Kind::Generating)
        cancelTask();
    // An import also ends a failed draft: there is now a list to work with, and the failure text
    // goes with the old phase.
    if (m_phase.kind != Phase::Kind::Ready)
        m_phase = Phase{Phase::Kind::Ready, {}};
    m_edited = true;
    m_message = Message{preview.plan->diff, preview.done, false};
    emit listChanged();
    emit stateChanged();
}

void NewLibraryModel::dismissImportPreview()
{
    if (!m_importPreview)
        return;
    m_importPreview.reset();
    emit stateChanged();
}

// Writes the cards as they are now, without needing a library or a valid folder. For the folder
// "Gym" the panel proposes "Gym Properties", and without a folder name "New Library Properties";
// the name without the suffix is passed on to the document. The draft itself does not change.
void NewLibraryModel::saveAs(QObject *window)
{
    const QString folderName = m_folder ? lastComponent(*m_folder) : QString();
    const QString base = folderName.isEmpty() ? QStringLiteral("New Library") : folderName;
    Panels::SavePanel panel;
    panel.canCreateDirectories = true;
    panel.nameFieldValue = base + QStringLiteral(" Properties");
    panel.prompt = QStringLiteral("Save");
    panel.message = QStringLiteral("A folder with properties.jsonc and INSTRUCTIONS.md will be created here.");
    const QString path = Panels::shared().runSavePanel(panel, window);
    if (path.isEmpty())
        return;
    try {
        ProposedProperty::document(m_properties).write(path, base);
    } catch (...) {
        showToast(QStringLiteral("Couldn't save: ") + describe(std::current_exception()));
        return;
    }
    Desktop::shared().revealInFileManager(path);
    showToast(QStringLiteral("Saved properties.jsonc and INSTRUCTIONS.md."));
}

} // namespace frondel
