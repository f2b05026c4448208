/*
 * Builds small movies by running ffmpeg on generated pictures and tones, then patches the finished
 * files where a test needs particular header bytes. A patch reads the whole file, finds its place
 * by walking nested boxes or from the offsets quicktime::readTracks reports, changes the bytes in
 * memory and writes them back. Track indexes count from 0 over the tracks of all kinds, not just
 * those of one kind. The builders answer false when a step fails, and a file may then be left
 * behind unfinished. Two readers report what a file holds: its enabled flags and where its decoded
 * frames end.
 */
#include "Harness/MediaFixtures.h"

#include "Harness/TestEnvironment.h"
#include "Media/QuickTimeBoxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <algorithm>

namespace frondel::test {

namespace {

// Reads a big-endian number, the byte order of QuickTime boxes. The caller makes sure that four
// bytes exist at `at`. Going through uchar keeps a byte of 0x80 or more from being sign-extended
// over the others.
quint32 be32(const QByteArray &b, qint64 at)
{
    return quint32(uchar(b[at])) << 24 | quint32(uchar(b[at + 1])) << 16 | quint32(uchar(b[at + 2])) << 8
        | quint32(uchar(b[at + 3]));
}

void putBe32(QByteArray &b, qint64 at, quint32 v)
{
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

// Overwrites from the start without truncating, so `bytes` must be at least as long as the file or
// its old tail would stay. The callers patch in place and keep the length.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.write(bytes) == bytes.size();
}

// The payload ranges of the children of type `type` in [begin, end).
// Fixture files use 32-bit sizes only.
QList<QPair<qint64, qint64>> childBoxes(const QByteArray &b, qint64 begin, qint64 end, const char *type)
{
    QList<QPair<qint64, qint64>> found;
    qint64 at = begin;
    // A box needs eight bytes for its size and type; fewer left over end the walk.
    while (at + 8 <= end) {
        const qint64 size = be32(b, at);
        // Sizes 0 (to the end of the file) and 1 (a 64-bit size follows) stop the walk here as
        // well, which also keeps it from standing still. What was found before a bad box is still
        // returned.
        if (size < 8 || at + size > end)
            break;
        // The range leaves out the 8-byte header: a box at 100 with size 24 gives {108, 124}.
        // Callers subtract 8 from the start to get back to the size field.
        if (b.mid(at + 4, 4) == type)
            found.append({at + 8, at + size});
        at += size;
    }
    return found;
}

// The payload range of the stsd box of the trackIndex-th trak.
std::optional<QPair<qint64, qint64>> sampleDescription(const QByteArray &b, int trackIndex)
{
    const auto moov = childBoxes(b, 0, b.size(), "moov");
    if (moov.isEmpty())
        return std::nullopt;
    const auto traks = childBoxes(b, moov[0].first, moov[0].second, "trak");
    if (trackIndex >= traks.size())
        return std::nullopt;
    QPair<qint64, qint64> box = traks[trackIndex];
    // Each round narrows the range to the first child of that type, so the order of the names is
    // the nesting order of the boxes.
    for (const char *type : {"mdia", "minf", "stbl", "stsd"}) {
        const auto inner = childBoxes(b, box.first, box.second, type);
        if (inner.isEmpty())
            return std::nullopt;
        box = inner[0];
    }
    return box;
}

} // namespace

bool makeHevcMovie(const QString &path, bool hdr)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=320x240:rate=30:duration=1"), QStringLiteral("-c:v"),
                     QStringLiteral("libx265"), QStringLiteral("-x265-params"), QStringLiteral("log-level=error"),
                     QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("30"),
                     QStringLiteral("-tag:v"), QStringLiteral("hvc1")};
    // HDR here means 10-bit samples plus the PQ, BT.2020 tags; the test picture itself is not
    // converted to match them.
    if (hdr)
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p10le") << QStringLiteral("-color_trc")
             << QStringLiteral("smpte2084") << QStringLiteral("-color_primaries") << QStringLiteral("bt2020")
             << QStringLiteral("-colorspace") << QStringLiteral("bt2020nc");
    else
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    QDir().mkpath(QFileInfo(path).absolutePath());
    return runFfmpeg(args << path);
}

bool makeRotatedClip(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool made = runFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("color=c=black:s=320x240:r=30:d=1,drawbox=x=0:y=0:w=320:h=120:color=white:t=fill"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("30"), path});
    // 90° clockwise: (x, y) shows at (-y + height, x).
    return made && setTrackMatrix(path, 0, 0, 1, -1, 0, 240, 0);
}

bool makeMultiTrackMovie(const QString &path, const QList<AudioTrackSpec> &tracks)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=160x120:rate=30:duration=1")};
    for (int i = 0; i < tracks.size(); ++i) {
        const int channels = tracks[i].channels;
        // Any count other than 1, 2 or 4 gets the six-channel 5.1 layout.
        const QString layout = channels == 1 ? QStringLiteral("mono")
            : channels == 2                  ? QStringLiteral("stereo")
            : channels == 4                  ? QStringLiteral("4.0")
                                             : QStringLiteral("5.1");
        // Each track gets its own pitch, 220, 440, 660 Hz and so on, so that a test can tell them
        // apart by ear or by spectrum.
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=1,aformat=channel_layouts=%2")
                    .arg(220 * (i + 1))
                    .arg(layout);
    }
    // Without explicit maps ffmpeg would pick a single audio stream. Input 0 is the picture, so
    // the sound of tracks[i] is input i + 1, and the output keeps this order.
    args << QStringLiteral("-map") << QStringLiteral("0:v");
    for (int i = 0; i < tracks.size(); ++i)
        args << QStringLiteral("-map") << QStringLiteral("%1:a").arg(i + 1);
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("ultrafast")
         << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:a") << QStringLiteral("aac")
         << path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!runFfmpeg(args))
        return false;

    // Set every audio track's enabled bit exactly as asked.
    QByteArray bytes = readAll(path);
    // The offsets in these headers index into `bytes`, so the file must not be rewritten between
    // the two reads.
    const QList<quicktime::TrackHeader> headers = quicktime::readTracks(path);
    int audioIndex = 0;
    for (const quicktime::TrackHeader &h : headers) {
        if (h.handler != quicktime::kSoundHandler)
            continue;
        if (audioIndex >= tracks.size())
            return false;
        // Only the enabled bit is changed; the track's other flags are kept as the muxer set them.
        const quint32 flags = tracks[audioIndex].enabled ? (h.flags | quicktime::kTrackEnabled)
                                                         : (h.flags & ~quicktime::kTrackEnabled);
        // The flags are a 24-bit big-endian field, so the enabled bit sits in its third byte, at
        // offset + 2.
        bytes[h.flagsOffset + 2] = char(flags & 0xff);
        ++audioIndex;
    }
    if (!writeAll(path, bytes))
        return false;
    // This must follow the write above, because setSampleEntryType reads and rewrites the file
    // itself. The index is i + 1 since the video track is 0.
    for (int i = 0; i < tracks.size(); ++i) {
        if (!tracks[i].sampleEntry.isEmpty() && !setSampleEntryType(path, i + 1, tracks[i].sampleEntry))
            return false;
    }
    // Fewer audio tracks in the file than were asked for also counts as a failure.
    return audioIndex == tracks.size();
}

bool makePlayerClip(const QString &path, double seconds, int channels, const QString &size)
{
    const QString length = QString::number(seconds);
    // The pan filter copies the mono tone to the left channel and multiplies it by 0 for the right
    // one. Any count other than 2 keeps the source's mono.
    const QString audio = channels == 2 ? QStringLiteral("sine=frequency=440:sample_rate=48000,pan=stereo|c0=c0|c1=0*c0")
                                        : QStringLiteral("sine=frequency=440:sample_rate=48000");
    // The picture and tone sources have no end of their own, so -t alone sets the length. At 24
    // fps, -g and -keyint_min of 24 with scene-cut detection off put keyframes at 0, 1, 2 s and so
    // on, whatever the picture does.
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc2=size=%1:rate=24").arg(size), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), audio, QStringLiteral("-t"), length, QStringLiteral("-c:v"),
                      QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("24"),
                      QStringLiteral("-keyint_min"), QStringLiteral("24"), QStringLiteral("-sc_threshold"),
                      QStringLiteral("0"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                      QStringLiteral("128k"), path});
}

bool makeCutClip(const QString &path, double keep, bool audio, double seconds)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=d=%1:s=320x240:r=25").arg(seconds)};
    if (audio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=48000:d=%1").arg(seconds) << QStringLiteral("-c:a")
             << QStringLiteral("aac");
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
         << QStringLiteral("-g") << QStringLiteral("25") << QStringLiteral("-movflags") << QStringLiteral("+faststart")
         << path;
    if (!runFfmpeg(args))
        return false;
    QFile file(path);
    // `keep` is a share of the bytes, not of the time. With 0.5, a file of 200000 bytes is cut to
    // 100000. As the index comes first, a share too small would cut into it and leave no readable
    // movie.
    return file.resize(qint64(double(file.size()) * keep));
}

double decodedEnd(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-show_entries"),
                                            QStringLiteral("frame=best_effort_timestamp_time,pkt_duration_time"),
                                            QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    // A probe that takes over a minute, or exits with an error, counts as nothing decoded.
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    double end = -1;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        // value() gives an empty field where a line is short, and that fails the number parse, so
        // lines without both numbers are skipped.
        const QList<QByteArray> fields = line.trimmed().split(',');
        bool timeRead = false, lengthRead = false;
        const double time = fields.value(0).toDouble(&timeRead);
        const double length = fields.value(1).toDouble(&lengthRead);
        if (timeRead && lengthRead)
            end = std::max(end, time + length);
    }
    return end;
}

bool makePhoneClip(const QString &path, double seconds)
{
    // ffmpeg cannot write over its own input, so the coded clip goes to a neighbouring file that
    // is removed whether or not the second step worked.
    const QString coded = path + QStringLiteral(".coded.mp4");
    const bool made = makePlayerClip(coded, seconds, 2, QStringLiteral("1920x1080"))
        && runFfmpeg({QStringLiteral("-i"), coded, QStringLiteral("-c"), QStringLiteral("copy"),
                      QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), path});
    QFile::remove(coded);
    return made;
}

bool makeAudioOnly(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:sample_rate=48000:duration=2"), QStringLiteral("-ac"),
                      QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("aac"), path});
}

bool makeClipWithMetadata(const QString &path, const QString &creationTime, const QString &make,
                          const QString &model, bool quickTimeKeys)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=320x240:rate=30:duration=1"), QStringLiteral("-c:v"),
                     QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    if (quickTimeKeys) {
        // Without this flag the muxer writes only the tags it knows, and the com.apple.quicktime
        // keys would be dropped.
        args << QStringLiteral("-movflags") << QStringLiteral("use_metadata_tags");
        // An empty argument leaves its tag out altogether, so a test can make a clip lacking just
        // one of them.
        if (!creationTime.isEmpty())
            args << QStringLiteral("-metadata") << QStringLiteral("com.apple.quicktime.creationdate=") + creationTime;
        if (!make.isEmpty())
            args << QStringLiteral("-metadata") << QStringLiteral("com.apple.quicktime.make=") + make;
        if (!model.isEmpty())
            args << QStringLiteral("-metadata") << QStringLiteral("com.apple.quicktime.model=") + model;
    } else {
        if (!creationTime.isEmpty())
            args << QStringLiteral("-metadata") << QStringLiteral("creation_time=") + creationTime;
        if (!make.isEmpty())
            args << QStringLiteral("-metadata") << QStringLiteral("make=") + make;
        if (!model.isEmpty())
            args << QStringLiteral("-metadata") << QStringLiteral("model=") + model;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    return runFfmpeg(args << path);
}

bool setSampleEntryType(const QString &path, int trackIndex, const QByteArray &fourCC)
{
    QByteArray bytes = readAll(path);
    const auto stsd = sampleDescription(bytes, trackIndex);
    // version/flags(4), entry count(4), then the first entry: size(4), type(4).
    if (!stsd || stsd->second - stsd->first < 16 || fourCC.size() != 4)
        return false;
    // The type sits at 4 + 4 + 4 = 12 bytes into the payload. Four bytes replace four, so no box
    // size or chunk offset changes. The coded data stays what it was; only its label differs.
    bytes.replace(stsd->first + 12, 4, fourCC);
    return writeAll(path, bytes);
}

bool addColourBox(const QString &path, int trackIndex, int primaries, int transfer, int matrix)
{
    QByteArray bytes = readAll(path);
    const auto moov = childBoxes(bytes, 0, bytes.size(), "moov");
    const auto mdat = childBoxes(bytes, 0, bytes.size(), "mdat");
    // Chunk offsets stay right only when nothing before the media data grows.
    if (moov.isEmpty() || mdat.isEmpty() || moov[0].first < mdat[0].first)
        return false;
    const auto stsd = sampleDescription(bytes, trackIndex);
    if (!stsd || stsd->first + 16 > stsd->second)
        return false;
    // The entry starts after the version/flags and the entry count, 8 bytes into the stsd payload,
    // and its own size field says where it ends.
    const qint64 entry = stsd->first + 8;
    const qint64 entryEnd = entry + be32(bytes, entry);

    // The boxes that hold the entry, found before anything moves: they all
    // start before the insertion point, so their offsets stay.
    QList<qint64> holders{moov[0].first - 8};
    // The path is walked again because sampleDescription returns only the innermost range, while
    // here every box on the way is needed.
    const auto traks = childBoxes(bytes, moov[0].first, moov[0].second, "trak");
    if (trackIndex >= traks.size())
        return false;
    QPair<qint64, qint64> box = traks[trackIndex];
    holders << box.first - 8;
    for (const char *type : {"mdia", "minf", "stbl", "stsd"}) {
        const auto inner = childBoxes(bytes, box.first, box.second, type);
        if (inner.isEmpty())
            return false;
        box = inner[0];
        holders << box.first - 8;
    }
    holders << entry;

    // The box is 19 bytes: size 4, type 4, "nclx" 4, three 16-bit codes and one range byte.
    // Transfer 16, for instance, is stored as 00 10.
    QByteArray colr(19, '\0');
    putBe32(colr, 0, 19);
    colr.replace(4, 8, "colrnclx");
    colr[12] = char(primaries >> 8);
    colr[13] = char(primaries);
    colr[14] = char(transfer >> 8);
    colr[15] = char(transfer);
    colr[16] = char(matrix >> 8);
    colr[17] = char(matrix);
    colr[18] = 0; // limited range
    // Seven sizes have to grow by 19: moov, trak, mdia, minf, stbl, stsd and the entry. If one
    // were left out, a reader would end that box early and misread what follows.
    bytes.insert(entryEnd, colr);
    for (const qint64 at : holders)
        putBe32(bytes, at, be32(bytes, at) + quint32(colr.size()));
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

bool setTrackMatrix(const QString &path, int trackIndex, int a, int b, int c, int d, int tx, int ty)
{
    const QList<quicktime::TrackHeader> headers = quicktime::readTracks(path);
    if (trackIndex >= headers.size())
        return false;
    QByteArray bytes = readAll(path);
    // The flags come right after the one-byte version, so one byte back is the start of the tkhd
    // payload.
    const qint64 payload = headers[trackIndex].flagsOffset - 1;
    // After version/flags, dates, track ID, reserved, duration, reserved(8),
    // layer, group, volume, reserved: 40 bytes in version 0, 52 in version 1.
    const qint64 matrix = payload + (bytes[payload] == 1 ? 52 : 40);
    // The entries are 16.16 fixed point: 240 becomes 0x00F00000, and -1 wraps as unsigned to
    // 0xFFFF0000, its two's complement form.
    const quint32 one = 0x10000;
    putBe32(bytes, matrix + 0, quint32(a) * one);
    putBe32(bytes, matrix + 4, quint32(b) * one);
    putBe32(bytes, matrix + 8, 0);
    putBe32(bytes, matrix + 12, quint32(c) * one);
    putBe32(bytes, matrix + 16, quint32(d) * one);
    putBe32(bytes, matrix + 20, 0);
    putBe32(bytes, matrix + 24, quint32(tx) * one);
    putBe32(bytes, matrix + 28, quint32(ty) * one);
    // The last entry is 2.30 fixed point instead, so 1.0 is 0x40000000.
    putBe32(bytes, matrix + 32, 0x40000000);
    return writeAll(path, bytes);
}

QString audioEnabledFlags(const QString &path)
{
    QStringList parts;
    for (const quicktime::TrackHeader &h : quicktime::readTracks(path)) {
        if (h.handler == quicktime::kSoundHandler)
            parts << QStringLiteral("%1:%2").arg(h.trackId).arg(h.isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
    }
    // A file without audio tracks gives an empty text.
    return parts.join(u' ');
}

} // namespace frondel::test
