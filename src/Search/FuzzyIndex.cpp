#include "Search/FuzzyIndex.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

namespace frondel {

namespace {

const QSet<QString> &stopWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *w : {"the", "and", "with", "for", "from", "into", "of", "in", "on", "at", "to", "is", "are",
                              "was", "were", "an", "or", "by", "as", "it", "its", "this", "that", "mp4", "mov",
                              "m4v"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words;
}

// A character is a word character when its first scalar is a letter
// (Alphabetic) or has a numeric value ('é', '²' and '½' all count).
bool isWordScalar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

char32_t scalarAt(const QString &s, qsizetype i)
{
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    return c.unicode();
}

struct BreakIteratorCloser
{
    void operator()(UBreakIterator *it) const { ubrk_close(it); }
};

// Calls fn(start, end) for every extended grapheme cluster of `s`.
template <typename Fn>
void forEachCharacter(const QString &s, Fn &&fn)
{
    // Below U+0300 every code unit is a cluster of its own (CR LF aside,
    // which is no word character either way): no break iterator needed.
    const bool plain = std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x300; });
    if (plain) {
        for (qsizetype i = 0; i < s.size(); ++i)
            fn(i, i + 1);
        return;
    }
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator;
    UErrorCode status = U_ZERO_ERROR;
    if (!iterator) {
        iterator.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
        if (U_FAILURE(status))
            iterator.reset();
    }
    status = U_ZERO_ERROR;
    if (iterator)
        ubrk_setText(iterator.get(), reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()), &status);
    if (!iterator || U_FAILURE(status)) {
        // No break iterator: fall back to scalars.
        for (qsizetype i = 0; i < s.size();) {
            const qsizetype next = i + (QChar::requiresSurrogates(scalarAt(s, i)) ? 2 : 1);
            fn(i, next);
            i = next;
        }
        return;
    }
    int32_t start = ubrk_first(iterator.get());
    for (int32_t end = ubrk_next(iterator.get()); end != UBRK_DONE; end = ubrk_next(iterator.get())) {
        fn(qsizetype(start), qsizetype(end));
        start = end;
    }
}

struct Token
{
    QString text;
    int length; // characters
};

std::vector<Token> tokenize(const QString &text)
{
    const QString lower = text.toLower();
    std::vector<Token> tokens;
    QSet<QString> seen;
    qsizetype pieceStart = -1;
    qsizetype pieceEnd = -1;
    int pieceLength = 0;
    auto flush = [&]() {
        if (pieceStart >= 0 && pieceLength >= FuzzyIndex::kMinWordLength) {
            QString piece = lower.mid(pieceStart, pieceEnd - pieceStart);
            if (!stopWords().contains(piece) && !seen.contains(piece)) {
                seen.insert(piece);
                tokens.push_back(Token{std::move(piece), pieceLength});
            }
        }
        pieceStart = -1;
        pieceLength = 0;
    };
    forEachCharacter(lower, [&](qsizetype start, qsizetype end) {
        if (isWordScalar(scalarAt(lower, start))) {
            if (pieceStart < 0)
                pieceStart = start;
            pieceEnd = end;
            ++pieceLength;
        } else {
            flush();
        }
    });
    flush();
    return tokens;
}

// Three rows of n + 1: the one before the previous, the previous, the
// current.
int osaDistance(const std::u32string &a, const std::u32string &b, std::vector<int> rows[3])
{
    const std::size_t m = a.size();
    const std::size_t n = b.size();
    if (m == 0)
        return int(n);
    if (n == 0)
        return int(m);
    std::vector<int> *before = &rows[0];
    std::vector<int> *previous = &rows[1];
    std::vector<int> *current = &rows[2];
    for (std::vector<int> *row : {before, previous, current})
        row->assign(n + 1, 0);
    for (std::size_t j = 0; j <= n; ++j)
        (*previous)[j] = int(j);
    for (std::size_t i = 1; i <= m; ++i) {
        (*current)[0] = int(i);
        for (std::size_t j = 1; j <= n; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int value = std::min({(*current)[j - 1] + 1, (*previous)[j] + 1, (*previous)[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                value = std::min(value, (*before)[j - 2] + 1);
            (*current)[j] = value;
        }
        std::vector<int> *oldBefore = before;
        before = previous;
        previous = current;
        current = oldBefore;
    }
    return (*previous)[n];
}

} // namespace

QStringList FuzzyIndex::tokens(const QString &text)
{
    QStringList words;
    for (Token &token : tokenize(text))
        words.append(std::move(token.text));
    return words;
}

int FuzzyIndex::editDistance(const QString &a, const QString &b)
{
    std::vector<int> rows[3];
    return osaDistance(a.toStdU32String(), b.toStdU32String(), rows);
}

// A query text in the forms the stored texts are searched with: UTF-8 for
// the UTF-8 texts, unless the query is no well-formed UTF-16 (a lone
// surrogate may match half of a pair in UTF-16, which its UTF-8 form would
// not): then those texts are searched in UTF-16 too.
struct FuzzyIndex::Needle
{
    explicit Needle(const QString &text) : text(text), wellFormed(QStringView(text).isValidUtf16())
    {
        if (wellFormed)
            utf8 = text.toUtf8();
    }
    QString text;
    bool wellFormed;
    QByteArray utf8;
};

QString FuzzyIndex::TargetText::lowered() const
{
    if (wide)
        return QString(reinterpret_cast<const QChar *>(text.constData()), text.size() / 2);
    return QString::fromUtf8(text);
}

// A well-formed needle is found in a well-formed text's UTF-8 exactly where
// it is found in its UTF-16: both spell the same scalars, and neither lets a
// match start or end inside a character.
bool FuzzyIndex::TargetText::contains(const Needle &needle) const
{
    if (wide)
        return QStringView(reinterpret_cast<const QChar *>(text.constData()), text.size() / 2).contains(needle.text);
    if (!needle.wellFormed)
        return QString::fromUtf8(text).contains(needle.text);
    return text.contains(QByteArrayView(needle.utf8));
}

const FuzzyIndex::TargetText *FuzzyIndex::ClipTexts::find(const TextTarget &target) const
{
    for (const TargetText &t : texts) {
        if (t.target == target)
            return &t;
    }
    return nullptr;
}

qint32 FuzzyIndex::intern(const QString &text, int length)
{
    const auto it = m_wordIds.constFind(text);
    if (it != m_wordIds.cend())
        return it.value();
    const qint32 id = qint32(m_words.size());
    m_words.append(Word{text, text.toStdU32String(), length});
    m_wordIds.insert(text, id);
    return id;
}

FuzzyIndex FuzzyIndex::build(const QList<ClipDocument> &documents)
{
    FuzzyIndex index;
    index.m_clips.reserve(documents.size());
    for (const ClipDocument &d : documents)
        index.update(d.id, d.document);
    return index;
}

void FuzzyIndex::update(const QString &id, const SemanticDocument &document)
{
    update(prepare(id, document));
}

FuzzyIndex::PreparedClip FuzzyIndex::prepare(const QString &id, const SemanticDocument &document)
{
    PreparedClip clip;
    clip.m_id = id;
    const QMap<TextTarget, QString> byTarget = document.textsByTarget();
    clip.m_texts.reserve(std::size_t(byTarget.size()));
    for (auto it = byTarget.cbegin(); it != byTarget.cend(); ++it) {
        PreparedClip::Text t{it.key(), Entry{{}, it.value().toLower()}, {}};
        for (Token &token : tokenize(it.value())) {
            t.entry.words.append(std::move(token.text));
            t.lengths.push_back(token.length);
        }
        clip.m_texts.push_back(std::move(t));
    }
    return clip;
}

void FuzzyIndex::update(PreparedClip prepared)
{
    std::size_t wordCount = 0;
    for (const PreparedClip::Text &t : prepared.m_texts)
        wordCount += t.lengths.size();
    ClipTexts clip;
    clip.texts.reserve(prepared.m_texts.size());
    clip.wordIds.reserve(wordCount);
    for (const PreparedClip::Text &t : prepared.m_texts) {
        const QString &lower = t.entry.text;
        TargetText text{t.target, {}, quint32(clip.wordIds.size()), quint32(t.lengths.size()), false};
        // UTF-8 keeps a well-formed text exactly in about half the bytes.
        text.wide = !QStringView(lower).isValidUtf16();
        text.text = text.wide ? QByteArray(reinterpret_cast<const char *>(lower.utf16()), lower.size() * 2)
                              : lower.toUtf8();
        for (qsizetype i = 0; i < t.entry.words.size(); ++i)
            clip.wordIds.push_back(intern(t.entry.words.at(i), t.lengths[std::size_t(i)]));
        clip.texts.push_back(std::move(text));
    }
    m_clips.emplace(prepared.m_id, std::move(clip));
}

void FuzzyIndex::remove(const QSet<QString> &ids)
{
    for (const QString &id : ids)
        m_clips.remove(id);
}

QSet<QString> FuzzyIndex::containing(const QString &query, const TextTarget &target) const
{
    const QString needle = query.trimmed().toLower();
    QSet<QString> ids;
    if (needle.isEmpty())
        return ids;
    const Needle search(needle);
    for (auto it = m_clips.cbegin(); it != m_clips.cend(); ++it) {
        const TargetText *text = it.value().find(target);
        if (text && text->contains(search))
            ids.insert(it.key());
    }
    return ids;
}

double FuzzyIndex::similarity(const Word &query, const Word &word, std::vector<int> scratch[3])
{
    if (query.text == word.text)
        return kEqualWordScore;
    if (word.text.startsWith(query.text))
        return kPrefixScore;
    if (query.length >= kInnerPartMinLength && word.text.contains(query.text))
        return kInnerPartScore;
    const int longer = std::max(query.length, word.length);
    const int gap = std::abs(query.length - word.length);
    if (longer == 0)
        return 0;
    if (longer < kLongWordLength ? gap > kShortWordLengthGap : gap > longer / 2)
        return 0;
    return 1.0 - double(osaDistance(query.scalars, word.scalars, scratch)) / double(longer);
}

template <typename Sink>
void FuzzyIndex::scoreEach(const QString &query, const TextTarget &target, Sink &&sink) const
{
    const QString whole = query.trimmed().toLower();
    if (whole.isEmpty())
        return;

    std::vector<Word> queryWords;
    for (Token &token : tokenize(whole)) {
        Word w{token.text, token.text.toStdU32String(), token.length};
        queryWords.push_back(std::move(w));
    }
    // The memo of this call: one row per query word, one cell per interned
    // word; NaN marks a pair not computed yet.
    const std::size_t wordCount = std::size_t(m_words.size());
    std::vector<double> memo(queryWords.size() * wordCount, std::nan(""));
    std::vector<int> scratch[3];
    const Needle search(whole);

    for (auto it = m_clips.cbegin(); it != m_clips.cend(); ++it) {
        const ClipTexts &clip = it.value();
        const TargetText *text = clip.find(target);
        if (!text)
            continue;
        if (text->contains(search)) {
            sink(it.key(), kWholeQueryScore);
            continue;
        }
        if (queryWords.empty())
            continue;
        double sum = 0;
        for (std::size_t q = 0; q < queryWords.size(); ++q) {
            double best = 0;
            double *row = memo.data() + q * wordCount;
            const qint32 *first = clip.wordIds.data() + text->firstWord;
            for (const qint32 *word = first; word != first + text->wordCount; ++word) {
                const qint32 wordId = *word;
                double &cell = row[wordId];
                if (std::isnan(cell))
                    cell = similarity(queryWords[q], m_words[wordId], scratch);
                best = std::max(best, cell);
                if (best == 1.0)
                    break;
            }
            sum += best;
        }
        sink(it.key(), sum / double(queryWords.size()));
    }
}

QHash<QString, double> FuzzyIndex::scores(const QString &query, const TextTarget &target) const
{
    QHash<QString, double> result;
    result.reserve(m_clips.size());
    scoreEach(query, target, [&](const QString &id, double score) { result.insert(id, score); });
    return result;
}

QHash<QString, double> FuzzyIndex::matches(const QString &query, const TextTarget &target, double threshold) const
{
    QHash<QString, double> result;
    // Room for every clip at once: a common word matches thousands, and
    // growing the table step by step rehashes it again and again.
    result.reserve(m_clips.size());
    scoreEach(query, target, [&](const QString &id, double score) {
        if (score >= threshold)
            result.insert(id, score);
    });
    return result;
}

std::optional<QHash<FilterNode::TextTarget, FuzzyIndex::Entry>> FuzzyIndex::entries(const QString &id) const
{
    const auto it = m_clips.constFind(id);
    if (it == m_clips.cend())
        return std::nullopt;
    QHash<TextTarget, Entry> map;
    const ClipTexts &clip = it.value();
    for (const TargetText &t : clip.texts) {
        Entry entry{{}, t.lowered()};
        entry.words.reserve(qsizetype(t.wordCount));
        for (quint32 i = 0; i < t.wordCount; ++i)
            entry.words.append(m_words[clip.wordIds[t.firstWord + i]].text);
        map.insert(t.target, std::move(entry));
    }
    return map;
}

bool operator==(const FuzzyIndex &a, const FuzzyIndex &b)
{
    if (a.m_clips.size() != b.m_clips.size())
        return false;
    for (auto it = a.m_clips.cbegin(); it != a.m_clips.cend(); ++it) {
        if (!b.m_clips.contains(it.key()) || a.entries(it.key()) != b.entries(it.key()))
            return false;
    }
    return true;
}

} // namespace frondel
