/*
 * Searches the music and sound-effect lists for the AI, turns a library id into a clip with its
 * file fetched, and works out which credit lines a timeline needs. Everything reaches the stores,
 * the clock and the cache through the one Library that library() holds. findAudio and
 * audioLibraryFile wait up to listWait for the lists and go on in a callback, so what they need
 * later is captured by value. The credit path does not wait: it uses whatever lists are loaded at
 * that moment. The remote key that clipOf writes on a clip is what later ties that clip back to
 * its item.
 */
#include "Tavlen/ai/audio/AIAudioLibraryTools.h"

#include "Tavlen/tools/audiolibrary/AudioLibraryCredits.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryStore.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryWaitClock.h"
#include "core/media/FileURL.h"
#include "mcp-kit/MCPVocabulary.h"
#include "platform/text/Elided.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

namespace {

// Halves away from zero, as every number the AI reads.
double roundedTo(double value, double scale) { return std::round(value * scale) / scale; }

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : " ") + t;
    return out;
}

// An id from the AI as a refusal quotes it.
std::string shownID(const std::string& id) { return platform::text::middleElided(id, 120); }

}  // namespace

AIAudioLibraryTools::Library AIAudioLibraryTools::Library::shared() {
    // The shared cache is made on first use, after the application has configured it.
    return of(&AudioLibraryStore::music(), &AudioLibraryStore::effects(),
              []() -> AudioLibraryCache& { return AudioLibraryCache::shared(); });
}

// Both closures keep a copy of the getter and call it on each use, so building a Library does not
// touch the cache. The stores are held as plain pointers and must outlive the Library.
AIAudioLibraryTools::Library AIAudioLibraryTools::Library::of(AudioLibraryStore* music, AudioLibraryStore* effects,
                                                              std::function<AudioLibraryCache&()> cache) {
    Library library;
    library.music = music;
    library.effects = effects;
    library.clock = makeMainThreadWaitClock();
    // The file itself, checked against what the list names now, not the rescan's names.
    library.isDownloaded = [cache](const AudioLibraryItem& item) {
        return cache().localFile(AudioLibraryCacheItem::of(item)).has_value();
    };
    library.fetch = [cache](const AudioLibraryItem& item, AudioLibraryCache::FetchDone done) {
        cache().fetch(AudioLibraryCacheItem::of(item), std::move(done));
    };
    return library;
}

// Returns a reference to a single static, so assigning to it replaces the library for later calls.
// Requests already waiting keep the functions they copied.
AIAudioLibraryTools::Library& AIAudioLibraryTools::library() {
    static Library library = Library::shared();
    return library;
}

AIAudioLibraryTools::Search AIAudioLibraryTools::search(const AIToolArguments& arguments) {
    Search wanted;
    wanted.query = arguments.string("query").value_or("");
    wanted.kind = arguments.choice("kind", mcpkit::MCPVocabulary::audioKinds).value_or("any");
    // Clamped while still 64 bits wide, so that a huge number cannot wrap when narrowed to int: 0
    // becomes 1 and 200 becomes 50.
    wanted.mostResults = static_cast<int>(
        std::clamp<std::int64_t>(arguments.integer("max_results").value_or(defaultResults), 1, mostResults));
    return wanted;
}

// Optional facts are left out rather than sent empty, so a missing key means unknown or not
// applicable. Times are rounded to milliseconds and loudness to a tenth.
JSONValue AIAudioLibraryTools::toolJSON(const AudioLibraryItem& item, bool downloaded) {
    const bool music = item.kind == AudioLibraryItem::Kind::music;
    JSONValue::Array tags;
    for (const AudioLibraryTag& tag : item.tags) tags.emplace_back(tag.en);
    JSONValue::Object json{{"id", item.id},
                           {"kind", music ? "music" : "sound_effect"},
                           {"title", item.title},
                           {"duration", roundedTo(item.duration, 1000)},
                           {"tags", JSONValue(std::move(tags))},
                           {"intensity", item.intensity},
                           {"license", item.license.code}};
    if (!item.artist.empty()) json["artist"] = item.artist;
    if (AudioLibraryCredits::needsCredit(item)) json["credit"] = item.license.text;
    if (item.titleZh && !item.titleZh->empty()) json["title_zh"] = *item.titleZh;
    if (item.hit) json["hit"] = roundedTo(*item.hit, 1000);
    if (music) json["vocals"] = item.hasVocals;
    if (item.loudness) json["loudness_lufs"] = roundedTo(*item.loudness, 10);
    // Written only when true; its absence means the file would have to be fetched first.
    if (downloaded) json["downloaded"] = true;
    return JSONValue(std::move(json));
}

void AIAudioLibraryTools::findAudio(const AIToolArguments& arguments, AIToolRouter::Done done) {
    // The arguments are read first, so that a wrong one is refused before anything loads.
    const Search wanted = search(arguments);
    Library& lib = library();
    std::vector<AudioLibraryStore*> stores;
    // Each test excludes the opposite kind, so "any" passes both and music comes first.
    if (wanted.kind != "sound_effect") stores.push_back(lib.music);
    if (wanted.kind != "music") stores.push_back(lib.effects);
    AudioLibraryStore::loadedItems(
        stores, listWait, lib.clock,
        [wanted, done = std::move(done), isDownloaded = lib.isDownloaded](AudioLibraryStore::LoadedItems found) {
            // A problem is an error only when no items came at all. If one list failed and the
            // other loaded, the search goes on and the problem is sent as a warning.
            if (found.items.empty() && !found.problems.empty()) return done(AIToolError(found.problems.front()));
            const std::vector<AudioLibraryItem> matches = AudioLibraryItem::search(found.items, wanted.query);
            JSONValue::Array tracks;
            // "matched" counts all matches while the tracks stop at the limit: 120 matches with
            // the default give matched 120 and 10 tracks. The download check runs just for the
            // tracks returned.
            for (std::size_t i = 0; i < matches.size() && i < static_cast<std::size_t>(wanted.mostResults); ++i)
                tracks.push_back(toolJSON(matches[i], isDownloaded && isDownloaded(matches[i])));
            JSONValue::Object answer{{"matched", matches.size()}, {"tracks", JSONValue(std::move(tracks))}, {"note", addNote}};
            if (found.isStale) answer["offline"] = offlineNote;
            if (!found.problems.empty()) answer["warning"] = joined(found.problems);
            done(AIToolResult::ok(JSONValue(std::move(answer))));
        });
}

// The durations come from the library's list, not from reading the file. The 8 dB cut for an
// effect is a linear volume of about 0.398.
EditClip AIAudioLibraryTools::clipOf(const AudioLibraryItem& item, const std::filesystem::path& file) {
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(file);
    clip.isAudioOnly = true;
    clip.sourceStart = 0;
    clip.sourceDuration = item.duration;
    clip.audioAssetDuration = item.duration;
    clip.speed = 1;
    clip.timelineStart = 0;
    // A sound effect comes in 8 dB below the music, as it would sit under a voice.
    clip.volume = item.kind == AudioLibraryItem::Kind::sfx ? std::pow(10.0, -8.0 / 20.0) : 1.0;
    // musicCreditItems finds used items by this key, and itemNamed accepts it as an id.
    clip.remoteKey = item.key();
    return clip;
}

// Problems with the lists take the place of the find_audio hint, since a list that failed to load
// may be why the id was not found.
AIToolError AIAudioLibraryTools::unknownItem(const std::string& id, const std::vector<std::string>& problems) {
    return AIToolError("There is no " + shownID(id) + " in Orvik's audio libraries. " +
                       (problems.empty() ? std::string("Use find_audio for ids.") : joined(problems)));
}

// Exact ids are tried first, keeping the first match of each kind, because a music track and an
// effect may share an id. The pointers refer into `items`, and the result is a copy, so it
// outlives that list.
std::variant<AudioLibraryItem, AIToolError> AIAudioLibraryTools::itemNamed(const std::vector<AudioLibraryItem>& items,
                                                                           const std::string& id,
                                                                           const std::optional<std::string>& kind,
                                                                           const std::vector<std::string>& problems) {
    const auto kindOf = [](const AudioLibraryItem& item) {
        return item.kind == AudioLibraryItem::Kind::music ? "music" : "sound_effect";
    };
    const AudioLibraryItem* music = nullptr;
    const AudioLibraryItem* effect = nullptr;
    for (const AudioLibraryItem& item : items) {
        if (item.id != id) continue;
        // A reference to the pointer itself, so that setting `slot` fills `music` or `effect`.
        const AudioLibraryItem*& slot = item.kind == AudioLibraryItem::Kind::music ? music : effect;
        if (!slot) slot = &item;  // the first of one kind, as the panel lists it
    }
    if (kind) {
        const AudioLibraryItem* wanted = *kind == "music" ? music : effect;
        if (wanted) return *wanted;
        // The wanted kind is missing here, so just one of the two is set, and the refusal can name
        // the kind that would work.
        if (music || effect)
            return AIToolError(shownID(id) + " is a " + std::string(music ? "music track" : "sound effect") +
                               " in Orvik's audio libraries, not a " + (*kind == "music" ? "music track" : "sound effect") +
                               ". Use library_kind \"" + kindOf(music ? *music : *effect) + "\" or leave it out.");
        return unknownItem(id, problems);
    }
    if (music && effect)
        return AIToolError(shownID(id) + " is both a music track and a sound effect in Orvik's audio libraries. Add "
                           "library_kind \"music\" or \"sound_effect\" to say which.");
    if (music || effect) return *(music ? music : effect);
    // A clip's remote key, as get_timeline shows it.
    for (const AudioLibraryItem& item : items)
        if (item.key() == id) return item;
    return unknownItem(id, problems);
}

// `done` gets either a refusal, a download error or the finished clip. The fetch starts only once
// the id has been settled.
void AIAudioLibraryTools::audioLibraryFile(const std::string& id, const std::optional<std::string>& kind, FileDone done) {
    Library& lib = library();
    // Both lists are asked for even when a kind is given; otherwise itemNamed could not tell that
    // the id belongs to the other kind.
    AudioLibraryStore::loadedItems(
        {lib.music, lib.effects}, listWait, lib.clock,
        [id, kind, done = std::move(done), fetch = lib.fetch](AudioLibraryStore::LoadedItems found) {
            std::variant<AudioLibraryItem, AIToolError> named = itemNamed(found.items, id, kind, found.problems);
            if (auto* refusal = std::get_if<AIToolError>(&named)) return done(*refusal);
            const AudioLibraryItem item = std::get<AudioLibraryItem>(named);
            const std::string failed = "Orvik could not download " + item.title + ": ";
            if (!fetch) return done(AIToolError(failed + AudioLibraryCache::notSetUpMessage()));
            // The fetch may finish after this callback has returned and its locals are gone, so
            // the item, the message and `done` are copied in.
            fetch(item, [item, failed, done](const AudioLibraryCache::FetchResult& result) {
                if (const auto* error = std::get_if<AudioLibraryCacheError>(&result))
                    return done(AIToolError(failed + error->description()));
                done(LibraryFile{clipOf(item, std::get<std::filesystem::path>(result)), item});
            });
        });
}

// The set only tells whether a text was seen; the order comes from the sorted items. Two tracks
// with the same licence text give one line, at the place of the first.
std::vector<std::string> AIAudioLibraryTools::needingCredit(const std::vector<AudioLibraryItem>& items) {
    std::vector<AudioLibraryItem> credited;
    std::copy_if(items.begin(), items.end(), std::back_inserter(credited), AudioLibraryCredits::needsCredit);
    std::stable_sort(credited.begin(), credited.end(), [](const AudioLibraryItem& a, const AudioLibraryItem& b) {
        if (a.artist != b.artist) return a.artist < b.artist;
        return a.title < b.title;
    });
    std::vector<std::string> lines;
    std::set<std::string> seen;
    for (const AudioLibraryItem& item : credited)
        if (seen.insert(item.license.text).second) lines.push_back(item.license.text);
    return lines;
}

// Never waits. A store that has not been loaded is started here, and its items appear in whichever
// later call finds it loaded.
std::vector<AudioLibraryItem> AIAudioLibraryTools::currentItems() {
    std::vector<AudioLibraryItem> items;
    const Library& lib = library();
    for (AudioLibraryStore* store : {lib.music, lib.effects}) {
        if (!store) continue;
        if (store->state().which == AudioLibraryStore::State::Case::idle) store->load();
        // Reads the state afresh instead of using an else, so a store that is loaded by the time
        // load() returns counts at once.
        if (store->state().which == AudioLibraryStore::State::Case::loaded)
            items.insert(items.end(), store->state().items.begin(), store->state().items.end());
    }
    return items;
}

// Until the lists are loaded the result may lack lines, so an empty answer does not prove that no
// credit is needed.
std::vector<std::string> AIAudioLibraryTools::musicCreditItems(const TimelineState& state) {
    std::set<std::string> keys;
    for (const EditClip& clip : state.allClips())
        if (clip.remoteKey) keys.insert(*clip.remoteKey);
    // Leaves before currentItems, so a timeline without library clips does not start loading the
    // lists.
    if (keys.empty()) return {};
    std::vector<AudioLibraryItem> used;
    for (const AudioLibraryItem& item : currentItems())
        if (AudioLibraryCredits::isUsed(item, keys)) used.push_back(item);
    return needingCredit(used);
}

// The call context is unused: the search depends on the arguments and library() alone.
void AIAudioLibraryTools::install(AIToolRouter& router) {
    router.setBody(MCPToolName::findAudio, [](const AIToolRouter::Call& call, const AICallContext&,
                                              AIToolRouter::Done done) { findAudio(call.arguments, std::move(done)); });
}

}  // namespace tavlen
