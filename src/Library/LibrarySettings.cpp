#include "Library/LibrarySettings.h"

#include "Library/LibraryFileWriter.h"
#include "Library/LibraryPaths.h"
#include "Support/FileSystemError.h"
#include "Support/RegularFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <sys/stat.h>

namespace frondel {

namespace {

// The file's layout: these two comment lines, the object pretty-printed with
// sorted keys, one line feed.
constexpr const char kHeader[] = "// Frondel library settings \u2014 edited by the app and by hand.\n"
                                 "// libraryDescription opens the tagging prompt (what the library is about).\n";

QString settingsPath(const QString &libraryFolder)
{
    return QDir(libraryFolder).filePath(QString::fromLatin1(LibrarySettings::kFileName));
}

// Removes `//` line comments outside strings. A comment runs to the end of
// its line; the line feed stays so line numbers in parse errors still match.
// A lone slash, `/*` and anything inside a string are kept.
QString stripComments(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inString = false;
    bool escaped = false;
    QChar previous; // the previous character outside strings; null when forgotten
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            out += c;
            if (escaped)
                escaped = false;
            else if (c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"')) {
                inString = false;
                previous = c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            out += c;
            inString = true;
            previous = c;
            continue;
        }
        if (c == QLatin1Char('/') && previous == QLatin1Char('/')) {
            out.chop(1);
            while (i < text.size() && text.at(i) != QLatin1Char('\n'))
                ++i;
            out += QLatin1Char('\n');
            previous = QChar();
            continue;
        }
        out += c;
        previous = c;
    }
    return out;
}

// Blanks every comma that ends an object or array (`{"a": 1,}`, also with
// white space or a removed comment before the bracket), which hand edits
// leave behind. Only a comma after a value goes: `[,]`, `{"a":,}` and a
// doubled comma stay and still fail to parse. Each comma becomes a space,
// so offsets in parse errors still match.
QString dropTrailingCommas(QString text)
{
    bool inString = false;
    bool escaped = false;
    QChar lastSignificant;    // the last non-space character, strings included
    qsizetype pending = -1;   // a comma outside strings not yet followed by a value
    QChar beforePending;      // what came before that comma
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"'))
                inString = false;
            lastSignificant = c;
            continue;
        }
        if (c.isSpace())
            continue;
        if (c == QLatin1Char(',')) {
            if (pending >= 0) {
                pending = -1; // a doubled comma is left to fail
            } else {
                pending = i;
                beforePending = lastSignificant;
            }
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            const bool afterValue = !beforePending.isNull() && beforePending != QLatin1Char('{')
                                    && beforePending != QLatin1Char('[') && beforePending != QLatin1Char(',')
                                    && beforePending != QLatin1Char(':');
            if (pending >= 0 && afterValue)
                text[pending] = QLatin1Char(' ');
            pending = -1;
        } else {
            pending = -1;
            if (c == QLatin1Char('"'))
                inString = true;
        }
        lastSignificant = c;
    }
    return text;
}

// Qt's JSON reader drops a raw byte-order mark at the start of a string,
// so a key "\uFEFFautoTag" would read as "autoTag" (and sit beside the real
// one). Escaped, the mark is kept as a character of its own. A mark outside
// strings is no JSON either way; the file's leading one the decoder drops.
QString escapeByteOrderMarks(QString text)
{
    return text.replace(QChar(0xFEFF), QStringLiteral("\\ufeff"));
}

// The same object with every key once, at every depth: the last value of a
// key wins, as for a reader.
QJsonValue withUniqueKeys(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject in = value.toObject();
        QJsonObject out;
        for (auto it = in.constBegin(); it != in.constEnd(); ++it)
            out.insert(it.key(), withUniqueKeys(it.value()));
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray())
            out.append(withUniqueKeys(item));
        return out;
    }
    return value;
}

// A JSON number, or text that is wholly a finite number in the C locale
// (no white space before or after, no currency sign).
std::optional<double> number(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return std::nullopt;
    QByteArray text = value.toString().toUtf8();
    if (text.startsWith('+'))
        text.remove(0, 1); // from_chars takes no plus sign; "+-1" then fails below
    if (text.isEmpty() || text.front() == '+')
        return std::nullopt;
    double result = 0;
    const char *end = text.constData() + text.size();
    const auto [ptr, ec] = std::from_chars(text.constData(), end, result);
    if (ec != std::errc() || ptr != end || !std::isfinite(result))
        return std::nullopt;
    return result;
}

std::optional<QString> trimmedText(const QJsonObject &raw, const char *key)
{
    const QJsonValue value = raw.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

LibrarySettings::Reading LibrarySettings::read(const QString &libraryFolder)
{
    const QString path = settingsPath(libraryFolder);
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT)
        return {};
    std::optional<QByteArray> read;
    try {
        read = files::readRegularFile(path, kMaxFileSize, files::AtName::RefuseLink);
    } catch (const FileSystemError &e) {
        qInfo().noquote() << "The library's settings were not read:" << e.description();
        return {LibrarySettings(), FileState::Unreadable};
    }
    if (!read) {
        qInfo().noquote() << QStringLiteral("The library's settings “%1” are too large to be read.").arg(path);
        return {LibrarySettings(), FileState::Unreadable};
    }
    const QByteArray &bytes = *read;

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {LibrarySettings(), FileState::Unreadable};

    const QString json = escapeByteOrderMarks(dropTrailingCommas(stripComments(text)));
    if (json.trimmed().isEmpty())
        return {LibrarySettings(), FileState::Read};

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {LibrarySettings(), FileState::Unreadable};
    return {LibrarySettings(document.object()), FileState::Read};
}

LibrarySettings LibrarySettings::load(const QString &libraryFolder) { return read(libraryFolder).settings; }

LibrarySettings::MergeOutcome LibrarySettings::merge(const Changes &changes, const QString &libraryFolder)
{
    const Reading current = read(libraryFolder);
    if (current.state == FileState::Unreadable)
        return MergeOutcome::FileUnreadable;

    QJsonObject object = current.settings.raw();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value())
            object.insert(it.key(), *it.value());
        else
            object.remove(it.key());
    }

    // Qt writes object keys sorted. Outside strings its output holds no
    // slash, so escaping every slash escapes exactly those inside strings.
    QByteArray json = QJsonDocument(withUniqueKeys(object).toObject()).toJson(QJsonDocument::Indented);
    while (json.endsWith('\n'))
        json.chop(1);
    json.replace("/", "\\/");
    // A raw mark at the start of a key or text would be lost by the next
    // read (above): written escaped, it stays what it was.
    json.replace("\xEF\xBB\xBF", "\\ufeff");

    try {
        LibraryFileWriter::write(LibraryPaths(libraryFolder), settingsPath(libraryFolder),
                                 QByteArray(kHeader) + json + '\n');
    } catch (const FileSystemError &) {
        return MergeOutcome::WriteFailed;
    }
    return MergeOutcome::Written;
}

std::optional<QString> LibrarySettings::libraryAbout() const { return trimmedText(m_raw, kLibraryDescriptionKey); }

QString LibrarySettings::aiPrompt() const
{
    const QString paragraphBreak = QStringLiteral("\n\n");
    return libraryAbout().value_or(QString::fromUtf8(kDefaultDescription)) + paragraphBreak
        + QStringLiteral("This is one clip from it. Watch it and fill in the response schema: a short name for the "
                         "clip, a single concise line describing what happens, the library's properties, and the "
                         "highlights \u2014 the moments an editor would actually use, each with a short title and "
                         "its start and end time.")
        + paragraphBreak + QStringLiteral("The properties and their tags mean the following:") + paragraphBreak
        + QString::fromLatin1(kPropertiesPlaceholder) + paragraphBreak
        + QStringLiteral("Pick only tags that clearly apply to what is visible; leave lists empty and values unset "
                         "rather than guessing.");
}

QString LibrarySettings::geminiModel() const
{
    return trimmedText(m_raw, kGeminiModelKey).value_or(QString::fromLatin1(kDefaultGeminiModel));
}

QString LibrarySettings::aiGatewayModel() const
{
    return trimmedText(m_raw, kAIGatewayModelKey).value_or(QString::fromLatin1(kDefaultAIGatewayModel));
}

ModelPricing LibrarySettings::modelPricing() const
{
    ModelPricing pricing;
    const QJsonObject entries = m_raw.value(QLatin1String(kModelPricingKey)).toObject();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject rate = it.value().toObject();
        const std::optional<double> input = number(rate.value(QLatin1String("input")));
        const std::optional<double> output = number(rate.value(QLatin1String("output")));
        if (!input || !output)
            continue;
        pricing.overrides.insert(ModelPricing::reducedName(it.key()), ModelPricing::Rate{*input, *output});
    }
    return pricing;
}

bool LibrarySettings::autoTag() const
{
    const QJsonValue value = m_raw.value(QLatin1String(kAutoTagKey));
    return !(value.isBool() && !value.toBool());
}

int LibrarySettings::aiConcurrency() const
{
    const QJsonValue value = m_raw.value(QLatin1String(kAIConcurrencyKey));
    if (!value.isDouble())
        return kDefaultAIConcurrency;
    const double n = value.toDouble();
    if (!std::isfinite(n) || std::trunc(n) != n)
        return kDefaultAIConcurrency;
    return n < kMinAIConcurrency ? kMinAIConcurrency : n > kMaxAIConcurrency ? kMaxAIConcurrency : int(n);
}

} // namespace frondel
