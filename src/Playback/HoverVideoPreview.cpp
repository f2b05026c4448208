#include "Playback/HoverVideoPreview.h"
#include "Playback/PlayerLog.h"

#include "Media/PlayabilityProbe.h"
#include "Playback/FileFacts.h"
#include "Playback/MpvPlayer.h"
#include "Support/OffThread.h"

#include <QDebug>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace frondel {

namespace {

HoverVideoPreview::PlayerFactory &installedFactory()
{
    static HoverVideoPreview::PlayerFactory factory;
    return factory;
}

HoverVideoPreview::Probe &installedProbe()
{
    static HoverVideoPreview::Probe probe;
    return probe;
}

} // namespace

void HoverVideoPreview::setPlayerFactory(PlayerFactory factory) { installedFactory() = std::move(factory); }

void HoverVideoPreview::setProbe(Probe probe) { installedProbe() = std::move(probe); }

PlayerBackend *HoverVideoPreview::makePlayer(const QString &path)
{
    if (installedFactory())
        return installedFactory()(path);
    try {
        return new MpvPlayer(path, playerOptions());
    } catch (const PlayerError &e) {
        // The card keeps its thumbnail; a hover preview reports nothing.
        qCWarning(lcPlayer) << "hover player:" << e.description() << e.detail();
        return nullptr;
    }
}

MpvPlayer::Options HoverVideoPreview::playerOptions()
{
    MpvPlayer::Options options;
    options.silent = true;
    options.audioOutput = QStringLiteral("null");
    // Start as soon as anything can be shown; never wait to buffer.
    options.extra = {QStringLiteral("cache-pause=no")};
    return options;
}

HoverVideoPreview::HoverVideoPreview(QString path, std::optional<ClosedRange> range, QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_range(range)
{
}

HoverVideoPreview::~HoverVideoPreview() { tearDown(); }

double HoverVideoPreview::loopStart() const { return m_range ? std::max(0.0, m_range->lower) : 0.0; }

void HoverVideoPreview::start()
{
    if (m_started)
        return;
    m_started = true;
    const quint64 generation = ++m_generation;
    // The default check is made once per file and kept: resting on a card
    // again starts its player without reading the file first.
    const Probe probe = installedProbe() ? installedProbe() : Probe([](const QString &path) {
        static FileFacts<bool> known;
        return known.get(path, &PlayabilityProbe::isPlayable);
    });
    QFuture<bool> probed = QtConcurrent::run(&workPool(), [probe, path = m_path] {
        try {
            return probe(path);
        } catch (...) {
            return false; // a probe that fails counts as unplayable
        }
    });
    // The answer comes on the GUI thread, always queued (so the player never
    // appears before the caller has placed and sized its view), and not at
    // all once this preview is gone.
    thenOnGuiThread(probed, this, [this, generation](bool playable) { onProbed(generation, playable); });
}

void HoverVideoPreview::onProbed(quint64 generation, bool playable)
{
    if (generation != m_generation || !playable)
        return;
    PlayerBackend *player = makePlayer(m_path);
    if (!player)
        return;
    player->setParent(this);
    m_player = player;
    player->setMuted(true);
    const double start = loopStart();
    if (m_range) {
        player->setEndTime(m_range->upper);
        player->seek(start, PlayerBackend::SeekMode::Exact);
    }
    connect(player, &PlayerBackend::reachedEnd, this, [this, start] {
        if (!m_player)
            return;
        m_player->seek(start, PlayerBackend::SeekMode::Exact);
        m_player->play();
    });
    player->play();
    emit playerStarted();
}

void HoverVideoPreview::tearDown()
{
    ++m_generation;
    if (PlayerBackend *player = m_player) {
        m_player = nullptr;
        disconnect(player, nullptr, this, nullptr);
        player->pause();
        // Deleted on the next turn: a caller may be inside one of its signals.
        player->deleteLater();
    }
}

} // namespace frondel
