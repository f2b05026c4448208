// The model's tagging answer: text the AI service hands back, read into a
// draft that the job writes onto a clip. Reading it must never crash, and
// whatever it holds, the draft may only name what the library has and keep
// every highlight a real stretch of the clip: finite, inside the clip when
// its length is known, at least half a second, at most 12, by start.
//
// The first byte picks the clip's length; the rest is the answer text.
#include "AI/AITagger.h"
#include "AI/GeminiClient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

using frondel::Field;
using frondel::FieldOption;
using frondel::FieldType;

Field field(qint64 id, const char *name, FieldType type)
{
    Field f;
    f.id = id;
    f.name = QString::fromUtf8(name);
    f.type = type;
    return f;
}

FieldOption tag(qint64 id, qint64 fieldId, const char *name)
{
    FieldOption o;
    o.id = id;
    o.fieldId = fieldId;
    o.name = QString::fromUtf8(name);
    return o;
}

// The catalog the answers are read against; the names are the seeds'.
const QList<Field> kFields{field(1, "Shot", FieldType::MultiSelect), field(2, "Location", FieldType::SingleSelect),
                           field(3, "Outdoors", FieldType::Boolean), field(4, "Notes", FieldType::Text),
                           field(5, "Rating", FieldType::Scale), field(6, "highlights", FieldType::Text)};
const QList<FieldOption> kTags{tag(11, 1, "Close-up"), tag(12, 1, "Wide"), tag(13, 1, "Cafe\u0301"),
                               tag(21, 2, "Beach"), tag(22, 2, "Gym")};

const std::optional<double> kDurations[] = {std::nullopt, 0.0, 2.0, 60.0, 0.25, 1e9};

bool isTag(const frondel::AIDraft::TagPick &pick)
{
    for (const FieldOption &o : kTags) {
        if (o.fieldId == pick.fieldId && o.name == pick.name)
            return true;
    }
    return false;
}

bool fieldOfType(qint64 id, FieldType type)
{
    for (const Field &f : kFields) {
        if (f.id == id)
            return f.type == type && f.name != QLatin1String("highlights");
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::optional<double> duration = kDurations[data[0] % (sizeof kDurations / sizeof kDurations[0])];
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    frondel::AIDraft draft;
    try {
        draft = frondel::AITagger::parseDraft(text, duration, kFields, kTags);
    } catch (const frondel::GeminiClient::Failure &f) {
        if (f.kind() != frondel::GeminiClient::Failure::Kind::Api)
            std::abort();
        return 0;
    }

    if ((draft.name && (draft.name->isEmpty() || *draft.name != draft.name->trimmed()))
        || (draft.description && (draft.description->isEmpty() || *draft.description != draft.description->trimmed())))
        std::abort();
    for (const auto &pick : draft.tags) {
        if (!isTag(pick))
            std::abort(); // a tag the library does not have
    }
    for (auto it = draft.bools.cbegin(); it != draft.bools.cend(); ++it) {
        if (!fieldOfType(it.key(), FieldType::Boolean))
            std::abort();
    }
    for (auto it = draft.texts.cbegin(); it != draft.texts.cend(); ++it) {
        if (!fieldOfType(it.key(), FieldType::Text) || it.value().isEmpty())
            std::abort();
    }
    for (auto it = draft.ints.cbegin(); it != draft.ints.cend(); ++it) {
        if (!fieldOfType(it.key(), FieldType::Scale) || it.value() < 1 || it.value() > 5)
            std::abort();
    }

    if (draft.highlights.size() > 12)
        std::abort();
    double previousStart = 0;
    for (const auto &h : draft.highlights) {
        if (!std::isfinite(h.start) || !std::isfinite(h.end) || h.start < 0 || h.end - h.start < 0.5
            || h.start < previousStart)
            std::abort();
        if (duration && h.end > *duration)
            std::abort();
        previousStart = h.start;
    }
    return 0;
}
