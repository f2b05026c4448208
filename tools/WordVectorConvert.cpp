// word_vector_convert <text.vec> <binary.bin>
//
// Writes the binary form of a fastText text file of word vectors (see
// src/Search/Embedding/WordVectorFile.h), with the embedder's own parser so
// the floats are the ones the text gives it. The build runs it on
// WordVectors.vec; exits 1 with the cause on stderr when the text is no
// word-vector file or the binary cannot be written.
#include "Search/Embedding/WordVectorFile.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <text.vec> <binary.bin>\n", argc > 0 ? argv[0] : "word_vector_convert");
        return 2;
    }
    try {
        frondel::WordVectorFile::convert(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    } catch (const frondel::WordVectorFileError &e) {
        std::fprintf(stderr, "word_vector_convert: %s\n", e.what());
        return 1;
    }
    return 0;
}
