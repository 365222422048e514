// find_audio over loaded, failed and stale libraries, the JSON of one item, a library id made
// into a clip (found, not found, not downloaded) and the credit lines of items and timelines.
// The stores are real ones whose manifests a fake network answers.
#include "Tavlen/ai/audio/AIAudioLibraryTools.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryStore.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryWaitClock.h"
#include "core/media/FileURL.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

// Arguments are written as JSON text so that a test can pass the wrong type, such as a string
// where a number belongs.
AIToolArguments arguments(const std::string& json) { return AIToolArguments{JSONValue::decode(json)}; }

// Both stores build their manifest address from this base. The fake fetch looks the address up in
// a map, so the host is not contacted.
constexpr const char* kBase = "https://library.example.com";

// The three tracks differ on purpose. calm-piano fills the optional fields and has numbers that
// need rounding, sunny-day writes its licence code in small letters and leaves out the intensity,
// and night-drive has no vocals flag and repeats the credit text of calm-piano under another
// title.
std::string musicManifest() {
    return R"j({"manifest_version":1,"kind":"music","items":[
      {"id":"calm-piano","title":"Calm Piano","artist":"Mira","duration":92.12345,"url":"https://cdn.example.com/calm.m4a",
       "has_vocals":false,"loudness":-14.26,"intensity":2,"title_zh":"安静钢琴",
       "tags":[{"zh":"平静","en":"Calm","group":"mood"},{"zh":"钢琴","en":"Piano","group":"instrument"}],
       "license":{"code":"CC-BY-4.0","by":"Mira","src":"https://creativecommons.org/licenses/by/4.0/","text":"Calm Piano by Mira (CC BY 4.0)"}},
      {"id":"sunny-day","title":"Sunny Day","artist":"Ola","duration":60,"url":"https://cdn.example.com/sunny.m4a",
       "has_vocals":true,"tags":[{"zh":"快乐","en":"Happy","group":"mood"}],
       "license":{"code":"cc0-1.0","by":"Ola","text":"Sunny Day by Ola"}},
      {"id":"night-drive","title":"Night Drive","artist":"Mira","duration":120,"url":"https://cdn.example.com/night.m4a",
       "tags":[{"zh":"电子","en":"Electronic","group":"genre"}],
       "license":{"code":"CC-BY-4.0","by":"Mira","text":"Calm Piano by Mira (CC BY 4.0)"}}]})j";
}

// Makes count effects with the ids whoosh-0, whoosh-1 and so on, alike but for that number. They
// have no artist, and their hit of 0.40049 shows whether it is rounded.
std::string effectsManifest(int count) {
    std::string items;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        if (i) items += ",";
        items += R"j({"id":"whoosh-)j" + n + R"j(","title":"Whoosh )j" + n + R"j(","duration":1.5,"hit":0.40049,)j" +
                 R"j("url":"https://cdn.example.com/whoosh-)j" + n + R"j(.m4a","tags":[{"zh":"转场","en":"Transition","group":"use"}],)j" +
                 R"j("license":{"code":"OWNED","by":"Orvik","text":"Orvik"}})j";
    }
    return R"j({"manifest_version":1,"kind":"sfx","items":[)j" + items + "]}";
}

// Two real stores whose manifests the test answers, handed to the tools as their library.
class AIAudioLibrary : public ::testing::Test {
protected:
    // Builds the stores first and then points the shared library at them. The application object
    // has to exist before that, because answers are posted to the main thread and arrive when a
    // test runs its event loop.
    void SetUp() override {
        mediatest::app();
        // The process id keeps test runs at the same time out of each other's folder. Tests in one
        // process share the name, so the folder is emptied first; a manifest cached by an earlier
        // test would otherwise turn a failed load into a stale one.
        folder = fs::temp_directory_path() / ("orvik-ai-library-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        ManifestFetch fetch = [this](const std::string& url, std::chrono::seconds, std::function<void(ManifestFetchResult)> done) {
            // Counted before the lookup, so a request that gets no answer is counted too.
            ++requests[url];
            const auto answer = answers.find(url);
            if (answer == answers.end()) return;  // never answers: the store stays loading
            // The answer is copied now and delivered later, so done runs after the fetch call has
            // returned, as with a real network, and a change to the map does not alter an answer
            // under way.
            MainThread::post([done, result = answer->second] { done(result); });
        };
        music = std::make_unique<AudioLibraryStore>(AudioLibrarySource::music(kBase), folder, fetch);
        effects = std::make_unique<AudioLibraryStore>(AudioLibrarySource::soundEffects(kBase), folder, fetch);
        // Taken before the lines below write to the shared library through a reference; TearDown
        // puts this copy back.
        saved = AIAudioLibraryTools::library();
        AIAudioLibraryTools::Library& library = AIAudioLibraryTools::library();
        library.music = music.get();
        library.effects = effects.get();
        library.clock = makeMainThreadWaitClock();
        // Looks up the item's key, not its id: a music track's key is its plain id, while a sound
        // effect's has "sfx:" in front.
        library.isDownloaded = [this](const AudioLibraryItem& item) { return downloaded.contains(item.key()); };
        // Stands in for the download cache. The id is noted at once and the result follows through
        // the event loop.
        library.fetch = [this](const AudioLibraryItem& item, AudioLibraryCache::FetchDone done) {
            fetched.push_back(item.id);
            AudioLibraryCache::FetchResult result = fetchResult;
            // A path in fetchResult merely means success and is replaced by one named after the
            // item. No file is written there, so code under test cannot read anything from it.
            if (std::holds_alternative<fs::path>(result)) result = folder / (item.id + ".m4a");
            MainThread::post([done, result] { done(result); });
        };
    }
    void TearDown() override {
        // Has to happen while the fixture still lives: the library holds plain pointers to its
        // stores and callbacks that capture this.
        AIAudioLibraryTools::library() = saved;
        fs::remove_all(folder);
    }

    // Answers both manifests with status 200. A search over both libraries needs an answer for
    // each, since an address missing from the map leaves its store loading. The fields are the
    // body, the error text and the HTTP status.
    void serve(const std::string& musicBody, const std::string& effectsBody) {
        answers[music->source().manifestURL] = {musicBody, std::nullopt, 200};
        answers[effects->source().manifestURL] = {effectsBody, std::nullopt, 200};
    }

    // Runs a search and turns the event loop until its callback has delivered the end. A timeout
    // is recorded as a failure and becomes an ordinary tool error, so the callers need no case of
    // their own for it. Bad arguments are thrown by findAudio and do not come back through here.
    AIToolRouter::BodyEnd find(const std::string& json) {
        std::optional<AIToolRouter::BodyEnd> end;
        AIAudioLibraryTools::findAudio(arguments(json), [&](AIToolRouter::BodyEnd e) { end = std::move(e); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return end.has_value(); }, 20000)) << json;
        return end.value_or(AIToolError("no answer"));
    }
    // For searches that should succeed. An error is reported with its message and an empty value
    // is returned, so the test goes on to its other checks. It also holds each answer to the rule
    // that searching does not change the project.
    JSONValue found(const std::string& json) {
        AIToolRouter::BodyEnd end = find(json);
        if (const auto* error = std::get_if<AIToolError>(&end)) {
            ADD_FAILURE() << json << ": " << error->message();
            return {};
        }
        EXPECT_FALSE(std::get<AIToolResult>(end).isError);
        EXPECT_FALSE(std::get<AIToolResult>(end).changedProject);
        return std::get<AIToolResult>(end).payload;
    }
    // For searches that should fail. A search that succeeds yields "<answered>", which matches no
    // expected message and so shows up in the comparison.
    std::string refusal(const std::string& json) {
        AIToolRouter::BodyEnd end = find(json);
        const auto* error = std::get_if<AIToolError>(&end);
        return error ? error->message() : "<answered>";
    }
    // Does for a library id what find does for a search: starts the lookup, turns the event loop
    // and gives back the clip with its item, or the error.
    std::variant<AIAudioLibraryTools::LibraryFile, AIToolError> file(const std::string& id,
                                                                     std::optional<std::string> kind = std::nullopt) {
        std::optional<std::variant<AIAudioLibraryTools::LibraryFile, AIToolError>> got;
        AIAudioLibraryTools::audioLibraryFile(id, kind, [&](auto answer) { got = std::move(answer); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 20000)) << id;
        return got.value_or(AIToolError("no answer"));
    }

    fs::path folder;
    // Keyed by manifest address and read at each fetch, so a test can let a first load succeed and
    // a later one fail.
    std::map<std::string, ManifestFetchResult> answers;
    std::map<std::string, int> requests;
    // Holds item keys, so an effect is entered with its "sfx:" prefix.
    std::set<std::string> downloaded;
    std::vector<std::string> fetched;
    // Starts as a path, which means downloads succeed; a test assigns an error to make them fail.
    AudioLibraryCache::FetchResult fetchResult = fs::path();
    std::unique_ptr<AudioLibraryStore> music, effects;
    AIAudioLibraryTools::Library saved;
};

// Gives NaN for a missing or non-numeric member. NaN equals nothing, itself included, so an
// equality check on it fails instead of passing by accident.
double number(const JSONValue& v, std::string_view key) {
    const JSONValue* member = v[key];
    return member && member->doubleValue() ? *member->doubleValue() : NAN;
}
std::string text(const JSONValue& v, std::string_view key) {
    const std::string* member = v.stringMember(key);
    return member ? *member : "<none>";
}
// Returns a reference into the answer, which must outlive its use. The static empty array gives an
// answer without tracks something lasting to refer to.
const JSONValue::Array& tracksOf(const JSONValue& answer) {
    static const JSONValue::Array none;
    const JSONValue* tracks = answer["tracks"];
    return tracks && tracks->arrayValue() ? *tracks->arrayValue() : none;
}
// Keeps the order of the answer, so comparing the lists checks ranking as well as content.
std::vector<std::string> idsOf(const JSONValue& answer) {
    std::vector<std::string> ids;
    for (const JSONValue& track : tracksOf(answer)) ids.push_back(text(track, "id"));
    return ids;
}

TEST(AIAudioLibraryTools, ArgumentsAreReadAndClamped) {
    struct Case {
        std::string json;
        std::string kind;
        int most;
    };
    // Without arguments the search covers both kinds and returns up to 10. Limits are pulled into
    // 1 to 50, so 0 gives 1 and 500 gives 50; a number written as a string is read, and the kind
    // ignores case.
    for (const Case& c : std::vector<Case>{{"{}", "any", 10},
                                           {"{\"max_results\":0}", "any", 1},
                                           {"{\"max_results\":500,\"kind\":\"MUSIC\"}", "music", 50},
                                           {"{\"max_results\":\"7\",\"kind\":\"sound_effect\"}", "sound_effect", 7}}) {
        const AIAudioLibraryTools::Search s = AIAudioLibraryTools::search(arguments(c.json));
        EXPECT_EQ(s.kind, c.kind) << c.json;
        EXPECT_EQ(s.mostResults, c.most) << c.json;
    }
    struct Refusal {
        std::string json, message;
    };
    // Wrong values are refused where they cannot be pulled into range: 1.5 is not rounded, and an
    // unknown kind does not fall back to "any".
    for (const Refusal& r : std::vector<Refusal>{{"{\"kind\":\"song\"}", "kind must be one of: any, music, sound_effect."},
                                                 {"{\"max_results\":1.5}", "max_results must be a whole number."},
                                                 {"{\"query\":[1]}", "query must be a string."}}) {
        bool answered = false;
        try {
            // A refusal is thrown during the call itself, before any callback. This test has no
            // fixture and so no stores, which means the arguments must be checked before the
            // library is touched.
            AIAudioLibraryTools::findAudio(arguments(r.json), [&](AIToolRouter::BodyEnd) { answered = true; });
            ADD_FAILURE() << r.json << " was not refused";
        } catch (const AIToolError& error) {
            EXPECT_EQ(error.message(), r.message);
        }
        EXPECT_FALSE(answered) << "nothing is searched after a refusal";
    }
}

TEST_F(AIAudioLibrary, AnEmptyLibraryMatchesNothingAndKnowsNoId) {
    serve(R"j({"manifest_version":1,"items":[]})j", R"j({"manifest_version":1,"items":[]})j");
    // Finding nothing is an answer and not an error, and the note on how to add a track is still
    // there. The whole text is compared, which also fixes the alphabetical order of the keys.
    EXPECT_EQ(found("{\"query\":\"calm piano\"}").encodedString(),
              "{\"matched\":0,\"note\":\"Add one with add_clips {\\\"library_id\\\": id}; a sound effect also takes "
              "hit_at (its hit is the second its loudest moment is at). CC-BY music must be credited: tell the user to "
              "put the credit line in the video's description.\",\"tracks\":[]}");
    EXPECT_EQ(AIAudioLibraryTools::unknownItem("m-042").message(),
              "There is no m-042 in Orvik's audio libraries. Use find_audio for ids.");
}

TEST_F(AIAudioLibrary, SearchesBothLibrariesMusicFirstAndLimitsTheTracks) {
    serve(musicManifest(), effectsManifest(12));
    const JSONValue all = found("{}");
    // matched counts before the limit is applied: 3 tracks and 12 effects make 15, while the
    // default limit of 10 leaves room for the three tracks and the first seven effects.
    EXPECT_EQ(number(all, "matched"), 15.0);
    EXPECT_EQ(idsOf(all), (std::vector<std::string>{"calm-piano", "sunny-day", "night-drive", "whoosh-0", "whoosh-1",
                                                    "whoosh-2", "whoosh-3", "whoosh-4", "whoosh-5", "whoosh-6"}));
    EXPECT_FALSE((all["warning"] != nullptr));
    EXPECT_FALSE((all["offline"] != nullptr));
    struct Case {
        std::string json;
        std::vector<std::string> ids;
        double matched;
    };
    // Each word of a query has to match, but they may match in different fields: "mira" is the
    // artist and "piano" is in the title. night-drive is also by Mira and has "Piano" in its
    // credit text, yet is not found, so that text is not searched. Chinese titles and tags are
    // searched too.
    for (const Case& c : std::vector<Case>{
             {R"j({"max_results":0})j", {"calm-piano"}, 15},
             {R"j({"query":"mira piano"})j", {"calm-piano"}, 1},
             {R"j({"query":"MIRA"})j", {"calm-piano", "night-drive"}, 2},
             {R"j({"query":"mira"})j", {"calm-piano", "night-drive"}, 2},
             {R"j({"query":"钢琴"})j", {"calm-piano"}, 1},
             {R"j({"query":"安静"})j", {"calm-piano"}, 1},
             {R"j({"query":"mood"})j", {}, 0},  // a tag's group is not searched
             {R"j({"query":"whoosh 11","kind":"sound_effect"})j", {"whoosh-11"}, 1},
             {R"j({"query":"happy","kind":"sound_effect"})j", {}, 0},
             {R"j({"kind":"music","max_results":2})j", {"calm-piano", "sunny-day"}, 3},
         }) {
        const JSONValue answer = found(c.json);
        EXPECT_EQ(idsOf(answer), c.ids) << c.json;
        EXPECT_EQ(number(answer, "matched"), c.matched) << c.json;
    }
    // The limit becomes 50, which is more than there is, so the 15 matches come back without
    // padding.
    EXPECT_EQ(tracksOf(found(R"j({"max_results":500})j")).size(), 15u);
}

TEST_F(AIAudioLibrary, OneItemCarriesWhatTheAINeeds) {
    serve(musicManifest(), effectsManifest(1));
    downloaded = {"sunny-day"};
    const JSONValue answer = found("{}");
    const JSONValue::Array& tracks = tracksOf(answer);
    ASSERT_EQ(tracks.size(), 4u);
    // Duration is rounded to three decimals (92.12345 to 92.123) and loudness to one (-14.26 to
    // -14.3). Fields the manifest lacks are left out, apart from intensity, which is given as 3
    // for the two other items checked here.
    EXPECT_EQ(tracks[0].encodedString(),
              R"j({"artist":"Mira","credit":"Calm Piano by Mira (CC BY 4.0)","duration":92.123,"id":"calm-piano",)j"
              R"j("intensity":2,"kind":"music","license":"CC-BY-4.0","loudness_lufs":-14.3,"tags":["Calm","Piano"],)j"
              R"j("title":"Calm Piano","title_zh":"安静钢琴","vocals":false})j");
    // cc0 in small letters asks no credit; a downloaded item says so.
    EXPECT_EQ(tracks[1].encodedString(),
              R"j({"artist":"Ola","downloaded":true,"duration":60,"id":"sunny-day","intensity":3,"kind":"music",)j"
              R"j("license":"cc0-1.0","tags":["Happy"],"title":"Sunny Day","vocals":true})j");
    // A sound effect never carries "vocals"; its hit is rounded to the millisecond.
    EXPECT_EQ(tracks[3].encodedString(),
              R"j({"duration":1.5,"hit":0.4,"id":"whoosh-0","intensity":3,"kind":"sound_effect","license":"OWNED",)j"
              R"j("tags":["Transition"],"title":"Whoosh 0"})j");
}

TEST_F(AIAudioLibrary, AFailedLibraryWarnsBesideTheOtherAndFailsAlone) {
    answers[music->source().manifestURL] = {musicManifest(), std::nullopt, 200};
    // A failed request has no body, an error text and status 0. The folder was just emptied, so
    // there is no cached list to fall back on.
    answers[effects->source().manifestURL] = {std::nullopt, "Could not connect to server", 0};
    const JSONValue any = found("{}");
    EXPECT_EQ(idsOf(any), (std::vector<std::string>{"calm-piano", "sunny-day", "night-drive"}));
    EXPECT_EQ(text(any, "warning"),
              "Orvik's sound-effect library could not be loaded: Could not connect to server");
    // Read after the first search, so the check below counts the requests of the second search
    // alone.
    const int before = requests[effects->source().manifestURL];
    // With no other library to answer, the text that was a warning above becomes the error itself.
    EXPECT_EQ(refusal(R"j({"kind":"sound_effect"})j"),
              "Orvik's sound-effect library could not be loaded: Could not connect to server");
    EXPECT_EQ(requests[effects->source().manifestURL], before + 1) << "a failed library is loaded again first";
}

TEST_F(AIAudioLibrary, ALastKnownListIsSaidToBeOffline) {
    // A first load leaves the cached copy; the next one fails and falls back to it.
    serve(musicManifest(), effectsManifest(1));
    found("{}");
    answers[music->source().manifestURL] = {std::nullopt, "Network is unreachable", 0};
    // Starts the second fetch directly. Its failure is posted, so the store turns stale only once
    // the event loop has run, hence the wait.
    music->load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return music->isStale(); }, 5000));
    const JSONValue answer = found(R"j({"kind":"music"})j");
    EXPECT_EQ(text(answer, "offline"), "Orvik is offline and showing the last known list.");
    // The three tracks come from the cached copy; the effect is left out by the kind.
    EXPECT_EQ(number(answer, "matched"), 3.0);
}

TEST_F(AIAudioLibrary, AnIdBecomesAClipOfItsCachedFile) {
    serve(musicManifest(), effectsManifest(2));
    auto got = file("whoosh-1");
    // The message after << is evaluated only when the check fails. That matters, because std::get
    // on the error would throw while the variant holds a file.
    ASSERT_TRUE(std::holds_alternative<AIAudioLibraryTools::LibraryFile>(got)) << std::get<AIToolError>(got).message();
    const auto& [clip, item] = std::get<AIAudioLibraryTools::LibraryFile>(got);
    EXPECT_EQ(item.id, "whoosh-1");
    EXPECT_EQ(clip.sourceURL.get(), FileURL::fromPath(folder / "whoosh-1.m4a"));
    EXPECT_TRUE(clip.isAudioOnly);
    EXPECT_EQ(clip.remoteKey, std::optional<std::string>("sfx:whoosh-1")) << "a sound effect is remembered as one";
    EXPECT_EQ(clip.sourceStart, 0);
    // No file was written by the fake download, so this length comes from the manifest entry.
    EXPECT_EQ(clip.sourceDuration, 1.5);
    EXPECT_EQ(clip.audioAssetDuration, std::optional<double>(1.5));
    EXPECT_EQ(clip.timelineStart, 0);
    // Minus 8 dB as a factor is 10^(-8/20) = 0.398107.
    EXPECT_NEAR(clip.volume, 0.398107, 1e-6) << "a sound effect comes in 8 dB down";
    EXPECT_FALSE(clip.info.has_value());
    auto song = file("calm-piano");
    ASSERT_TRUE(std::holds_alternative<AIAudioLibraryTools::LibraryFile>(song));
    EXPECT_EQ(std::get<AIAudioLibraryTools::LibraryFile>(song).clip.volume, 1.0);
    // One download per id, in the order asked. The list holds plain ids, so the effect appears
    // without its prefix.
    EXPECT_EQ(fetched, (std::vector<std::string>{"whoosh-1", "calm-piano"}));

    // Ids compare exactly.
    auto other = file("Calm-Piano");
    ASSERT_TRUE(std::holds_alternative<AIToolError>(other));
    EXPECT_EQ(std::get<AIToolError>(other).message(),
              "There is no Calm-Piano in Orvik's audio libraries. Use find_audio for ids.");
    // From here on downloads fail. The error names the track by its title and ends with the
    // cache's own message.
    fetchResult = AudioLibraryCacheError{AudioLibraryCacheError::Kind::http, 404, "Could not download this track (server said 404)."};
    auto failed = file("night-drive");
    ASSERT_TRUE(std::holds_alternative<AIToolError>(failed));
    EXPECT_EQ(std::get<AIToolError>(failed).message(),
              "Orvik could not download Night Drive: Could not download this track (server said 404).");
}

TEST_F(AIAudioLibrary, AnIdThatBothListsHoldIsNamedWithItsKind) {
    // Gives an effect the id of a music track, so the id alone no longer tells which item is
    // meant.
    const std::string effects = R"j({"manifest_version":1,"kind":"sfx","items":[
      {"id":"calm-piano","title":"Piano Hit","duration":1,"url":"https://cdn.example.com/hit.m4a",
       "license":{"code":"OWNED","by":"Orvik","text":"Orvik"}}]})j";
    serve(musicManifest(), effects);
    // Each of the two is downloaded on its own.
    downloaded = {"sfx:calm-piano"};
    const JSONValue answer = found(R"({"query":"piano"})");
    const JSONValue::Array& tracks = tracksOf(answer);
    // "piano" matches the title of one item in each library. night-drive stays out, though its
    // credit text contains the word.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(text(tracks[0], "kind"), "music");
    // A track that is not downloaded has no such member at all, rather than one set to false.
    EXPECT_EQ(tracks[0]["downloaded"], nullptr);
    EXPECT_EQ(text(tracks[1], "kind"), "sound_effect");
    EXPECT_EQ(*tracks[1]["downloaded"], JSONValue(true));

    struct Case {
        std::optional<std::string> kind;
        std::string id;
        std::string title;  // empty: refused with `refusal`
        std::string remoteKey;
        std::string refusal;
    };
    // A kind or the "sfx:" prefix settles which item is meant. The bare id is refused instead of
    // falling to one of the two, and an id that exists solely in the other library gets a message
    // saying so, not the one for unknown ids.
    const Case cases[] = {
        {"sound_effect", "calm-piano", "Piano Hit", "sfx:calm-piano", ""},
        {"music", "calm-piano", "Calm Piano", "calm-piano", ""},
        // The remote key that get_timeline shows names the effect too.
        {std::nullopt, "sfx:calm-piano", "Piano Hit", "sfx:calm-piano", ""},
        {std::nullopt, "calm-piano", "", "",
         "calm-piano is both a music track and a sound effect in Orvik's audio libraries. Add library_kind \"music\" "
         "or \"sound_effect\" to say which."},
        {"sound_effect", "sunny-day", "", "",
         "sunny-day is a music track in Orvik's audio libraries, not a sound effect. Use library_kind \"music\" or "
         "leave it out."},
    };
    for (const Case& c : cases) {
        auto got = file(c.id, c.kind);
        if (c.title.empty()) {
            ASSERT_TRUE(std::holds_alternative<AIToolError>(got)) << c.id;
            EXPECT_EQ(std::get<AIToolError>(got).message(), c.refusal);
            continue;
        }
        // A successful case must name the right item by its title, since the id is the same in
        // both libraries.
        ASSERT_TRUE(std::holds_alternative<AIAudioLibraryTools::LibraryFile>(got)) << std::get<AIToolError>(got).message();
        const auto& [clip, item] = std::get<AIAudioLibraryTools::LibraryFile>(got);
        EXPECT_EQ(item.title, c.title) << c.id;
        EXPECT_EQ(clip.remoteKey, std::optional<std::string>(c.remoteKey)) << c.id;
    }
}

TEST_F(AIAudioLibrary, AnUnknownIdNamesTheLibrariesProblems) {
    answers[music->source().manifestURL] = {std::nullopt, "timed out", 0};
    // Status 200 is not enough: a body that does not parse counts as a failed load and is reported
    // as a damaged list.
    answers[effects->source().manifestURL] = {std::string("not json"), std::nullopt, 200};
    auto got = file("calm-piano");
    ASSERT_TRUE(std::holds_alternative<AIToolError>(got));
    // With both lists gone the id may well exist, so the answer adds each library's problem after
    // the plain refusal, music first.
    EXPECT_EQ(std::get<AIToolError>(got).message(),
              "There is no calm-piano in Orvik's audio libraries. Orvik's music library could not be loaded: timed out "
              "Orvik's sound-effect library could not be loaded: The audio library list is damaged.");
}

TEST_F(AIAudioLibrary, CreditLinesOfItemsAndOfATimeline) {
    serve(musicManifest(), effectsManifest(1));
    // Both Mira items share one credit text: one line. cc0 and OWNED ask none.
    found("{}");
    // Reads the items out of the stores, which works because the search above has waited for both
    // to load.
    auto itemsOf = [&] {
        std::vector<AudioLibraryItem> all = music->state().items;
        all.insert(all.end(), effects->state().items.begin(), effects->state().items.end());
        return all;
    };
    EXPECT_EQ(AIAudioLibraryTools::needingCredit(itemsOf()), std::vector<std::string>{"Calm Piano by Mira (CC BY 4.0)"});
    std::vector<AudioLibraryItem> mixed;
    // The result is sorted with capitals before small letters, so both "B" entries precede "b",
    // and "B-a" precedes "B-y". The repeated last entry gives no second line.
    for (auto [artist, title, text] : {std::tuple{"b", "x", "b-x"}, {"B", "y", "B-y"}, {"B", "a", "B-a"}, {"b", "x", "b-x"}}) {
        AudioLibraryItem i;
        i.artist = artist;
        i.title = title;
        i.license.code = "CC-BY-4.0";
        i.license.text = text;
        mixed.push_back(i);
    }
    EXPECT_EQ(AIAudioLibraryTools::needingCredit(mixed), (std::vector<std::string>{"B-a", "B-y", "b-x"}));

    TimelineState state;
    EXPECT_TRUE(AIAudioLibraryTools::musicCreditItems(state).empty());
    EditLane lane;
    // Of these keys just night-drive adds a credit line: sunny-day is cc0, whoosh-0 is an effect
    // whose licence asks no credit, and not-listed is in neither library and is passed over
    // without an error.
    for (const char* key : {"sunny-day", "night-drive", "whoosh-0", "not-listed"}) {
        EditClip c;
        c.isAudioOnly = true;
        c.sourceDuration = 1;
        c.remoteKey = key;
        lane.clips.push_back(c);
    }
    state.audioTracks = {lane};
    EXPECT_EQ(AIAudioLibraryTools::musicCreditItems(state), std::vector<std::string>{"Calm Piano by Mira (CC BY 4.0)"});
}

TEST_F(AIAudioLibrary, TimelineCreditsStartALoadWithoutWaiting) {
    serve(musicManifest(), effectsManifest(1));
    TimelineState state;
    EditClip c;
    c.remoteKey = "calm-piano";
    // Puts the clip on the main track, where the test before used an audio track; credits are
    // gathered from both.
    state.mainClips = {c};
    // The call returns what is known at that moment, which is nothing, and its side effect is to
    // start the load.
    EXPECT_TRUE(AIAudioLibraryTools::musicCreditItems(state).empty()) << "nothing loaded yet";
    // The fake fetch counts when it is called, so the request shows before the event loop has run.
    EXPECT_EQ(requests[music->source().manifestURL], 1);
    // The posted manifest arrives during this wait. A caller that wants the full credits has to
    // ask again afterwards, as the next line does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return music->state().which == AudioLibraryStore::State::Case::loaded; }, 5000));
    EXPECT_EQ(AIAudioLibraryTools::musicCreditItems(state), std::vector<std::string>{"Calm Piano by Mira (CC BY 4.0)"});
}

}  // namespace
}  // namespace tavlen
