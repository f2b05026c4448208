// Date phrases against a Monday-first calendar, today Wednesday 12 June
// 2024 in the tests' fixed time zone (which changes to summer time on 31
// March 2024).
#include "Search/Ask/DateRangeParser.h"

#include <gtest/gtest.h>

namespace frondel {
namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedKingdom); // weeks start on Monday
const QDateTime kToday(QDate(2024, 6, 12), QTime(15, 30));

QString shown(const std::optional<DateRangeParser::Range> &range)
{
    if (!range)
        return QStringLiteral("none");
    const auto day = [](const QDateTime &t) {
        // Every bound is the start of its day in local time.
        return t == t.date().startOfDay() ? t.date().toString(Qt::ISODate) : t.toString(Qt::ISODate) + u'!';
    };
    return day(range->first) + QStringLiteral(" – ") + day(range->second);
}

TEST(DateRangeParserTest, ReadsThePhrasesOfAnAskPlan)
{
    struct Case
    {
        const char *phrase;
        const char *expected;
    };
    const Case cases[] = {
        {"Today.", "2024-06-12 – 2024-06-12"},
        {"  TODAY  ", "2024-06-12 – 2024-06-12"},
        {"", "none"},
        {"?!", "none"},
        {"yesterday", "2024-06-11 – 2024-06-11"},
        {"this week", "2024-06-10 – 2024-06-16"},
        {"last week", "2024-06-03 – 2024-06-09"},
        {"past week", "2024-06-03 – 2024-06-09"},
        {"previous week", "2024-06-03 – 2024-06-09"},
        {"this month", "2024-06-01 – 2024-06-30"},
        {"previous month", "2024-05-01 – 2024-05-31"},
        {"this year", "2024-01-01 – 2024-12-31"},
        {"last year", "2023-01-01 – 2023-12-31"},
        {"past year", "none"},
        {"last 10 days", "2024-06-02 – 2024-06-12"},
        {"past 2 weeks", "2024-05-29 – 2024-06-12"},
        {"last 1 month", "2024-05-12 – 2024-06-12"},
        {"last 0 days", "2024-06-12 – 2024-06-12"},
        {"last -3 days", "2024-06-15 – 2024-06-12"},
        {"last +2 years", "2022-06-12 – 2024-06-12"},
        {"last ten days", "none"},
        {"the last 10 days", "none"},
        {"in August", "2023-08-01 – 2023-08-31"},
        {"during aug", "2023-08-01 – 2023-08-31"},
        {"last august", "2023-08-01 – 2023-08-31"},
        {"august", "2023-08-01 – 2023-08-31"},
        {"june", "2024-06-01 – 2024-06-30"},
        {"march", "2024-03-01 – 2024-03-31"},
        {"from march", "2024-03-01 – 2024-03-31"},
        {"since 2024-03-05", "2024-03-05 – 2024-06-12"},
        {"before 2024-03-05", "2004-06-12 – 2024-03-05"},
        {"2024-03-05", "2024-03-05 – 2024-03-05"},
        {"since june 30", "2023-06-30 – 2024-06-12"},
        // A start after today cannot run to today: it ends where it starts.
        {"since june 30 2024", "2024-06-30 – 2024-06-30"},
        {"after 2030-01-01", "2030-01-01 – 2030-01-01"},
        {"since 2024-06-12", "2024-06-12 – 2024-06-12"},
        {"since 2024-06-13", "2024-06-13 – 2024-06-13"},
        {"from june 3", "2024-06-03 – 2024-06-12"},
        {"after 3 May", "2024-05-03 – 2024-06-12"},
        {"until Jan 5, 2020", "2004-06-12 – 2020-01-05"},
        {"the 4th of july", "none"},
        {"since", "none"},
        {"next friday", "none"},
        // A day whose start a date-time cannot hold reads as no day at all.
        {"300000000-01-01", "none"},
        {"since 300000000-01-01", "none"},
        {"before 300000000-01-01", "none"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(shown(DateRangeParser::range(QString::fromUtf8(c.phrase), kToday, kEnglish)).toStdString(),
                  QString::fromUtf8(c.expected).toStdString())
            << "phrase: " << c.phrase;
    }
}

TEST(DateRangeParserTest, CountsBeyondDateArithmeticDoNotRead)
{
    // These go on to the month form and then the date reader, which read
    // nothing; none of them may overflow on the way.
    const char *phrases[] = {
        "last -9223372036854775808 days", "last 9223372036854775807 days", "last 99999999999 years",
        "past 99999999999999 weeks",      "last 9999999999 months",        "last 99999999999999999999 days",
    };
    for (const char *phrase : phrases)
        EXPECT_EQ(shown(DateRangeParser::range(QString::fromLatin1(phrase), kToday, kEnglish)).toStdString(), "none")
            << phrase;
    // The largest counts the arithmetic holds still read.
    EXPECT_EQ(shown(DateRangeParser::range(QStringLiteral("last 2000 years"), kToday, kEnglish)).toStdString(),
              "0024-06-12 – 2024-06-12");
}

TEST(DateRangeParserTest, DaysAcrossTheSummerTimeChangeStartAtTheirOwnMidnight)
{
    // Sunday 31 March 2024 has 23 hours here; the week and the day ranges
    // still start at local midnight on each side of the change.
    const QDateTime monday(QDate(2024, 4, 1), QTime(9, 0));
    const auto week = DateRangeParser::range(QStringLiteral("last week"), monday, kEnglish);
    ASSERT_TRUE(week);
    EXPECT_EQ(shown(week).toStdString(), "2024-03-25 – 2024-03-31");
    EXPECT_EQ(week->second.offsetFromUtc(), 3600);
    const auto yesterday = DateRangeParser::range(QStringLiteral("yesterday"), monday, kEnglish);
    ASSERT_TRUE(yesterday);
    EXPECT_EQ(yesterday->first.time(), QTime(0, 0));
    EXPECT_EQ(yesterday->first.offsetFromUtc(), 3600);
    const auto days = DateRangeParser::range(QStringLiteral("last 2 days"), monday, kEnglish);
    EXPECT_EQ(shown(days).toStdString(), "2024-03-30 – 2024-04-01");
    EXPECT_EQ(days->second.time(), QTime(0, 0));
    EXPECT_EQ(days->second.offsetFromUtc(), 7200);
    EXPECT_EQ(days->first.secsTo(days->second), 2 * 86400 - 3600) << "the 23-hour day lies between";
}

TEST(DateRangeParserTest, WeeksAndMonthNamesFollowTheLocale)
{
    // Weeks that start on Sunday, and German month names beside English.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(shown(DateRangeParser::range(QStringLiteral("this week"), kToday, us)).toStdString(),
              "2024-06-09 – 2024-06-15");
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(shown(DateRangeParser::range(QStringLiteral("März"), kToday, german)).toStdString(),
              "2024-03-01 – 2024-03-31");
    EXPECT_EQ(shown(DateRangeParser::range(QStringLiteral("im märz"), kToday, german)).toStdString(), "none");
    EXPECT_EQ(shown(DateRangeParser::range(QStringLiteral("seit 3. märz"), kToday, german)).toStdString(),
              "2024-03-03 – 2024-03-03");
    EXPECT_EQ(shown(DateRangeParser::range(QStringLiteral("sept"), kToday, kEnglish)).toStdString(),
              kEnglish.monthName(9, QLocale::ShortFormat).toLower() == u"sept" ? "2023-09-01 – 2023-09-30" : "none");
}

TEST(DateRangeParserTest, IsoDayNeedsThreeNumbersAndAYearAboveOneThousand)
{
    struct Case
    {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"2024-03-05", "2024-03-05"}, {" 2024-3-5\t", "2024-03-05"}, {"05-03-2024", "none"},
        {"2024-03", "none"},          {"2024-03-05T10:00", "none"},   {"999-01-01", "none"},
        {"1000-01-01", "none"},       {"1001-01-01", "1001-01-01"},   {"2024-02-30", "none"},
        {"2024-13-01", "none"},       {"2024--03--05", "2024-03-05"}, {"\n2024-03-05", "none"},
        {"300000000-01-01", "none"},  {"2147483647-12-31", "none"},
        // The last day whose start a date-time holds, and the day after it.
        {"292278994-08-16", "292278994-08-16"}, {"292278994-08-18", "none"},
    };
    for (const Case &c : cases) {
        const std::optional<QDateTime> day = DateRangeParser::isoDay(QString::fromLatin1(c.text));
        // Years of more than four digits, which ISO text does not write.
        const QString got = day ? QStringLiteral("%1-%2-%3")
                                      .arg(day->date().year())
                                      .arg(day->date().month(), 2, 10, QLatin1Char('0'))
                                      .arg(day->date().day(), 2, 10, QLatin1Char('0'))
                                : QStringLiteral("none");
        EXPECT_EQ(got.toStdString(), c.expected) << "text: " << c.text;
        if (day) {
            EXPECT_EQ(*day, day->date().startOfDay()) << c.text;
        }
    }
}

} // namespace
} // namespace frondel
