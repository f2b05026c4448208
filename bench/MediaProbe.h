#pragma once
// What ffprobe reads of a movie a benchmark made (its streams and its
// length), and the order of the file's top-level boxes: so a benchmark
// checks the product's output with a tool that is not the product's own
// reader before it reports a time.
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cmath>

namespace frondel::bench {

struct ProbedStream
{
    QString type;  // "video", "audio", "data", …
    QString codec; // "h264", "aac", …
    int width = 0, height = 0;
    int channels = 0, sampleRate = 0;
};

struct ProbedMovie
{
    bool read = false; // false: ffprobe could not read the file
    double seconds = 0;
    QList<ProbedStream> streams;

    QList<ProbedStream> of(const QString &type) const
    {
        QList<ProbedStream> found;
        for (const ProbedStream &s : streams) {
            if (s.type == type)
                found.append(s);
        }
        return found;
    }

    // Whether the movie is `seconds` long within `tolerance`.
    bool lasts(double expected, double tolerance) const { return std::abs(seconds - expected) <= tolerance; }

    // "30.02 s: video h264 1920x1080, audio aac 1 ch 48000 Hz", for messages.
    QString describe() const
    {
        if (!read)
            return QStringLiteral("not a movie ffprobe reads");
        QStringList parts;
        for (const ProbedStream &s : streams) {
            if (s.type == QLatin1String("video"))
                parts << QStringLiteral("video %1 %2x%3").arg(s.codec).arg(s.width).arg(s.height);
            else if (s.type == QLatin1String("audio"))
                parts << QStringLiteral("audio %1 %2 ch %3 Hz").arg(s.codec).arg(s.channels).arg(s.sampleRate);
            else
                parts << s.type;
        }
        return QStringLiteral("%1 s: %2").arg(seconds, 0, 'f', 2).arg(parts.join(QStringLiteral(", ")));
    }
};

inline ProbedMovie probeMovie(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("format=duration:stream=codec_type,codec_name,width,height,channels,sample_rate"),
                   QStringLiteral("-of"), QStringLiteral("json"), path});
    ProbedMovie movie;
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitStatus() != QProcess::NormalExit || ffprobe.exitCode() != 0)
        return movie;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    if (!root.contains(QStringLiteral("format")))
        return movie;
    movie.read = true;
    movie.seconds = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    for (const QJsonValue &value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = value.toObject();
        ProbedStream stream;
        stream.type = s.value(QStringLiteral("codec_type")).toString();
        stream.codec = s.value(QStringLiteral("codec_name")).toString();
        stream.width = s.value(QStringLiteral("width")).toInt();
        stream.height = s.value(QStringLiteral("height")).toInt();
        stream.channels = s.value(QStringLiteral("channels")).toInt();
        stream.sampleRate = s.value(QStringLiteral("sample_rate")).toString().toInt();
        movie.streams.append(stream);
    }
    return movie;
}

// The four-letter types of the file's top-level boxes in order ("ftyp",
// "moov", "mdat", …); what a reader meets first when the file streams in.
inline QStringList topLevelBoxes(const QString &path)
{
    QStringList types;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return types;
    qint64 at = 0;
    const qint64 end = file.size();
    while (at + 8 <= end && file.seek(at)) {
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        quint64 size = qFromBigEndian<quint32>(header.constData());
        if (size == 1 && header.size() == 16)
            size = qFromBigEndian<quint64>(header.constData() + 8);
        else if (size == 0)
            size = quint64(end - at);
        types << QString::fromLatin1(header.mid(4, 4));
        if (size < 8)
            break;
        at += qint64(size);
    }
    return types;
}

} // namespace frondel::bench
