#include "Support/TimeText.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace frondel {
namespace {

TEST(TimeText, FormatsMinutesAndSeconds)
{
    struct Case
    {
        double seconds;
        const char *expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0, "0:00"},
        {59.4, "0:59"},
        {59.5, "1:00"}, // halves round away from zero
        {2.5, "0:03"},
        {600, "10:00"},
        {62 * 60 + 5, "62:05"}, // minutes never fold into hours
        {-0.4, "0:00"},
        {-2.5, "0:00"}, // no time is negative: it reads as the start
        {-65, "0:00"},
        {9.2e18, "153333333333333333:20"}, // beyond 32-bit minutes
        {std::nan(""), "0:00"},
        {inf, "0:00"},
        {-inf, "0:00"},
        {9.3e18, "0:00"}, // rounds past the 64-bit range
        {-9.3e18, "0:00"},
        {std::numeric_limits<double>::max(), "0:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimeText::format(c.seconds), QString::fromLatin1(c.expected)) << "seconds " << c.seconds;
}


// Dates for the table's, labels' and facts' texts: three fields, the month
// abbreviated, the local day (TZ is Europe/Berlin in tests).
TEST(TimeText, DatesHaveYearAbbreviatedMonthAndDay)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    struct Case
    {
        QDateTime when;
        const char *expected;
    };
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(12, 0), QTimeZone::utc()), "Mar 5, 2024"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 30), QTimeZone::utc()), "Jan 1, 2025"}, // the local day
        {QDateTime(QDate(2024, 11, 15), QTime(0, 0), QTimeZone::utc()), "Nov 15, 2024"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimeText::date(c.when, us), QString::fromLatin1(c.expected)) << c.expected;
    // Another locale keeps its own order and separators, still three fields.
    const QString german = TimeText::date(cases[0].when, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(german.startsWith(QStringLiteral("5. ")) && german.endsWith(QStringLiteral(" 2024")))
        << german.toStdString();
    EXPECT_FALSE(german.contains(QStringLiteral("Dienstag"))) << german.toStdString();
    EXPECT_EQ(TimeText::datePattern(us), QStringLiteral("MMM d, yyyy"));
    EXPECT_TRUE(TimeText::date(QDateTime()).isEmpty());
}
} // namespace
} // namespace frondel
