// A clip's values read like a map by property id whatever order they were
// given in and however they were changed since.
#include "Models/ClipValues.h"

#include <gtest/gtest.h>

#include <map>

using namespace frondel;

namespace {

PropertyValue text(const char *t) { return PropertyValue::text(QString::fromLatin1(t)); }

// Checks every read against a plain ordered map.
void expectSame(const ClipValues &values, const std::map<qint64, PropertyValue> &reference)
{
    // Sizes come first because the loop below pairs the two containers entry by entry.
    ASSERT_EQ(values.size(), qsizetype(reference.size()));
    auto it = values.cbegin();
    for (const auto &[id, value] : reference) {
        ASSERT_NE(it, values.cend());
        EXPECT_EQ(it.key(), id);
        EXPECT_EQ(*it, value);
        EXPECT_TRUE(values.contains(id));
        EXPECT_EQ(values.value(id), value);
        ASSERT_NE(values.constFind(id), values.cend());
        EXPECT_EQ(values.constFind(id).value(), value);
        ++it;
    }
    EXPECT_EQ(it, values.cend());
    // The probes fall below, between and above the stored ids. With keys -2, 3 and 7, -5 lies
    // before the first, 0 and 4 lie in gaps, and 99 lies past the end.
    for (const qint64 absent : {qint64(-5), qint64(0), qint64(4), qint64(99)}) {
        if (reference.count(absent))
            continue;
        EXPECT_FALSE(values.contains(absent)) << absent;
        EXPECT_EQ(values.constFind(absent), values.cend());
        // No test here stores integer -1, so getting it back can only mean the fallback was used.
        EXPECT_EQ(values.value(absent, PropertyValue::integer(-1)), PropertyValue::integer(-1));
    }
}

TEST(ClipValues, ReadsAsAMapByPropertyAfterEveryChange)
{
    // Given out of order, with id 7 twice: the later one counts.
    ClipValues values{{7, text("first")}, {3, PropertyValue::boolean(true)}, {7, text("second")},
                      {-2, PropertyValue::integer(4)}};
    std::map<qint64, PropertyValue> reference{
        {7, text("second")}, {3, PropertyValue::boolean(true)}, {-2, PropertyValue::integer(4)}};
    expectSame(values, reference);

    const ClipValues before = values;
    struct Step
    {
        bool insert;
        qint64 id;
        PropertyValue value;
        qsizetype removed; // what remove() answers
    };
    // Traced on the starting keys -2, 3, 7: the inserts give -2, 1, 3, 5, 7, 50, and the removals
    // leave 3, 5, 7. Id 1 is removed twice so that the second call must answer 0 and change
    // nothing.
    const Step steps[] = {
        {true, 5, text("middle"), 0},  {true, 1, PropertyValue::integer(1), 0}, {true, 50, text("end"), 0},
        {true, 3, PropertyValue::boolean(false), 0}, // replaces
        {false, 1, {}, 1},  {false, 1, {}, 0},  {false, 50, {}, 1}, {false, -2, {}, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.id);
        if (step.insert) {
            values.insert(step.id, step.value);
            // insert_or_assign overwrites an existing key, as ClipValues::insert must for id 3. A
            // plain map insert would keep the old value.
            reference.insert_or_assign(step.id, step.value);
        } else {
            EXPECT_EQ(values.remove(step.id), step.removed);
            reference.erase(step.id);
        }
        expectSame(values, reference);
    }
    // A copy taken before the changes keeps what it had.
    EXPECT_EQ(before.keys(), (QList<qint64>{-2, 3, 7}));
    EXPECT_NE(before, values);
}

TEST(ClipValues, EqualityLooksAtValuesAndTakesASharedArrayAsEqual)
{
    const ClipValues a{{1, text("x")}, {2, PropertyValue::integer(3)}};
    const ClipValues copy = a;
    EXPECT_TRUE(copy.isSharedWith(a));
    EXPECT_EQ(copy, a);
    // The right-hand side is built separately, so equality here rests on comparing entries and not
    // on a shared array.
    EXPECT_EQ(a, (ClipValues{{2, PropertyValue::integer(3)}, {1, text("x")}})) << "order given does not matter";
    EXPECT_NE(a, (ClipValues{{1, text("x")}, {2, PropertyValue::integer(4)}}));
    EXPECT_NE(a, (ClipValues{{1, text("x")}}));
    EXPECT_TRUE(ClipValues().isEmpty());
}

} // namespace
