#include "Search/FuzzyIndex.h"

#include "Support/InParts.h"
#include "Support/SharedSets.h"

#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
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
        return QString(reinterpret_cast<const QChar *>(text), size / 2);
    return QString::fromUtf8(QByteArrayView(text, size));
}

// A well-formed needle is found in a well-formed text's UTF-8 exactly where
// it is found in its UTF-16: both spell the same scalars, and neither lets a
// match start or end inside a character.
bool FuzzyIndex::TargetText::contains(const Needle &needle) const
{
    if (wide)
        return QStringView(reinterpret_cast<const QChar *>(text), size / 2).contains(needle.text);
    if (!needle.wellFormed)
        return QString::fromUtf8(QByteArrayView(text, size)).contains(needle.text);
    return QByteArrayView(text, size).contains(QByteArrayView(needle.utf8));
}

// A clip's block, from its start (operator new aligns it for any type):
//   Header                the reference count, the number of targets and
//                         of word ids
//   Slot[targetCount]     each target's kind and field id, where its text
//                         lies in the text bytes and its words in the word
//                         ids, and whether the text is UTF-16
//   qint32[wordCount]     the word ids
//   char[]                the text bytes; a UTF-16 text starts at an even
//                         offset
// Every part but the last is a multiple of 4 bytes long, so each starts
// aligned for what it holds. A target whose text (or run of word ids) is
// already in the block points into it instead of taking room of its own:
// the prose joins the name, the description and the highlights, so the
// name and the description usually cost their slot alone. Offsets are
// 32-bit: a clip's texts take less than 4 GiB together (SQLite keeps each
// value under 1 GB).
struct FuzzyIndex::ClipTexts::Header
{
    std::atomic<quint32> ref;
    quint32 targetCount;
    quint32 wordCount;
};

struct FuzzyIndex::ClipTexts::Slot
{
    // The field id in two halves, so that the table needs no more than
    // 4-byte alignment (and no padding to 8); 0 for a kind other than Field.
    quint32 fieldId[2];
    quint32 textOffset; // in the text bytes
    quint32 textSize;   // bytes
    quint32 firstWord;  // in the word ids
    quint32 wordCount;
    quint8 kind;        // TextTarget::Kind
    bool wide;

    qint64 field() const
    {
        qint64 id;
        std::memcpy(&id, fieldId, sizeof id);
        return id;
    }
};

FuzzyIndex::ClipTexts::ClipTexts(const std::vector<Source> &sources, const std::vector<qint32> &wordIds)
{
    // Each part ends where the next may start: see the layout above.
    static_assert(alignof(Header) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    static_assert(sizeof(Header) % alignof(Slot) == 0 && sizeof(Slot) % alignof(qint32) == 0);
    static_assert(sizeof(qint32) % alignof(char16_t) == 0);
    if (sources.empty())
        return;
    // Where each target's text and words go: into the room of an earlier
    // target that holds the same bytes or the same run of word ids, else
    // after everything laid out so far.
    const std::size_t count = sources.size();
    QVarLengthArray<Slot, 8> placed(qsizetype(count), Slot{});
    QVarLengthArray<bool, 8> ownText(qsizetype(count), false);
    QVarLengthArray<bool, 8> ownWords(qsizetype(count), false);
    std::size_t textEnd = 0;
    std::size_t wordEnd = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Source &source = sources[i];
        Slot &slot = placed[qsizetype(i)];
        const qint64 fieldId = source.target.fieldId();
        std::memcpy(slot.fieldId, &fieldId, sizeof fieldId);
        slot.kind = quint8(source.target.kind());
        slot.wide = source.wide;
        slot.textSize = quint32(source.text.size());
        slot.wordCount = source.wordCount;

        bool found = false;
        for (std::size_t j = 0; j < i && !source.wide && !found; ++j) {
            if (!ownText[qsizetype(j)])
                continue;
            const qsizetype at = sources[j].text.indexOf(source.text);
            if (at >= 0) {
                slot.textOffset = placed[qsizetype(j)].textOffset + quint32(at);
                found = true;
            }
        }
        if (!found) {
            if (source.wide)
                textEnd += textEnd % 2;
            slot.textOffset = quint32(textEnd);
            textEnd += std::size_t(source.text.size());
            ownText[qsizetype(i)] = true;
        }

        const qint32 *words = wordIds.data() + source.firstWord;
        found = source.wordCount == 0;
        for (std::size_t j = 0; j < i && !found; ++j) {
            if (!ownWords[qsizetype(j)])
                continue;
            const qint32 *run = wordIds.data() + sources[j].firstWord;
            const qint32 *runEnd = run + sources[j].wordCount;
            const qint32 *at = std::search(run, runEnd, words, words + source.wordCount);
            if (at != runEnd) {
                slot.firstWord = placed[qsizetype(j)].firstWord + quint32(at - run);
                found = true;
            }
        }
        if (!found) {
            slot.firstWord = quint32(wordEnd);
            wordEnd += source.wordCount;
            ownWords[qsizetype(i)] = true;
        }
    }
    Q_ASSERT(textEnd <= std::numeric_limits<quint32>::max() && wordEnd <= std::numeric_limits<quint32>::max());

    const std::size_t slotBytes = count * sizeof(Slot);
    const std::size_t wordBytes = wordEnd * sizeof(qint32);
    char *block = static_cast<char *>(::operator new(sizeof(Header) + slotBytes + wordBytes + textEnd));
    m_block = new (block) Header{{1}, quint32(count), quint32(wordEnd)};
    char *const slotStart = block + sizeof(Header);
    char *const wordStart = slotStart + slotBytes;
    char *const textStart = wordStart + wordBytes;
    std::memcpy(slotStart, placed.constData(), slotBytes);
    // The padding before a UTF-16 text: zeroed, so a block's bytes are all
    // defined.
    std::memset(textStart, 0, textEnd);
    for (std::size_t i = 0; i < count; ++i) {
        const Source &source = sources[i];
        const Slot &slot = placed[qsizetype(i)];
        if (ownWords[qsizetype(i)])
            std::memcpy(wordStart + std::size_t(slot.firstWord) * sizeof(qint32),
                        wordIds.data() + source.firstWord, std::size_t(source.wordCount) * sizeof(qint32));
        if (ownText[qsizetype(i)])
            std::memcpy(textStart + slot.textOffset, source.text.constData(), std::size_t(source.text.size()));
    }
}

FuzzyIndex::ClipTexts::ClipTexts(const ClipTexts &other) noexcept : m_block(other.m_block)
{
    if (m_block)
        m_block->ref.fetch_add(1, std::memory_order_relaxed);
}

FuzzyIndex::ClipTexts::ClipTexts(ClipTexts &&other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}

FuzzyIndex::ClipTexts &FuzzyIndex::ClipTexts::operator=(const ClipTexts &other) noexcept
{
    ClipTexts copy(other);
    std::swap(m_block, copy.m_block);
    return *this;
}

FuzzyIndex::ClipTexts &FuzzyIndex::ClipTexts::operator=(ClipTexts &&other) noexcept
{
    ClipTexts taken(std::move(other));
    std::swap(m_block, taken.m_block);
    return *this;
}

FuzzyIndex::ClipTexts::~ClipTexts() { release(); }

void FuzzyIndex::ClipTexts::release() noexcept
{
    // The last holder frees the block; acquire-release so that it sees
    // every other holder done with it.
    if (m_block && m_block->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        m_block->~Header();
        ::operator delete(m_block);
    }
    m_block = nullptr;
}

quint32 FuzzyIndex::ClipTexts::count() const { return m_block ? m_block->targetCount : 0; }

const FuzzyIndex::ClipTexts::Slot *FuzzyIndex::ClipTexts::table() const
{
    return reinterpret_cast<const Slot *>(reinterpret_cast<const char *>(m_block) + sizeof(Header));
}

FuzzyIndex::TargetText FuzzyIndex::ClipTexts::textOf(const Slot &slot) const
{
    const qint32 *words = reinterpret_cast<const qint32 *>(table() + m_block->targetCount);
    const char *text = reinterpret_cast<const char *>(words + m_block->wordCount);
    return TargetText{text + slot.textOffset, qsizetype(slot.textSize), words + slot.firstWord, slot.wordCount,
                      slot.wide};
}

FilterNode::TextTarget FuzzyIndex::ClipTexts::targetAt(quint32 i) const
{
    const Slot &slot = table()[i];
    switch (TextTarget::Kind(slot.kind)) {
    case TextTarget::Kind::Prose:
        return TextTarget::prose();
    case TextTarget::Kind::Name:
        return TextTarget::name();
    case TextTarget::Kind::Description:
        return TextTarget::description();
    case TextTarget::Kind::Field:
        break;
    }
    return TextTarget::field(slot.field());
}

FuzzyIndex::TargetText FuzzyIndex::ClipTexts::textAt(quint32 i) const { return textOf(table()[i]); }

std::optional<FuzzyIndex::TargetText> FuzzyIndex::ClipTexts::find(const TextTarget &target) const
{
    if (!m_block)
        return std::nullopt;
    const quint8 kind = quint8(target.kind());
    const qint64 fieldId = target.fieldId();
    const Slot *slot = table();
    for (const Slot *end = slot + m_block->targetCount; slot != end; ++slot) {
        if (slot->kind == kind && slot->field() == fieldId)
            return textOf(*slot);
    }
    return std::nullopt;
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
    std::vector<ClipTexts::Source> sources;
    std::vector<qint32> wordIds;
    sources.reserve(prepared.m_texts.size());
    wordIds.reserve(wordCount);
    for (const PreparedClip::Text &t : prepared.m_texts) {
        const QString &lower = t.entry.text;
        ClipTexts::Source source{t.target, {}, false, quint32(wordIds.size()), quint32(t.lengths.size())};
        // UTF-8 keeps a well-formed text exactly in about half the bytes.
        source.wide = !QStringView(lower).isValidUtf16();
        source.text = source.wide ? QByteArray(reinterpret_cast<const char *>(lower.utf16()), lower.size() * 2)
                                  : lower.toUtf8();
        for (qsizetype i = 0; i < t.entry.words.size(); ++i)
            wordIds.push_back(intern(t.entry.words.at(i), t.lengths[std::size_t(i)]));
        sources.push_back(std::move(source));
    }
    // Looked up first: removing from a set shared with a caller copies it,
    // found or not.
    if (m_hidden.contains(prepared.m_id))
        m_hidden.remove(prepared.m_id);
    m_clips.emplace(std::move(prepared.m_id), ClipTexts(sources, wordIds));
}

void FuzzyIndex::remove(const QSet<QString> &ids)
{
    for (const QString &id : ids)
        m_clips.remove(id);
}

void FuzzyIndex::hide(const QSet<QString> &ids)
{
    uniteShared(m_hidden, ids);
}

void FuzzyIndex::compact()
{
    if (m_hidden.isEmpty())
        return;
    if (m_hidden.size() * 2 >= m_clips.size()) {
        // Most of the table goes (a whole library trashed): the clips that
        // stay make a new table, and the old one goes with its last holder.
        QHash<QString, ClipTexts> kept;
        for (auto it = m_clips.cbegin(); it != m_clips.cend(); ++it) {
            if (!m_hidden.contains(it.key()))
                kept.insert(it.key(), it.value());
        }
        m_clips = std::move(kept);
    } else {
        for (const QString &id : std::as_const(m_hidden))
            m_clips.remove(id);
    }
    m_hidden = QSet<QString>();
}

qsizetype FuzzyIndex::clipCount() const
{
    qsizetype count = m_clips.size();
    for (const QString &id : m_hidden) {
        if (m_clips.contains(id))
            --count;
    }
    return count;
}

QSet<QString> FuzzyIndex::containing(const QString &query, const TextTarget &target) const
{
    const QString needle = query.trimmed().toLower();
    QSet<QString> ids;
    if (needle.isEmpty())
        return ids;
    const Needle search(needle);
    const bool hidden = !m_hidden.isEmpty();
    for (auto it = m_clips.cbegin(); it != m_clips.cend(); ++it) {
        if (hidden && m_hidden.contains(it.key()))
            continue;
        const std::optional<TargetText> text = it.value().find(target);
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

struct FuzzyIndex::Query
{
    Query(const QString &query, qsizetype words) : whole(query.trimmed().toLower()), search(whole)
    {
        if (whole.isEmpty())
            return;
        for (Token &token : tokenize(whole))
            queryWords.push_back(Word{token.text, token.text.toStdU32String(), token.length});
        wordCount = std::size_t(words);
        // One row per query word, one cell per interned word; NaN marks a
        // pair not computed yet. The parts of a split scoring share it: two
        // of them may compute the same pair, and store the same value.
        const std::size_t cells = queryWords.size() * wordCount;
        memo = std::make_unique<std::atomic<double>[]>(cells);
        for (std::size_t i = 0; i < cells; ++i)
            memo[i].store(std::nan(""), std::memory_order_relaxed);
    }

    QString whole;
    Needle search;
    std::vector<Word> queryWords;
    std::size_t wordCount = 0;
    std::unique_ptr<std::atomic<double>[]> memo;
};

template <typename Sink>
void FuzzyIndex::scoreEach(const Query &query, const TextTarget &target, Sink &&sink, int part, int parts) const
{
    if (query.whole.isEmpty())
        return;
    const std::vector<Word> &queryWords = query.queryWords;
    std::vector<int> scratch[3];
    int turn = 0;
    const bool hidden = !m_hidden.isEmpty();
    for (auto it = m_clips.cbegin(); it != m_clips.cend(); ++it) {
        if (parts > 1) {
            const bool mine = turn == part;
            turn = turn + 1 == parts ? 0 : turn + 1;
            if (!mine)
                continue;
        }
        if (hidden && m_hidden.contains(it.key()))
            continue;
        const std::optional<TargetText> text = it.value().find(target);
        if (!text)
            continue;
        if (text->contains(query.search)) {
            sink(it.key(), kWholeQueryScore);
            continue;
        }
        if (queryWords.empty())
            continue;
        double sum = 0;
        for (std::size_t q = 0; q < queryWords.size(); ++q) {
            double best = 0;
            std::atomic<double> *row = query.memo.get() + q * query.wordCount;
            const qint32 *first = text->words;
            for (const qint32 *word = first; word != first + text->wordCount; ++word) {
                const qint32 wordId = *word;
                double cell = row[wordId].load(std::memory_order_relaxed);
                if (std::isnan(cell)) {
                    cell = similarity(queryWords[q], m_words[wordId], scratch);
                    row[wordId].store(cell, std::memory_order_relaxed);
                }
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
    scoreEach(Query(query, m_words.size()), target, [&](const QString &id, double score) { result.insert(id, score); });
    return result;
}

QHash<QString, double> FuzzyIndex::matches(const QString &query, const TextTarget &target, double threshold) const
{
    const Query scored(query, m_words.size());
    QHash<QString, double> result;
    const int parts = partsFor(m_clips.size(), kSplitScoringAt, kScoringParts);
    if (parts == 1) {
        // Room for every clip at once: a common word matches thousands, and
        // growing the table step by step rehashes it again and again.
        result.reserve(m_clips.size());
        scoreEach(scored, target, [&](const QString &id, double score) {
            if (score >= threshold)
                result.insert(id, score);
        });
        return result;
    }
    // Each part keeps its matches (the table's own keys, which outlive
    // this call), and they go into one table here once all are in.
    using Found = std::vector<std::pair<const QString *, double>>;
    const auto scorePart = [&](int part) {
        Found found;
        scoreEach(
            scored, target,
            [&](const QString &id, double score) {
                if (score >= threshold)
                    found.emplace_back(&id, score);
            },
            part, parts);
        return found;
    };
    const std::vector<Found> found = inParts(parts, scorePart);
    std::size_t total = 0;
    for (const Found &each : found)
        total += each.size();
    result.reserve(qsizetype(total));
    for (const Found &each : found) {
        for (const auto &[id, score] : each)
            result.insert(*id, score);
    }
    return result;
}

std::optional<QHash<FilterNode::TextTarget, FuzzyIndex::Entry>> FuzzyIndex::entries(const QString &id) const
{
    const auto it = m_clips.constFind(id);
    if (it == m_clips.cend() || m_hidden.contains(id))
        return std::nullopt;
    QHash<TextTarget, Entry> map;
    const ClipTexts &clip = it.value();
    for (quint32 i = 0; i < clip.count(); ++i) {
        const TargetText t = clip.textAt(i);
        Entry entry{{}, t.lowered()};
        entry.words.reserve(qsizetype(t.wordCount));
        for (quint32 w = 0; w < t.wordCount; ++w)
            entry.words.append(m_words[t.words[w]].text);
        map.insert(clip.targetAt(i), std::move(entry));
    }
    return map;
}

bool operator==(const FuzzyIndex &a, const FuzzyIndex &b)
{
    // What a reader sees: hidden clips are none of it.
    if (a.clipCount() != b.clipCount())
        return false;
    for (auto it = a.m_clips.cbegin(); it != a.m_clips.cend(); ++it) {
        if (!a.m_hidden.contains(it.key()) && a.entries(it.key()) != b.entries(it.key()))
            return false;
    }
    return true;
}

} // namespace frondel
