/*
 * Loads one kind's manifest through the injected fetch and moves the store's State from loading to
 * loaded or failed. load() stamps each request with a generation, performLoad() sends it, and
 * finishLoad() drops an answer whose generation is out of date, so the latest load owns the state.
 * A usable answer is parsed, cached on disk and shown; an unusable one goes through failLoad(),
 * which may show the cached copy marked stale. The two shared stores are built on first use from
 * the setup given to configureShared(), and loadedItems() polls stores until they settle or time
 * runs out.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryStore.h"

#include "Tavlen/tools/audiolibrary/AudioLibraryManifest.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryWaitClock.h"
#include "model/project/AudioLibraryFolder.h"
#include "model/project/Localized.h"
#include "platform/system/AtomicFile.h"
#include "platform/text/Elided.h"

#include <charconv>
#include <system_error>

namespace tavlen {
namespace {

// Longest transport description kept in a message.
constexpr std::size_t kStoreMaxErrorBytes = 1024;

// The cached copy's items, or nothing when it is missing, no regular file, too large or unreadable.
std::optional<std::vector<AudioLibraryItem>> storeCachedItems(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    // The size is checked before the read, so an oversized file is not pulled into memory.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > AudioLibraryManifest::maxBytes) return std::nullopt;
    try {
        return AudioLibraryManifest::parse(platform::AtomicFile::read(file)).items;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A function-local static is built on the first call, so it does not depend on the order in which
// the program's globals start.
AudioLibraryStore::SharedSetup& storeSharedSetup() {
    static AudioLibraryStore::SharedSetup setup;
    return setup;
}

bool& storeSharedMade() {
    static bool made = false;
    return made;
}

AudioLibraryStore* storeMakeShared(AudioLibraryItem::Kind kind) {
    // Set before the setup is read: from here on configureShared() refuses, so the music and
    // effects stores cannot end up with different setups.
    storeSharedMade() = true;
    const AudioLibraryStore::SharedSetup& setup = storeSharedSetup();
    const std::filesystem::path folder =
        setup.libraryFolder.empty() ? AudioLibraryStore::defaultLibraryFolder() : setup.libraryFolder;
    // Kept for the life of the process, as every panel, drop and tool shares it.
    return new AudioLibraryStore(AudioLibrarySource::forKind(kind, setup.baseAddress), folder, setup.fetch);
}

}  // namespace

AudioLibraryStore::AudioLibraryStore(AudioLibrarySource source, std::filesystem::path libraryFolder,
                                     ManifestFetch fetch, QObject* parent)
    : QObject(parent), source_(std::move(source)), folder_(std::move(libraryFolder)), fetch_(std::move(fetch)) {}

std::string_view AudioLibraryStore::label(AudioLibraryItem::Kind kind) {
    return kind == AudioLibraryItem::Kind::sfx ? "sound-effect" : "music";
}

std::string AudioLibraryStore::notSetUpMessage() {
    return localized("The audio library is not set up in this build of Orvik.");
}

// Puts the number into the translated text, so 404 gives "server said 404". A translation without
// %d is returned unchanged.
std::string AudioLibraryStore::httpStatusMessage(int status) {
    std::string text = localized("Could not download this track (server said %d).");
    // An int needs at most 11 characters (-2147483648), so to_chars has room. It writes no
    // terminating zero, hence the explicit length passed to replace().
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, status).ptr;
    if (const std::size_t at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, digits, static_cast<std::size_t>(end - digits));
    return text;
}

std::filesystem::path AudioLibraryStore::defaultLibraryFolder() {
    // The folder the project reader looks for item files in; the cached manifests lie beside them.
    return AudioLibraryFolder::folder();
}

std::filesystem::path AudioLibraryStore::cachedManifestURL() const {
    // The kind in the name lets stores of different kinds share one folder.
    return folder_ / ("manifest-" + std::string(AudioLibraryItem::rawValue(source_.kind)) + ".json");
}

void AudioLibraryStore::writeCachedManifest(std::string_view bytes) const {
    std::error_code ec;
    // A folder that already exists is no error, so this can run before each write.
    std::filesystem::create_directories(folder_, ec);
    if (ec) throw platform::FileError("Could not create the audio library folder: " + ec.message());
    platform::AtomicFile::write(cachedManifestURL(), bytes);
}

// When the library is not set up, the state is already failed on return; otherwise it follows the
// fetch's answer.
void AudioLibraryStore::load() {
    const std::uint64_t generation = ++generation_;
    running_ = true;
    setState(State::loading());
    performLoad(generation);
}

// The fetch itself is not stopped: moving the generation on makes finishLoad() ignore its answer.
// state_ keeps its value.
void AudioLibraryStore::cancelLoad() {
    ++generation_;
    running_ = false;
}

void AudioLibraryStore::performLoad(std::uint64_t generation) {
    if (!source_.isSetUp() || !fetch_) {
        running_ = false;
        setState(State::failed(notSetUpMessage()));
        return;
    }
    // The store may be destroyed before the answer comes; the pointer is then null and the answer
    // is dropped.
    QPointer<AudioLibraryStore> self(this);
    fetch_(source_.manifestURL, manifestTimeout, [self, generation](ManifestFetchResult result) {
        if (self) self->finishLoad(generation, std::move(result));
    });
}

void AudioLibraryStore::finishLoad(std::uint64_t generation, ManifestFetchResult result) {
    if (generation != generation_) return;  // replaced or cancelled: the newer load owns the state
    running_ = false;
    // Status 0 means no HTTP answer and passes on to the body test; a 404 fails here even when it
    // carries a body.
    if (result.httpStatus != 0 && (result.httpStatus < 200 || result.httpStatus > 299)) {
        failLoad(httpStatusMessage(result.httpStatus), true);
        return;
    }
    if (!result.body) {
        const std::string error = result.error ? *result.error : localized("The audio library list did not arrive.");
        failLoad(platform::text::middleElided(error, kStoreMaxErrorBytes), true);
        return;
    }
    AudioLibraryManifest manifest;
    try {
        // Parsed before it is cached, so a list that cannot be read does not overwrite the older
        // copy.
        manifest = AudioLibraryManifest::parse(*result.body);
    } catch (const AudioLibraryManifest::ParseError& e) {
        // A list too new for this reader is not replaced by an older copy.
        failLoad(e.what(), e.which() != AudioLibraryManifest::ParseError::Case::unsupportedVersion);
        return;
    }
    try {
        writeCachedManifest(*result.body);
    } catch (const std::exception&) {
        // The list is shown all the same; the older copy, if any, stays.
    }
    // Set before the state, so that a slot on stateChanged reads the matching isStale().
    setStale(false);
    setState(State::loaded(std::move(manifest.items)));
}

// A readable cached copy turns the failure into a loaded state with the stale flag, and `message`
// is then dropped. Without one, the message becomes the failed state.
void AudioLibraryStore::failLoad(std::string message, bool useCachedCopy) {
    if (useCachedCopy) {
        if (auto items = storeCachedItems(cachedManifestURL())) {
            setStale(true);
            setState(State::loaded(std::move(*items)));
            return;
        }
    }
    setState(State::failed(std::move(message)));
}

// Equal states emit nothing, so calling load() again during a load sends no second stateChanged.
// The comparison covers items and message too.
void AudioLibraryStore::setState(State state) {
    if (state == state_) return;
    state_ = std::move(state);
    emit stateChanged();
}

void AudioLibraryStore::setStale(bool stale) {
    if (stale == isStale_) return;
    isStale_ = stale;
    emit isStaleChanged();
}

namespace {

// What one loadedItems() call carries from poll to poll. The pending timer's callback holds it and
// it holds the clock, so both last until that callback runs.
struct StoreWait {
    std::vector<QPointer<AudioLibraryStore>> stores;
    std::chrono::steady_clock::time_point deadline;
    std::shared_ptr<AudioLibraryWaitClock> clock;
    std::function<void(AudioLibraryStore::LoadedItems)> done;
};

// Each pass gathers afresh and discards its partial result when another poll is due. With a 400 ms
// limit and polls at 0, 150, 300 and 450 ms, the last one is past the deadline and reports what is
// still unfinished.
void storeScan(const std::shared_ptr<StoreWait>& wait) {
    using Case = AudioLibraryStore::State::Case;
    AudioLibraryStore::LoadedItems found;
    bool pending = false;
    for (const QPointer<AudioLibraryStore>& store : wait->stores) {
        // A store destroyed during the wait counts as neither pending nor a problem.
        if (!store) continue;
        const AudioLibraryStore::State& state = store->state();
        const std::string label(AudioLibraryStore::label(store->source().kind));
        switch (state.which) {
            case Case::loaded:
                found.items.insert(found.items.end(), state.items.begin(), state.items.end());
                if (store->isStale()) found.isStale = true;
                break;
            case Case::failed:
                found.problems.push_back("Orvik's " + label + " library could not be loaded: " + state.message);
                break;
            case Case::idle:
            case Case::loading:
                pending = true;
                break;
        }
    }
    if (pending && wait->clock->now() < wait->deadline) {
        wait->clock->after(AudioLibraryStore::pollInterval, [wait] { storeScan(wait); });
        return;
    }
    if (pending) {
        for (const QPointer<AudioLibraryStore>& store : wait->stores) {
            if (!store) continue;
            const Case which = store->state().which;
            if (which == Case::idle || which == Case::loading)
                found.problems.push_back("Orvik's " + std::string(AudioLibraryStore::label(store->source().kind)) +
                                         " library is still loading. Try again in a moment.");
        }
    }
    auto done = std::move(wait->done);
    done(std::move(found));
}

}  // namespace

void AudioLibraryStore::loadedItems(std::vector<AudioLibraryStore*> stores, std::chrono::milliseconds limit,
                                    std::shared_ptr<AudioLibraryWaitClock> clock, std::function<void(LoadedItems)> done) {
    auto wait = std::make_shared<StoreWait>();
    for (AudioLibraryStore* store : stores) {
        if (!store) continue;
        const State::Case which = store->state().which;
        // Failed stores are retried here, unlike in allLoadedItems(). A load that fails at once is
        // already settled when the first scan runs.
        if (which == State::Case::idle || which == State::Case::failed) store->load();
        wait->stores.emplace_back(store);
    }
    // The time must be read before the next line moves the clock away.
    wait->deadline = clock->now() + limit;
    wait->clock = std::move(clock);
    wait->done = std::move(done);
    storeScan(wait);
}

bool AudioLibraryStore::configureShared(SharedSetup setup) {
    if (storeSharedMade()) return false;
    storeSharedSetup() = std::move(setup);
    return true;
}

AudioLibraryStore& AudioLibraryStore::music() {
    static AudioLibraryStore* store = storeMakeShared(AudioLibraryItem::Kind::music);
    return *store;
}

AudioLibraryStore& AudioLibraryStore::effects() {
    static AudioLibraryStore* store = storeMakeShared(AudioLibraryItem::Kind::sfx);
    return *store;
}

std::vector<AudioLibraryStore*> AudioLibraryStore::all() { return {&music(), &effects()}; }

std::vector<AudioLibraryItem> AudioLibraryStore::allLoadedItems() {
    std::vector<AudioLibraryItem> items;
    for (AudioLibraryStore* store : all()) {
        if (store->state().which == State::Case::idle) store->load();
        // The state is read again because load() has changed it; a store still loading adds
        // nothing to this call.
        if (store->state().which == State::Case::loaded)
            items.insert(items.end(), store->state().items.begin(), store->state().items.end());
    }
    return items;
}

}  // namespace tavlen
