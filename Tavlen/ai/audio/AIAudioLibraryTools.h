#pragma once
// What the AI sees of the music and sound-effect library: find_audio's search over the loaded
// stores, the JSON of one item, a library id turned into a clip for add_clips (downloading its
// file when needed), and the credit lines that the items' licences ask for. Main thread only.
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"
#include "model/timeline/TimelineState.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {

class AudioLibraryStore;
class AudioLibraryWaitClock;

class AIAudioLibraryTools {
public:
    static constexpr int defaultResults = 10;
    static constexpr int mostResults = 50;
    // How long a tool waits for the library lists.
    static constexpr std::chrono::seconds listWait{15};
    static constexpr const char* addNote =
        "Add one with add_clips {\"library_id\": id}; a sound effect also takes hit_at (its hit is the second its "
        "loudest moment is at). CC-BY music must be credited: tell the user to put the credit line in the video's "
        "description.";
    static constexpr const char* offlineNote = "Orvik is offline and showing the last known list.";

    struct Search {
        std::string query;
        std::string kind;  // "any", "music" or "sound_effect"
        int mostResults = defaultResults;
    };

    // What the tools reach of the library: the shared stores and cache, unless a test sets its own.
    struct Library {
        AudioLibraryStore* music = nullptr;
        AudioLibraryStore* effects = nullptr;
        std::shared_ptr<AudioLibraryWaitClock> clock;
        std::function<bool(const AudioLibraryItem&)> isDownloaded;  // its file is on disk and current
        // Calls back (later, on the main thread) with the item's local file or the error.
        std::function<void(const AudioLibraryItem&, AudioLibraryCache::FetchDone)> fetch;

        static Library shared();
        // The given stores, with their files through the cache `cache` gives when asked.
        static Library of(AudioLibraryStore* music, AudioLibraryStore* effects,
                          std::function<AudioLibraryCache&()> cache);
    };
    // The library in use; the shared one until it is set.
    static Library& library();

    // A library item made into a clip ready to be placed.
    struct LibraryFile {
        EditClip clip;
        AudioLibraryItem item;
    };
    using FileDone = std::function<void(std::variant<LibraryFile, AIToolError>)>;

    void install(AIToolRouter& router);
    // find_audio's arguments; refusals are the argument readers'.
    static Search search(const AIToolArguments& arguments);
    // Refuses bad arguments by throwing; otherwise answers through `done` once the lists are in.
    static void findAudio(const AIToolArguments& arguments, AIToolRouter::Done done);
    // One item as the AI reads it; `downloaded` when its file is in the cache.
    static mcpkit::JSONValue toolJSON(const AudioLibraryItem& item, bool downloaded);
    // The clip of the item with `id` (exactly) of `kind` ("music" or "sound_effect"), its file
    // fetched into the cache first. Without a kind, an id both lists hold is refused; a clip's
    // remote key (a sound effect's "sfx:" + id) names its item too.
    static void audioLibraryFile(const std::string& id, const std::optional<std::string>& kind, FileDone done);
    // The item that `id` and `kind` name among `items`, or the refusal.
    static std::variant<AudioLibraryItem, AIToolError> itemNamed(const std::vector<AudioLibraryItem>& items,
                                                                const std::string& id,
                                                                const std::optional<std::string>& kind,
                                                                const std::vector<std::string>& problems = {});
    // The clip that plays `file` of `item` from its start, 8 dB down for a sound effect.
    static EditClip clipOf(const AudioLibraryItem& item, const std::filesystem::path& file);
    // The refusal of a library id that no library holds, with the lists' problems if any.
    static AIToolError unknownItem(const std::string& id, const std::vector<std::string>& problems = {});
    // The distinct credit lines of the items that need credit, by artist and then title.
    static std::vector<std::string> needingCredit(const std::vector<AudioLibraryItem>& items);
    // The credit lines of the library items the timeline's clips play, from the lists loaded now.
    static std::vector<std::string> musicCreditItems(const TimelineState& state);
    // The items of the loaded libraries now, music first; starts the load of one never loaded.
    static std::vector<AudioLibraryItem> currentItems();
};

}  // namespace tavlen
