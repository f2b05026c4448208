#pragma once
// The library's settings file, settings.jsonc: one JSON object with `//`
// line comments, directly in the library folder. People edit it by hand and
// the command-line tool edits it too, so nothing is cached: every load()
// reads the file anew.
//
// Reading: only a regular file standing at the name itself is read, opened
// without blocking and never through a link (files::OpenedFile with
// AtName::RefuseLink), and only up to kMaxFileSize. A link there (wherever
// it leads), a FIFO, a device, a folder or a larger file is unreadable: read
// as empty settings, never rewritten, and left as it is. The file is read
// as UTF-8, its `//` comments are removed (never inside strings, so a URL
// value survives), a comma after the last member of an object or array is
// dropped (hand edits leave one behind), and the rest must be plain JSON:
// no block comments, no unquoted keys. Anything else reads as empty
// settings and every getter falls back to its default.
//
// Writing: merge() is the only writer. It regenerates the whole file from
// the parsed object: the two-line header, the object pretty-printed with its
// keys sorted and every slash in strings escaped as "\/", and one line feed,
// written atomically as the library's own file (LibraryFileWriter). Hand
// comments other than the header, key order and number spelling are not
// kept. A file that exists but cannot be
// read or parsed is never rewritten: doing so would replace a hand-edited
// file (one stray comma away from valid) with the merged keys alone.
//
// No lock guards the file: a merge here and a write by the command-line
// tool that overlap can each lose the other's change; the atomic write only
// keeps the file whole.
//
// Threads: any; the class holds no shared state.
#include "Models/ModelPricing.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <optional>

namespace frondel {

class LibrarySettings
{
public:
    static constexpr const char *kFileName = "settings.jsonc";
    // The largest settings file read: 1 MiB, far above any hand-edited one.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    // Keys read here. Other subsystems keep their own keys in the same
    // object and read them from raw().
    static constexpr const char *kLibraryDescriptionKey = "libraryDescription";
    static constexpr const char *kGeminiModelKey = "geminiModel";
    static constexpr const char *kAIGatewayModelKey = "aiGatewayModel";
    static constexpr const char *kModelPricingKey = "modelPricing";
    static constexpr const char *kAutoTagKey = "autoTag";
    static constexpr const char *kAIConcurrencyKey = "aiConcurrency";

    // What the tagging prompt and the Ask schema say of a library with no
    // description of its own.
    static constexpr const char *kDefaultDescription = "This is b-roll footage from a fitness content library.";
    static constexpr const char *kDefaultGeminiModel = "gemini-3.6-flash";
    static constexpr const char *kDefaultAIGatewayModel = "alibaba/qwen3.8-max";
    static constexpr int kDefaultAIConcurrency = 4;
    static constexpr int kMinAIConcurrency = 1;
    static constexpr int kMaxAIConcurrency = 8;

    // Where the tagging job puts its description of the library's properties
    // in aiPrompt().
    static constexpr const char *kPropertiesPlaceholder = "{{PROPERTIES}}";

    // What a read of the file found.
    enum class FileState {
        Missing,    // no file: empty settings, and merge() may create it
        Read,       // an object was read (a file holding only comments and white space reads as empty)
        Unreadable, // exists but cannot be opened, is not UTF-8, does not parse or is not an object
    };
    struct Reading;

    enum class MergeOutcome {
        Written,
        FileUnreadable, // the existing file could not be read: left untouched, nothing written
        WriteFailed,    // the atomic write failed: the old file stays whole
    };

    // Key to new value; nullopt removes the key.
    using Changes = QMap<QString, std::optional<QJsonValue>>;

    LibrarySettings() = default;
    explicit LibrarySettings(QJsonObject raw) : m_raw(std::move(raw)) {}

    // The top-level object of the file, or an empty object.
    const QJsonObject &raw() const { return m_raw; }

    // Reads settings.jsonc in `libraryFolder`. Never fails: a missing,
    // unreadable or invalid file gives empty settings.
    static LibrarySettings load(const QString &libraryFolder);
    // The same, telling what was found.
    static Reading read(const QString &libraryFolder);

    // Reads the file, sets every present value, removes every absent one and
    // rewrites the file. An unreadable existing file is left untouched.
    // Callers that keep the change in memory anyway may report
    // FileUnreadable; the other outcomes are safe to ignore.
    static MergeOutcome merge(const Changes &changes, const QString &libraryFolder);

    // "libraryDescription" trimmed of white space and line breaks; nullopt
    // when missing, not text or blank.
    std::optional<QString> libraryAbout() const;
    // The tagging prompt: the description (or a default sentence) and the
    // fixed instructions, with kPropertiesPlaceholder standing where the
    // tagging job puts the properties. No final line feed.
    QString aiPrompt() const;
    QString geminiModel() const;
    QString aiGatewayModel() const;
    // The library's own prices: each entry of "modelPricing" whose "input"
    // and "output" are numbers (or texts that are wholly a number), keyed by
    // the reduced model name. Other entries are skipped.
    ModelPricing modelPricing() const;
    // Whether imported clips are queued for AI tagging: false only when the
    // stored value is the JSON boolean false.
    bool autoTag() const;
    // How many AI jobs may run at once: an integer value clamped to 1...8,
    // else 4.
    int aiConcurrency() const;

    friend bool operator==(const LibrarySettings &, const LibrarySettings &) = default;

private:
    QJsonObject m_raw;
};

struct LibrarySettings::Reading
{
    LibrarySettings settings;
    FileState state = FileState::Missing;
};

} // namespace frondel
