// EntryList: a list of shared entries that reads and compares like a
// QList<LibraryEntry>.
#include "Query/EntryList.h"

#include <gtest/gtest.h>
#include <functional>

using namespace frondel;

namespace {

// Only the id and name are set and the rest keeps its defaults, so two calls with the same
// arguments give entries that compare equal. The "equal entries, not shared" case relies on this.
LibraryEntry entry(const QString &id, const QString &name = {})
{
    LibraryEntry e;
    e.clip.id = id;
    e.clip.name = name;
    return e;
}

} // namespace

TEST(EntryListTest, ComparesByContentsWhetherSharedOrNot)
{
    const EntryList ab{entry(QStringLiteral("A")), entry(QStringLiteral("B"))};
    const EntryList copy = ab;
    struct Case
    {
        const char *what;
        EntryList other;
        bool equal;
    };
    // The second case puts the handles of `ab` into a new list, so the entries are shared but the
    // list is not. The third builds both entries afresh, so only a comparison by contents can find
    // it equal.
    const Case cases[] = {
        {"the same list", copy, true},
        {"the same elements in a list of their own", EntryList::ofHandles({ab.handle(0), ab.handle(1)}), true},
        {"equal entries, not shared", EntryList{entry(QStringLiteral("A")), entry(QStringLiteral("B"))}, true},
        {"one entry changed", EntryList{entry(QStringLiteral("A")), entry(QStringLiteral("B"), QStringLiteral("x"))},
         false},
        {"another order", EntryList{entry(QStringLiteral("B")), entry(QStringLiteral("A"))}, false},
        {"shorter", EntryList{entry(QStringLiteral("A"))}, false},
        {"empty", EntryList{}, false},
    };
    // Each case runs with the operands in both orders, against an EntryList and against a plain
    // QList, because each pairing has to give the same answer.
    for (const Case &c : cases) {
        EXPECT_EQ(ab == c.other, c.equal) << c.what;
        EXPECT_EQ(c.other == ab, c.equal) << c.what;
        const QList<LibraryEntry> plain = c.other.toList();
        EXPECT_EQ(ab == plain, c.equal) << c.what;
        EXPECT_EQ(plain == ab, c.equal) << c.what;
    }
}

TEST(EntryListTest, AReplacedEntryLeavesOtherListsAsTheyWere)
{
    EntryList list{entry(QStringLiteral("A"), QStringLiteral("one")), entry(QStringLiteral("B"))};
    const EntryList taken = list;
    // Replacing has to put a new entry in row 0 of this list alone. Writing through the shared
    // entry would turn the name in `taken` into "two" as well.
    list.replace(0, entry(QStringLiteral("A"), QStringLiteral("two")));
    EXPECT_EQ(list[0].clip.name, QStringLiteral("two"));
    EXPECT_EQ(taken[0].clip.name, QStringLiteral("one"));
    // Row 1 was not replaced, so both lists must still hold the same handle for it.
    EXPECT_EQ(list.handle(1), taken.handle(1));

    // Reads like a list: iteration, ends, a plain copy.
    QStringList ids;
    for (const LibraryEntry &e : list)
        ids.append(e.id());
    EXPECT_EQ(ids, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(list.first().id(), QStringLiteral("A"));
    EXPECT_EQ(list.last().id(), QStringLiteral("B"));
    EXPECT_EQ(std::distance(list.cbegin(), list.cend()), 2);
    // Relies on the implicit conversion to QList, unlike the explicit toList() above.
    const QList<LibraryEntry> plain = list;
    EXPECT_TRUE(plain == list);
}

// A list's index of rows by id answers like a look through the list, also
// after a change has dropped it, and copies made before the change keep it.
TEST(EntryListTest, RowsByIdMatchTheListBeforeAndAfterChanges)
{
    const QString a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C");
    // "A" stands at rows 0 and 2, which makes hasRepeatedIds() true and lets the cases check which
    // of the two rows is answered.
    EntryList list{entry(a), entry(b), entry(a), entry(c)};
    // The index has to be built before the copy is taken, since the copy is expected to carry it.
    list.indexRows();
    const EntryList indexed = list;
    EXPECT_TRUE(indexed.hasRowIndex());
    EXPECT_TRUE(list.hasRepeatedIds());

    struct Case
    {
        const char *what;
        std::function<void(EntryList &)> change;
        QList<std::pair<QString, std::optional<qsizetype>>> rows;
    };
    // The expected rows are those after the change. Removing row 0 from A, B, A, C leaves B, A, C,
    // so "A" moves to row 1, "B" to 0 and "C" to 2. Appending to four entries puts "E" at row 4.
    const Case cases[] = {
        {"unchanged: a repeated id answers its first row", [](EntryList &) {},
         {{a, 0}, {b, 1}, {c, 3}, {QStringLiteral("D"), std::nullopt}}},
        {"an entry replaced", [&](EntryList &l) { l.replace(1, entry(QStringLiteral("D"))); },
         {{a, 0}, {b, std::nullopt}, {QStringLiteral("D"), 1}, {c, 3}}},
        {"an entry removed", [](EntryList &l) { l.removeAt(0); }, {{a, 1}, {b, 0}, {c, 2}}},
        {"an entry added", [](EntryList &l) { l.append(entry(QStringLiteral("E"))); },
         {{QStringLiteral("E"), 4}, {c, 3}}},
        {"cleared", [](EntryList &l) { l.clear(); }, {{a, std::nullopt}}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        EntryList changed = indexed;
        test.change(changed);
        // The pass without indexRows() must come first, as the second pass builds the index on the
        // same list. Both must give the same rows.
        for (const bool index : {false, true}) {
            if (index)
                changed.indexRows();
            for (const auto &[id, row] : test.rows)
                EXPECT_EQ(changed.rowOf(id), row) << qPrintable(id) << (index ? " indexed" : " not indexed");
        }
    }
    // The copy taken before the changes still answers for its own rows.
    EXPECT_EQ(indexed.rowOf(c), 3);
    // "D" was put only into one case's own copy, so this list must not find it.
    EXPECT_EQ(indexed.rowOf(QStringLiteral("D")), std::nullopt);
}
