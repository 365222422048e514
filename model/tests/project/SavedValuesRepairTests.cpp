// Project files written by hand, as a careless or hostile writer would: a voice-over saved as a
// day long beside its 1.1 s file, texts of megabytes, two items under one id, a shape of negative
// size, a cue's confidence of 1e308, and a word-highlight scale past the editor's range. Each
// opens with its harmful value put right and said, or a harmless one read as stored; saved again,
// the file holds the repair and opens with nothing more to say.
#include "core/media/FileURL.h"
#include "core/subtitles/SubtitleTextHold.h"
#include "model/timeline/SavedTextBound.h"
#include "model/project/TimelineLoadRules.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <set>

namespace fs = std::filesystem;
using namespace tavlen;
using tavlen::testing::readFile;
using tavlen::testing::TempFolder;
using tavlen::testing::writeFile;
using Json = nlohmann::ordered_json;

namespace {

const char* const kClipA = "22222220-2222-4222-8222-222222222222";
const char* const kClipB = "22222221-2222-4222-8222-222222222222";
const char* const kCueA = "55555550-5555-4555-8555-555555555555";

std::string url(const fs::path& file) { return FileURL::fromPath(file); }

Json clip(const std::string& id, const fs::path& media, double start, double length = 2) {
    return {{"id", id}, {"sourceURL", url(media)}, {"sourceStart", 0}, {"sourceDuration", length}, {"timelineStart", start},
            {"info", {{"duration", length}, {"displaySize", {320, 180}}, {"frameRate", 25}, {"hasAudio", true}}}};
}

Json cue(const std::string& id, double start, const std::string& text) {
    return {{"id", id}, {"index", 1}, {"start", start}, {"end", start + 1}, {"text", text}, {"styleName", "Default"},
            {"layer", 0}, {"name", ""}, {"marginL", 0}, {"marginR", 0}, {"marginV", 0}, {"effect", ""}};
}

Json subtitles(Json cues) {
    return {{"cues", std::move(cues)}, {"styles", Json::array()}, {"format", "srt"}, {"title", "Untitled"},
            {"scriptInfo", Json::object()}, {"eventsFormat", "Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text"},
            {"stylesFormat", "Name, Fontname, Fontsize"}};
}

// Two 2 s clips of `movie` back to back and whatever `items` adds to the timeline.
Json project(const fs::path& movie, Json items = Json::object()) {
    Json timeline = {{"mainClips", {clip(kClipA, movie, 0), clip(kClipB, movie, 2)}}};
    for (auto it = items.begin(); it != items.end(); ++it) timeline[it.key()] = it.value();
    return {{"formatVersion", 34}, {"timeline", std::move(timeline)}};
}

std::string said(const VideoEditProjectIO::LoadResult& loaded) {
    std::string out;
    for (const std::string& sentence : loaded.repairs) out += sentence + "\n";
    return out;
}

// Opens the file, saves what it read and opens that: the second opening has nothing to say.
VideoEditProjectIO::LoadResult openAndSaveAgain(const fs::path& file, const std::string& label,
                                                const VideoEditProjectIO::MediaLengthQuestion& length = {}) {
    VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(file, {}, length);
    const fs::path again = file.parent_path() / ("again-" + file.filename().string());
    VideoEditProjectIO::save(loaded.timeline, again, loaded.records, {});
    EXPECT_EQ(VideoEditProjectIO::load(again, {}, length).repairs, std::vector<std::string>{}) << label;
    return loaded;
}

// One saved number put into a project: where, what, how to read it back, what it must read as
// and the repair sentence that says so (nothing: no repair).
using ReadNumber = std::function<double(const TimelineState&)>;
struct SavedNumberCase {
    const char* pointer;
    double saved;
    ReadNumber read;
    double expected;
    const char* sentence;
};

// Each case's number put into `base`, opened, saved and opened again: it reads as expected both
// times, said or not as the case says; with `savedAsRead`, the file saved again holds that number.
void expectEachNumberOpensAsTold(const fs::path& folder, const Json& base, const std::vector<SavedNumberCase>& cases,
                                 bool savedAsRead = false) {
    for (const SavedNumberCase& c : cases) {
        const std::string label = std::string(c.pointer) + " = " + Json(c.saved).dump();
        Json damaged = base;
        damaged[Json::json_pointer(c.pointer)] = c.saved;
        const VideoEditProjectIO::LoadResult loaded = openAndSaveAgain(writeFile(folder / "numbers.orvik", damaged.dump()), label);
        EXPECT_EQ(c.read(loaded.timeline), c.expected) << label;
        if (c.sentence) EXPECT_NE(said(loaded).find(c.sentence), std::string::npos) << label << ":\n" << said(loaded);
        else EXPECT_EQ(said(loaded), "") << label;
        const VideoEditProjectIO::LoadResult again = VideoEditProjectIO::load(folder / "again-numbers.orvik");
        EXPECT_EQ(c.read(again.timeline), c.expected) << label << " saved again";
        if (savedAsRead) {
            const Json written = Json::parse(readFile(folder / "again-numbers.orvik"));
            EXPECT_EQ(written[Json::json_pointer(c.pointer)].get<double>(), c.expected) << label << " in the file";
        }
    }
}

}  // namespace

// A saved media length is held to what its file plays: a voice-over of a 1.1 s file saved with a
// day's sound length and source length opens 1.1 s long, said, and so does a picture clip whose
// saved facts claim 100 hours. A length within a probe's difference of the file's, a file that is
// missing and a file no probe reads keep what the file says (the export refuses such media).
TEST(SavedMediaLength, ALengthIsHeldToWhatItsFilePlays) {
    TempFolder tmp;
    const fs::path movie = writeFile(tmp / "two-seconds.mp4", "movie");
    const fs::path voice = writeFile(tmp / "voice.m4a", "voice");
    const fs::path unreadable = writeFile(tmp / "notes.m4a", "text");
    std::map<fs::path, double> plays{{movie, 2.0}, {voice, 1.1}};
    std::map<fs::path, int> asked;
    const VideoEditProjectIO::MediaLengthQuestion length = [&](const fs::path& file) -> std::optional<double> {
        ++asked[file];
        auto it = plays.find(file);
        return it == plays.end() ? std::nullopt : std::optional<double>(it->second);
    };
    auto voiceClip = [&](const fs::path& file, double assetLength, double sourceLength) {
        Json c = {{"id", "33333330-3333-4333-8333-333333333333"}, {"sourceURL", url(file)}, {"isAudioOnly", true},
                  {"sourceStart", 0}, {"sourceDuration", sourceLength}, {"timelineStart", 0.5}, {"audioAssetDuration", assetLength}};
        return Json{{"audioTracks", {{{"id", "44444440-4444-4444-8444-444444444444"}, {"clips", {c}}}}}};
    };
    struct Case {
        const char* name;
        Json items;
        double soundLength;   // the voice clip's sound length after opening
        double sourceLength;  // and its source length
        std::vector<std::string> sentences;  // what the opening says, in part
        double duration;                     // the timeline's length
    };
    const double day = 360000;
    const Case cases[] = {
        {"a voice-over saved 100 hours long", voiceClip(voice, 1e308, 1e308), 1.1, 1.1,
         {"Audio track 1 clip 1 (\"voice.m4a\"): its saved sound length 360000.0 s was longer than its file, which plays 1.1 s; it is now 1.1 s.",
          "Audio track 1 clip 1 (\"voice.m4a\"): its saved source length 360000.0 s ran past the end of its 1.1 s file; it is now 1.1 s."},
         4},
        {"a voice-over saved 500 s long", voiceClip(voice, 500, 500), 1.1, 1.1, {"its saved sound length 500.0 s"}, 4},
        {"a voice-over within a probe's difference", voiceClip(voice, 1.12, 1.12), 1.12, 1.12, {}, 4},
        {"a voice-over shorter than its file", voiceClip(voice, 1.1, 0.5), 1.1, 0.5, {}, 4},
        {"a missing voice-over", voiceClip(tmp / "gone.m4a", 1e308, 1e308), day, day, {"audioAssetDuration of 1e+308"}, day + 0.5},
        {"a voice-over no probe reads", voiceClip(unreadable, 40, 40), 40, 40, {}, 40.5},
    };
    for (const Case& c : cases) {
        asked.clear();
        const fs::path file = writeFile(tmp / "voice.orvik", project(movie, c.items).dump());
        const VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(file, {}, length);
        // Each file is probed once, however many clips name it; a missing one never.
        for (const auto& [probed, times] : asked) EXPECT_EQ(times, 1) << c.name << ": " << probed;
        EXPECT_FALSE(asked.contains(tmp / "gone.m4a")) << c.name;
        openAndSaveAgain(file, c.name, length);
        const EditClip& voiceOver = loaded.timeline.audioTracks[0].clips[0];
        EXPECT_EQ(*voiceOver.audioAssetDuration, c.soundLength) << c.name;
        EXPECT_EQ(voiceOver.sourceDuration, c.sourceLength) << c.name;
        EXPECT_DOUBLE_EQ(loaded.timeline.duration(), c.duration) << c.name;
        for (const std::string& sentence : c.sentences)
            EXPECT_NE(said(loaded).find(sentence), std::string::npos) << c.name << ":\n" << said(loaded);
        if (c.sentences.empty()) {
            EXPECT_EQ(said(loaded), "") << c.name;
        }
    }

    // A picture clip whose saved facts claim 100 hours: its facts and its window are its file's.
    Json damaged = project(movie);
    damaged["timeline"]["mainClips"][1]["info"]["duration"] = 1e308;
    damaged["timeline"]["mainClips"][1]["sourceDuration"] = 1e308;
    const fs::path file = writeFile(tmp / "picture.orvik", damaged.dump());
    const VideoEditProjectIO::LoadResult loaded = openAndSaveAgain(file, "picture", length);
    EXPECT_EQ(loaded.timeline.mainClips[1].info->duration, 2.0);
    EXPECT_EQ(loaded.timeline.mainClips[1].sourceDuration, 2.0);
    EXPECT_DOUBLE_EQ(loaded.timeline.duration(), 4.0);
    EXPECT_NE(said(loaded).find("Main track clip 2 (\"two-seconds.mp4\"): its saved media length 360000.0 s was longer than "
                                "its file, which plays 2.0 s; it is now 2.0 s."),
              std::string::npos)
        << said(loaded);
}

// Every saved text past 10,000 characters keeps its first 10,000, whole characters, and the
// opening names its place and length; the other texts of the file, and the rest of the item,
// are as stored. A text of exactly 10,000 four-byte characters is no repair.
TEST(SavedTextBound, EveryLongTextKeepsItsBeginningAndIsSaid) {
    TempFolder tmp;
    const fs::path movie = writeFile(tmp / "movie.mp4", "movie");
    auto repeated = [](const std::string& piece, std::size_t times) {
        std::string out;
        out.reserve(piece.size() * times);
        for (std::size_t i = 0; i < times; ++i) out += piece;
        return out;
    };
    // 100 KB of one line, 1 MB of two-, three- and four-byte characters, and the bound itself.
    const std::string line = repeated("word ", 20'000);
    const std::string mixed = repeated("é€😀a", 100'000);
    const std::string atBound = repeated("😀", 10'000);
    struct Case {
        const char* pointer;
        std::string text;
        std::string kept;  // empty: kept whole
        std::size_t characters;
    };
    const Case cases[] = {
        {"/timeline/subtitle/cues/0/text", line, line.substr(0, 10'000), 100'000},
        {"/timeline/textOverlays/0/text", mixed, repeated("é€😀a", 2'500), 400'000},
        {"/timeline/mainClips/0/markers/0/text", line, line.substr(0, 10'000), 100'000},
        {"/timeline/subtitle/cues/0/name", line, line.substr(0, 10'000), 100'000},
        {"/timeline/textOverlays/0/text", atBound, "", 10'000},
        {"/timeline/textOverlays/0/text", atBound + "a", atBound, 10'001},
    };
    Json items = {{"subtitle", subtitles({cue(kCueA, 0, "Hello"), cue("55555551-5555-4555-8555-555555555555", 2, "Again")})},
                  {"textOverlays", {{{"text", "Title"}, {"timelineStart", 0}, {"duration", 2}}}}};
    Json base = project(movie, items);
    base["timeline"]["mainClips"][0]["markers"] = {{{"id", "66666660-6666-4666-8666-666666666666"}, {"sourceTime", 1}, {"text", "Note"}}};
    for (const Case& c : cases) {
        const std::string label = std::string(c.pointer) + " of " + std::to_string(c.characters) + " characters";
        Json damaged = base;
        damaged[Json::json_pointer(c.pointer)] = c.text;
        const fs::path file = writeFile(tmp / "texts.orvik", damaged.dump());
        const VideoEditProjectIO::LoadResult loaded = openAndSaveAgain(file, label);
        Json read = loaded.timeline.toJson();
        const std::string pointer = std::string(c.pointer).substr(std::string("/timeline").size());
        const std::string expected = c.kept.empty() ? c.text : c.kept;
        EXPECT_EQ(read[Json::json_pointer(pointer)].get<std::string>(), expected) << label;
        // Nothing else of the file changed: every other text reads as stored.
        read[Json::json_pointer(pointer)] = c.text;
        for (const char* other : {"/subtitle/cues/1/text", "/textOverlays/0/timelineStart", "/mainClips/0/markers/0/sourceTime"})
            EXPECT_EQ(read[Json::json_pointer(other)], damaged["timeline"][Json::json_pointer(other)]) << label << " " << other;
        std::string place = pointer.substr(1);
        for (std::size_t at = 0; (at = place.find('/', at)) != std::string::npos;) {
            const std::size_t end = place.find('/', at + 1);
            const std::string step = place.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            const bool index = !step.empty() && std::isdigit(static_cast<unsigned char>(step[0]));
            place.replace(at, step.size() + 1, index ? "[" + step + "]" : "." + step);
        }
        if (c.kept.empty()) {
            EXPECT_EQ(said(loaded), "") << label;
        } else {
            EXPECT_EQ(said(loaded), "The saved " + place + " held " + std::to_string(c.characters) +
                                        " characters, more than the 10000 a saved text may hold; its first 10000 are kept.\n")
                << label;
        }
    }
}

// A media record's name is bounded alike: the record keeps the first 10,000 characters, said.
TEST(SavedTextBound, AMediaRecordsLongNameIsCutAndSaid) {
    TempFolder tmp;
    const fs::path movie = writeFile(tmp / "movie.mp4", "movie");
    Json damaged = project(movie);
    damaged["media"] = {{{"path", movie.string()}, {"fileName", std::string(20'000, 'n')}}};
    const VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(writeFile(tmp / "records.orvik", damaged.dump()));
    EXPECT_EQ(loaded.repairs, std::vector<std::string>{"The saved media[0].fileName held 20000 characters, more than the 10000 a "
                                                        "saved text may hold; its first 10000 are kept."});
    EXPECT_EQ(loaded.timeline.mainClips.size(), 2u);
}

// A title of 32 MB opens as its first 10,000 characters; the read leaves no copy of the long text
// behind in the timeline it gives. (The application opens one of 200 MB in the SDK client test.)
TEST(SavedTextBound, AThirtyTwoMegabyteTitleOpensAsItsFirstCharacters) {
    TempFolder tmp;
    const fs::path movie = writeFile(tmp / "movie.mp4", "movie");
    std::string bytes = project(movie, {{"textOverlays", {{{"text", "@"}, {"timelineStart", 0}, {"duration", 2}}}}}).dump();
    const std::size_t at = bytes.find("\"@\"");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + 1, 1, std::string(32u << 20, 'x'));
    const fs::path file = writeFile(tmp / "huge.orvik", bytes);
    std::string().swap(bytes);
    const VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(file);
    ASSERT_EQ(loaded.timeline.textOverlays.size(), 1u);
    EXPECT_EQ(loaded.timeline.textOverlays[0].text, std::string(10'000, 'x'));
    EXPECT_LE(loaded.timeline.textOverlays[0].text.capacity(), 20'000u);
    EXPECT_EQ(loaded.repairs, std::vector<std::string>{"The saved textOverlays[0].text held 33554432 characters, more than the "
                                                        "10000 a saved text may hold; its first 10000 are kept."});
}

// A subtitle file brought in holds every text to the bound as the reader holds it: a document
// whose every text is past the bound (the saved form's texts, so a text added to the document
// is covered too), held, has nothing left for the reader to cut, and each held text is counted.
TEST(SavedTextBound, ABroughtInSubtitleDocumentIsHeldAsTheReaderHoldsIt) {
    SubtitleDocumentModel made;
    SubtitleCue first;
    first.rawOverride = "{\\b1}";
    made.cues = {first, SubtitleCue{}};
    made.scriptInfo["Title"] = "A film";
    made.associatedVideoPath = "/films/a.mp4";
    Json saved = made.toJson();
    std::size_t texts = 0;
    std::function<void(Json&, const std::string&)> lengthen = [&](Json& j, const std::string& key) {
        if (j.is_string() && key != "format" && key != "id") {
            j = std::string(15'000, 'x');
            ++texts;
        } else if (j.is_object()) {
            for (auto it = j.begin(); it != j.end(); ++it) lengthen(it.value(), it.key());
        } else if (j.is_array()) {
            for (Json& e : j) lengthen(e, key);
        }
    };
    lengthen(saved, "");
    SubtitleDocumentModel document = SubtitleDocumentModel::fromJson(saved);
    const SubtitleTextHold held = SubtitleTextHold::apply(document);
    EXPECT_EQ(held.texts, texts);
    EXPECT_EQ(held.lines, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(held.firstLineCharacters, 15'000u);
    EXPECT_EQ(document.cues[0].text, std::string(10'000, 'x'));
    Json again = document.toJson();
    EXPECT_EQ(SavedTextBound::cut(again, "subtitle"), std::vector<std::string>{});
}

// Two items under one id: the first keeps it, every later one gets a fresh id and the opening
// says so; a link group's partner and a translation's cue still find the item they found before,
// and the file saved again holds every id once.
TEST(DuplicateIds, EachLaterHolderGetsItsOwnIdAndIsSaid) {
    TempFolder tmp;
    const fs::path movie = writeFile(tmp / "movie.mp4", "movie");
    const std::string look = "77777770-7777-4777-8777-777777777777";
    struct Case {
        const char* name;
        std::function<void(Json&)> damage;
        std::vector<std::string> renamed;  // the later holders, by their saved place
        std::string keeper;                // the item that keeps the id
    };
    const Case cases[] = {
        {"two main clips", [](Json& t) { t["mainClips"][1]["id"] = kClipA; }, {"mainClips[1]"}, "mainClips[0]"},
        {"a text under a clip's id",
         [](Json& t) { t["textOverlays"] = {{{"id", kClipA}, {"text", "Title"}, {"timelineStart", 0}, {"duration", 2}}}; },
         {"textOverlays[0]"}, "mainClips[0]"},
        {"an overlay clip and a sound under a main clip's id",
         [&](Json& t) {
             Json overlay = clip(kClipB, movie, 0);
             t["overlayTracks"] = {{{"id", "88888880-8888-4888-8888-888888888888"}, {"clips", {overlay}}}};
             Json sound = clip(kClipB, movie, 0);
             sound["isAudioOnly"] = true;
             t["audioTracks"] = {{{"id", "88888881-8888-4888-8888-888888888888"}, {"clips", {sound}}}};
         },
         {"overlayTracks[0].clips[0]", "audioTracks[0].clips[0]"}, "mainClips[1]"},
        {"three looks",
         [&](Json& t) {
             const Json one = {{"id", look}, {"timelineStart", 0}, {"duration", 1}};
             t["filters"] = {one, one, one};
         },
         {"filters[1]", "filters[2]"}, "filters[0]"},
        {"two shapes", [](Json& t) { t["shapes"] = {{{"id", kCueA}}, {{"id", kCueA}}}; }, {"shapes[1]"}, "shapes[0]"},
        {"two cues",
         [](Json& t) { t["subtitle"] = subtitles({cue(kCueA, 0, "One"), cue(kCueA, 2, "Two")}); },
         {"subtitle.cues[1]"}, "subtitle.cues[0]"},
        {"a translated cue under its original's id",
         [](Json& t) {
             t["subtitle"] = subtitles({cue(kCueA, 0, "One")});
             t["subtitleCompanion"] = {{"translation", subtitles({cue(kCueA, 0, "Eins")})}, {"targetLanguage", "de"}};
         },
         {"subtitleCompanion.translation.cues[0]"}, "subtitle.cues[0]"},
        {"two translated cues under one id",
         [](Json& t) {
             t["subtitle"] = subtitles({cue(kCueA, 0, "One")});
             const char* shared = "55555552-5555-4555-8555-555555555555";
             t["subtitleCompanion"] = {{"translation", subtitles({cue(shared, 0, "Eins"), cue(shared, 2, "Zwei")})},
                                       {"targetLanguage", "de"}};
         },
         {"subtitleCompanion.translation.cues[1]"}, "subtitleCompanion.translation.cues[0]"},
        {"two markers of one clip",
         [](Json& t) {
             const Json marker = {{"id", kCueA}, {"sourceTime", 0.5}};
             t["mainClips"][0]["markers"] = {marker, marker};
         },
         {"mainClips[0].markers[1]"}, "mainClips[0].markers[0]"},
    };
    for (const Case& c : cases) {
        Json damaged = project(movie);
        c.damage(damaged["timeline"]);
        const fs::path file = writeFile(tmp / "ids.orvik", damaged.dump());
        const VideoEditProjectIO::LoadResult loaded = openAndSaveAgain(file, c.name);
        const std::string words = said(loaded);
        EXPECT_EQ(loaded.repairs.size(), c.renamed.size()) << c.name << ":\n" << words;
        for (const std::string& place : c.renamed)
            EXPECT_NE(words.find("The saved " + place + " had the id "), std::string::npos) << c.name << ":\n" << words;
        EXPECT_NE(words.find(", which " + c.keeper + " holds too; it now has its own id, "), std::string::npos)
            << c.name << ":\n" << words;
        // Every item id of the timeline read, and of the file saved again, is there once.
        const Json again = Json::parse(readFile(tmp / "again-ids.orvik"));
        std::multiset<std::string> ids;
        std::function<void(const Json&, bool)> collect = [&](const Json& j, bool markers) {
            if (j.is_object()) {
                if (j.contains("id") && j["id"].is_string()) ids.insert((markers ? "marker " : "") + j["id"].get<std::string>());
                for (auto it = j.begin(); it != j.end(); ++it) collect(it.value(), markers || it.key() == "markers");
            } else if (j.is_array()) {
                for (const Json& e : j) collect(e, markers);
            }
        };
        collect(again["timeline"], false);
        for (const std::string& id : ids) EXPECT_EQ(ids.count(id), 1u) << c.name << ": " << id << " saved again twice";
    }

    // A link group joins the clip that kept its id and the one given a fresh id as before, and
    // the translation's cue and the cue's confidence stay with the cue that kept the id.
    Json damaged = project(movie);
    damaged["timeline"]["mainClips"][1]["id"] = kClipA;
    damaged["timeline"]["mainClips"][0]["linkGroup"] = look;
    damaged["timeline"]["mainClips"][1]["linkGroup"] = look;
    damaged["timeline"]["subtitle"] = subtitles({cue(kCueA, 0, "One"), cue(kCueA, 2, "Two")});
    damaged["timeline"]["subtitleCompanion"] = {{"cueMeta", {{kCueA, {{"recognitionConfidence", 0.25}}}}},
                                                {"targetLanguage", "de"}};
    const VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(writeFile(tmp / "links.orvik", damaged.dump()));
    const platform::Uuid first = *platform::Uuid::fromString(kClipA);
    EXPECT_EQ(loaded.timeline.mainClips[0].id, first);
    EXPECT_NE(loaded.timeline.mainClips[1].id, first);
    EXPECT_EQ(loaded.timeline.linkedClipIDs(first), (std::unordered_set<platform::Uuid>{first, loaded.timeline.mainClips[1].id}));
    ASSERT_TRUE(loaded.timeline.subtitleCompanion);
    const auto& meta = loaded.timeline.subtitleCompanion->cueMeta;
    EXPECT_EQ(meta.at(loaded.timeline.subtitle->cues[0].id).recognitionConfidence, 0.25);
    EXPECT_FALSE(meta.contains(loaded.timeline.subtitle->cues[1].id));

    // A translated cue under its original's id keeps, under its own id, its link to that original;
    // the metadata and the hidden mark stored under the shared id stay the original's alone.
    Json translated = project(movie);
    translated["timeline"]["subtitle"] = subtitles({cue(kCueA, 0, "One")});
    translated["timeline"]["subtitleCompanion"] = {
        {"translation", subtitles({cue(kCueA, 0, "Eins")})},
        {"translationLinks", {{kCueA, {{"sourceIDs", {kCueA}}, {"sourceText", "One"}}}}},
        {"cueMeta", {{kCueA, {{"recognitionConfidence", 0.5}}}}},
        {"hiddenCueIDs", {kCueA}},
        {"targetLanguage", "de"}};
    const VideoEditProjectIO::LoadResult split =
        VideoEditProjectIO::load(writeFile(tmp / "translated.orvik", translated.dump()));
    const platform::Uuid original = *platform::Uuid::fromString(kCueA);
    ASSERT_TRUE(split.timeline.subtitleCompanion && split.timeline.subtitleCompanion->translation);
    const SubtitleCompanion& companion = *split.timeline.subtitleCompanion;
    const platform::Uuid own = companion.translation->cues[0].id;
    EXPECT_EQ(split.timeline.subtitle->cues[0].id, original);
    EXPECT_NE(own, original);
    ASSERT_TRUE(companion.translationLinks.contains(own));
    EXPECT_EQ(companion.translationLinks.at(own).sourceIDs, std::vector<platform::Uuid>{original});
    EXPECT_FALSE(companion.translationLinks.contains(original));
    EXPECT_EQ(companion.hiddenCueIDs, (std::unordered_set<platform::Uuid>{original}));
    EXPECT_EQ(companion.cueMeta.at(original).recognitionConfidence, 0.5);
    EXPECT_FALSE(companion.isTranslationStale(own, &*split.timeline.subtitle));
}

// A harmful number is put right and said; a harmless one is read as stored. A shape's size,
// length, stroke, start and turn are taken as stored (below 0, zero or past a turn) and held only
// past what a frame or the 100 hours can hold; a cue's confidence is read as stored, outside 0 to 1 too (it is
// only compared); a highlight scale of
// 2.0 is no damage and reads as 2.0 (only one no picture can draw is brought back, to 10).
TEST(SavedNumbers, HarmfulOnesAreSaidAndHarmlessOnesReadAsStored) {
    TempFolder tmp;
    const fs::path movie = writeFile(tmp / "movie.mp4", "movie");
    const ReadNumber shapeWidth = [](const TimelineState& s) { return s.shapes[0].width; };
    const ReadNumber shapeHeight = [](const TimelineState& s) { return s.shapes[0].height; };
    const ReadNumber shapeDuration = [](const TimelineState& s) { return s.shapes[0].duration; };
    const ReadNumber shapeStart = [](const TimelineState& s) { return s.shapes[0].timelineStart; };
    const ReadNumber shapeRotation = [](const TimelineState& s) { return s.shapes[0].rotationDegrees; };
    const ReadNumber shapeLine = [](const TimelineState& s) { return s.shapes[0].lineWidth; };
    const ReadNumber confidence = [](const TimelineState& s) {
        return *s.subtitleCompanion->cueMeta.at(*platform::Uuid::fromString(kCueA)).recognitionConfidence;
    };
    const ReadNumber provenanceEnd = [](const TimelineState& s) {
        return *s.subtitleCompanion->cueMeta.at(*platform::Uuid::fromString(kCueA)).provenance->sourceEnd;
    };
    const ReadNumber scale = [](const TimelineState& s) { return s.subtitleHighlight->scale; };
    const std::string meta = "/timeline/subtitleCompanion/cueMeta/" + std::string(kCueA);
    const std::string confidencePointer = meta + "/recognitionConfidence";
    const std::string provenancePointer = meta + "/provenance/sourceEnd";
    const std::string placeOfMeta = "subtitleCompanion.cueMeta." + std::string(kCueA);
    const std::string provenanceSaid = "The saved " + placeOfMeta + ".provenance.sourceEnd of ";
    const std::vector<SavedNumberCase> cases = {
        {"/timeline/shapes/0/width", -0.3, shapeWidth, -0.3, nullptr},
        {"/timeline/shapes/0/height", -0.2, shapeHeight, -0.2, nullptr},
        {"/timeline/shapes/0/width", 0.3, shapeWidth, 0.3, nullptr},
        {"/timeline/shapes/0/width", 0, shapeWidth, 0, nullptr},
        {"/timeline/shapes/0/duration", 0, shapeDuration, 0, nullptr},
        {"/timeline/shapes/0/duration", -2, shapeDuration, -2, nullptr},
        {"/timeline/shapes/0/timelineStart", -1, shapeStart, -1, nullptr},
        {"/timeline/shapes/0/rotationDegrees", 400, shapeRotation, 400, nullptr},
        {"/timeline/shapes/0/rotationDegrees", -725, shapeRotation, -725, nullptr},
        {"/timeline/shapes/0/lineWidth", -4, shapeLine, -4, nullptr},
        {"/timeline/shapes/0/width", -1e308, shapeWidth, -100, "The saved shapes[0].width of -1e+308 was outside what Orvik can play; it is now -100.0."},
        {"/timeline/shapes/0/duration", -1e308, shapeDuration, 3, "The saved shapes[0].duration of -1e+308 was outside what Orvik can play; it is now 3.0."},
        {"/timeline/shapes/0/timelineStart", -1e308, shapeStart, 0, "The saved shapes[0].timelineStart of -1e+308 was outside what Orvik can play; it is now 0.0."},
        {confidencePointer.c_str(), 1e308, confidence, 1e308, nullptr},
        {confidencePointer.c_str(), -1e308, confidence, -1e308, nullptr},
        {confidencePointer.c_str(), 1.5, confidence, 1.5, nullptr},
        {confidencePointer.c_str(), 0.25, confidence, 0.25, nullptr},
        {provenancePointer.c_str(), 1e308, provenanceEnd, 360000, provenanceSaid.c_str()},
        {"/timeline/subtitleHighlight/scale", 2.0, scale, 2.0, nullptr},
        {"/timeline/subtitleHighlight/scale", 1e308, scale, 10.0, "The saved subtitleHighlight.scale of 1e+308 was outside what Orvik can play; it is now 10.0."},
    };
    Json items = {{"shapes", {{{"kind", "rectangle"}, {"timelineStart", 0}, {"duration", 2}, {"width", 0.3}, {"height", 0.2}}}},
                  {"subtitle", subtitles({cue(kCueA, 0, "Hello")})},
                  {"subtitleCompanion", {{"cueMeta", {{kCueA, {{"recognitionConfidence", 0.5}, {"provenance", {{"sourceEnd", 1}}}}}}},
                                         {"targetLanguage", "de"}}},
                  {"subtitleHighlight", {{"color", {{"red", 1}, {"green", 1}, {"blue", 0}, {"opacity", 1}}}, {"scale", 1.1}}}};
    const Json base = project(movie, items);
    expectEachNumberOpensAsTold(tmp.path(), base, cases);
}

// A marker's or a key's time before 0 is no damage: the marker lies outside its owner's window
// (not live, not drawn) and the key still shapes the curve, so each reads and saves as stored.
// Only a time past the 100 hours' bound is put right and said.
TEST(SavedNumbers, TimesOfMarkersAndKeysBeforeZeroReadAsStored) {
    TempFolder tmp;
    const fs::path movie = writeFile(tmp / "movie.mp4", "movie");
    const ReadNumber ruler = [](const TimelineState& s) { return s.rulerMarkers[0].sourceTime; };
    const ReadNumber clipMarker = [](const TimelineState& s) { return s.mainClips[0].markers.get()[0].sourceTime; };
    const ReadNumber textMarker = [](const TimelineState& s) { return s.textOverlays[0].markers[0].sourceTime; };
    const ReadNumber firstKey = [](const TimelineState& s) { return s.mainClips[0].animation->opacity.keys.front().time; };
    const ReadNumber firstCurveKey = [](const TimelineState& s) { return s.mainClips[0].volumeCurve.keys.front().time; };
    const std::vector<SavedNumberCase> cases = {
        {"/timeline/rulerMarkers/0/sourceTime", -2, ruler, -2, nullptr},
        {"/timeline/rulerMarkers/0/sourceTime", -0.0004, ruler, -0.0004, nullptr},
        {"/timeline/mainClips/0/markers/0/sourceTime", -0.5, clipMarker, -0.5, nullptr},
        {"/timeline/textOverlays/0/markers/0/sourceTime", -1, textMarker, -1, nullptr},
        {"/timeline/mainClips/0/animation/opacity/keys/0/time", -1, firstKey, -1, nullptr},
        {"/timeline/mainClips/0/volumeCurve/keys/0/time", -0.25, firstCurveKey, -0.25, nullptr},
        {"/timeline/rulerMarkers/0/sourceTime", -1e308, ruler, 0,
         "The saved rulerMarkers[0].sourceTime of -1e+308 was outside what Orvik can play; it is now 0.0."},
        {"/timeline/mainClips/0/animation/opacity/keys/0/time", -1e308, firstKey, -360000,
         "The saved mainClips[0].animation.opacity.keys[0].time of -1e+308 was outside what Orvik can play; it is now -360000.0."},
    };
    Json items = {{"rulerMarkers", {{{"sourceTime", 1}}}},
                  {"textOverlays", {{{"text", "Title"}, {"timelineStart", 0}, {"duration", 2}, {"markers", {{{"sourceTime", 0.5}}}}}}}};
    Json base = project(movie, items);
    base["timeline"]["mainClips"][0]["markers"] = {{{"sourceTime", 1}}};
    base["timeline"]["mainClips"][0]["animation"] = {{"opacity", {{"keys", {{{"time", 0.5}, {"value", 1}}, {{"time", 1.5}, {"value", 0.5}}}}}}};
    base["timeline"]["mainClips"][0]["volumeCurve"] = {{"keys", {{{"time", 0.5}, {"value", 0}}, {{"time", 1.5}, {"value", -6}}}}};
    expectEachNumberOpensAsTold(tmp.path(), base, cases, true);
}

// Text overlays of projects saved before rows existed get rows when the project is read: packed
// by time when none has one, else row 0 for those without; then the rows in use are renumbered.
TEST(TimelineLoadRules, OldProjectsTextOverlaysGetRows) {
    auto span = [](double start, double end, int row) {
        TextOverlay o;
        o.timelineStart = start;
        o.duration = end - start;
        o.row = row;
        return o;
    };
    struct Case {
        std::vector<TextOverlay> texts;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {{span(0, 2, -1), span(1, 3, -1), span(2.5, 4, -1)}, {0, 1, 0}},
        {{span(0, 2, -1), span(0, 2, 3)}, {0, 1}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        TimelineState s;
        s.textOverlays = c.texts;
        TimelineLoadRules::assignMissingTextRows(s);
        std::vector<int> rows;
        for (const TextOverlay& t : s.textOverlays) rows.push_back(t.row);
        EXPECT_EQ(rows, c.rows);
    }
}

// A text's saved start, length, rotation and box width are read as stored, before 0, of no
// length or width and past a turn alike (the next edit of the text normalises them); only a time past the 100 hours' bound, which
// no way in gives, is put right and said.
TEST(SavedNumbers, ATextsStartLengthTurnAndBoxReadAsStored) {
    TempFolder tmp;
    const fs::path movie = writeFile(tmp / "movie.mp4", "movie");
    const ReadNumber start = [](const TimelineState& s) { return s.textOverlays[0].timelineStart; };
    const ReadNumber length = [](const TimelineState& s) { return s.textOverlays[0].duration; };
    const ReadNumber turn = [](const TimelineState& s) { return s.textOverlays[0].rotationDegrees; };
    const ReadNumber box = [](const TimelineState& s) { return s.textOverlays[0].boxWidth; };
    const std::vector<SavedNumberCase> cases = {
        {"/timeline/textOverlays/0/timelineStart", -1, start, -1, nullptr},
        {"/timeline/textOverlays/0/duration", 0, length, 0, nullptr},
        {"/timeline/textOverlays/0/duration", -2, length, -2, nullptr},
        {"/timeline/textOverlays/0/rotationDegrees", 400, turn, 400, nullptr},
        {"/timeline/textOverlays/0/rotationDegrees", -540, turn, -540, nullptr},
        {"/timeline/textOverlays/0/boxWidth", -0.5, box, -0.5, nullptr},
        {"/timeline/textOverlays/0/boxWidth", 0, box, 0, nullptr},
        {"/timeline/textOverlays/0/boxWidth", -1e308, box, -100,
         "The saved textOverlays[0].boxWidth of -1e+308 was outside what Orvik can play; it is now -100.0."},
        {"/timeline/textOverlays/0/timelineStart", 1e308, start, 0,
         "The saved textOverlays[0].timelineStart of 1e+308 was outside what Orvik can play; it is now 0.0."},
        {"/timeline/textOverlays/0/duration", -1e308, length, 3,
         "The saved textOverlays[0].duration of -1e+308 was outside what Orvik can play; it is now 3.0."},
    };
    Json items = {{"textOverlays", {{{"text", "Title"}, {"timelineStart", 1}, {"duration", 2}, {"rotationDegrees", 5}}}}};
    expectEachNumberOpensAsTold(tmp.path(), project(movie, items), cases, true);
}

// A rolling number's saved count of decimals is read as stored, beyond what an edit keeps (0 to
// 4) and beyond the 8 that any number is written with too.
TEST(SavedNumbers, ARollsDecimalsReadAsStored) {
    TempFolder tmp;
    const fs::path movie = writeFile(tmp / "movie.mp4", "movie");
    const ReadNumber digits = [](const TimelineState& s) { return double(s.textOverlays[0].number->fractionDigits); };
    const std::vector<SavedNumberCase> cases = {
        {"/timeline/textOverlays/0/number/fractionDigits", 7, digits, 7, nullptr},
        {"/timeline/textOverlays/0/number/fractionDigits", 8, digits, 8, nullptr},
        {"/timeline/textOverlays/0/number/fractionDigits", -1, digits, -1, nullptr},
        {"/timeline/textOverlays/0/number/fractionDigits", 12, digits, 12, nullptr},
        {"/timeline/textOverlays/0/number/fractionDigits", 2000000000, digits, 2000000000, nullptr},
    };
    Json items = {{"textOverlays", {{{"text", ""}, {"timelineStart", 0}, {"duration", 4},
                                      {"number", {{"to", 3.14159265}, {"fractionDigits", 2}}}}}}};
    expectEachNumberOpensAsTold(tmp.path(), project(movie, items), cases, true);
}

// A rolling number's saved ends are read as stored, of any size: one too large to write in full
// shows its sign alone.
TEST(SavedNumbers, ARollsEndsReadAsStored) {
    TempFolder tmp;
    const fs::path movie = writeFile(tmp / "movie.mp4", "movie");
    const ReadNumber from = [](const TimelineState& s) { return s.textOverlays[0].number->from; };
    const ReadNumber to = [](const TimelineState& s) { return s.textOverlays[0].number->to; };
    const std::vector<SavedNumberCase> cases = {
        {"/timeline/textOverlays/0/number/from", 1e16, from, 1e16, nullptr},
        {"/timeline/textOverlays/0/number/to", -1e19, to, -1e19, nullptr},
        {"/timeline/textOverlays/0/number/from", -1e300, from, -1e300, nullptr},
        {"/timeline/textOverlays/0/number/to", 1e308, to, 1e308, nullptr},
        {"/timeline/textOverlays/0/number/to", 999999999.25, to, 999999999.25, nullptr},
    };
    Json items = {{"textOverlays", {{{"text", ""}, {"timelineStart", 0}, {"duration", 4},
                                      {"number", {{"from", 1}, {"to", 3}, {"fractionDigits", 2}}}}}}};
    expectEachNumberOpensAsTold(tmp.path(), project(movie, items), cases, true);
}

// A clip's saved fades of 0 s or less are read as stored (every use counts them as none); only
// one past the 100 hours' bound is put right and said. Saved again, such a fade is not written.
TEST(SavedNumbers, AClipsFadesBeforeZeroReadAsStored) {
    TempFolder tmp;
    const fs::path movie = writeFile(tmp / "movie.mp4", "movie");
    struct Case {
        const char* key;
        double saved;
        double EditClip::*field;
    };
    const Case cases[] = {
        {"fadeInDuration", -1, &EditClip::fadeInDuration},
        {"fadeOutDuration", -0.25, &EditClip::fadeOutDuration},
        {"videoFadeInDuration", -0.5, &EditClip::videoFadeInDuration},
        {"videoFadeOutDuration", -2, &EditClip::videoFadeOutDuration},
    };
    for (const Case& c : cases) {
        Json base = project(movie);
        base["timeline"]["mainClips"][0][c.key] = c.saved;
        const fs::path file = writeFile(tmp / "fades.orvik", base.dump());
        const VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(file);
        EXPECT_EQ(loaded.timeline.mainClips[0].*c.field, c.saved) << c.key;
        EXPECT_EQ(said(loaded), "") << c.key;
        // Read as stored, a picture fade of 0 s or less makes no entrance or exit of its own.
        EXPECT_TRUE(loaded.timeline.mainClips[0].presetAnimation.isNone()) << c.key;
        VideoEditProjectIO::save(loaded.timeline, tmp / "again.orvik", loaded.records, {});
        const Json again = Json::parse(readFile(tmp / "again.orvik"));
        EXPECT_FALSE(again["timeline"]["mainClips"][0].contains(c.key)) << c.key << " saved again";
    }
    const ReadNumber fadeIn = [](const TimelineState& s) { return s.mainClips[0].fadeInDuration; };
    expectEachNumberOpensAsTold(tmp.path(), project(movie),
                                {{"/timeline/mainClips/0/fadeInDuration", -1e308, fadeIn, 0,
                                  "The saved mainClips[0].fadeInDuration of -1e+308 was outside what Orvik can play; it "
                                  "is now 0.0."}});
}

// A clip's saved opacity and gain are read as stored, past 0 to 1 and 0 to 2 either way (the
// picture is drawn and the sound mixed within them); only one past a hundred either way is put
// right and said.
TEST(SavedNumbers, AClipsOpacityAndGainReadAsStored) {
    TempFolder tmp;
    const fs::path movie = writeFile(tmp / "movie.mp4", "movie");
    const ReadNumber opacity = [](const TimelineState& s) { return s.mainClips[0].opacity; };
    const ReadNumber volume = [](const TimelineState& s) { return s.mainClips[0].volume; };
    const std::vector<SavedNumberCase> cases = {
        {"/timeline/mainClips/0/volume", 5, volume, 5, nullptr},
        {"/timeline/mainClips/0/volume", -1, volume, -1, nullptr},
        {"/timeline/mainClips/0/volume", -1e308, volume, -100,
         "The saved mainClips[0].volume of -1e+308 was outside what Orvik can play; it is now -100.0."},
        {"/timeline/mainClips/0/opacity", 3, opacity, 3, nullptr},
        {"/timeline/mainClips/0/opacity", -0.5, opacity, -0.5, nullptr},
        {"/timeline/mainClips/0/opacity", 1e308, opacity, 100,
         "The saved mainClips[0].opacity of 1e+308 was outside what Orvik can play; it is now 100.0."},
    };
    expectEachNumberOpensAsTold(tmp.path(), project(movie), cases, true);
}
