#pragma once
// FuzzyIndex: the in-memory word index behind fuzzy and "includes" text
// conditions. For every clip and text target it holds the lowercased target
// text and its distinct words; a query is scored against every clip that has
// a text for the asked target, without touching the database.
//
// Scoring: a target text that contains the whole query scores 1. Otherwise
// each query word takes its best similarity with the text's words (equal 1,
// prefix 0.95, inner part 0.85 for query words of 3+ characters, else
// 1 - edit distance / longer length, 0 past a length gap) and the clip
// scores their mean. Words are interned once per index, so a call memoises
// each (query word, text word) similarity in a flat table and compares a
// word shared by many clips once.
//
// A value type (copies are cheap and independent); no thread affinity of its
// own: the store keeps it on the GUI thread. tokens() and editDistance() are
// pure and serve the embedders and the Ask planner too.
#include "Models/FilterNode.h"
#include "Models/SemanticDocument.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace frondel {

class FuzzyIndex
{
public:
    using TextTarget = FilterNode::TextTarget;

    struct Entry
    {
        QStringList words; // tokens(text): distinct words in order of first occurrence
        QString text;      // the target text lowercased, not trimmed

        friend bool operator==(const Entry &a, const Entry &b) { return a.words == b.words && a.text == b.text; }
    };

    static constexpr double kWholeQueryScore = 1.0;
    static constexpr double kEqualWordScore = 1.0;
    static constexpr double kPrefixScore = 0.95;
    static constexpr double kInnerPartScore = 0.85;
    static constexpr int kInnerPartMinLength = 3;  // characters of the query word
    static constexpr int kLongWordLength = 4;      // from here the gap is half the longer length
    static constexpr int kShortWordLengthGap = 2;
    static constexpr int kMinWordLength = 2;       // shorter pieces are no words
    // What the browser passes to matches() for a fuzzy condition.
    static constexpr double kBrowserThreshold = 0.75;

    FuzzyIndex() = default;

    // One clip's texts split into words, ready to go into an index:
    // prepare() does the costly part (lowercasing, word breaking) on any
    // thread, and update(PreparedClip) only interns the words, so a batch
    // of clips made ready elsewhere goes in cheaply.
    class PreparedClip
    {
    public:
        const QString &id() const { return m_id; }

    private:
        friend class FuzzyIndex;
        struct Text
        {
            TextTarget target;
            Entry entry;
            std::vector<int> lengths; // entry.words' lengths in characters
        };
        QString m_id;
        std::vector<Text> m_texts;
    };

    static FuzzyIndex build(const QList<ClipDocument> &documents);
    // Replaces every entry of the clip with those of `document`.
    void update(const QString &id, const SemanticDocument &document);
    // Pure; any thread.
    static PreparedClip prepare(const QString &id, const SemanticDocument &document);
    // The same as update(clip.id(), document) for the document it was made
    // from.
    void update(PreparedClip clip);
    // Ids not in the index are ignored.
    void remove(const QSet<QString> &ids);
    // The same as remove(ids) for every reader, at the cost of a reference
    // to `ids`: their entries stay in the table, skipped by every lookup and
    // score, until compact() drops them. For the removal of a whole
    // library's clips on the GUI thread, where erasing a hundred thousand
    // entries one by one holds it for a tenth of a second. An update() of a
    // hidden clip shows it again with its new entries.
    void hide(const QSet<QString> &ids);
    bool hasHidden() const { return !m_hidden.isEmpty(); }
    // Drops the entries of the hidden clips from the table: what every
    // reader sees stays the same. The costly half of hide(), for a copy on
    // another thread.
    void compact();

    // Clips whose text for `target` contains the trimmed, lowercased query;
    // a blank query contains nothing.
    QSet<QString> containing(const QString &query, const TextTarget &target) const;
    // A score for every clip with a text for `target`, except that a query
    // without words (stop words, one-letter words) scores only clips that
    // contain it. Empty for a blank query.
    QHash<QString, double> scores(const QString &query, const TextTarget &target) const;
    // The scores at or above `threshold`. An index of kSplitScoringAt clips
    // or more is scored in parts on as many threads as the machine has
    // cores (at most kScoringParts), with the same result as one pass.
    QHash<QString, double> matches(const QString &query, const TextTarget &target, double threshold) const;
    static constexpr qsizetype kSplitScoringAt = 20000;
    static constexpr int kScoringParts = 4;

    // The entries of one clip; nothing when the clip is not indexed (an
    // indexed clip whose texts are all blank has an empty map).
    std::optional<QHash<TextTarget, Entry>> entries(const QString &id) const;
    // The clips indexed, hidden ones left out: one lookup per hidden clip
    // while there are any.
    qsizetype clipCount() const;
    // Whether the index holds no table and no hidden ids: nothing for a
    // holder to free.
    bool isBare() const { return m_clips.isEmpty() && m_hidden.isEmpty(); }
    // Whether a copy shares this index's tables: the next change here then
    // copies them all first (tens of milliseconds at 100,000 clips: the
    // clips' texts stay shared).
    bool isShared() const { return !m_clips.isEmpty() && !m_clips.isDetached(); }

    // The words of a text: lowercased (Unicode default mapping), maximal runs
    // of letter and number characters (grapheme clusters), at least two
    // characters long, no stop words, each once, in order.
    static QStringList tokens(const QString &text);
    // Optimal-string-alignment distance over Unicode scalars, case-sensitive.
    static int editDistance(const QString &a, const QString &b);

    friend bool operator==(const FuzzyIndex &a, const FuzzyIndex &b);

private:
    // An interned word: the text, its scalars (for the edit distance) and its
    // length in characters (grapheme clusters).
    struct Word
    {
        QString text;
        std::u32string scalars;
        int length = 0;
    };
    // A query text as the stored texts are searched for it.
    struct Needle;
    // One target's text of a clip, as its clip's block holds it: the
    // lowercased text (UTF-8, or UTF-16 code units when it is no well-formed
    // UTF-16 and UTF-8 could not keep it), and its words (Entry::words, as
    // indexes into m_words). Borrowed from the block: valid while the
    // ClipTexts it came from is.
    struct TargetText
    {
        const char *text = nullptr;
        qsizetype size = 0; // bytes
        const qint32 *words = nullptr;
        quint32 wordCount = 0;
        bool wide = false;

        QString lowered() const;
        bool contains(const Needle &needle) const;
    };
    // Every target's text of one clip and their words in one heap block
    // (laid out in FuzzyIndex.cpp): one allocation a clip, none for a clip
    // without texts. A block never changes once made; a copy of a ClipTexts
    // takes a reference to the same block, so detaching the index's table
    // copies no texts. The count is atomic: copies of the index are read
    // and dropped on other threads.
    class ClipTexts
    {
    public:
        // One target's text and the range of its words in the word ids
        // handed in along with it: what a block is made from.
        struct Source
        {
            TextTarget target;
            QByteArray text;
            bool wide = false;
            quint32 firstWord = 0;
            quint32 wordCount = 0;
        };

        ClipTexts() = default;
        ClipTexts(const std::vector<Source> &sources, const std::vector<qint32> &wordIds);
        ClipTexts(const ClipTexts &other) noexcept;
        ClipTexts(ClipTexts &&other) noexcept;
        ClipTexts &operator=(const ClipTexts &other) noexcept;
        ClipTexts &operator=(ClipTexts &&other) noexcept;
        ~ClipTexts();

        // The targets in the order of the sources the block was made from.
        quint32 count() const;
        TextTarget targetAt(quint32 i) const;
        TargetText textAt(quint32 i) const;
        // The text for `target`, if the clip has one.
        std::optional<TargetText> find(const TextTarget &target) const;

    private:
        struct Header;
        struct Slot;
        const Slot *table() const;
        TargetText textOf(const Slot &slot) const;
        void release() noexcept;

        Header *m_block = nullptr;
    };

    qint32 intern(const QString &text, int length);
    // One query as every clip is scored against it: its words, and the
    // memo of their similarities with the interned words, shared by the
    // parts of a split scoring.
    struct Query;
    // Calls sink(id, score) for every scored clip; with `parts`, for those
    // of part `part` alone (every parts-th clip of the table, from the
    // part-th).
    template <typename Sink>
    void scoreEach(const Query &query, const TextTarget &target, Sink &&sink, int part = 0, int parts = 1) const;
    static double similarity(const Word &query, const Word &word, std::vector<int> scratch[3]);

    // Implicitly shared, so a copy of the index costs three reference counts
    // until one side changes; the side that changes then copies the table,
    // taking a reference to each clip's block.
    QHash<QString, ClipTexts> m_clips;
    // Clips hide() took out whose entries may still be in m_clips: every
    // reader skips them. Shared with the caller's set until changed.
    QSet<QString> m_hidden;
    // Grows only: a word of a removed clip stays until the next build().
    QHash<QString, qint32> m_wordIds;
    QList<Word> m_words;
};

} // namespace frondel
