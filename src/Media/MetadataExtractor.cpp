#include "Media/MetadataExtractor.h"

#include "Media/DataEnd.h"
#include "Media/FFmpegHandles.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <iterator>
#include <cmath>

namespace frondel {

namespace {

// Where the capture date may be, most precise first: the QuickTime
// metadata item (it carries the recording's time zone), the user-data
// "©day" text, then the movie header's creation time.
constexpr const char *kCaptureDateKeys[] = {"com.apple.quicktime.creationdate", "date", "creation_time"};
// The common (user-data) identifier first, then the QuickTime metadata one.
constexpr const char *kMakeKeys[] = {"make", "com.apple.quicktime.make"};
constexpr const char *kModelKeys[] = {"model", "com.apple.quicktime.model"};
// Bounds the packets read to learn the coded transfer function.
constexpr int kMaxTransferPackets = 32;

struct CodecName
{
    const char *subtype;
    const char *display;
};
constexpr CodecName kCodecNames[] = {
    {"hvc1", "HEVC"},          {"hev1", "HEVC"},          {"avc1", "H.264"},
    {"ap4h", "ProRes 4444"},   {"apch", "ProRes 422 HQ"}, {"apcn", "ProRes 422"},
    {"apcs", "ProRes 422 LT"}, {"apco", "ProRes 422 Proxy"}, {"av01", "AV1"},
    {"jpeg", "MJPEG"},
};

// The first non-empty value stored under one of `keys`, in key order and,
// within a key, in the order the file lists its items.
std::optional<QString> firstString(const AVDictionary *metadata, const char *const *keys, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const AVDictionaryEntry *entry = nullptr;
        while ((entry = av_dict_get(metadata, keys[i], entry, 0))) {
            if (entry->value && *entry->value)
                return QString::fromUtf8(entry->value);
        }
    }
    return std::nullopt;
}

// Displayed sizes outside this range are no sizes: a pixel aspect or a
// display matrix that scales absurdly (a hostile or broken header) must not
// turn into a negative or astronomic number of pixels.
constexpr double kMinPixels = 1;
constexpr double kMaxPixels = 65535;

// The displayed width and height, truncated toward zero, when both are
// finite and within [kMinPixels, kMaxPixels]. The small allowance keeps
// 1919.9999… (a pixel aspect ratio applied in doubles) from becoming 1919.
std::optional<std::pair<int, int>> displayedSize(double width, double height)
{
    const auto pixels = [](double value) { return std::floor(std::abs(value) + 1e-6); };
    const double w = pixels(width);
    const double h = pixels(height);
    if (!std::isfinite(w) || !std::isfinite(h) || w < kMinPixels || h < kMinPixels || w > kMaxPixels
        || h > kMaxPixels)
        return std::nullopt;
    return std::pair<int, int>{int(w), int(h)};
}

// The transfer function the stream reports once its bitstream is read: the
// decoder replaces the container's colour description with the one coded
// in the stream's parameter sets, so of two descriptions that disagree (a
// sample entry with a later colour box saying SDR over an HLG stream) the
// coded one wins, as players show it. One picture at most is decoded, with
// the cheap options; without a decoder, or when nothing decodes, the
// container's value stands.
AVColorTransferCharacteristic codedTransfer(AVFormatContext *format, AVStream *video)
{
    const AVColorTransferCharacteristic container = video->codecpar->color_trc;
    const AVCodec *codec = avcodec_find_decoder(video->codecpar->codec_id);
    if (!codec)
        return container;
    ffmpeg::CodecContext decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), video->codecpar) < 0)
        return container;
    decoder->thread_count = 1;
    decoder->skip_loop_filter = AVDISCARD_ALL;
    decoder->flags2 |= AV_CODEC_FLAG2_FAST;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return container;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = format->streams[i] == video ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    ffmpeg::Packet packet(av_packet_alloc());
    ffmpeg::Frame frame(av_frame_alloc());
    if (!packet || !frame)
        return container;
    bool sent = false;
    for (int packets = 0; packets < kMaxTransferPackets && av_read_frame(format, packet.get()) >= 0;) {
        if (packet->stream_index != video->index) {
            av_packet_unref(packet.get());
            continue;
        }
        ++packets;
        const int rc = avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        sent = sent || rc >= 0;
        if (avcodec_receive_frame(decoder.get(), frame.get()) >= 0)
            return frame->color_trc;
    }
    // A decoder that holds pictures back for reordering has read the
    // parameter sets of what it was sent all the same.
    return sent ? decoder->color_trc : container;
}

// The display name of a stream outside the QuickTime family, whose
// container tag names no codec (an AVCHD camera's "HDMV", an AVI's "MJPG"):
// the codec FFmpeg decodes it with, through the subtype a QuickTime movie
// would carry for it, else FFmpeg's own codec name.
QString codecNameOutsideQuickTime(const AVCodecParameters *par)
{
    quint32 subtype = 0;
    switch (par->codec_id) {
    case AV_CODEC_ID_H264:
        subtype = MKTAG('a', 'v', 'c', '1');
        break;
    case AV_CODEC_ID_HEVC:
        subtype = MKTAG('h', 'v', 'c', '1');
        break;
    case AV_CODEC_ID_AV1:
        subtype = MKTAG('a', 'v', '0', '1');
        break;
    case AV_CODEC_ID_MJPEG:
        subtype = MKTAG('j', 'p', 'e', 'g');
        break;
    case AV_CODEC_ID_PRORES:
        switch (par->profile) {
        case FF_PROFILE_PRORES_PROXY:
            subtype = MKTAG('a', 'p', 'c', 'o');
            break;
        case FF_PROFILE_PRORES_LT:
            subtype = MKTAG('a', 'p', 'c', 's');
            break;
        case FF_PROFILE_PRORES_HQ:
            subtype = MKTAG('a', 'p', 'c', 'h');
            break;
        case FF_PROFILE_PRORES_4444:
            subtype = MKTAG('a', 'p', '4', 'h');
            break;
        case FF_PROFILE_PRORES_XQ:
            subtype = MKTAG('a', 'p', '4', 'x');
            break;
        default:
            subtype = MKTAG('a', 'p', 'c', 'n');
            break;
        }
        break;
    default:
        break;
    }
    if (subtype != 0)
        return MetadataExtractor::codecDisplayName(subtype);
    return QString::fromLatin1(avcodec_get_name(par->codec_id)).toUpper();
}

void readVideo(AVFormatContext *format, MetadataExtractor::Extracted &out)
{
    AVStream *video = ffmpeg::firstVideoStream(format);
    if (!video)
        return;
    const AVCodecParameters *par = video->codecpar;
    if (par->width > 0 && par->height > 0) {
        const AVRational sar = av_guess_sample_aspect_ratio(format, video, nullptr);
        const double w = (sar.num > 0 && sar.den > 0) ? double(par->width) * sar.num / sar.den : double(par->width);
        const double h = par->height;
        std::optional<std::pair<int, int>> size;
        if (const auto m = ffmpeg::displayTransform(video)) {
            const auto [a, b, c, d] = *m;
            size = displayedSize(std::abs(a * w) + std::abs(c * h), std::abs(b * w) + std::abs(d * h));
        } else {
            size = displayedSize(w, h);
        }
        if (size) {
            out.width = size->first;
            out.height = size->second;
        }
    }

    AVRational rate = video->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = video->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        // The nominal rate is a 32-bit float; widen it without rounding so
        // 29.97 reads as that float's exact value.
        const float nominal = float(av_q2d(rate));
        if (nominal > 0)
            out.frameRate = double(nominal);
    }

    if (par->codec_id == AV_CODEC_ID_NONE && par->codec_tag == 0)
        return;
    if (ffmpeg::isQuickTimeFamily(format)) {
        quint32 tag = par->codec_tag;
        if (tag == 0) {
            const AVCodecTag *const tables[] = {avformat_get_mov_video_tags(), nullptr};
            tag = av_codec_get_tag(tables, par->codec_id);
        }
        out.videoCodec = tag != 0 ? MetadataExtractor::codecDisplayName(tag)
                                  : QString::fromLatin1(avcodec_get_name(par->codec_id)).toUpper();
    } else {
        out.videoCodec = codecNameOutsideQuickTime(par);
    }
    const AVColorTransferCharacteristic transfer = codedTransfer(format, video);
    out.isHDR = transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

void readAudio(const AVFormatContext *format, MetadataExtractor::Extracted &out)
{
    // Only QuickTime-family files mark tracks enabled (the track header's
    // flag, which FFmpeg reports as the default disposition); in other
    // containers every audio track plays.
    const bool hasEnabledFlags = ffmpeg::isQuickTimeFamily(format);
    int total = 0;
    bool spatial = false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *s = format->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const int channels = std::max(0, s->codecpar->ch_layout.nb_channels);
        const bool enabled = !hasEnabledFlags || (s->disposition & AV_DISPOSITION_DEFAULT);
        if (enabled)
            total += channels;
        else if (channels >= 3)
            spatial = true;
    }
    out.audioChannels = total;
    out.audioSpatial = spatial;
}

} // namespace

MetadataExtractor::Extracted MetadataExtractor::extract(const QString &path)
{
    Extracted out;
    ffmpeg::FormatContext format = ffmpeg::openInput(path);
    if (!format)
        return out;
    if (format->duration != AV_NOPTS_VALUE && format->duration >= 0)
        out.duration = double(format->duration) / AV_TIME_BASE;

    readVideo(format.get(), out);
    readAudio(format.get(), out);

    for (const char *key : kCaptureDateKeys) {
        const AVDictionaryEntry *entry = av_dict_get(format->metadata, key, nullptr, 0);
        if (!entry || !entry->value)
            continue;
        const QDateTime date = parseMetadataDate(QString::fromUtf8(entry->value));
        if (date.isValid()) {
            out.capturedAt = date;
            break;
        }
    }
    out.cameraMake = firstString(format->metadata, kMakeKeys, std::size(kMakeKeys));
    out.cameraModel = firstString(format->metadata, kModelKeys, std::size(kModelKeys));
    // A file cut short lasts as far as its data goes, not as long as its
    // header says. Last: it reads on from near the cut.
    if (const std::optional<double> end = ffmpeg::dataEnd(format.get()); end && (!out.duration || *end < *out.duration))
        out.duration = *end;
    return out;
}

QString MetadataExtractor::fourCCString(quint32 fourCC)
{
    // FFmpeg's codec_tag holds the first character in the lowest byte.
    char bytes[4];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = char((fourCC >> (8 * i)) & 0xff);
        if (uchar(bytes[i]) > 0x7f) {
            // The value as the code reads with its first character most
            // significant, as media frameworks print it.
            const quint32 bigEndian = (fourCC & 0xff) << 24 | ((fourCC >> 8) & 0xff) << 16
                | ((fourCC >> 16) & 0xff) << 8 | (fourCC >> 24);
            return QString::number(bigEndian);
        }
    }
    QString text = QString::fromLatin1(bytes, 4);
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

QString MetadataExtractor::codecDisplayName(quint32 fourCC)
{
    const QString subtype = fourCCString(fourCC);
    for (const CodecName &entry : kCodecNames) {
        if (subtype == QLatin1String(entry.subtype))
            return QString::fromLatin1(entry.display);
    }
    return subtype.toUpper();
}

QDateTime MetadataExtractor::parseMetadataDate(const QString &input)
{
    QString text = input.trimmed();
    if (text.isEmpty())
        return {};
    // "2024-03-03 10:20:30" → ISO's "T"; "+0100" → "+01:00".
    if (text.size() > 10 && text[10] == u' ')
        text[10] = u'T';
    static const QRegularExpression compactZone(QStringLiteral("([+-])(\\d\\d)(\\d\\d)$"));
    const QRegularExpressionMatch zone = compactZone.match(text);
    if (zone.hasMatch() && zone.capturedStart() > 10)
        text.replace(zone.capturedStart(), zone.capturedLength(),
                     zone.captured(1) + zone.captured(2) + u':' + zone.captured(3));
    // Qt reads at most milliseconds: cut longer fractions ("…30.000000Z").
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    text.replace(longFraction, QStringLiteral("\\1"));

    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid())
            return {};
        date = QDateTime(day, QTime(0, 0), QTimeZone::utc());
    }
    // Without a zone the text is taken as UTC, as movie headers store it.
    if (date.timeSpec() == Qt::LocalTime)
        date = QDateTime(date.date(), date.time(), QTimeZone::utc());
    return date.toUTC();
}

} // namespace frondel
