#pragma once
// MonoAudioTap: the mono fold of playback. Every channel of an audio frame
// is replaced by the mean of all of them, so two microphones recorded on
// the left and the right play together from both speakers. The file is
// never changed; only the sound on its way out is.
//
// Two forms of the same fold:
//   - downmix(): in place on 32-bit float PCM, interleaved or planar, for
//     code that holds the samples itself;
//   - filterGraph(): the libavfilter graph ("pan") that does the same for n
//     channels, which the libmpv player puts in its audio chain. Each output
//     channel is the inputs summed, each times the float nearest 1/n, so it
//     equals downmix() within float rounding.
// The player must have the fold in place before the first sound: probe()
// reads the channels of the track a player will play, off the GUI thread,
// before the file is handed to the player.
//
// Stateless; any thread.
#include <QList>
#include <QString>
#include <cstdint>

namespace frondel {

class MonoAudioTap
{
public:
    MonoAudioTap() = delete;

    // The processing format of one call.
    struct Format
    {
        bool linearPCM = false;
        bool isFloat = false;
        bool nonInterleaved = false;
        int bitsPerChannel = 0;
        int channelsPerFrame = 0; // interleaved: the channels side by side in the one buffer
    };

    // One buffer of a call: interleaved sound has one, planar one per
    // channel. `data` may be null (a buffer without data).
    struct Buffer
    {
        void *data = nullptr;
        std::size_t byteSize = 0;
    };

    // Folds `frames` frames in place, as described above, only for 32-bit
    // float linear PCM with frames > 0: planar with n ≥ 2 buffers that all
    // have data, interleaved with n ≥ 2 channels per frame and data in the
    // first buffer. Each output is (s0 + s1 + … + s(n−1)) × float(1/n),
    // summed in channel order from 0, with no clipping. Anything else is
    // left untouched.
    static void downmix(QList<Buffer> &buffers, std::int64_t frames, const Format &format);

    // The libavfilter graph of the fold for `channels` channels, keeping
    // the layout (`layout` as libavfilter names it, e.g. "stereo"; empty:
    // "<n>c"): "pan=<layout>|c0=g*c0+…|c1=…". Empty for fewer than two
    // channels, where there is nothing to fold.
    static QString filterGraph(int channels, const QString &layout = {});

    // The audio track a player will play (the first marked default, else
    // the first), as far as the container says: its channel count (0 when
    // the file has no audio or cannot be read) and layout name.
    struct Probe
    {
        int channels = 0;
        QString layout;
    };
    static Probe probe(const QString &path);
};

} // namespace frondel
