/*
 * Builds the guide section from fixed text and shell-quoted paths, and puts it into a library
 * folder. install() runs through a chain of checks, from the write target down to the two markers,
 * and one that fails returns false with the file untouched. What gets through is either a new
 * file, made of the section and a stub for notes, or the old text with only the marked span
 * swapped. Both end in writeAtomically(), which hands the bytes to LibraryFileWriter.
 */
#include "Library/LibraryGuide.h"

#include "Library/Library.h"
#include "Library/LibraryFileWriter.h"
#include "Library/LibraryPaths.h"
#include "Support/FileSystemError.h"
#include "Support/RegularFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <sys/stat.h>

namespace frondel {

namespace {

// The body of the section, in three pieces around the two lines that name the
// tool: after the begin marker up to the first fence, between the two
// fences' tool lines, and after the quick check up to the end marker.
const char16_t kBeforeTool[] = uR"guide(# Frondel library

This folder is a Frondel library — a video clip library kept by the Frondel Linux app:

- `library.db` — the SQLite index (clips, properties, tags, highlights, saved views).
- `originals/` — the imported video files, never modified.
- `thumbnails/` — generated previews (a cache). `renders/` — cached highlight exports.
- `settings.jsonc` — the library's settings (AI keys, the tagging prompt's description, model prices).

**Work the library through the `frondel` command-line tool, never by editing `library.db` or the folders directly.** The tool applies the same rules as the app (statuses, single-select tags, re-filing tags when a property is deleted), and the app reloads automatically whenever the tool writes.

## The tool

The tool ships beside the app's executable:

```)guide";

// Starts with the fence that closes the block opened by the piece before and ends by opening the
// next one, so the Markdown is sound only when section() puts one command line in each gap. Any
// change to these pieces makes the section in existing libraries differ, and the next install()
// rewrites it there.
const char16_t kBetweenTools[] = uR"guide(```

Every command takes `--library <path>` (after the command name); without it the tool uses `$FRONDEL_LIBRARY`, or finds the library enclosing the current directory (so from inside this folder no path is needed). Add `--json` to any command for machine-readable output — prefer it. Ids are UUIDs; any unique prefix works wherever an id is expected. `--help` on any command lists its options.

Quick check that everything is wired:

```)guide";

// No piece may contain the end marker's text: install() takes the first one after the begin marker
// as the end, so a second would leave the rest of the section behind as the user's text at each
// refresh.
const char16_t kAfterQuickCheck[] = uR"guide(```

## How the library thinks

- **Clips** are the unit: one row per imported video, with a name, a description, a status, properties, and highlights.
- **Status** is the user's call: `new` (untouched) → `draft` (something was edited; the tool moves a clip there on its first edit) → `ready` (approved; the app's Library shelf shows only these) or `archive` (set aside). Set it explicitly with `clips set --status`. Do not mark clips `ready` unless asked to approve them.
- **Properties** describe clips. Types: `multiSelect` and `singleSelect` (hold tags), `boolean` (yes/no), `scale` (1–5), `text`. A property is `ai` (the app's AI tagging fills it) or `manual` (only people, and the tool, write it).
- **Tags** are the options of a select property. Refer to a tag as `Property:Tag` (a bare `Tag` works when the name is unique). Bare tags with no property live in the loose "Tags" property.
- **Highlights** are named in/out ranges (seconds) inside a clip — the moments an editor would use.
- **AI** tagging runs in the app (it needs the app's queue). `ai request` puts clips in line; the app fills them while it's open, or when it next opens.
- **Search**: `clips list --search "words"` matches by spelling (`--mode fuzzy`, the default), literally (`includes`), or by meaning (`meaning`, using the vectors the app keeps — the app must have indexed the clips).

## Commands

Reading:

```
info                                   counts, properties, settings summary
clips list [--shelf library|all|in-progress|archive] [--status new|draft|ready|archive]…
           [--tag "Prop:Tag"]… [--view NAME] [--search TEXT --mode fuzzy|includes|meaning]
           [--ai none|pending|in-progress|failed] [--orientation portrait|landscape|square]
           [--after YYYY-MM-DD] [--before YYYY-MM-DD] [--filter-json JSON]
           [--sort imported|created|name|duration|size|pixels|relevance|PROPERTY] [--asc] [--limit N]
clips show <id>…                       everything about a clip, including its file path
clips path <id>…                       the original file's absolute path
highlights list [--clip <id>]
properties list                        every property with its tags
tags list [--property NAME]
views list | views show NAME
settings get [KEY]
ai status
```

Writing:

```
clips set <id>… [--name TEXT] [--description TEXT] [--status STATUS]
clips tag <id>… [--add "Prop:Tag"]… [--remove "Prop:Tag"]… [--create]
clips value <id>… --property NAME (--value VALUE | --clear)     yes/no, 1–5, or text
clips reset <id>… [--keep-status]      wipe everything on the clips (asks nothing — be sure)
clips delete <id>… [--permanent]       originals go to the Trash unless --permanent
highlights add <clip-id> --in SECONDS --out SECONDS [--name TEXT]
highlights set <id> [--in S] [--out S] [--name TEXT]
highlights delete <id>…
highlights export <id>… --to DIR [--numbered]
import <file-or-folder>… [--allow-duplicates] [--tag "Prop:Tag"]… [--no-ai]
export <id>… --to DIR
properties create --name NAME --type TYPE [--description TEXT] [--manual] [--symbol star|heart|flame|bolt|dumbbell|dot|number] [--multiline]
properties set NAME [--name NEW] [--description TEXT] [--ai|--manual] [--type multiSelect|singleSelect] [--multiline|--single-line]
properties delete NAME                 its tags move to the loose Tags property
properties export DIR | properties import FILE [--dry-run]     the properties.jsonc round trip
tags create --property NAME --name NAME [--description TEXT] [--color #RRGGBB]
tags set "Prop:Tag" [--name NEW] [--description TEXT] [--color #RRGGBB|none] [--property NAME]
tags delete "Prop:Tag"…
views create NAME [--filter-json JSON] | views rename NAME --to NEW | views delete NAME
ai request <id>… | ai cancel <id>… | ai retry-failed
settings set KEY VALUE | settings unset KEY
```

## Working well

- Read before writing: `clips show --json` tells you what a clip already has; `properties list --json` tells you which tags exist and what each is for (its description says when it applies).
- Tag with existing tags. Create a new tag only when nothing fits, with `--create` or `tags create`, and give it a description.
- Batch: every writing command takes several ids at once.
- Descriptions are one concise line of what happens in the clip; names are short.
- Highlights need `--out` after `--in`, within the clip's duration (`clips show` prints it).
- `clips reset` and `clips delete` are not undoable. `clips delete` trashes the original.
- A `--filter-json` value is the app's own filter tree (the `predicate` a saved view stores); `views show NAME --json` prints one to copy from.)guide";

} // namespace

namespace {

// Follows the end marker, so later refreshes never touch it. The section ends without a line feed;
// the first of the two here ends its line and the second leaves a blank one.
const QString kNotesStub = QStringLiteral(
    "\n\n## Notes about this library\n\n"
    "_Add anything an agent should know about this footage below \u2014 what it's for, house rules for tagging, "
    "who approves clips._\n");

// Turns a FileSystemError into false for install(), which answers with a bool; other exceptions
// pass through.
bool writeAtomically(const LibraryPaths &library, const QString &path, const QString &text)
{
    try {
        LibraryFileWriter::write(library, path, text.toUtf8());
        return true;
    } catch (const FileSystemError &) {
        return false;
    }
}

} // namespace

QString LibraryGuide::shellQuoted(const QString &path)
{
    // ASCII characters allowed besides letters and digits. A space, a dollar sign or a tilde is
    // not among them, so a path with one of these is quoted and the shell expands nothing in it.
    static const QString kPlain = QStringLiteral("/._-+=:@%");
    bool plain = true;
    // Goes by code points rather than QChar units, so a letter stored as a surrogate pair is still
    // recognised as a letter.
    for (const char32_t scalar : path.toUcs4()) {
        // The 0x80 test must come before the cast, which keeps only 16 bits: U+E002F, which is no
        // letter, would turn into U+002F, the slash, and pass as plain.
        if (!QChar::isLetterOrNumber(scalar) && !(scalar < 0x80 && kPlain.contains(QChar(char16_t(scalar))))) {
            plain = false;
            break;
        }
    }
    if (plain)
        return path;
    QString escaped = path;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The result depends on the two paths and fixed text alone, which lets install() compare it with
// what the file holds. Adding a time or a counter would cause a write at every call. The tool
// stands alone in the first block and leads the quick check in the second, as in
// /opt/f/frondel-cli info --library '/data/My clips' --json.
QString LibraryGuide::section(const QString &toolPath, const QString &libraryPath)
{
    const QString tool = shellQuoted(toolPath);
    const QString library = shellQuoted(libraryPath);
    const QChar lf(QLatin1Char('\n'));
    return QString::fromUtf16(kBeginMarker) + lf + QString::fromUtf16(kBeforeTool) + lf + tool + lf
        + QString::fromUtf16(kBetweenTools) + lf + tool + QStringLiteral(" info --library ") + library
        + QStringLiteral(" --json") + lf + QString::fromUtf16(kAfterQuickCheck) + lf + QString::fromUtf16(kEndMarker);
}

// Needs the QCoreApplication object to exist, since the folder comes from it. Whether the tool is
// really there is not checked.
QString LibraryGuide::bundledToolPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("frondel-cli"));
}

bool LibraryGuide::install(const QString &libraryFolder, const QString &toolPath)
{
    // Built up front because both outcomes need it: it opens a new file, and it is compared with
    // the section of an existing one.
    const QString fresh = section(toolPath, Library::resolvedPath(libraryFolder));
    const QString path = QDir(libraryFolder).filePath(QString::fromLatin1(kFileName));

    // A CLAUDE.md that is a link is the user's notes kept elsewhere (one
    // file shared by several folders): neither written through, nor cut off
    // from this library by a file put in its place.
    const LibraryPaths library(libraryFolder);
    // None covers more than a path outside the library: a folder, FIFO or device named CLAUDE.md
    // also ends here, before anything tries to open it.
    const std::optional<LibraryPaths::WriteTarget> target = library.writeTarget(path);
    if (!target)
        return false;
    // LibraryFileWriter would put a new file in the link's place, so the link has to be caught
    // before either write below.
    if (target->replacesLink) {
        qInfo().noquote() << QStringLiteral("The library guide “%1” is a link: left as it is.").arg(path);
        return false;
    }

    struct stat st;
    // Only ENOENT proves that there is no file. After any other lstat() error the code goes on to
    // the read, whose failure leaves the file alone, instead of writing a new guide over one it
    // could not see.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT)
        return writeAtomically(library, path, fresh + kNotesStub);

    // The file is the user's: when it cannot be read as UTF-8 it is left
    // alone rather than replaced by a new one.
    std::optional<QByteArray> read;
    try {
        // The entry may have changed since writeTarget() looked at it, so the read refuses a link
        // on its own account.
        read = files::readRegularFile(path, kMaxFileSize, files::AtName::RefuseLink);
    } catch (const FileSystemError &e) {
        qInfo().noquote() << QStringLiteral("The library guide was left as it is:") << e.description();
        return false;
    }
    if (!read) {
        qInfo().noquote() << QStringLiteral("The library guide “%1” is too large to be read: left as it is.").arg(path);
        return false;
    }
    const QByteArray &bytes = *read;
    // A byte-order mark is kept as a character so it is written back.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The conversion to QString is what runs the decoder, so hasError() has an answer only after
    // this line. Stateless makes a sequence cut short at the end of the file an error instead of
    // the start of more input.
    const QString text = decoder.decode(bytes);
    // Invalid bytes have become replacement characters by now; writing the text back would destroy
    // the user's original bytes.
    if (decoder.hasError())
        return false;

    const QString begin = QString::fromUtf16(kBeginMarker);
    const QString end = QString::fromUtf16(kEndMarker);
    const qsizetype start = text.indexOf(begin);
    // The begin marker is matched whole, so a change to its wording would end the refreshes of
    // guides already written with the old one.
    if (start < 0)
        return false;
    // Searched from behind the begin marker, so an end marker quoted earlier in the user's notes
    // is not taken for ours.
    const qsizetype endAt = text.indexOf(end, start + begin.size());
    if (endAt < 0)
        return false;
    // Spans both markers: with the begin marker at 10 and the 26-character end marker at 500, the
    // length is 516.
    const qsizetype length = endAt + end.size() - start;
    // Any difference leads to a rewrite, so edits made between the markers are lost at the next
    // call.
    if (QStringView(text).mid(start, length) == fresh)
        return false;

    QString updated = text;
    updated.replace(start, length, fresh);
    return writeAtomically(library, path, updated);
}

} // namespace frondel
