/*
 * Parses JSON5 bytes into a tree of Json5Value by recursive descent. Json5Reader::read checks the
 * size, decodes UTF-8 and hands the code points to a Reader, whose document() skips space, reads
 * one value and insists that nothing else follows. readValue picks the branch from the first
 * character, and readObject and readArray call it again for what they contain. All steps share one
 * position in the text, and each leaves it just past what it consumed. The first failure throws
 * and ends the parse, so no partial tree is returned.
 */
#include "Schema/Json5Reader.h"

#include <QChar>
#include <QSet>
#include <QStringDecoder>
#include <cmath>
#include <limits>

namespace frondel {

namespace {

// The line ends of JSON5. They close a // comment and drive the line count in failAt.
bool isLineTerminator(char32_t c)
{
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

// Line terminators are included, so skipSpace crosses lines; beyond the listed characters, the
// Unicode space separators count too.
bool isWhiteSpace(char32_t c)
{
    switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x00A0:
    case 0x2028:
    case 0x2029:
    case 0xFEFF:
        return true;
    default:
        return c > 0x7F && QChar::category(c) == QChar::Separator_Space;
    }
}

// The 0 that peek() gives at the end of the text is no identifier start, so a word cannot begin
// there.
bool isIdentifierStart(char32_t c)
{
    if (c == '$' || c == '_')
        return true;
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
        return true;
    default:
        return false;
    }
}

// Also the test for what may not directly follow a number, which is how 12px is refused. U+200C
// and U+200D are the zero-width joiners that JSON5 allows inside names.
bool isIdentifierPart(char32_t c)
{
    if (isIdentifierStart(c))
        return true;
    if (c < 0x80)
        return c >= '0' && c <= '9';
    if (c == 0x200C || c == 0x200D)
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

// Gives -1 for anything else, including the 0 that peek() returns past the end, so callers need no
// separate end check.
int hexDigit(char32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// Reads one document from the text as code points. Every failure throws
// Json5Failure with the position of the offending character.
class Reader
{
public:
    explicit Reader(std::u32string text) : m_text(std::move(text)) {}

    Json5Value document()
    {
        skipSpace();
        if (atEnd())
            fail(QStringLiteral("the file holds no value"));
        Json5Value value = readValue(0);
        skipSpace();
        if (!atEnd())
            fail(QStringLiteral("unexpected text after the value"));
        return value;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // A real U+0000 in the text also reads as 0; where the difference matters, atEnd() decides.
    char32_t peek(std::size_t ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : char32_t(0);
    }

    [[noreturn]] void fail(const QString &what) const { failAt(what, m_pos); }

    [[noreturn]] void failAt(const QString &what, std::size_t pos) const
    {
        int line = 1;
        int column = 1;
        for (std::size_t i = 0; i < pos && i < m_text.size(); ++i) {
            const char32_t c = m_text[i];
            if (c == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n')
                continue; // CR LF is one line break
            if (isLineTerminator(c)) {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw Json5Failure{QStringLiteral("%1 at line %2, column %3").arg(what).arg(line).arg(column)};
    }

    // Control characters would be invisible in a message, so they appear by number: 0x1B becomes
    // U+001B.
    static QString shown(char32_t c)
    {
        if (c < 0x20 || c == 0x7F)
            return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        return QStringLiteral("'%1'").arg(QString::fromUcs4(&c, 1));
    }

    [[noreturn]] void unexpected()
    {
        if (atEnd())
            fail(QStringLiteral("unexpected end of file"));
        fail(QStringLiteral("unexpected character %1").arg(shown(peek())));
    }

    // Ends on the first character that is neither space nor part of a comment, or at the end of
    // the text. Callers run it between tokens, as the token readers do not skip space themselves.
    void skipSpace()
    {
        while (!atEnd()) {
            const char32_t c = peek();
            if (isWhiteSpace(c)) {
                ++m_pos;
            } else if (c == '/' && peek(1) == '/') {
                m_pos += 2;
                // The line terminator is left for the next round, which takes it as white space.
                while (!atEnd() && !isLineTerminator(peek()))
                    ++m_pos;
            } else if (c == '/' && peek(1) == '*') {
                // The opening position is kept because an unterminated comment is noticed only at
                // the end of the text, which would be a useless place to report.
                const std::size_t start = m_pos;
                m_pos += 2;
                while (true) {
                    if (atEnd())
                        failAt(QStringLiteral("unterminated comment"), start);
                    if (peek() == '*' && peek(1) == '/') {
                        m_pos += 2;
                        break;
                    }
                    ++m_pos;
                }
            } else if (c == '/') {
                fail(QStringLiteral("unexpected character '/'"));
            } else {
                return;
            }
        }
    }

    // Expects space to be skipped already. The depth is the number of arrays and objects around
    // this value, 0 for the outermost.
    Json5Value readValue(int depth)
    {
        const char32_t c = peek();
        if (c == '{' || c == '[') {
            // Bounds the recursion and so the stack use. The outermost container arrives with
            // depth 0, so 256 nested ones pass and the 257th, arriving with depth 256, fails.
            if (depth >= Json5Reader::kMaxDepth)
                throw Json5Failure{QStringLiteral("nested too deeply")};
            return c == '{' ? readObject(depth + 1) : readArray(depth + 1);
        }
        if (c == '"' || c == '\'') {
            Json5Value v;
            v.type = Json5Value::Type::String;
            v.string = readString();
            return v;
        }
        if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9') || c == 'I' || c == 'N')
            return readNumber();
        if (isIdentifierStart(c)) {
            const std::size_t start = m_pos;
            const QString word = readIdentifier();
            Json5Value v;
            if (word == QLatin1String("true") || word == QLatin1String("false")) {
                v.type = Json5Value::Type::Bool;
                v.boolean = word == QLatin1String("true");
                return v;
            }
            // A fresh Json5Value already has type Null.
            if (word == QLatin1String("null"))
                return v;
            // The position is past the word by now, hence the saved start; the cut at 40 keeps a
            // very long word from flooding the message.
            failAt(QStringLiteral("unexpected word “%1”").arg(word.left(40)), start);
        }
        unexpected();
    }

    // Takes the longest run of identifier characters, so nullx is one word and not null followed
    // by x.
    QString readIdentifier()
    {
        std::u32string out;
        if (!isIdentifierStart(peek()))
            unexpected();
        while (!atEnd() && isIdentifierPart(peek()))
            out.push_back(m_text[m_pos++]);
        return QString::fromUcs4(out.data(), qsizetype(out.size()));
    }

    // The top of the loop is reached after the opening brace, after a comma, or in front of a
    // closing brace. That accepts {} and the trailing comma in {a: 1,}, while {,} fails because a
    // comma cannot start a key.
    Json5Value readObject(int depth)
    {
        Json5Value v;
        v.type = Json5Value::Type::Object;
        QSet<QString> keys; // a set, so an object of many keys costs no square
        ++m_pos; // {
        skipSpace();
        while (true) {
            if (peek() == '}') {
                ++m_pos;
                return v;
            }
            const std::size_t keyStart = m_pos;
            QString key;
            if (peek() == '"' || peek() == '\'')
                key = readString();
            else if (!atEnd() && isIdentifierStart(peek()))
                key = readIdentifier();
            else
                unexpected();
            if (keys.contains(key)) {
                QString quoted = key;
                quoted.truncate(80);
                failAt(QStringLiteral("duplicate key \"%1\"").arg(quoted), keyStart);
            }
            keys.insert(key);
            skipSpace();
            // Both branches throw; the choice only separates a text that ended from a wrong
            // character.
            if (peek() != ':')
                atEnd() ? unexpected() : fail(QStringLiteral("expected ':' after a key"));
            ++m_pos;
            skipSpace();
            if (atEnd())
                unexpected();
            // The depth goes on unchanged, because readValue already added one for this object.
            Json5Value value = readValue(depth);
            v.members.emplace_back(std::move(key), std::move(value));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                skipSpace();
                continue;
            }
            // The brace is not consumed here; the top of the loop does that and returns.
            if (peek() == '}')
                continue;
            atEnd() ? unexpected() : fail(QStringLiteral("expected ',' or '}'"));
        }
    }

    // Same loop shape as readObject: [] and [1,] are accepted, [,] is not, and [1 2] fails for
    // want of a comma.
    Json5Value readArray(int depth)
    {
        Json5Value v;
        v.type = Json5Value::Type::Array;
        ++m_pos; // [
        skipSpace();
        while (true) {
            if (peek() == ']') {
                ++m_pos;
                return v;
            }
            if (atEnd())
                unexpected();
            v.elements.push_back(readValue(depth));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                skipSpace();
                continue;
            }
            if (peek() == ']')
                continue;
            atEnd() ? unexpected() : fail(QStringLiteral("expected ',' or ']'"));
        }
    }

    // Starts on the opening quote, which alone can close the string, so the other kind of quote
    // may stand inside unescaped.
    QString readString()
    {
        const char32_t quote = m_text[m_pos];
        const std::size_t start = m_pos;
        ++m_pos;
        std::u32string out;
        while (true) {
            if (atEnd())
                failAt(QStringLiteral("unterminated string"), start);
            const char32_t c = m_text[m_pos];
            if (c == quote) {
                ++m_pos;
                break;
            }
            // U+2028 and U+2029 are not tested here: JSON5 lets them stand unescaped in a string.
            if (c == '\n' || c == '\r')
                fail(QStringLiteral("line break inside a string"));
            if (c != '\\') {
                out.push_back(c);
                ++m_pos;
                continue;
            }
            ++m_pos; // backslash
            if (atEnd())
                failAt(QStringLiteral("unterminated string"), start);
            // The escape letter is consumed here, so in the cases below peek() already looks at
            // the character after it.
            const char32_t e = m_text[m_pos++];
            switch (e) {
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'v': out.push_back('\v'); break;
            case '0':
                // \0 means U+0000 only when no digit follows; \01 would look like an octal escape,
                // which JSON5 does not have.
                if (peek() >= '0' && peek() <= '9')
                    fail(QStringLiteral("invalid escape in a string"));
                out.push_back(0);
                break;
            case 'x': {
                const int hi = hexDigit(peek());
                const int lo = hexDigit(peek(1));
                if (hi < 0 || lo < 0)
                    fail(QStringLiteral("invalid \\x escape in a string"));
                m_pos += 2;
                out.push_back(char32_t(hi * 16 + lo));
                break;
            }
            case 'u': {
                char32_t unit = readHex4();
                if (unit >= 0xD800 && unit <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
                    const std::size_t save = m_pos;
                    m_pos += 2;
                    const char32_t low = readHex4();
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        m_pos = save; // a lone high surrogate, then another escape
                    }
                }
                if (unit >= 0xD800 && unit <= 0xDFFF)
                    unit = 0xFFFD; // a lone surrogate cannot stand in a text
                out.push_back(unit);
                break;
            }
            case '\r':
                // CR LF is one line break; a remaining LF would be met by the next round and
                // refused as a line break inside the string.
                if (peek() == '\n')
                    ++m_pos;
                break; // a line continuation
            case '\n':
            case 0x2028:
            case 0x2029:
                break;
            default:
                if (e >= '1' && e <= '9')
                    fail(QStringLiteral("invalid escape in a string"));
                out.push_back(e);
                break;
            }
        }
        return QString::fromUcs4(out.data(), qsizetype(out.size()));
    }

    char32_t readHex4()
    {
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(peek());
            if (d < 0)
                fail(QStringLiteral("invalid \\u escape in a string"));
            value = value * 16 + char32_t(d);
            ++m_pos;
        }
        return value;
    }

    // Checks the grammar by hand and collects the decimal spelling, leaving only the conversion to
    // Qt. Most failures are reported at the start of the number, sign included.
    Json5Value readNumber()
    {
        const std::size_t start = m_pos;
        // Kept as a factor and applied last, so it works alike for Infinity, hexadecimal and
        // decimal numbers, and -0 keeps its sign.
        double sign = 1;
        if (peek() == '+' || peek() == '-') {
            sign = peek() == '-' ? -1 : 1;
            ++m_pos;
        }
        Json5Value v;
        v.type = Json5Value::Type::Number;
        // Matches a whole word only: Infinity2 is refused because an identifier character follows.
        // The position moves only on a match.
        const auto word = [&](const char *text) {
            std::size_t n = 0;
            while (text[n]) {
                if (peek(n) != char32_t(text[n]))
                    return false;
                ++n;
            }
            if (isIdentifierPart(peek(n)))
                return false;
            m_pos += n;
            return true;
        };
        if (peek() == 'I') {
            if (!word("Infinity"))
                failAt(QStringLiteral("invalid number"), start);
            v.number = sign * std::numeric_limits<double>::infinity();
            return v;
        }
        if (peek() == 'N') {
            if (!word("NaN"))
                failAt(QStringLiteral("invalid number"), start);
            v.number = std::numeric_limits<double>::quiet_NaN();
            return v;
        }
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            m_pos += 2;
            if (hexDigit(peek()) < 0)
                failAt(QStringLiteral("invalid number"), start);
            // Summing in a double means long numbers round instead of wrapping around. For 0x1F
            // the steps are 1, then 1 * 16 + 15 = 31.
            double value = 0;
            while (hexDigit(peek()) >= 0)
                value = value * 16 + hexDigit(m_text[m_pos++]);
            if (isIdentifierPart(peek()))
                failAt(QStringLiteral("invalid number"), start);
            v.number = sign * value;
            return v;
        }
        QString digits;
        // Records a digit on either side of the point, so that 5. and .5 pass while a lone point
        // or sign fails.
        bool any = false;
        if (peek() == '0') {
            digits += QLatin1Char('0');
            ++m_pos;
            any = true;
            // 012 is refused rather than read as 12 or as octal; 0, 0.5 and 0e1 remain valid.
            if (peek() >= '0' && peek() <= '9')
                failAt(QStringLiteral("invalid number (leading zero)"), start);
        } else {
            while (peek() >= '0' && peek() <= '9') {
                digits += QChar(char16_t(m_text[m_pos++]));
                any = true;
            }
        }
        if (peek() == '.') {
            digits += QLatin1Char('.');
            ++m_pos;
            while (peek() >= '0' && peek() <= '9') {
                digits += QChar(char16_t(m_text[m_pos++]));
                any = true;
            }
        }
        if (!any)
            failAt(QStringLiteral("invalid number"), start);
        if (peek() == 'e' || peek() == 'E') {
            digits += QLatin1Char('e');
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                digits += QChar(char16_t(m_text[m_pos++]));
            // An exponent needs at least one digit, so 1e and 1e+ fail.
            if (!(peek() >= '0' && peek() <= '9'))
                failAt(QStringLiteral("invalid number"), start);
            while (peek() >= '0' && peek() <= '9')
                digits += QChar(char16_t(m_text[m_pos++]));
        }
        if (isIdentifierPart(peek()))
            failAt(QStringLiteral("invalid number"), start);
        // Gives the point a digit on both sides before conversion: .5 becomes 0.5, 5. becomes 5.0
        // and 5.e3 becomes 5.0e3.
        if (digits.startsWith(QLatin1Char('.')))
            digits.prepend(QLatin1Char('0'));
        if (digits.endsWith(QLatin1Char('.')))
            digits.append(QLatin1Char('0'));
        digits.replace(QStringLiteral(".e"), QStringLiteral(".0e"));
        bool ok = false;
        double value = digits.toDouble(&ok);
        if (!ok) {
            // Out of range: toDouble refuses it, JSON5 reads it as infinity
            // or zero.
            value = digits.contains(QLatin1String("e-")) ? 0.0 : std::numeric_limits<double>::infinity();
        }
        // The sign also reaches the out-of-range results, so -1e999 becomes negative infinity,
        // which JSONObjectNode::int64 then refuses as not finite.
        v.number = sign * value;
        return v;
    }

    std::u32string m_text;
    // Index of the next unread code point. It moves only forward, except where readString returns
    // to an escape after a lone high surrogate.
    std::size_t m_pos = 0;
};

} // namespace

Json5Value Json5Reader::read(const QByteArray &bytes)
{
    // Checked before decoding, so an oversized input costs no further memory. Exactly kMaxBytes
    // still passes.
    if (bytes.size() > kMaxBytes)
        throw Json5Failure{QStringLiteral("the file is too large")};
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder does its work when the result is converted to a QString, so hasError() has to be
    // asked after this line.
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw Json5Failure{QStringLiteral("the file is not UTF-8 text")};
    // As code points, a character outside the 16-bit range is one element, which keeps the
    // character tests and the column count simple.
    return Reader(text.toStdU32String()).document();
}

} // namespace frondel
