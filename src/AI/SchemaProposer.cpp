/*
 * Turns a user's short text into chat requests and the model's replies into a library description,
 * property cards or tags. describe(), propose(), refine() and suggestMore() each pair their
 * prompts with a reader function and pass both to run(), which starts an Operation that sends,
 * retries and finishes at most once. The readers drop unusable cards and tags one by one; a reply
 * of the wrong shape, or with nothing usable left, becomes an error. The Operation and the
 * QuilletCall given to the caller share one Control, whose stop step is replaced as the work moves
 * between requests and waits.
 */
#include "AI/SchemaProposer.h"

#include "AI/ChatCompletion.h"
#include "AI/QuilletError.h"
#include "Schema/SchemaProposalError.h"
#include "Support/Scheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTextBoundaryFinder>

namespace frondel::SchemaProposer {

namespace {

// The texts the model reads, verbatim.
const QString kDescribeIntro = QStringLiteral("You write the description of a personal video clip library for a creator. The user says in a sentence or two what the library is about. The description opens every prompt a model reads before tagging a clip: what the footage is, who is in it, what it is for, and what to pay attention to. Write it out properly from what the user said, in their language and their words, without inventing facts they did not give. Two to four sentences, plain prose, no list. Reply with exactly one JSON object and nothing else:");
const QString kDescribeShape = QStringLiteral("{\"description\": \"<two to four sentences>\"}");
const QString kSchemaIntro = QStringLiteral("You design the schema of a personal video clip library for a creator. The user says in a sentence or two what the library is about. Reply with exactly one JSON object and nothing else:");
const QStringList kSchemaShape{
    QStringLiteral("{\"properties\": ["),
    QStringLiteral("  {\"name\": \"<short name>\", \"type\": \"multiSelect\" | \"singleSelect\" | \"boolean\" | \"scale\" | \"text\","),
    QStringLiteral("   \"aiMode\": \"ai\" | \"manual\", \"description\": \"<one line: what it means>\","),
    QStringLiteral("   \"tags\": [{\"name\": \"<tag>\", \"description\": \"<one line: when it applies, in visual terms>\"}]}"),
    QStringLiteral("]}")};
// schemaSystem() numbers these by position, and kRefineNote speaks of "the counts in rule 1". The
// entry with the counts must therefore stay first, or that note must change with it.
const QStringList kSchemaRules{
    QStringLiteral("Three to five properties. Three to eight tags per select property. Boolean, scale and text properties have no tags."),
    QStringLiteral("\"aiMode\": \"ai\" only for what a model can decide from silent, downscaled video: what is visible, how it is shot, its feel. Facts the video cannot show (client, country, shoot date, approval) are \"manual\" — set by the user once per import — and are useful only when the library clearly needs them; at most one."),
    QStringLiteral("singleSelect when the tags exclude each other (shot type, energy, time of day); multiSelect when a clip can be several things (exercise, scene, subjects)."),
    QStringLiteral("At most one boolean, and only one that matters for this library (face visible, usable audio, product in frame)."),
    QStringLiteral("Never propose the clip's own fields, which every clip has already: no Description, no Name. And nothing called Tags or Keywords: loose keywords have their own place."),
    QStringLiteral("Every tag has a description a model can apply: \"Intense — fast movement, visible effort, heavy load, sweat\" beats \"Intense\"."),
    QStringLiteral("Use the user's own words for names and tags; match their language."),
    QStringLiteral("The first property is the one they will filter by most.")};
const QList<QPair<QString, QString>> kSchemaExamples{
    {QStringLiteral("About: \"B-roll of my clients training at the gym, for Reels\""),
     QStringLiteral("→ Exercise (multiSelect, ai: Squat, Deadlift, Kettlebell swing, Handstand, Rings, Mobility) · Shot type (singleSelect, ai: Wide, Close-up, Slow motion, Talking to camera) · Energy (singleSelect, ai: Calm, Steady, Intense) · Face visible (boolean, ai) · Client (singleSelect, manual, no tags)")},
    {QStringLiteral("About: \"Travel footage from a year in South America, drone and handheld\""),
     QStringLiteral("→ Camera (singleSelect, ai: Drone, Handheld, Gimbal, Phone) · Scene (multiSelect, ai: City, Coast, Mountains, Jungle, Desert, Market, Road) · Time of day (singleSelect, ai: Golden hour, Day, Blue hour, Night) · People (singleSelect, ai: None, Me, Locals, Crowd) · Country (singleSelect, manual, no tags)")},
    {QStringLiteral("About: \"Interviews and event coverage for a corporate client\""),
     QStringLiteral("→ Content (singleSelect, ai: Interview, Speaker on stage, Audience, Venue, Networking, Product) · Framing (singleSelect, ai: Wide, Medium, Close-up) · Usable audio (boolean, ai) · Event (singleSelect, manual, no tags)")}};
const QString kRefineNote = QStringLiteral("Refining. The user already has the properties below and asks for one change. Reply with the WHOLE list, in the same JSON shape: every property and tag that should stay, unchanged, plus what the request adds or alters, minus what it removes. Keep names exactly as given for anything that stays, so the app can match them. The counts in rule 1 are guidance here, not a cap: the user's own additions may exceed them. Do the change they asked for and nothing else.");
const QString kSuggestIntro = QStringLiteral("You extend one property of a personal video clip library for a creator. Given what the library is about, the property, what it means and its existing tags, propose three to five MORE tags that fit it and are not in the list (nor synonyms of what is). Reply with exactly one JSON object and nothing else:");
const QString kSuggestShape = QStringLiteral("{\"tags\": [{\"name\": \"<tag>\", \"description\": \"<one line: when it applies, in visual terms>\"}]}");
const QString kSuggestClosing = QStringLiteral("Use the user's own words and language. Every tag has a description a model can apply.");

QString joinedParagraphs(const QStringList &parts) { return parts.join(QStringLiteral("\n\n")); }

// The first `count` grapheme clusters of `text`.
QString leftCharacters(const QString &text, int count)
{
    // Cuts only at grapheme boundaries, so a letter is not parted from its combining accent. The
    // finder starts at position 0, so the first boundary it returns is the end of the first
    // cluster. Text with fewer than `count` clusters comes back whole. `count` must be at least 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

std::optional<QJsonObject> objectOf(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // The whole reply must be one JSON object: prose or a code fence around it makes parsing fail.
    // nullopt keeps that case apart from a valid but empty {}.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool isArrayOfObjects(const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    // The local copy gives begin() and end() the same container. An empty array passes, so it ends
    // as "nothing usable" and not as a wrong shape; a single element that is no object rejects the
    // whole array.
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), [](const QJsonValue &element) { return element.isObject(); });
}

QString trimmedString(const QJsonValue &value) { return value.isString() ? value.toString().trimmed() : QString(); }

// Spaces and tabs only: a type with a line break around it is not a type.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

bool isCancellation(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QuilletError &e) {
        // A cancelled request has the same kind as a real network failure, and only its message
        // tells them apart. This matters because onAnswer() retries the one and not the other.
        // `error` must not be null.
        return e.kind() == QuilletError::Kind::Network && e.message() == QuilletCall::cancelledReason();
    } catch (...) {
        return false;
    }
}

std::exception_ptr cancelled()
{
    // Has the form isCancellation() recognises, so a cancel during a wait looks to the caller like
    // one during a request.
    return std::make_exception_ptr(QuilletError::network(QuilletCall::cancelledReason()));
}

// One operation: up to three requests with waits of 1 s and 2 s between
// them; the answer text goes through `read`, whose failure ends it at once.
template <typename T>
struct Operation : std::enable_shared_from_this<Operation<T>>
{
    ChatCompletion::Request request;
    // Turns the reply text into the result. It reports an unusable reply by throwing, which
    // onAnswer() captures.
    std::function<T(const QString &)> read;
    // Becomes null when the caller's object is destroyed. After that send() starts nothing more
    // and finish() drops the result without calling `done`.
    QPointer<QObject> context;
    // Shared with the QuilletCall that run() returns. `decided` is set by the first finish(), and
    // `stopStep` holds what stopping means at the moment: abort the request or cancel the wait.
    std::shared_ptr<QuilletCall::Control> control = std::make_shared<QuilletCall::Control>();
    Done<T> done;
    // Requests sent so far; it also sets the length of the next wait in seconds.
    int attempt = 0;
    // Set by a stop step, so that whatever failure follows an abort is not answered with another
    // request.
    bool stopped = false;

    void finish(Result<T> result)
    {
        // Only the first result counts. A cancel and an answer can both get here, and `done` must
        // not run twice.
        if (control->decided)
            return;
        control->decided = true;
        // Drops the call or timer handle that the stop step holds.
        control->stopStep = nullptr;
        if (context)
            done(std::move(result));
    }

    void send()
    {
        if (!context)
            return;
        ++attempt;
        // The stop step holds only a weak reference. The operation owns the Control and the
        // Control owns the stop step, so a strong one would close a cycle and the operation would
        // never be freed. The answer handler below holds the strong reference that keeps the
        // operation alive while the request runs.
        std::weak_ptr<Operation> weak = this->weak_from_this();
        QuilletCall call = ChatCompletion::send(request, context, [self = this->shared_from_this()](
                                                                      Result<ChatCompletion::Answer> answer) {
            self->onAnswer(std::move(answer));
        });
        // Replaces the step left by the wait before a retry, which would cancel a timer that has
        // already fired. `stopped` is set before the abort, so it already holds when the failure
        // is handled.
        control->stopStep = [weak, call]() mutable {
            if (auto self = weak.lock())
                self->stopped = true;
            call.abort();
        };
    }

    void onAnswer(Result<ChatCompletion::Answer> answer)
    {
        std::exception_ptr error;
        if (!answer.hasValue()) {
            error = answer.error();
        } else if (const auto &content = answer.get().content) {
            // A reply with text ends the operation even if read() throws: capture() makes the
            // exception the result, and the model is not asked again.
            finish(Result<T>::capture([&] { return read(*content); }));
            return;
        } else {
            // A reply without message text is treated like a failed request, so unlike a text that
            // read() rejects it can be tried again.
            error = std::make_exception_ptr(SchemaProposalError::badResponse(QStringLiteral("no message in the reply")));
        }
        // A stop, a cancellation, a missing address or credential, or the last attempt ends the
        // operation with this error. Other failures are tried again whatever their HTTP status, so
        // even a 400 is sent once more.
        if (stopped || isCancellation(error) || QuilletError::needsSetUp(error) || attempt >= kMaxAttempts) {
            finish(Result<T>(error));
            return;
        }
        std::weak_ptr<Operation> weak = this->weak_from_this();
        // `attempt` is 1 after the first request and 2 after the second, which gives the growing
        // waits. The timer's function holds the strong reference that carries the operation from
        // one request to the next.
        Scheduler::Handle wait = Scheduler::shared().after(std::chrono::seconds(attempt), context,
                                                           [self = this->shared_from_this()] { self->send(); });
        // During a wait there is no request whose failure could report the cancel. If the
        // operation and its context still exist, this step therefore posts the cancelled result
        // itself.
        control->stopStep = [weak, wait]() mutable {
            wait.cancel();
            auto self = weak.lock();
            if (!self || !self->context)
                return;
            self->stopped = true;
            // finish() clears stopStep, the function running here, so calling it directly could
            // destroy this lambda's captures while they are still in use.
            runSoon(self->context, [self] { self->finish(Result<T>(cancelled())); });
        };
    }
};

template <typename T>
QuilletCall run(ChatCompletion::Request request, std::function<T(const QString &)> read, QObject *context, Done<T> done)
{
    // The operation must be owned by a shared_ptr before send() runs, since shared_from_this()
    // throws otherwise. This reference ends with run(): the returned call holds only the Control,
    // and from then on the pending answer handler or timer keeps the operation alive.
    auto operation = std::make_shared<Operation<T>>();
    // These three settings are the same for every operation, and overwrite whatever the caller put
    // in the request.
    request.feature = QStringLiteral("schema");
    request.temperature = 0.3;
    request.timeout = kTimeout;
    operation->request = std::move(request);
    operation->read = std::move(read);
    operation->context = context;
    operation->done = std::move(done);
    operation->send();
    return QuilletCall(operation->control);
}

} // namespace

int characterCount(const QString &text)
{
    // Counts what a reader sees as characters, not UTF-16 units: "e" followed by a combining
    // accent has size 2 but counts as 1. The name limits in parse() and parseTagList() are
    // measured this way.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString describeSystem() { return joinedParagraphs({kDescribeIntro, kDescribeShape}); }

QString schemaSystem()
{
    // The empty strings in this list become blank lines when it is joined.
    QStringList lines{kSchemaIntro, QString()};
    lines += kSchemaShape;
    lines << QString() << QStringLiteral("Rules:");
    for (qsizetype i = 0; i < kSchemaRules.size(); ++i)
        lines << QString::number(i + 1) + QStringLiteral(". ") + kSchemaRules.at(i);
    lines << QString() << QStringLiteral("Examples.");
    for (qsizetype i = 0; i < kSchemaExamples.size(); ++i) {
        if (i > 0)
            lines << QString();
        lines << kSchemaExamples.at(i).first << kSchemaExamples.at(i).second;
    }
    return lines.join(QLatin1Char('\n'));
}

// The note comes after the rules because it loosens one of them.
QString refineSystem() { return schemaSystem() + QLatin1Char('\n') + kRefineNote; }

QString suggestSystem() { return joinedParagraphs({kSuggestIntro, kSuggestShape, kSuggestClosing}); }

QString refineUser(const QString &about, const QList<ProposedProperty> &current, const QString &note)
{
    // The cards are given in the same JSON shape that the system prompt asks for, so the model can
    // copy unchanged ones into its reply.
    return QStringLiteral("About: ") + about + QStringLiteral("\n\nCurrent properties (JSON):\n") + currentJSON(current)
           + QStringLiteral("\n\nChange requested: ") + note;
}

QString suggestUser(const QString &about, const ProposedProperty &property)
{
    // Only the names are sent, not the tag descriptions. A property without tags leaves the list
    // after "Existing tags: " empty.
    QStringList names;
    for (const ProposedProperty::Tag &tag : property.tags)
        names << tag.name;
    return QStringLiteral("About: ") + about + QStringLiteral("\n\nProperty: ") + property.name + QStringLiteral(" (")
           + rawValue(property.type) + QStringLiteral(")\nMeans: ") + property.description
           + QStringLiteral("\nExisting tags: ") + names.join(QStringLiteral(", "));
}

QString currentJSON(const QList<ProposedProperty> &current)
{
    QJsonArray properties;
    for (const ProposedProperty &card : current) {
        // Cards with `kept` false are left out, so the model is not told of them.
        if (!card.kept)
            continue;
        QJsonObject object{
            {QStringLiteral("name"), card.name},
            {QStringLiteral("type"), rawValue(card.type)},
            {QStringLiteral("aiMode"), rawValue(card.aiMode)},
            {QStringLiteral("description"), card.description},
        };
        // Other types get no "tags" key, in line with the first schema rule. A select property
        // without tags still gets an empty array.
        if (isSelect(card.type)) {
            QJsonArray tags;
            for (const ProposedProperty::Tag &tag : card.tags)
                tags.append(QJsonObject{{QStringLiteral("name"), tag.name}, {QStringLiteral("description"), tag.description}});
            object.insert(QStringLiteral("tags"), tags);
        }
        properties.append(object);
    }
    // QJsonObject keeps its keys sorted, so the compact form is the sorted one.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("properties"), properties}}).toJson(QJsonDocument::Compact));
}

QString parseDescription(const QString &text)
{
    // Returns an empty text for every unusable reply, where parse() and parseTags() throw;
    // describe() turns that into an error.
    const auto object = objectOf(text);
    if (!object)
        return {};
    const QJsonValue value = object->value(QLatin1String("description"));
    if (!value.isString())
        return {};
    // Trimming first keeps leading blanks from using up part of the allowed length.
    return leftCharacters(value.toString().trimmed(), kMaxDescriptionLength);
}

QList<ProposedProperty::Tag> parseTagList(const QJsonValue &value, std::optional<int> limit)
{
    QList<ProposedProperty::Tag> tags;
    if (!isArrayOfObjects(value))
        return tags;
    for (const QJsonValue &element : value.toArray()) {
        // The limit counts accepted tags, not elements read. With a limit of 2, "Wide", "wide",
        // "Close-up" gives Wide and Close-up, because the skipped duplicate takes no place.
        if (limit && tags.size() >= *limit)
            break;
        const QJsonObject object = element.toObject();
        const QJsonValue nameValue = object.value(QLatin1String("name"));
        if (!nameValue.isString())
            continue;
        const QString name = nameValue.toString().trimmed();
        // A name that is too long is dropped, not shortened, since a cut name could read as a
        // different tag.
        if (name.isEmpty() || characterCount(name) > kMaxNameLength)
            continue;
        // Names that differ only in case are the same tag; the first one keeps its spelling and
        // description.
        const bool taken = std::any_of(tags.cbegin(), tags.cend(), [&](const ProposedProperty::Tag &tag) {
            return tag.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (taken)
            continue;
        ProposedProperty::Tag tag;
        tag.name = name;
        // A missing description, or one that is no string, becomes empty and does not cost the tag
        // its place.
        tag.description = trimmedString(object.value(QLatin1String("description")));
        tags.append(tag);
    }
    return tags;
}

QList<ProposedProperty> parse(const QString &text, bool cap)
{
    const auto object = objectOf(text);
    const QJsonValue value = object ? object->value(QLatin1String("properties")) : QJsonValue();
    // Only a wrong overall shape throws. Below this point a faulty property is skipped and the
    // others are kept.
    if (!object || !isArrayOfObjects(value))
        throw SchemaProposalError::badResponse(QStringLiteral("not the JSON object asked for"));
    // Starting from the reserved names lets one lookup refuse both the clip's own fields and
    // repeated names. The lookup uses the lower-cased name, so the reserved ones must be stored in
    // lower case to match.
    QSet<QString> taken = ProposedProperty::reservedNames();
    QList<ProposedProperty> cards;
    for (const QJsonValue &element : value.toArray()) {
        // `cap` is true for propose() and false for refine(), where the user's own additions may
        // go past the limit and must not be cut off.
        if (cap && cards.size() >= kMaxProperties)
            break;
        const QJsonObject item = element.toObject();
        const QJsonValue nameValue = item.value(QLatin1String("name"));
        if (!nameValue.isString())
            continue;
        const QString name = nameValue.toString().trimmed();
        if (name.isEmpty() || characterCount(name) > kMaxNameLength || taken.contains(name.toLower()))
            continue;
        const QJsonValue typeValue = item.value(QLatin1String("type"));
        const auto type = typeValue.isString() ? fromRaw<FieldType>(trimSpacesAndTabs(typeValue.toString()))
                                               : std::optional<FieldType>();
        // A property of unknown type is dropped, as there is no type to fall back on.
        if (!type)
            continue;
        ProposedProperty card;
        card.name = name;
        card.type = *type;
        const QJsonValue mode = item.value(QLatin1String("aiMode"));
        const bool manual = mode.isString() && mode.toString().toLower() == QLatin1String("manual");
        // A scale is set to Manual even if the model says "ai". For the other types only "manual",
        // in any case, gives Manual; a missing or unknown mode gives Ai.
        card.aiMode = manual || *type == FieldType::Scale ? FieldAIMode::Manual : FieldAIMode::Ai;
        card.description = trimmedString(item.value(QLatin1String("description")));
        if (isSelect(*type)) {
            card.tags = parseTagList(item.value(QLatin1String("tags")), cap ? std::optional<int>(kMaxTags) : std::nullopt);
            // With no tags a model would have nothing to choose from, so an Ai select is dropped.
            // A manual one stays, like Client in the first example, since the user fills it in.
            if (card.aiMode == FieldAIMode::Ai && card.tags.isEmpty())
                continue;
        }
        // The name is claimed only once the card is accepted. If a first "Scene" fails for its
        // type or its tags, a later valid "Scene" can still get in.
        taken.insert(name.toLower());
        cards.append(card);
    }
    return cards;
}

QList<ProposedProperty::Tag> parseTags(const QString &text)
{
    const auto object = objectOf(text);
    if (!object)
        throw SchemaProposalError::badResponse(QStringLiteral("not the JSON object asked for"));
    // A missing or misshapen "tags" list gives an empty result, not an exception, and
    // suggestMore() then reports that nothing new came back.
    return parseTagList(object->value(QLatin1String("tags")), kMaxSuggestedTags);
}

QuilletCall describe(const QString &about, const QString &model, QObject *context, Done<QString> done)
{
    ChatCompletion::Request request;
    request.model = model;
    request.system = describeSystem();
    request.user = about;
    request.maxTokens = kDescribeTokens;
    return run<QString>(
        request,
        [](const QString &text) {
            // The exception thrown below does not reach the event loop: the operation captures it
            // and hands it to `done` as a failed result.
            QString description = parseDescription(text);
            if (description.isEmpty())
                throw SchemaProposalError::badResponse(QStringLiteral("no description came back"));
            return description;
        },
        context, std::move(done));
}

QuilletCall propose(const QString &about, const QString &model, QObject *context, Done<QList<ProposedProperty>> done)
{
    ChatCompletion::Request request;
    request.model = model;
    request.system = schemaSystem();
    request.user = about;
    request.maxTokens = kProposeTokens;
    return run<QList<ProposedProperty>>(
        request,
        [](const QString &text) {
            // The cap holds a fresh proposal to the limits on properties and tags, even if the
            // model returns more than it was asked for.
            QList<ProposedProperty> cards = parse(text, true);
            if (cards.isEmpty())
                throw SchemaProposalError::badResponse(QStringLiteral("nothing usable came back"));
            return cards;
        },
        context, std::move(done));
}

QuilletCall refine(const QString &about, const QList<ProposedProperty> &current, const QString &note,
                   const QString &model, QObject *context, Done<SchemaDraft::Merge> done)
{
    ChatCompletion::Request request;
    request.model = model;
    request.system = refineSystem();
    // The request text is built now, and the reader below captures its own copy of `current`. The
    // reply is thus merged with the same list the model was asked about, even if the caller's list
    // changes meanwhile.
    request.user = refineUser(about, current, note);
    request.maxTokens = kRefineTokens;
    return run<SchemaDraft::Merge>(
        request,
        [current](const QString &text) {
            const QList<ProposedProperty> cards = parse(text, false);
            if (cards.isEmpty())
                throw SchemaProposalError::badResponse(QStringLiteral("nothing usable came back"));
            // merge() gets the full `current` list, including the cards with `kept` false that
            // currentJSON() left out of the prompt.
            return SchemaDraft::merge(cards, current);
        },
        context, std::move(done));
}

QuilletCall suggestMore(const QString &about, const ProposedProperty &property, const QString &model, QObject *context,
                        Done<QList<ProposedProperty::Tag>> done)
{
    ChatCompletion::Request request;
    request.model = model;
    request.system = suggestSystem();
    request.user = suggestUser(about, property);
    request.maxTokens = kSuggestTokens;
    return run<QList<ProposedProperty::Tag>>(
        request,
        [existing = property.tags](const QString &text) {
            QList<ProposedProperty::Tag> fresh;
            for (ProposedProperty::Tag tag : parseTags(text)) {
                // parseTags() removes repeats only within the reply. This check compares with the
                // tags the property had when the request was made, since models may repeat those
                // despite the prompt. It runs after the limit on suggestions, so each known tag
                // lowers the number returned: a reply cut to five with two known ones gives three.
                const bool known = std::any_of(existing.cbegin(), existing.cend(), [&](const ProposedProperty::Tag &t) {
                    return sameDraftName(t.name, tag.name);
                });
                if (known)
                    continue;
                // Marks only tags that passed the check, so every tag in the result carries the
                // flag.
                tag.isNew = true;
                fresh.append(tag);
            }
            if (fresh.isEmpty())
                throw SchemaProposalError::badResponse(QStringLiteral("nothing new came back"));
            return fresh;
        },
        context, std::move(done));
}

} // namespace frondel::SchemaProposer
