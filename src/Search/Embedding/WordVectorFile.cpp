/*
 * Parses word vectors from text, writes them in a binary form and maps that form back for lookups.
 * At build time convert() runs parseText() and write(), stamping the result with the text's size
 * and fingerprint. At run time open() compares that stamp with the present text file and checks
 * the whole layout before it hands out an object; find() relies on those checks and does no bounds
 * tests of its own. Problems in parsing or writing throw, while open() answers null so that the
 * caller can fall back to the text.
 */
#include "Search/Embedding/WordVectorFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <sys/mman.h>

namespace frondel {

namespace {

// Reads one whitespace-separated field starting at `p`; advances `p` past it.
std::string_view nextField(const char *&p, const char *end)
{
    // Line feeds are not skipped, so a field never comes from the next line: at the end of a line
    // the result is empty. A carriage return counts as blank, which lets CR LF files parse.
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
        ++p;
    const char *start = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
        ++p;
    return std::string_view(start, std::size_t(p - start));
}

// Moves past the next line feed, or to `end` when the last line has none.
void skipLine(const char *&p, const char *end)
{
    while (p < end && *p != '\n')
        ++p;
    if (p < end)
        ++p;
}

[[noreturn]] void fail(const QString &why) { throw WordVectorFileError(why); }

// Header field offsets (see the layout in the header).
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kDimensionAt = 12;
constexpr std::size_t kCountAt = 16;
constexpr std::size_t kTextSizeAt = 24;
constexpr std::size_t kFingerprintAt = 32;
constexpr std::size_t kWordsSizeAt = 40;
constexpr std::size_t kEntrySize = 8; // u32 offset, u32 length

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Takes the running hash, so successive calls give the same result as one call over the joined
// data.
std::uint64_t fnv1a(std::uint64_t hash, const char *data, qint64 size)
{
    for (qint64 i = 0; i < size; ++i) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
        // sign-extended and change the upper bits of the hash.
        hash ^= std::uint8_t(data[i]);
        hash *= kFnvPrime;
    }
    return hash;
}

// The type of `value` decides how many bytes are written, so callers cast to the exact width the
// layout gives.
template <typename T>
void appendLittleEndian(QByteArray &out, T value)
{
    const T le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), sizeof le);
}

} // namespace

// The stored number is an index into `values`, not a row number: with dimension 3, the third
// line's word has 6. The pointer holds until `values` changes.
const float *WordVectorTable::find(const std::string &word) const
{
    const auto it = rows.find(word);
    return it == rows.end() ? nullptr : values.data() + it->second;
}

// Walks the text once with a single cursor: two header fields, then a word and exactly d numbers
// for each line. Any fault throws, so a partly filled table is not returned.
WordVectorTable WordVectorTable::parseText(std::string_view text, int dimension)
{
    const char *p = text.data();
    const char *end = p + text.size();

    WordVectorTable table;
    std::size_t count = 0;
    int headerDimension = 0;
    const std::string_view countText = nextField(p, end);
    const std::string_view dimensionText = nextField(p, end);
    if (std::from_chars(countText.data(), countText.data() + countText.size(), count).ec != std::errc() ||
        std::from_chars(dimensionText.data(), dimensionText.data() + dimensionText.size(), headerDimension).ec !=
            std::errc() ||
        (dimension > 0 && headerDimension != dimension))
        fail(QStringLiteral("the header does not match the model id"));
    if (headerDimension <= 0)
        fail(QStringLiteral("a header without a dimension"));
    table.dimension = headerDimension;
    const std::size_t d = std::size_t(headerDimension);
    skipLine(p, end);

    table.rows.reserve(count);
    table.values.reserve(count * d);
    while (p < end) {
        const std::string_view word = nextField(p, end);
        // Blank lines are passed over, including one at the end of the file.
        if (word.empty()) {
            skipLine(p, end);
            continue;
        }
        const std::size_t row = table.values.size();
        for (std::size_t i = 0; i < d; ++i) {
            const std::string_view field = nextField(p, end);
            float value = 0;
            const auto parsed = std::from_chars(field.data(), field.data() + field.size(), value);
            // An empty field means the line has too few numbers; comparing parsed.ptr with the
            // field's end refuses trailing characters, as in "0.5x".
            if (field.empty() || parsed.ec != std::errc() || parsed.ptr != field.data() + field.size())
                fail(QStringLiteral("a malformed line for “%1”").arg(QString::fromUtf8(word.data(), qsizetype(word.size()))));
            table.values.push_back(value);
        }
        if (!nextField(p, end).empty())
            fail(QStringLiteral("a line longer than the dimension"));
        skipLine(p, end);
        // The values of a repeated word stay in `values` with no row pointing to them; write()
        // leaves them out because it goes through `rows`.
        table.rows.emplace(std::string(word), row); // a repeated word keeps its first line
    }
    if (table.rows.empty())
        fail(QStringLiteral("no word vectors"));
    return table;
}

QString WordVectorFile::binaryPathFor(const QString &textPath)
{
    static const QString vec = QStringLiteral(".vec");
    if (textPath.endsWith(vec))
        return textPath.chopped(vec.size()) + QStringLiteral(".bin");
    return textPath + QStringLiteral(".bin");
}

// write() stores this number and open() computes it again, so a change to the blocks, their
// spacing or the hashing makes existing binary files count as out of date.
std::optional<std::uint64_t> WordVectorFile::textFingerprint(const QString &path)
{
    constexpr qint64 kBlock = 4096;
    constexpr qint64 kBlocks = 16;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    std::uint64_t hash = kFnvOffset;
    // The size is hashed in a fixed byte order, so the result does not depend on the machine.
    const quint64 sizeLE = qToLittleEndian(quint64(size));
    hash = fnv1a(hash, reinterpret_cast<const char *>(&sizeLE), sizeof sizeLE);
    if (size <= kBlock * kBlocks) {
        const QByteArray all = file.readAll();
        if (all.size() != size)
            return std::nullopt;
        return fnv1a(hash, all.constData(), all.size());
    }
    char block[kBlock];
    for (qint64 i = 0; i < kBlocks; ++i) {
        // Block 0 starts at 0 and block 15 at size - kBlock, so both ends are covered. For a file
        // of 69632 bytes block 1 starts at 65536 / 15 = 4369, leaving 273 bytes after block 0
        // unread; a change confined to such a gap at equal size goes unnoticed.
        if (!file.seek((size - kBlock) * i / (kBlocks - 1)) || file.read(block, kBlock) != kBlock)
            return std::nullopt;
        hash = fnv1a(hash, block, kBlock);
    }
    return hash;
}

void WordVectorFile::write(const WordVectorTable &table, std::uint64_t textSize, std::uint64_t textFingerprint,
                           const QString &path)
{
    // The views point into the keys of table.rows, so the table must stay unchanged while they are
    // in use.
    std::vector<std::pair<std::string_view, std::size_t>> words; // word, first value's index
    words.reserve(table.rows.size());
    std::uint64_t wordsSize = 0;
    for (const auto &[word, row] : table.rows) {
        words.emplace_back(word, row);
        wordsSize += word.size();
    }
    // The map has no useful order, and find() needs ascending words. Keys are unique, so the index
    // in the pair never decides a comparison.
    std::sort(words.begin(), words.end());
    // Offsets into the blob are stored in 32 bits, hence the limit on its size.
    if (words.empty() || table.dimension <= 0 || wordsSize > std::numeric_limits<std::uint32_t>::max())
        fail(QStringLiteral("no words, or too many to index"));

    QByteArray header;
    header.append(kMagic, sizeof kMagic);
    appendLittleEndian(header, quint32(kVersion));
    appendLittleEndian(header, quint32(table.dimension));
    appendLittleEndian(header, quint64(words.size()));
    appendLittleEndian(header, quint64(textSize));
    appendLittleEndian(header, quint64(textFingerprint));
    appendLittleEndian(header, quint64(wordsSize));
    // The fields above take 48 bytes; zeros fill the rest up to kHeaderSize, where the vectors
    // start.
    header.append(QByteArray(qsizetype(kHeaderSize) - header.size(), '\0'));

    const std::size_t d = std::size_t(table.dimension);
    QByteArray vectors;
    vectors.reserve(qsizetype(words.size() * d * sizeof(float)));
    QByteArray entries;
    QByteArray blob;
    quint32 offset = 0;
    // One pass fills all three parts in the same order, which ties row i, entry i and word i
    // together. The words "a", "cat" and "dog" give the entries (0, 1), (1, 3) and (4, 3).
    for (const auto &[word, row] : words) {
        // The bits are copied as an integer, so each float keeps its exact pattern.
        for (std::size_t i = 0; i < d; ++i)
            appendLittleEndian(vectors, std::bit_cast<quint32>(table.values[row + i]));
        appendLittleEndian(entries, offset);
        appendLittleEndian(entries, quint32(word.size()));
        blob.append(word.data(), qsizetype(word.size()));
        offset += quint32(word.size());
    }

    // Nothing appears at `path` until commit(); if an error is thrown before that, the temporary
    // file is discarded.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        fail(out.errorString());
    for (const QByteArray *part : {&header, &vectors, &entries, &blob}) {
        if (out.write(*part) != part->size())
            fail(out.errorString());
    }
    if (!out.commit())
        fail(out.errorString());
}

void WordVectorFile::convert(const QString &textPath, const QString &binaryPath)
{
    // Puts the path in front of the cause, because parseText() and write() do not say which file
    // they were working on.
    auto failWith = [](const QString &path, const QString &why) {
        throw WordVectorFileError(path + QStringLiteral(": ") + why);
    };
    QFile file(textPath);
    if (!file.open(QIODevice::ReadOnly))
        failWith(textPath, file.errorString());
    const QByteArray bytes = file.readAll();
    const std::optional<std::uint64_t> fingerprint = textFingerprint(textPath);
    // Catches a short read, which would otherwise be converted as if it were the whole text.
    if (!fingerprint || qint64(bytes.size()) != file.size())
        failWith(textPath, QStringLiteral("could not read it whole"));
    WordVectorTable table;
    try {
        // No dimension is passed, so the one in the header is accepted; open() later compares it
        // with the dimension its caller expects.
        table = WordVectorTable::parseText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const WordVectorFileError &e) {
        failWith(textPath, e.description());
    }
    try {
        write(table, std::uint64_t(bytes.size()), *fingerprint, binaryPath);
    } catch (const WordVectorFileError &e) {
        failWith(binaryPath, e.description());
    }
}

// The checks run so that each makes the next one possible: length before header, header before
// part sizes, part sizes before the word table. The members are set once the stamp matches, and
// the table is checked through them.
std::unique_ptr<WordVectorFile> WordVectorFile::open(const QString &binaryPath, const QString &textPath,
                                                     int dimension)
{
    // The vectors are used in place as floats.
    if constexpr (std::endian::native != std::endian::little)
        return nullptr;
    if (dimension <= 0)
        return nullptr;

    // Every early return below destroys this object, and with it the QFile and its mapping.
    std::unique_ptr<WordVectorFile> file(new WordVectorFile);
    file->m_file.setFileName(binaryPath);
    if (!file->m_file.open(QIODevice::ReadOnly))
        return nullptr;
    const qint64 size = file->m_file.size();
    // A shorter file could not hold the header fields read below.
    if (size < qint64(kHeaderSize))
        return nullptr;
    const uchar *data = file->m_file.map(0, size);
    if (!data)
        return nullptr;
    // From here on every read stays inside [data, data + size): the header
    // first, then the parts whose sizes it gives, checked against `size`.
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0 ||
        qFromLittleEndian<quint32>(data + kVersionAt) != kVersion ||
        qFromLittleEndian<quint32>(data + kDimensionAt) != quint32(dimension))
        return nullptr;
    const std::uint64_t count = qFromLittleEndian<quint64>(data + kCountAt);
    const std::uint64_t wordsSize = qFromLittleEndian<quint64>(data + kWordsSizeAt);
    const std::uint64_t rowBytes = std::uint64_t(dimension) * sizeof(float);
    const std::uint64_t rest = std::uint64_t(size) - kHeaderSize;
    // Dividing first bounds the count, so the product on the next line cannot overflow. With
    // dimension 2 and three words of 4 bytes in all, rest must be 3 * (8 + 8) + 4 = 52. Equality
    // is required, so extra bytes at the end are refused as well.
    if (count == 0 || count > rest / (rowBytes + kEntrySize) ||
        wordsSize != rest - count * (rowBytes + kEntrySize) || wordsSize > std::numeric_limits<std::uint32_t>::max())
        return nullptr;

    // Written from the text file as it is now?
    const QFileInfo text(textPath);
    // The size costs no reading of the text, so it is compared before the fingerprint.
    if (!text.isFile() || std::uint64_t(text.size()) != qFromLittleEndian<quint64>(data + kTextSizeAt))
        return nullptr;
    const std::optional<std::uint64_t> fingerprint = textFingerprint(textPath);
    if (!fingerprint || *fingerprint != qFromLittleEndian<quint64>(data + kFingerprintAt))
        return nullptr;

    file->m_data = data;
    file->m_dimension = dimension;
    file->m_count = std::size_t(count);
    // The mapping starts on a page boundary and the header is 64 bytes long, so the floats are
    // correctly aligned for use in place.
    file->m_vectors = reinterpret_cast<const float *>(data + kHeaderSize);
    file->m_table = data + kHeaderSize + count * rowBytes;
    file->m_words = reinterpret_cast<const char *>(file->m_table + count * kEntrySize);

    // Every entry inside the blob, not empty, and the words strictly
    // ascending, so find()'s binary search reads only inside the mapping and
    // finds what is there.
    std::string_view previous;
    for (std::size_t i = 0; i < file->m_count; ++i) {
        const uchar *entry = file->m_table + i * kEntrySize;
        // Widened to 64 bits so that offset + length cannot wrap around and pass the test.
        const std::uint64_t offset = qFromLittleEndian<quint32>(entry);
        const std::uint64_t length = qFromLittleEndian<quint32>(entry + 4);
        if (length == 0 || offset + length > wordsSize)
            return nullptr;
        // wordAt() may be called only now that this entry is known to lie inside the blob.
        const std::string_view word = file->wordAt(i);
        // Equal neighbours are refused too, so a word has just one row. The first word has nothing
        // to be compared with.
        if (i > 0 && !(previous < word))
            return nullptr;
        previous = word;
    }

    // Lookups land on scattered rows: read only the page asked for, not the
    // pages around it.
    posix_madvise(const_cast<uchar *>(data), std::size_t(kHeaderSize + count * rowBytes), POSIX_MADV_RANDOM);
    return file;
}

WordVectorFile::~WordVectorFile() = default;

// Does no checking: i must be below m_count. The view points into the mapping and is valid as long
// as this object.
std::string_view WordVectorFile::wordAt(std::size_t i) const
{
    const uchar *entry = m_table + i * kEntrySize;
    return std::string_view(m_words + qFromLittleEndian<quint32>(entry), qFromLittleEndian<quint32>(entry + 4));
}

// Searches the half-open range [low, high). Among "a", "cat" and "dog", looking for "bird" tries
// "cat" and sets high to 1, then tries "a" and sets low to 1; the range is empty and the result is
// null.
const float *WordVectorFile::find(std::string_view word) const
{
    std::size_t low = 0;
    std::size_t high = m_count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const int order = wordAt(middle).compare(word);
        // The entry's position is also its row number, so a match at 1 with dimension 100 starts
        // at float 100.
        if (order == 0)
            return m_vectors + middle * std::size_t(m_dimension);
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

} // namespace frondel
