/*
 * Plays one library item at a time, from a cached local file when there is one and otherwise over
 * HTTPS, while the preview host's sound is lowered. Starting an item tears down the previous
 * player, picks the source and starts a new player plus a timer that polls its position. The end
 * of the source, a failure and a second toggle lead to the same stop, which restores the host's
 * level and resets the published state. Player events are posted to the main thread, where a
 * generation number raised by each teardown discards those of an older player.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryAudition.h"

#include "Tavlen/editor/controller/PreviewHooks.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioStreamPlayer.h"
#include "platform/media/AudioSampleReader.h"
#include "platform/media/HttpsMediaSource.h"
#include "platform/text/Elided.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tavlen {

namespace {

namespace fs = std::filesystem;
using platform::audio::AudioStreamPlayer;
using platform::media::AudioSampleReader;

AudioSampleReader::Options readOptions() {
    AudioSampleReader::Options o;
    o.sampleRate = platform::audio::kEngineRate;
    o.channels = 2;
    o.decoderThreads = platform::audio::kDecoderThreads;
    return o;
}

// An item without a title is named by its id.
QString failureText(const AudioLibraryItem& item, const std::string& reason) {
    const std::string title = platform::text::middleElided(item.title.empty() ? item.id : item.title, 80);
    return QString::fromStdString("Could not play \u201C" + title + "\u201D. " + reason);
}

}  // namespace

namespace {

// `made` turns true once the shared instance has taken the options; from then on they are fixed.
struct AuditionSharedSetup {
    AudioLibraryAudition::Options options;
    bool made = false;
};

AuditionSharedSetup& auditionSharedSetup() {
    static AuditionSharedSetup setup;
    return setup;
}

}  // namespace

// Takes effect only before the first shared() call; until then a later call replaces the options
// of an earlier one.
bool AudioLibraryAudition::configureShared(Options options) {
    AuditionSharedSetup& setup = auditionSharedSetup();
    if (setup.made) return false;
    setup.options = std::move(options);
    return true;
}

AudioLibraryAudition& AudioLibraryAudition::shared() {
    // The initializer runs once, on the first call, and closes the setup to configureShared() as
    // it hands over the options.
    static AudioLibraryAudition audition([] {
        AuditionSharedSetup& setup = auditionSharedSetup();
        setup.made = true;
        return setup.options;
    }());
    // Nothing plays on while the application ends.
    static const bool watched = [] {
        // This runs once too, so the application object has to exist by the first call for the
        // quit connection to be made.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, &audition, [] { audition.stop(nullptr); });
        return true;
    }();
    (void)watched;
    return audition;
}

AudioLibraryAudition::AudioLibraryAudition() : AudioLibraryAudition(Options()) {}

AudioLibraryAudition::AudioLibraryAudition(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    ticks_.setInterval(kTickMilliseconds);
    connect(&ticks_, &QTimer::timeout, this, &AudioLibraryAudition::tick);
}

AudioLibraryAudition::~AudioLibraryAudition() { tearDown(); }

// A host owned by a shared_ptr gives null once it is destroyed; a plain pointer cannot be checked,
// so such a host must outlive its use here.
PreviewAudio* AudioLibraryAudition::HostRef::get() const { return isShared ? owned.lock().get() : plain; }

// weak_from_this() is expired for an object that no shared_ptr owns, which is how the two kinds of
// host are told apart.
AudioLibraryAudition::HostRef AudioLibraryAudition::refer(PreviewAudio* host) {
    HostRef ref;
    if (!host) return ref;
    ref.owned = host->weak_from_this();
    ref.isShared = !ref.owned.expired();
    if (!ref.isShared) ref.plain = host;
    return ref;
}

void AudioLibraryAudition::toggle(const AudioLibraryItem& item, PreviewAudio* host) {
    if (playingID_ == item.key()) stop(host);
    else play(item, host);
}

void AudioLibraryAudition::play(const AudioLibraryItem& item, PreviewAudio* host) {
    // Must come before `generation` is read below: it raises the number, so news still queued from
    // the previous player no longer matches.
    tearDown();
    const HostRef next = refer(host);
    // Going straight to another item keeps the preview lowered; only a host that another
    // project's panel lowered before is given back its level.
    if (ducked_.get() && !(ducked_ == next)) restore(ducked_);
    ducked_ = next;
    item_ = item;
    failureReason_.clear();
    const std::uint64_t generation = generation_;

    AudioStreamPlayer::Opener open;
    AudioLibraryCache& cache = options_.cache ? *options_.cache : AudioLibraryCache::shared();
    if (std::optional<fs::path> file = cache.localFile(AudioLibraryCacheItem::of(item))) {
        open = [file = *file](const std::function<bool()>&) { return std::make_unique<AudioSampleReader>(file, readOptions()); };
    } else {
        platform::media::HttpsMediaSource source;
        source.url = item.url;
        source.caFile = options_.caFile;
        source.ioTimeout = options_.networkTimeout;
        open = [source](const std::function<bool()>& stopping) {
            platform::media::HttpsMediaSource s = source;
            // The stop check exists only once the player calls the opener, so each call completes
            // its own copy of the source with it.
            s.interrupted = stopping;
            return std::make_unique<AudioSampleReader>(s, readOptions());
        };
    }
    // The player's news comes from its worker thread; each hops to the main thread, where a
    // later player's number makes an older player's news void.
    auto listener = [this, generation](AudioStreamPlayer::Event event, const std::string& reason) {
        MainThread::post(this, [this, generation, event, reason] {
            if (generation != generation_ || !player_) return;
            switch (event) {
                case AudioStreamPlayer::Event::bufferingChanged: refreshBuffering(); break;
                case AudioStreamPlayer::Event::ended: ended(generation); break;
                case AudioStreamPlayer::Event::failed: sourceFailed(generation, reason); break;
            }
        });
    };
    // The source plays to its own end, whatever length the list states: the player's buffer
    // is a ring of fixed size, so even a stream without end holds no more memory.
    AudioStreamPlayer::Options playerOptions;
    playerOptions.makeOutput = options_.makeOutput;
    player_ = std::make_unique<AudioStreamPlayer>(std::move(open), std::move(listener), std::move(playerOptions));

    // The state is published and the host lowered before start(), so a start that throws can be
    // undone by the same stop() as a later failure.
    setPlayingID(item.key());
    setProgress(0);
    setBuffering(true);
    duck(ducked_);
    ticks_.start();
    try {
        player_->start();
    } catch (const std::exception& e) {
        sourceFailed(generation, e.what());
    }
}

void AudioLibraryAudition::stop(PreviewAudio* host) {
    tearDown();
    const HostRef given = refer(host);
    restore(given);
    // The host given may differ from the one that was lowered, or be null; the lowered one gets
    // its level back either way, if it still exists.
    if (ducked_.get() && !(ducked_ == given)) restore(ducked_);
    ducked_ = {};
    setPlayingID(std::nullopt);
    setProgress(0);
    setBuffering(false);
}

// Ends playback without emitting signals or touching the host's level, which is left to the
// callers. The number goes up even when there was no player.
void AudioLibraryAudition::tearDown() {
    ticks_.stop();
    if (player_) {
        player_->stop();
        player_.reset();
    }
    ++generation_;
}

void AudioLibraryAudition::duck(const HostRef& host) {
    if (PreviewAudio* h = host.get(); h && h->hasEngine()) h->setDuckGain(kDuckGain);
}

// Sets full level, not whatever gain was in force before duck().
void AudioLibraryAudition::restore(const HostRef& host) {
    if (PreviewAudio* h = host.get(); h && h->hasEngine()) h->setDuckGain(1.0f);
}

void AudioLibraryAudition::tick() {
    if (!player_) return;
    // Without a stated duration progress stays at 0. With a duration of 10, position 2.5 gives
    // 0.25, and 10.4 is held at 1 because the source may run longer than stated.
    if (item_.duration > 0) setProgress(std::clamp(player_->position() / item_.duration, 0.0, 1.0));
    refreshBuffering();
}

void AudioLibraryAudition::refreshBuffering() {
    if (player_) setBuffering(player_->isBuffering());
}

// stop() sets progress back to 0, so the tick before it is the last chance for listeners to see
// the final position.
void AudioLibraryAudition::ended(std::uint64_t generation) {
    if (generation != generation_) return;
    tick();  // the last stretch since the last tick
    if (PreviewAudio* h = ducked_.get()) stop(h);
    else stop(nullptr);
}

// The reason is stored and the signal sent only after stop(), so a listener finds the item already
// cleared and the host's level restored. The reason stays until the next play().
void AudioLibraryAudition::sourceFailed(std::uint64_t generation, const std::string& reason) {
    if (generation != generation_) return;
    const QString text = failureText(item_, reason);
    if (PreviewAudio* h = ducked_.get()) stop(h);
    else stop(nullptr);
    failureReason_ = text;
    emit failed(text);
}

// Like the two setters below, it stores the value before emitting, so slots read the new one, and
// stays silent when nothing changed; a repeated stop() therefore emits nothing.
void AudioLibraryAudition::setPlayingID(std::optional<std::string> id) {
    if (id == playingID_) return;
    playingID_ = std::move(id);
    emit playingIDChanged();
}

void AudioLibraryAudition::setProgress(double value) {
    if (value == progress_) return;
    progress_ = value;
    emit progressChanged();
}

// Called on each tick as well as on buffering events, so the comparison is what keeps the polling
// from emitting every time.
void AudioLibraryAudition::setBuffering(bool value) {
    if (value == isBuffering_) return;
    isBuffering_ = value;
    emit isBufferingChanged();
}

}  // namespace tavlen
