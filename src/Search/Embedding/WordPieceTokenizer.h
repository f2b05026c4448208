#pragma once
// The WordPiece tokenizer of uncased BERT-family models: a basic pass that
// lowercases, strips accents and splits on white space, punctuation and
// symbols, then a greedy longest-match split of each word into vocabulary
// pieces ("##" marks a piece that continues a word), framed by [CLS] and
// [SEP] and padded to the model's length.
//
// A plain value, immutable once built; any thread may encode with it.
// Vocabulary lookups compare by Unicode canonical equivalence: tokens are
// kept in composed form (NFC) and a piece is composed before lookup.
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace frondel {

class WordPieceTokenizer
{
public:
    // Ids used when the vocabulary lacks the special token.
    static constexpr qint32 kDefaultUnknownID = 100;
    static constexpr qint32 kDefaultClassID = 101;
    static constexpr qint32 kDefaultSeparatorID = 102;
    static constexpr qint32 kDefaultPaddingID = 0;
    // Longer words become one unknown piece.
    static constexpr int kMaxWordScalars = 100;

    struct Encoding
    {
        std::vector<qint32> ids;
        std::vector<qint32> mask; // 1 for real tokens, 0 for padding
    };

    // The tokens in id order: token k has id k. Empty entries define no
    // token but keep their id; when a token repeats, the later id wins.
    explicit WordPieceTokenizer(const QStringList &vocabulary);

    // Reads a vocabulary file: UTF-8, one token per line (lines split on
    // line feeds and trimmed, so CR LF files work). Throws EmbedderError
    // (FileUnreadable) when the file cannot be read or is not UTF-8.
    static WordPieceTokenizer fromFile(const QString &path);

    // The words and punctuation marks of `text` after the basic pass.
    static QStringList basicTokens(const QString &text);

    // Exactly `length` ids and mask entries: [CLS], at most length - 2
    // pieces, [SEP], then padding. Never fails: unknown words become
    // [UNK], long texts are cut (also inside a word).
    Encoding encode(const QString &text, int length) const;

    std::optional<qint32> id(const QString &token) const;
    qint32 unknownID() const { return m_unknownID; }
    qint32 classID() const { return m_classID; }
    qint32 separatorID() const { return m_separatorID; }
    qint32 paddingID() const { return m_paddingID; }

private:
    std::optional<qint32> lookup(bool continuation, const char32_t *piece, std::size_t length) const;
    void appendPieces(const std::u32string &word, std::vector<qint32> &pieces) const;

    std::unordered_map<std::string, qint32> m_ids; // NFC UTF-8 token -> id
    qint32 m_unknownID = kDefaultUnknownID;
    qint32 m_classID = kDefaultClassID;
    qint32 m_separatorID = kDefaultSeparatorID;
    qint32 m_paddingID = kDefaultPaddingID;
    // The longest token in decomposed scalars: no longer piece can match, so
    // the greedy search starts there instead of at the word's length.
    std::size_t m_longestToken = 0;
};

} // namespace frondel
