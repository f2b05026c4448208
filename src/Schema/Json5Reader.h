#pragma once
// Json5Reader: a small reader of the JSON5 grammar (comments, trailing
// commas, unquoted keys, single-quoted strings, hexadecimal numbers,
// Infinity and NaN, leading or trailing decimal points, line continuations)
// for the properties file, which a person or an AI agent edits by hand.
//
// The file is outside input, so the reader is strict about its limits: at
// most kMaxBytes of UTF-8 (invalid UTF-8 is an error), nesting of arrays and
// objects at most kMaxDepth deep, and a key repeated in one object is an
// error naming the key (JSON5 would let the last one win silently, and a
// duplicated "migration" or "options" would drop an edit unseen).
//
// Values keep true and false apart from the numbers 1 and 0, and objects
// keep their members in file order.
//
// A pure function; any thread.
#include <QString>
#include <QByteArray>
#include <memory>
#include <utility>
#include <vector>

namespace frondel {

struct Json5Value
{
    enum class Type { Null, Bool, Number, String, Array, Object };

    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    QString string;
    std::vector<Json5Value> elements;                   // Array
    std::vector<std::pair<QString, Json5Value>> members; // Object, in file order

    bool isNull() const { return type == Type::Null; }
    bool isObject() const { return type == Type::Object; }
    bool isArray() const { return type == Type::Array; }
    bool isString() const { return type == Type::String; }
    bool isNumber() const { return type == Type::Number; }
    bool isBool() const { return type == Type::Bool; }
};

// A failure of the reader; `description` says what and where ("expected ','
// or '}' at line 3, column 7").
struct Json5Failure
{
    QString description;
};

class Json5Reader
{
public:
    static constexpr qsizetype kMaxBytes = 16 * 1024 * 1024;
    static constexpr int kMaxDepth = 256;

    // The document held by `bytes`: one value, with only white space and
    // comments around it. Throws Json5Failure. Bytes longer than kMaxBytes
    // fail with "the file is too large"; callers that want their own text
    // for that check the size first.
    static Json5Value read(const QByteArray &bytes);
};

} // namespace frondel
