/*
 * Turns text into the fixed-length id and mask sequences a sentence model reads. Text is
 * lowercased, decomposed and cut into words; each word is split greedily into vocabulary pieces,
 * and the ids are framed by the class and separator tokens and padded. Vocabulary keys are stored
 * composed while words are handled decomposed, so pieces are brought to composed form before they
 * are looked up in the map. After construction the tokenizer is only read.
 */
#include "Search/Embedding/WordPieceTokenizer.h"

#include "Search/Embedding/EmbedderError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <unicode/uchar.h>

namespace frondel {

namespace {

const QString kUnknownToken = QStringLiteral("[UNK]");
const QString kClassToken = QStringLiteral("[CLS]");
const QString kSeparatorToken = QStringLiteral("[SEP]");
const QString kPaddingToken = QStringLiteral("[PAD]");

// Accents and spacing accent characters (^ and `) both go.
bool isStrippedMark(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_DIACRITIC) || u_charType(UChar32(c)) == U_NON_SPACING_MARK;
}

bool isWhiteSpace(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE); }

bool isPunctuationOrSymbol(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & (U_GC_P_MASK | U_GC_S_MASK)) != 0; }

// Tab and newline also fall below 0x20, but basicWords() tests for white space first, so they end
// a word instead of vanishing.
bool isDroppedControl(char32_t c) { return c < 0x20 || c == 0x7F || c == 0xFFFD; }

std::string composedKey(const QString &token) { return token.normalized(QString::NormalizationForm_C).toStdString(); }

// Decomposing before the scan makes an accent a scalar of its own that can be skipped: "Café!"
// becomes "cafe" and "!". A skipped mark does not end the word, so "a^b" gives "ab".
std::vector<std::u32string> basicWords(const QString &text)
{
    const std::u32string scalars = text.toLower().normalized(QString::NormalizationForm_D).toStdU32String();
    std::vector<std::u32string> words;
    std::u32string word;
    auto flush = [&]() {
        if (!word.empty()) {
            words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is cleared before reuse.
            word.clear();
        }
    };
    for (const char32_t c : scalars) {
        if (isStrippedMark(c))
            continue;
        if (isWhiteSpace(c)) {
            flush();
        } else if (isPunctuationOrSymbol(c)) {
            flush();
            words.push_back(std::u32string(1, c));
        } else if (!isDroppedControl(c)) {
            word.push_back(c);
        }
    }
    flush();
    return words;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        // U+00E9, for example, gives 0xC0 | 0x03 = 0xC3 and then 0x80 | 0x29 = 0xA9.
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

} // namespace

WordPieceTokenizer::WordPieceTokenizer(const QStringList &vocabulary)
{
    m_ids.reserve(std::size_t(vocabulary.size()));
    // An id is the token's index in the list, so empty entries are skipped yet still use up a
    // number, and a repeated token keeps its last index.
    for (qsizetype i = 0; i < vocabulary.size(); ++i) {
        const QString &token = vocabulary[i];
        if (token.isEmpty())
            continue;
        m_ids[composedKey(token)] = qint32(i);
        // Measured decomposed because appendPieces() cuts decomposed words. A leading ## is
        // counted too, so this is an upper limit on piece length.
        const std::size_t scalars = token.normalized(QString::NormalizationForm_D).toStdU32String().size();
        m_longestToken = std::max(m_longestToken, scalars);
    }
    m_unknownID = id(kUnknownToken).value_or(kDefaultUnknownID);
    m_classID = id(kClassToken).value_or(kDefaultClassID);
    m_separatorID = id(kSeparatorToken).value_or(kDefaultSeparatorID);
    m_paddingID = id(kPaddingToken).value_or(kDefaultPaddingID);
}

WordPieceTokenizer WordPieceTokenizer::fromFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EmbedderError(EmbedderError::Kind::FileUnreadable,
                            QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(name),
                            file.errorString());
    const QByteArray bytes = file.readAll();
    // Stateless makes a sequence cut off at the end of the file count as an error instead of being
    // held for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw EmbedderError(EmbedderError::Kind::FileUnreadable,
                            QStringLiteral("The file “%1” couldn’t be opened because the text encoding of its "
                                           "contents can’t be determined.")
                                .arg(name),
                            path);
    // Blank lines must stay in the list, as the line position is the id: the third line is id 2.
    // Trimming also removes the carriage return of CRLF files.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    return WordPieceTokenizer(lines);
}

QStringList WordPieceTokenizer::basicTokens(const QString &text)
{
    QStringList tokens;
    for (const std::u32string &word : basicWords(text))
        tokens.append(QString::fromStdU32String(word));
    return tokens;
}

std::optional<qint32> WordPieceTokenizer::id(const QString &token) const
{
    const auto it = m_ids.find(composedKey(token));
    if (it == m_ids.end())
        return std::nullopt;
    return it->second;
}

std::optional<qint32> WordPieceTokenizer::lookup(bool continuation, const char32_t *piece, std::size_t length) const
{
    // Below U+0300 nothing composes, so the piece is its own composed form:
    // skip the normaliser for the common case.
    const bool plain = std::all_of(piece, piece + length, [](char32_t c) { return c < 0x300; });
    std::string key;
    if (continuation)
        key = "##";
    if (plain) {
        key.reserve(key.size() + length);
        for (std::size_t i = 0; i < length; ++i)
            appendUtf8(key, piece[i]);
    } else {
        key += composedKey(QString::fromUcs4(piece, qsizetype(length)));
    }
    const auto it = m_ids.find(key);
    if (it == m_ids.end())
        return std::nullopt;
    return it->second;
}

// Greedy longest match: if "play" and "##ing" are in the vocabulary and nothing longer fits,
// "playing" is shortened from 7 scalars to "play", then the second round starts at 4 and finds
// "##ing".
void WordPieceTokenizer::appendPieces(const std::u32string &word, std::vector<qint32> &pieces) const
{
    if (word.size() > std::size_t(kMaxWordScalars)) {
        pieces.push_back(m_unknownID);
        return;
    }
    const std::size_t wordStart = pieces.size();
    std::size_t start = 0;
    while (start < word.size()) {
        std::optional<qint32> found;
        std::size_t end = std::min(word.size(), start + m_longestToken);
        for (; end > start; --end) {
            found = lookup(start > 0, word.data() + start, end - start);
            if (found)
                break;
        }
        if (!found) {
            // One uncovered position makes the whole word unknown.
            pieces.resize(wordStart);
            pieces.push_back(m_unknownID);
            return;
        }
        pieces.push_back(*found);
        start = end;
    }
}

WordPieceTokenizer::Encoding WordPieceTokenizer::encode(const QString &text, int length) const
{
    const std::size_t n = std::size_t(std::max(length, 0));
    // The class token plus at most n - 2 pieces (none when n < 3).
    const std::size_t maxBeforeSeparator = n >= 2 ? n - 1 : 1;
    Encoding encoding;
    std::vector<qint32> &ids = encoding.ids;
    ids.reserve(std::max<std::size_t>(n, 2));
    ids.push_back(m_classID);
    std::vector<qint32> pieces;
    for (const std::u32string &word : basicWords(text)) {
        // Stops splitting words into pieces once the room is used up; the inner check may cut a
        // word in the middle.
        if (ids.size() >= maxBeforeSeparator)
            break;
        pieces.clear();
        appendPieces(word, pieces);
        for (const qint32 piece : pieces) {
            if (ids.size() >= maxBeforeSeparator)
                break;
            ids.push_back(piece);
        }
    }
    // Added even after truncation, so a long text at length 128 becomes [CLS], 126 pieces and
    // [SEP].
    ids.push_back(m_separatorID);
    encoding.mask.assign(ids.size(), 1);
    if (ids.size() < n) {
        encoding.mask.resize(n, 0);
        ids.resize(n, m_paddingID);
    } else {
        // Reached when the sequence is exactly full, or when n is below 2: length 1 leaves only
        // [CLS] and length 0 leaves nothing.
        ids.resize(n);
        encoding.mask.resize(n);
    }
    return encoding;
}

} // namespace frondel
