#pragma once
// FilterNode: the one representation of "which clips": a tree of conditions
// on a clip's tags, yes/no and scale values, texts, orientation, dates,
// workflow status and AI state, nested in all/any groups.
//
// An immutable value: payloads are shared between copies (copying is cheap)
// and never change after construction. Equality and hashing are structural:
// same case, equal payloads, children in order, tag ids as sets, dates
// exactly, an absent fieldId equal only to an absent one.
//
// The JSON form (toJson/fromJson) is what saved views store and the
// command-line tool writes: every node is an object with exactly one member
// named after its case, whose value is an object of the payload members;
// dates are numbers of seconds since 2001-01-01 00:00:00 UTC. Reading is
// strict and all-or-nothing; a tree nested deeper than kMaxDepth levels is
// refused, so text from outside cannot exhaust the stack here or SQLite's
// expression depth when the tree becomes SQL.
//
// Everything here is pure and may be used from any thread.
#include "Models/BoolFilterState.h"
#include "Models/ClipStatus.h"
#include "Models/MediaItem.h"
#include "Models/RawValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

namespace frondel {

struct Field;
struct FieldOption;

class FilterNode
{
public:
    enum class GroupOp { All, Any };
    enum class TagMode { AnyOf, AllOf, NoneOf, AnyInField, NoneInField };
    enum class ScaleOp { AtLeast, Exactly, AtMost };
    enum class TextMode { Fuzzy, Meaning, Includes };
    enum class DateField { Created, Imported };
    enum class DateOp { OnOrAfter, OnOrBefore, Between };
    enum class MatchOp { Equals, Differs };
    // The filter's AI status, derived from aiState and aiError together (not
    // AIState, which is only the queue column).
    enum class AIStatusFilter { None, Pending, InProgress, Failed };

    // Which of a clip's texts a text condition searches. The search
    // documents and the text indexes key their texts by it.
    class TextTarget
    {
    public:
        enum class Kind { Prose, Name, Description, Field };

        static TextTarget prose() { return TextTarget(Kind::Prose, 0); }
        static TextTarget name() { return TextTarget(Kind::Name, 0); }
        static TextTarget description() { return TextTarget(Kind::Description, 0); }
        // A text property's value.
        static TextTarget field(qint64 fieldId) { return TextTarget(Kind::Field, fieldId); }

        Kind kind() const { return m_kind; }
        // The property id; meaningful only for Kind::Field (0 otherwise).
        qint64 fieldId() const { return m_fieldId; }

        friend bool operator==(const TextTarget &a, const TextTarget &b)
        {
            return a.m_kind == b.m_kind && a.m_fieldId == b.m_fieldId;
        }
        friend bool operator!=(const TextTarget &a, const TextTarget &b) { return !(a == b); }
        // Prose, Name, Description, then fields by id.
        friend bool operator<(const TextTarget &a, const TextTarget &b)
        {
            return a.m_kind != b.m_kind ? a.m_kind < b.m_kind : a.m_fieldId < b.m_fieldId;
        }
        friend size_t qHash(const TextTarget &t, size_t seed = 0) { return qHashMulti(seed, int(t.m_kind), t.m_fieldId); }

    private:
        TextTarget(Kind kind, qint64 fieldId) : m_kind(kind), m_fieldId(fieldId) {}
        Kind m_kind;
        qint64 m_fieldId;
    };

    // The cases, in declaration order (Case values index the payload).
    enum class Case { Group, Tags, Bool, Scale, Text, Orientation, Date, Status, AIStatus };

    struct Group;
    struct Tags;
    struct Bool;
    struct Scale;
    struct Text;
    struct Orientation;
    struct Date;
    struct Status;
    struct AIStatus;

    // One text condition that has text, as textQueries() reports it.
    struct TextQuery;

    static constexpr int kMaxDepth = 64;

    // --- Construction ------------------------------------------------------
    static FilterNode group(GroupOp op, QList<FilterNode> children);
    static FilterNode tags(std::optional<qint64> fieldId, TagMode mode, QSet<qint64> ids);
    static FilterNode boolean(qint64 fieldId, BoolFilterState state);
    static FilterNode scale(qint64 fieldId, ScaleOp op, qint64 value);
    static FilterNode text(TextTarget target, TextMode mode, QString text);
    static FilterNode orientation(MediaItem::Orientation orientation);
    static FilterNode date(DateField field, DateOp op, QDateTime from, QDateTime to);
    static FilterNode status(MatchOp op, ClipStatus status);
    static FilterNode aiStatus(MatchOp op, AIStatusFilter status);

    Case kind() const;
    // The payload of the node's case, or nullptr for any other case.
    template <typename T>
    const T *as() const;

    // --- Operations --------------------------------------------------------
    // A tree that holds when every input holds: inputs that are All groups
    // give their children (one level), others are taken as they are; nothing
    // for no conditions, a single group as itself, else a new All group.
    static std::optional<FilterNode> conjunction(const QList<FilterNode> &nodes);
    // Whether a status or AI-status condition occurs anywhere.
    bool mentionsStatus() const;
    // The text conditions whose text is not blank, depth first, left to
    // right, their text trimmed of white space and line breaks.
    QList<TextQuery> textQueries() const;
    // Whether some text query is a meaning search.
    bool hasMeaning() const;
    // The tree without the conditions on properties and tags that no longer
    // exist; tag conditions are rebound to the property that now holds all
    // their surviving tags. Nothing when no condition survives.
    std::optional<FilterNode> pruned(const QSet<qint64> &validFieldIDs, const QSet<qint64> &validTagIDs,
                                     const QHash<qint64, qint64> &fieldIDByTagID) const;
    // Conditions of the tree's top level: the root's children when the root
    // is an All group, else the root alone.
    QList<FilterNode> topLevelConditions() const;

    // --- Labels (FilterNodeLabel.cpp) ----------------------------------------
    // The properties and tags a label names (the store's published catalog:
    // LibraryStore::labelCatalog()); borrowed for the call.
    struct LabelCatalog
    {
        const QList<Field> &fields;
        const QHash<qint64, FieldOption> &tagsByID;
    };
    // One line of text for people ("Mood: Calm or Happy", "Status is New +
    // any of: Portrait · Square"), naming properties and tags as `catalog`
    // holds them: a property that is gone reads "Property" (or "Tags" where
    // a tag condition names its property), a tag that is gone is left out.
    // Text stands as typed; dates are TimeText::date().
    QString label(const LabelCatalog &catalog) const;

    // --- JSON ----------------------------------------------------------------
    QJsonObject toJson() const;
    // Compact UTF-8 JSON text.
    QByteArray toJsonText() const;
    // Throws DecodingError; "Invalid number of keys found, expected one." for
    // a node or text target that does not name exactly one case.
    static FilterNode fromJson(const QJsonValue &json);
    // Parses and reads JSON text; throws DecodingError (DataCorrupted when
    // the text is not JSON).
    static FilterNode fromJsonText(const QByteArray &utf8);

    friend bool operator==(const FilterNode &a, const FilterNode &b);
    friend bool operator!=(const FilterNode &a, const FilterNode &b) { return !(a == b); }
    friend size_t qHash(const FilterNode &node, size_t seed);

private:
    using Payload = std::variant<Group, Tags, Bool, Scale, Text, Orientation, Date, Status, AIStatus>;
    explicit FilterNode(std::shared_ptr<const Payload> payload) : m_payload(std::move(payload)) {}
    template <typename T>
    static FilterNode make(T value);

    std::shared_ptr<const Payload> m_payload; // never null
};

size_t qHash(const FilterNode &node, size_t seed = 0);

struct FilterNode::Group
{
    GroupOp op = GroupOp::All;
    QList<FilterNode> children;
    friend bool operator==(const Group &a, const Group &b) { return a.op == b.op && a.children == b.children; }
};

// `ids` are the listed tags for AnyOf, AllOf and NoneOf; AnyInField and
// NoneInField are about the property `fieldId` and carry `ids` unconsulted.
struct FilterNode::Tags
{
    std::optional<qint64> fieldId; // absent: not bound to one property
    TagMode mode = TagMode::AnyOf;
    QSet<qint64> ids;
    friend bool operator==(const Tags &a, const Tags &b)
    {
        return a.fieldId == b.fieldId && a.mode == b.mode && a.ids == b.ids;
    }
};

struct FilterNode::Bool
{
    qint64 fieldId = 0;
    BoolFilterState state = BoolFilterState::Yes;
    friend bool operator==(const Bool &a, const Bool &b) { return a.fieldId == b.fieldId && a.state == b.state; }
};

struct FilterNode::Scale
{
    qint64 fieldId = 0;
    ScaleOp op = ScaleOp::AtLeast;
    qint64 value = 0;
    friend bool operator==(const Scale &a, const Scale &b)
    {
        return a.fieldId == b.fieldId && a.op == b.op && a.value == b.value;
    }
};

struct FilterNode::Text
{
    TextTarget target = TextTarget::prose();
    TextMode mode = TextMode::Fuzzy;
    QString text; // as typed; trimmed only where it is used
    friend bool operator==(const Text &a, const Text &b)
    {
        return a.target == b.target && a.mode == b.mode && a.text == b.text;
    }
};

struct FilterNode::Orientation
{
    MediaItem::Orientation value = MediaItem::Orientation::Landscape;
    friend bool operator==(const Orientation &a, const Orientation &b) { return a.value == b.value; }
};

// OnOrAfter uses `from`, OnOrBefore `to`, Between both; both are always
// carried and stored.
struct FilterNode::Date
{
    DateField field = DateField::Created;
    DateOp op = DateOp::OnOrAfter;
    QDateTime from;
    QDateTime to;
    friend bool operator==(const Date &a, const Date &b)
    {
        return a.field == b.field && a.op == b.op && a.from == b.from && a.to == b.to;
    }
};

struct FilterNode::Status
{
    MatchOp op = MatchOp::Equals;
    ClipStatus status = ClipStatus::New;
    friend bool operator==(const Status &a, const Status &b) { return a.op == b.op && a.status == b.status; }
};

struct FilterNode::AIStatus
{
    MatchOp op = MatchOp::Equals;
    AIStatusFilter status = AIStatusFilter::None;
    friend bool operator==(const AIStatus &a, const AIStatus &b) { return a.op == b.op && a.status == b.status; }
};

struct FilterNode::TextQuery
{
    TextTarget target;
    TextMode mode;
    QString text;
    friend bool operator==(const TextQuery &a, const TextQuery &b)
    {
        return a.target == b.target && a.mode == b.mode && a.text == b.text;
    }
};

template <typename T>
const T *FilterNode::as() const
{
    return std::get_if<T>(m_payload.get());
}

template <>
struct EnumRawValues<FilterNode::GroupOp>
{
    static constexpr std::array<const char *, 2> kNames{"all", "any"};
};
template <>
struct EnumRawValues<FilterNode::TagMode>
{
    static constexpr std::array<const char *, 5> kNames{"anyOf", "allOf", "noneOf", "anyInField", "noneInField"};
};
template <>
struct EnumRawValues<FilterNode::ScaleOp>
{
    static constexpr std::array<const char *, 3> kNames{"atLeast", "exactly", "atMost"};
};
template <>
struct EnumRawValues<FilterNode::TextMode>
{
    static constexpr std::array<const char *, 3> kNames{"fuzzy", "meaning", "includes"};
};
template <>
struct EnumRawValues<FilterNode::DateField>
{
    static constexpr std::array<const char *, 2> kNames{"created", "imported"};
};
template <>
struct EnumRawValues<FilterNode::DateOp>
{
    static constexpr std::array<const char *, 3> kNames{"onOrAfter", "onOrBefore", "between"};
};
template <>
struct EnumRawValues<FilterNode::MatchOp>
{
    static constexpr std::array<const char *, 2> kNames{"equals", "differs"};
};
template <>
struct EnumRawValues<FilterNode::AIStatusFilter>
{
    static constexpr std::array<const char *, 4> kNames{"none", "pending", "inProgress", "failed"};
};
// The case names, which are also the JSON member names of the nodes.
template <>
struct EnumRawValues<FilterNode::Case>
{
    static constexpr std::array<const char *, 9> kNames{"group",       "tags", "bool",   "scale",   "text",
                                                        "orientation", "date", "status", "aiStatus"};
};

} // namespace frondel
