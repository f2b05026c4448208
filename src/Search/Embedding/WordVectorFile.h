#pragma once
// The word vectors in their two forms, and the one parser between them.
//
// WordVectorTable is the fastText text file ("count dimension" header line,
// then "word v1 ... vd" per line) parsed onto the heap: the form the
// embedder falls back to, and what the build converts from.
//
// WordVectorFile is the binary form the build writes beside the text file
// (WordVectors.bin beside WordVectors.vec). The embedder maps it read-only
// and looks words up by binary search, so it holds no table on the heap and
// only the pages of the words it reads become resident; they are clean file
// pages the kernel may drop again. The floats are those the text parser
// gives, bit for bit, since the build converts with parseText() below.
//
// Layout, version 1, every number little-endian:
//   header, kHeaderSize bytes:
//     0  magic "FRNDWVEC"
//     8  u32 version (kVersion)
//    12  u32 dimension
//    16  u64 count of words
//    24  u64 byte size of the text file it was written from
//    32  u64 fingerprint of that text file (textFingerprint())
//    40  u64 byte size of the words blob
//    48  16 bytes zero
//   vectors: count rows of dimension f32, in word order;
//   word table: count entries {u32 offset, u32 length} into the blob, words
//     strictly ascending as bytes (std::string_view order), so row i is the
//     vectors of entry i;
//   words blob: the UTF-8 words, no separators.
// The file ends with the blob: its length is exactly the sum of the parts.
// A word that occurs twice in the text keeps its first line, as the parser
// does.
//
// Threads: a WordVectorFile is read-only once opened; find() may be called
// from any thread. The functions below are reentrant.
#include "Support/Error.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace frondel {

// Why a text file is no word-vector file, or why the binary form could not
// be written; description() is the cause alone ("a line longer than the
// dimension"), the caller names the file.
class WordVectorFileError : public Error
{
public:
    using Error::Error;
};

struct WordVectorTable
{
    int dimension = 0;
    std::unordered_map<std::string, std::size_t> rows; // word -> index of its first value in `values`
    std::vector<float> values;

    // The `dimension` values of `word`, or null when it is not in the table.
    const float *find(const std::string &word) const;

    // Parses the text form. `dimension` is the one the header must state
    // (0: whatever it states). Throws WordVectorFileError on a header of
    // another dimension, a malformed or over-long line, or no words.
    static WordVectorTable parseText(std::string_view text, int dimension = 0);
};

class WordVectorFile
{
public:
    static constexpr char kMagic[8] = {'F', 'R', 'N', 'D', 'W', 'V', 'E', 'C'};
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::size_t kHeaderSize = 64;

    // The binary file that belongs beside the text file at `textPath`: its
    // ".vec" suffix replaced by ".bin" (or ".bin" appended).
    static QString binaryPathFor(const QString &textPath);

    // A cheap fingerprint of a file's content: FNV-1a over its size and 16
    // blocks of 4 KiB spread evenly over it (the whole file when smaller).
    // nullopt when the file cannot be read.
    static std::optional<std::uint64_t> textFingerprint(const QString &path);

    // Writes `table` in the binary form to `path` (through a temporary file,
    // so a failed write leaves no partial file), stamped with the size and
    // fingerprint of the text it came from. Throws WordVectorFileError.
    static void write(const WordVectorTable &table, std::uint64_t textSize, std::uint64_t textFingerprint,
                      const QString &path);

    // What the build runs: parses the text file and writes its binary form.
    // Throws WordVectorFileError naming the file at fault.
    static void convert(const QString &textPath, const QString &binaryPath);

    // Maps the binary file at `binaryPath` when it is usable: well formed,
    // of `dimension`, its parts consistent with its length, and written
    // from the text file at `textPath` as it is now (size and fingerprint).
    // Null otherwise: the caller reads the text instead. Opening reads the
    // header and checks every entry of the word table (about 1 MB for the
    // trained vectors); the vectors are read only as words are looked up.
    // The mapping relies on the file not being cut short in place while it
    // is open: write() replaces a file by renaming a new one over it, which
    // leaves an open mapping on the old one.
    static std::unique_ptr<WordVectorFile> open(const QString &binaryPath, const QString &textPath,
                                                int dimension);

    WordVectorFile(const WordVectorFile &) = delete;
    WordVectorFile &operator=(const WordVectorFile &) = delete;
    ~WordVectorFile();

    int dimension() const { return m_dimension; }
    std::size_t count() const { return m_count; }
    // The `dimension()` values of `word` inside the mapping, or null when it
    // is not in the file. Valid while this object lives.
    const float *find(std::string_view word) const;

private:
    WordVectorFile() = default;
    std::string_view wordAt(std::size_t i) const;

    // Set once by open().
    QFile m_file; // owns the mapping
    const uchar *m_data = nullptr;
    int m_dimension = 0;
    std::size_t m_count = 0;
    const float *m_vectors = nullptr;
    const uchar *m_table = nullptr;
    const char *m_words = nullptr;
};

} // namespace frondel
