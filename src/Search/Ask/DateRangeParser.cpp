/*
 * Reads a phrase by trying forms in turn and keeping the first that fits: a fixed phrase, a count
 * of units back from today, a month name, and last a single day that a word such as "since" may
 * stretch into a range. Arithmetic is done on local QDates, which startOf() turns into moments. An
 * empty optional means "not this form" and sends range() on to the next reader; fixedPhrase() also
 * reports whether it knew the text, so its failure can be final. The first three readers compare
 * lower-case text, so range() normalises the phrase before calling them.
 */
#include "Search/Ask/DateRangeParser.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>

namespace frondel::DateRangeParser {

namespace {

// Counts beyond these are refused before any arithmetic: they lie far past
// any date a library holds, and keep every product below 64 bits.
constexpr qint64 kMaxYears = 200000;
// 2,400,000, so a month count that passes the check in added() also fits the int that addMonths()
// takes.
constexpr qint64 kMaxMonths = kMaxYears * 12;
constexpr qint64 kMaxDays = kMaxYears * 366;
// Rounded down to 10,457,142, so the largest week count times 7 is 73,199,994 days and stays
// within kMaxDays.
constexpr qint64 kMaxWeeks = kMaxDays / 7;
// How far before today a "before" or "until" range begins, as such a phrase names only its end.
constexpr int kEndWordYears = 20;

// monthNamed() takes the index modulo 12, so names must stay in blocks of twelve from January on.
// "may" is its own short form and stands at 4 and 16, which both give month 5.
constexpr std::array<const char *, 24> kEnglishMonths{
    "january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november",
    "december", "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
// Each ends in a space, so only a whole leading word is cut. monthForm() tries them once each in
// this order: "from last august" loses both words, while "last in august" keeps its "in" and is
// not read.
constexpr std::array<const char *, 5> kMonthPrefixes{"in ", "during ", "from ", "this ", "last "};

enum class Unit { Day, Week, Month, Year };

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
           || c == QChar(0x2029);
}

// The start of `day`, or none when a QDateTime cannot hold it (its
// milliseconds since 1970 run out some 292 million years either way).
std::optional<QDateTime> startOf(const QDate &day)
{
    // Asks Qt for the day's first moment instead of assuming 00:00, which a clock change can skip
    // in some time zones.
    QDateTime start = day.startOfDay();
    if (!start.isValid())
        return std::nullopt;
    return start;
}

// The range of whole days from `first` to `last`, or none when either day's
// start cannot be held.
std::optional<Range> daysFrom(const QDate &first, const QDate &last)
{
    const std::optional<QDateTime> from = startOf(first);
    const std::optional<QDateTime> to = startOf(last);
    if (!from || !to)
        return std::nullopt;
    return Range{*from, *to};
}

// `day` moved by `count` units, or none when the count is out of reach.
std::optional<QDate> added(const QDate &day, qint64 count, Unit unit)
{
    QDate result;
    switch (unit) {
    case Unit::Day:
        if (count < -kMaxDays || count > kMaxDays)
            return std::nullopt;
        result = day.addDays(count);
        break;
    case Unit::Week:
        if (count < -kMaxWeeks || count > kMaxWeeks)
            return std::nullopt;
        result = day.addDays(count * 7);
        break;
    case Unit::Month:
        if (count < -kMaxMonths || count > kMaxMonths)
            return std::nullopt;
        // addMonths() falls back to the month's last day when the target month is shorter: 31
        // March 2024 less one month is 29 February.
        result = day.addMonths(int(count));
        break;
    case Unit::Year:
        if (count < -kMaxYears || count > kMaxYears)
            return std::nullopt;
        result = day.addYears(int(count));
        break;
    }
    // A count within the limits can still lead to a day QDate cannot hold; Qt then returns an
    // invalid date, which must not reach the callers.
    if (!result.isValid())
        return std::nullopt;
    return result;
}

// The interval of the week, month or year that holds `day`, as its first
// and last day.
std::optional<Range> interval(const QDate &day, Unit unit, const QLocale &locale)
{
    if (!day.isValid())
        return std::nullopt;
    QDate first;
    QDate last;
    switch (unit) {
    case Unit::Day:
        first = last = day;
        break;
    case Unit::Week: {
        // Days since the week began. For a Wednesday (3) it is 2 when weeks start on Monday (1),
        // and (3 - 7 + 7) % 7 = 3 when they start on Sunday (7). Adding 7 keeps the left side of %
        // from going negative.
        const int back = (day.dayOfWeek() - int(locale.firstDayOfWeek()) + 7) % 7;
        first = day.addDays(-back);
        last = first.addDays(6);
        break;
    }
    case Unit::Month:
        first = QDate(day.year(), day.month(), 1);
        last = first.addDays(first.daysInMonth() - 1);
        break;
    case Unit::Year:
        first = QDate(day.year(), 1, 1);
        last = QDate(day.year(), 12, 31);
        break;
    }
    if (!first.isValid() || !last.isValid())
        return std::nullopt;
    return daysFrom(first, last);
}

// Lower-cases the phrase and cuts white space and punctuation at both ends, so "Last week?"
// becomes "last week". Characters inside stay, as the dashes of "2024-03-05" are still needed.
QString normalised(const QString &phrase)
{
    const QString lower = phrase.toLower();
    qsizetype begin = 0;
    qsizetype end = lower.size();
    const auto strip = [](QChar c) { return c.isSpace() || c.isPunct(); };
    while (begin < end && strip(lower.at(begin)))
        ++begin;
    while (end > begin && strip(lower.at(end - 1)))
        --end;
    return lower.mid(begin, end - begin);
}

// The English names, then the locale's long and short names, lower-cased:
// entry i names month (i mod 12) + 1.
QStringList monthNames(const QLocale &locale)
{
    QStringList names;
    for (const char *name : kEnglishMonths)
        names.append(QString::fromLatin1(name));
    for (int m = 1; m <= 12; ++m)
        names.append(locale.monthName(m, QLocale::LongFormat).toLower());
    for (int m = 1; m <= 12; ++m)
        names.append(locale.monthName(m, QLocale::ShortFormat).toLower());
    return names;
}

// Looks for the whole word, and the first match wins, so an English name goes before a locale name
// spelled the same. The empty word is refused because a locale without a name for some month would
// put an empty entry in the list.
std::optional<int> monthNamed(const QString &word, const QStringList &names)
{
    const qsizetype i = names.indexOf(word);
    if (i < 0 || word.isEmpty())
        return std::nullopt;
    return int(i % 12) + 1;
}

// A whole number with an optional sign that fits in 64 bits.
std::optional<qint64> count(const QString &word)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (!form.match(word).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern lets through any number of digits; `ok` turns false for one too big, such as
    // 9223372036854775808.
    const qint64 value = word.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Sets `*matched` when the text is one of the known phrases, even if no range comes out, so that
// range() stops there and does not try a looser reading. `matched` must not be null.
std::optional<Range> fixedPhrase(const QString &text, const QDate &s, const QLocale &locale, bool *matched)
{
    struct Phrase
    {
        const char *text;
        Unit unit;
        int offset;
    };
    static const Phrase phrases[] = {
        {"this week", Unit::Week, 0},     {"last week", Unit::Week, -1},   {"past week", Unit::Week, -1},
        {"previous week", Unit::Week, -1}, {"this month", Unit::Month, 0}, {"last month", Unit::Month, -1},
        {"past month", Unit::Month, -1},  {"previous month", Unit::Month, -1}, {"this year", Unit::Year, 0},
        {"last year", Unit::Year, -1},
    };
    *matched = true;
    if (text == u"today")
        return daysFrom(s, s);
    if (text == u"yesterday") {
        const QDate day = added(s, -1, Unit::Day).value_or(s);
        return daysFrom(day, day);
    }
    for (const Phrase &p : phrases) {
        if (text == QLatin1String(p.text)) {
            // Moves the day first and widens it afterwards. On Wednesday 6 March 2024 "last week"
            // goes to 28 February, and with Monday as first day the range is 26 February to 3
            // March.
            const std::optional<QDate> day = added(s, p.offset, p.unit);
            if (!day)
                return std::nullopt;
            return interval(*day, p.unit, locale);
        }
    }
    *matched = false;
    return std::nullopt;
}

// Reads exactly three words, such as "last 3 days". The range starts n units back and includes
// today, so on 10 March it covers 7 to 10 March, four days. Other texts yield none and go on to
// the next readers: "last 10 may" ends up as a date.
std::optional<Range> countForm(const QStringList &words, const QDate &s)
{
    if (words.size() != 3 || (words[0] != u"last" && words[0] != u"past"))
        return std::nullopt;
    const std::optional<qint64> n = count(words[1]);
    if (!n)
        return std::nullopt;
    static const std::pair<const char *, Unit> units[] = {
        {"day", Unit::Day}, {"week", Unit::Week}, {"month", Unit::Month}, {"year", Unit::Year}};
    // Compares only the start of the word, which takes singular and plural alike.
    for (const auto &[prefix, unit] : units) {
        if (!words[2].startsWith(QLatin1String(prefix)))
            continue;
        // -n units, refused before negation when out of reach (so -2^63
        // never has to be negated).
        if (*n == std::numeric_limits<qint64>::min())
            return std::nullopt;
        const std::optional<QDate> from = added(s, -*n, unit);
        if (!from)
            return std::nullopt;
        return daysFrom(*from, s);
    }
    return std::nullopt;
}

// Reads a text that is nothing but a month name once the leading words are cut, and gives that
// whole month, even the days of the current month still to come.
std::optional<Range> monthForm(const QString &text, const QDate &s, const QLocale &locale)
{
    QString stripped = text;
    for (const char *prefix : kMonthPrefixes) {
        if (stripped.startsWith(QLatin1String(prefix)))
            stripped = stripped.mid(qsizetype(qstrlen(prefix)));
    }
    const std::optional<int> month = monthNamed(stripped, monthNames(locale));
    if (!month)
        return std::nullopt;
    QDate day(s.year(), *month, 1);
    // Picks the latest such month that has begun. On 15 March 2024 "august" means August 2023,
    // while "march" stays in 2024.
    if (day > s)
        day = QDate(s.year() - 1, *month, 1);
    return interval(day, Unit::Month, locale);
}

// The words of a text for the date reader: runs of letters and digits, a
// short month name's dot dropped.
QStringList readerWords(const QString &lower)
{
    QStringList words;
    QString current;
    for (QChar c : lower) {
        if (c.isLetterOrNumber()) {
            current.append(c);
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

// Takes one or two digits with an optional English ending. The ending is not checked against the
// number, so "3th" reads as 3; 0 and 32 are refused.
std::optional<int> dayNumber(const QString &word)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,2})(st|nd|rd|th)?$"));
    const QRegularExpressionMatch m = form.match(word);
    if (!m.hasMatch())
        return std::nullopt;
    const int day = m.captured(1).toInt();
    if (day < 1 || day > 31)
        return std::nullopt;
    return day;
}

// Exactly four digits, so that a stray number after the day is not taken for a year.
std::optional<int> yearNumber(const QString &word)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}$"));
    if (!form.match(word).hasMatch())
        return std::nullopt;
    return word.toInt();
}

// The first "<month> <day> [year]" or "<day> <month> [year]".
std::optional<QDate> readDate(const QString &text, const QDate &s, const QLocale &locale)
{
    QStringList names = monthNames(locale);
    // readerWords() drops dots from the text, so a locale's "aug." must lose its dot too or it
    // would never match.
    for (QString &name : names)
        name.remove(QLatin1Char('.'));
    const QStringList words = readerWords(text.toLower());
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        std::optional<int> month = monthNamed(words[i], names);
        std::optional<int> day = dayNumber(words[i + 1]);
        // Both values are read again in the other order, so a month from one reading is never
        // paired with a day from the other.
        if (!(month && day)) {
            day = dayNumber(words[i]);
            month = monthNamed(words[i + 1], names);
        }
        if (!(month && day))
            continue;
        int year = s.year();
        if (i + 2 < words.size()) {
            if (const std::optional<int> y = yearNumber(words[i + 2]))
                year = *y;
        }
        const QDate found(year, *month, *day);
        // An impossible day such as 30 February does not end the search; the next pair of words is
        // tried.
        if (found.isValid())
            return found;
    }
    return std::nullopt;
}

} // namespace

// Splits at dashes and needs exactly three whole numbers, in the order year, month, day. A year of
// 1000 or less is refused, so "03-05-2024" is not read here.
std::optional<QDateTime> isoDay(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).isSpace() && !isLineBreak(text.at(begin)))
        ++begin;
    while (end > begin && text.at(end - 1).isSpace() && !isLineBreak(text.at(end - 1)))
        --end;
    QList<qint64> numbers;
    const QStringList pieces = text.mid(begin, end - begin).split(QLatin1Char('-'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        if (const std::optional<qint64> n = count(piece))
            numbers.append(*n);
    }
    if (numbers.size() != 3 || numbers[0] <= 1000)
        return std::nullopt;
    // Checked on the 64-bit values, before the casts to int below could change a large number into
    // a plausible one.
    if (numbers[0] > std::numeric_limits<int>::max() || numbers[1] < 1 || numbers[1] > 12 || numbers[2] < 1
        || numbers[2] > 31)
        return std::nullopt;
    const QDate day{int(numbers[0]), int(numbers[1]), int(numbers[2])};
    if (!day.isValid())
        return std::nullopt;
    return startOf(day); // none for a year past what a QDateTime holds
}

// A day isoDay() reads is returned as it is, even in the future. Only a date read from words can
// move back a year.
std::optional<QDateTime> date(const QString &text, const QDateTime &today, const QLocale &locale)
{
    if (const std::optional<QDateTime> day = isoDay(text))
        return day;
    const QDate s = today.toLocalTime().date();
    std::optional<QDate> found = readDate(text, s, locale);
    if (!found)
        return std::nullopt;
    const std::optional<QDateTime> start = startOf(*found);
    if (!start)
        return std::nullopt;
    const qsizetype digits = std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
    // Few digits mean that no year was given. On 15 March 2024 "june 3" has one digit and moves to
    // 2023, while "june 3 2024" has five and stays in the future.
    if (*start > today && digits <= 3) {
        const QDate earlier = found->addYears(-1);
        if (earlier.isValid())
            return startOf(earlier).value_or(*start);
    }
    return start;
}

// The month reader runs before "from" is looked at as a side word, so "from august" is that whole
// month and does not run on to today.
std::optional<Range> range(const QString &phrase, const QDateTime &today, const QLocale &locale)
{
    const QString text = normalised(phrase);
    if (text.isEmpty())
        return std::nullopt;
    const QDate s = today.toLocalTime().date();

    bool matched = false;
    std::optional<Range> fixed = fixedPhrase(text, s, locale, &matched);
    if (matched)
        return fixed;

    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (const std::optional<Range> counted = countForm(words, s))
        return counted;
    if (const std::optional<Range> month = monthForm(text, s, locale))
        return month;

    enum class Side { Start, End, Day };
    Side side = Side::Day;
    QString rest = text;
    if (!words.isEmpty()) {
        const QString &first = words.first();
        if (first == u"since" || first == u"after" || first == u"from")
            side = Side::Start;
        else if (first == u"before" || first == u"until")
            side = Side::End;
        // The side word has to go, or isoDay() would see "since 2024" as its first piece and find
        // only two numbers.
        if (side != Side::Day)
            rest = words.mid(1).join(QLatin1Char(' '));
    }
    const std::optional<QDateTime> found = date(rest, today, locale);
    if (!found)
        return std::nullopt;
    const QDate d = found->date();
    switch (side) {
    case Side::Start:
        // A start still to come cannot run to today, and a reversed range
        // would be read as today up to that day: it ends where it starts.
        return daysFrom(d, std::max(d, s));
    case Side::End:
        // The named day is itself included. On 15 March 2024 "before june 3" covers 15 March 2004
        // to 3 June 2023.
        return daysFrom(added(s, -kEndWordYears, Unit::Year).value_or(s), d);
    case Side::Day:
        break;
    }
    return daysFrom(d, d);
}

} // namespace frondel::DateRangeParser
