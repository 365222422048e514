#include "model/project/Localized.h"
#include "model/project/AudioLibraryFileRecord.h"
#include "model/project/AudioLibraryFolder.h"
#include "core/media/FileURL.h"
#include "model/project/ProjectDocumentCoding.h"
#include "model/project/StillImageClipFactory.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/AtomicFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace tavlen;
using tavlen::testing::readFile;
using tavlen::testing::ScopedEnv;
using tavlen::testing::TempFolder;
using tavlen::testing::writeFile;
using Json = nlohmann::ordered_json;

namespace {

const fs::path kData = fs::path(ORVIK_TEST_DATA_DIR) / "project";

EditClip clipOf(const fs::path& file, double start = 0, double duration = 2) {
    EditClip c;
    c.sourceURL = FileURL::fromPath(file);
    c.timelineStart = start;
    c.sourceDuration = duration;
    return c;
}

EditLane laneOf(std::vector<EditClip> clips, int color) {
    EditLane l;
    l.clips = std::move(clips);
    l.colorIndex = color;
    return l;
}

std::vector<std::string> urlsOf(const std::vector<EditClip>& clips) {
    std::vector<std::string> out;
    for (const EditClip& c : clips) out.push_back(c.sourceURL);
    return out;
}

}  // namespace

class ProjectFile : public ::testing::Test {
protected:
    TempFolder tmp;
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    fs::path project = tmp / "Film/film.orvik";

    TimelineState sampleState() {
        TimelineState s;
        s.mainClips = {clipOf(writeFile(tmp / "Film/Media/one.mov", "1111"), 0, 2),
                       clipOf(writeFile(tmp / "Film/Media/two.mov", "22"), 2, 3)};
        s.overlayTracks = {laneOf({clipOf(writeFile(tmp / "Film/Media/logo.png", "png"), 1, 1)}, 1)};
        s.audioTracks = {laneOf({clipOf(writeFile(tmp / "Music/song.m4a", "song"), 0, 5)}, 0)};
        s.mainClips.edit(1).volume = 0.5;
        return s;
    }
};

TEST_F(ProjectFile, SaveThenLoadGivesTheSameTimelineAndMedia) {
    TimelineState state = sampleState();
    TimelineRowHeights heights;
    heights.main = 70;
    heights.lanes[state.overlayTracks[0].id] = 44;
    heights.lanes[platform::Uuid::random()] = 99;  // a lane that no longer exists
    fs::create_directories(project.parent_path());
    MediaRecordsByPath records = VideoEditProjectIO::save(state, project, {}, heights);

    std::string text = readFile(project);
    Json doc = Json::parse(text);
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"formatVersion", "media", "rowHeights", "savedAt", "timeline"}));
    EXPECT_EQ(doc["formatVersion"], 34);
    EXPECT_TRUE(ProjectDocumentCoding::parseDate(doc["savedAt"].get<std::string>()));
    EXPECT_EQ(text.find("file:///"), std::string::npos) << "slashes are written escaped";
    EXPECT_NE(text.find("file:\\/\\/\\/"), std::string::npos);
    ASSERT_EQ(doc["media"].size(), 4u);
    EXPECT_EQ(doc["media"][0]["relativePath"], "Media/one.mov");
    EXPECT_EQ(doc["media"][3]["relativePath"], "../Music/song.m4a");
    ASSERT_EQ(doc["rowHeights"]["lanes"].size(), 1u);
    // The lane's entry as the file holds it: its id and its height.
    EXPECT_EQ(doc["rowHeights"]["lanes"][0], (Json{{"height", 44.0}, {"id", state.overlayTracks[0].id.toString()}}));
    EXPECT_EQ(records.size(), 4u);

    VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(project);
    EXPECT_EQ(loaded.timeline, state);
    EXPECT_FALSE(loaded.didRelink);
    EXPECT_TRUE(loaded.missingMedia.empty());
    EXPECT_EQ(loaded.records, records);
    EXPECT_EQ(loaded.rowHeights.main, 70);
    EXPECT_EQ(loaded.rowHeights.lanes.size(), 1u);
}

TEST_F(ProjectFile, EmptyTimelineWritesEmptyMediaAndNoRowHeights) {
    fs::create_directories(project.parent_path());
    VideoEditProjectIO::save(TimelineState{}, project, {}, {});
    Json doc = Json::parse(readFile(project));
    EXPECT_TRUE(doc["media"].is_array() && doc["media"].empty());
    EXPECT_FALSE(doc.contains("rowHeights"));

    TimelineRowHeights uniform;
    uniform.uniform = 50;
    VideoEditProjectIO::save(TimelineState{}, project, {}, uniform);
    EXPECT_EQ(Json::parse(readFile(project))["rowHeights"]["uniform"], 50);
}

TEST_F(ProjectFile, NonFiniteNumbersNeverStopASave) {
    TimelineState state = sampleState();
    state.mainVolume = std::numeric_limits<double>::infinity();
    state.mainClips.edit(0).volume = std::nan("");
    state.mainClips.edit(1).timelineStart = std::nan("");
    fs::create_directories(project.parent_path());
    ASSERT_NO_THROW(VideoEditProjectIO::save(state, project, {}, {}));
    TimelineState back = VideoEditProjectIO::load(project).timeline;
    EXPECT_EQ(back.mainVolume, 1);
    ASSERT_EQ(back.mainClips.size(), 2u);
    // The damaged start reads as 0, where the first clip plays, so the clip follows that one;
    // the damaged volume reads as 1; nothing else is lost.
    EXPECT_EQ(back.mainClips[1].timelineStart, back.mainClips[0].timelineEnd());
    EXPECT_EQ(back.mainClips[0].volume, 1);
    EXPECT_EQ(back.mainClips[1].volume, 0.5);
    EXPECT_EQ(back.overlayTracks.size(), 1u);
}

// Damaged numbers deep inside text styles, animations and the strictly read subtitle
// records: the save still succeeds and, above all, the saved file opens again.
TEST_F(ProjectFile, NonFiniteNumbersInNestedAndSubtitleRecordsStillSaveAndReopen) {
    const double nan = std::nan("");
    TimelineState state = sampleState();
    TextOverlay text;
    text.text = "Title";
    text.style.fontSize = nan;
    text.animation.entranceDuration = std::numeric_limits<double>::infinity();
    state.textOverlays.push_back(text);
    SubtitleCue good;
    good.start = 1;
    good.end = 2;
    good.text = "kept";
    SubtitleCue damaged = good;
    damaged.id = platform::Uuid::random();
    damaged.start = nan;
    damaged.end = nan;
    state.subtitle = SubtitleDocumentModel({good, damaged});
    state.subtitle.edit().styles[0].fontSize = nan;
    BurnInStyle burn = BurnInStyle::defaultStyle();
    burn.fillColor.opacity = nan;
    burn.lineSpacing = -std::numeric_limits<double>::infinity();
    state.projectSubtitleStyle = burn;
    state.subtitleHighlight = SubtitleWordHighlight{};
    state.subtitleHighlight->scale = nan;
    state.subtitleLayout = SubtitleLayout{};
    state.subtitleLayout->fontScale = nan;

    fs::create_directories(project.parent_path());
    ASSERT_NO_THROW(VideoEditProjectIO::save(state, project, {}, {}));
    TimelineState back;
    ASSERT_NO_THROW(back = VideoEditProjectIO::load(project).timeline);
    ASSERT_EQ(back.textOverlays.size(), 1u);
    EXPECT_EQ(back.textOverlays[0].text, "Title");
    EXPECT_EQ(back.textOverlays[0].style.fontSize, TextStyle::defaultValue().fontSize);
    EXPECT_TRUE(std::isfinite(back.textOverlays[0].animation.entranceDuration));
    ASSERT_TRUE(back.subtitle.has_value());
    ASSERT_EQ(back.subtitle->cues.size(), 2u);
    EXPECT_EQ(back.subtitle->cues[0].start, 1);
    EXPECT_EQ(back.subtitle->cues[0].text, "kept");
    EXPECT_EQ(back.subtitle->cues[1].start, 0);
    EXPECT_EQ(back.subtitle->styles[0].fontSize, SubtitleStyle{}.fontSize);
    ASSERT_TRUE(back.projectSubtitleStyle.has_value());
    EXPECT_EQ(back.projectSubtitleStyle->fillColor.opacity, BurnInStyle::defaultStyle().fillColor.opacity);
    EXPECT_EQ(back.projectSubtitleStyle->lineSpacing, BurnInStyle::defaultStyle().lineSpacing);
    EXPECT_EQ(back.subtitleHighlight->scale, SubtitleWordHighlight{}.scale);
    EXPECT_EQ(back.subtitleLayout->fontScale, 1);
    EXPECT_EQ(back.mainClips.size(), state.mainClips.size());
}

TEST_F(ProjectFile, KeepsWhatAGoneFileAndAnUpscaleOriginalNeed) {
    TimelineState state = sampleState();
    fs::path original = writeFile(tmp / "Film/Media/original.mov", "orig");
    state.mainClips.edit(0).upscale = ClipUpscaleRecord{FileURL::fromPath(original)};
    fs::create_directories(project.parent_path());
    MediaRecordsByPath first = VideoEditProjectIO::save(state, project, {}, {});
    EXPECT_TRUE(first.contains(original.string()));

    fs::remove(tmp / "Film/Media/two.mov");
    MediaRecordsByPath second = VideoEditProjectIO::save(state, project, first, {});
    const MediaRecord& gone = second.at((tmp / "Film/Media/two.mov").string());
    EXPECT_EQ(gone.bookmark, first.at(gone.path).bookmark);
    EXPECT_EQ(gone.byteSize, 2);
}

TEST_F(ProjectFile, MovedMediaFolderIsRelinkedAndAGoneFileReportedWithoutLoss) {
    TimelineState state = sampleState();
    fs::create_directories(project.parent_path());
    VideoEditProjectIO::save(state, project, {}, {});
    fs::rename(tmp / "Film/Media", tmp / "Film/Footage");
    fs::remove(tmp / "Music/song.m4a");
    const std::string before = readFile(project);

    VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(project);
    EXPECT_EQ(readFile(project), before) << "a load never writes the file";
    EXPECT_TRUE(loaded.didRelink);
    EXPECT_EQ(urlsOf(loaded.timeline.mainClips),
              (std::vector<std::string>{FileURL::fromPath(tmp / "Film/Footage/one.mov"),
                                        FileURL::fromPath(tmp / "Film/Footage/two.mov")}));
    EXPECT_EQ(loaded.timeline.overlayTracks[0].clips[0].sourceURL, FileURL::fromPath(tmp / "Film/Footage/logo.png"));
    EXPECT_EQ(loaded.missingMedia, (std::vector<std::string>{state.audioTracks[0].clips[0].sourceURL}));

    // Saved again: the gone file is still referenced and keeps its record.
    MediaRecordsByPath again = VideoEditProjectIO::save(loaded.timeline, project, loaded.records, loaded.rowHeights);
    VideoEditProjectIO::LoadResult reread = VideoEditProjectIO::load(project);
    EXPECT_EQ(reread.timeline, loaded.timeline);
    EXPECT_EQ(again.at((tmp / "Music/song.m4a").string()).byteSize, 4);
}

TEST_F(ProjectFile, CopiedProjectFolderFindsMediaByRelativePathAndSearch) {
    TimelineState state = sampleState();
    fs::create_directories(project.parent_path());
    VideoEditProjectIO::save(state, project, {}, {});
    fs::create_directories(tmp / "Elsewhere");
    fs::copy(tmp / "Film", tmp / "Elsewhere/Film copy", fs::copy_options::recursive);
    fs::remove_all(tmp / "Film");
    // One file only the search finds: no record points at its new folder.
    fs::create_directories(tmp / "Elsewhere/Film copy/Sub/deeper");
    fs::rename(tmp / "Elsewhere/Film copy/Media/two.mov", tmp / "Elsewhere/Film copy/Sub/deeper/two.mov");

    VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(tmp / "Elsewhere/Film copy/film.orvik");
    EXPECT_TRUE(loaded.missingMedia.empty());
    EXPECT_EQ(urlsOf(loaded.timeline.mainClips),
              (std::vector<std::string>{FileURL::fromPath(tmp / "Elsewhere/Film copy/Media/one.mov"),
                                        FileURL::fromPath(tmp / "Elsewhere/Film copy/Sub/deeper/two.mov")}));
}

TEST_F(ProjectFile, UrlsThatAreNoLocalFilesAreMissingAndNeverRecorded) {
    TimelineState state;
    state.mainClips = {clipOf("/unused")};
    state.mainClips.edit(0).sourceURL = "https://example.com/clip.mov";
    fs::create_directories(project.parent_path());
    MediaRecordsByPath records = VideoEditProjectIO::save(state, project, {}, {});
    EXPECT_TRUE(records.empty());
    VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(project);
    EXPECT_EQ(loaded.missingMedia, (std::vector<std::string>{"https://example.com/clip.mov"}));
    EXPECT_EQ(loaded.timeline.mainClips[0].sourceURL, "https://example.com/clip.mov");
}

TEST_F(ProjectFile, LibraryAudioComesBackFromTheLibraryFolderOnlyAsTheFileFetchedForIt) {
    // An id that its file name cannot keep whole is told apart by a hash ("lib_song_1~…").
    const std::string key = "lib/song 1";
    const fs::path cached = tmp / "data/Tavlen/AudioLibrary" / (AudioLibraryFolder::fileStem(key) + ".m4a");
    const auto recordOf = [&](const std::string& forKey) {
        const auto stamp = AudioLibraryFileRecord::stampOf(cached);
        AudioLibraryFileRecord record;
        record.key = forKey;
        record.sha256 = std::string(64, '0');
        record.bytes = stamp->bytes;
        record.modifiedNs = stamp->modifiedNs;
        AudioLibraryFileRecord::write(cached, record);
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;  // after the file "aac" is written
        bool relinked;
    };
    const std::vector<Case> cases = {
        {"fetched for its key", [&] { recordOf(key); }, true},
        {"no record: an older version's file, or one copied in", [&] { AudioLibraryFileRecord::remove(cached); }, false},
        {"fetched for another key", [&] { recordOf("sfx:" + key); }, false},
        // What lies under the key's name is taken as it is, as the cache takes it.
        {"changed on disk since",
         [&] {
             recordOf(key);
             writeFile(cached, "another sound");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState state;
        state.audioTracks = {laneOf({clipOf(tmp / "gone/song.m4a")}, 0)};
        state.audioTracks.edit(0).clips.edit(0).remoteKey = key;
        writeFile(cached, "aac");
        c.arrange();
        fs::create_directories(project.parent_path());
        VideoEditProjectIO::save(state, project, {}, {});
        VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(project);
        EXPECT_EQ(loaded.didRelink, c.relinked);
        EXPECT_EQ(loaded.missingMedia.empty(), c.relinked);
        EXPECT_EQ(loaded.timeline.audioTracks[0].clips[0].sourceURL,
                  c.relinked ? FileURL::fromPath(cached) : FileURL::fromPath(tmp / "gone/song.m4a"));
    }
}

TEST_F(ProjectFile, StillClipsUseTheCacheOrAreListedOncePerResolution) {
    fs::path image = writeFile(tmp / "Film/still.png", "png");
    fs::path other = writeFile(tmp / "Film/other.png", "png");
    fs::path converted = writeFile(StillImageClipFactory::cachePath(other, false), "mp4");
    TimelineState state;
    for (fs::path p : {image, image, image, other}) {
        EditClip c = clipOf(tmp / "Film/old-conversion.mp4");
        c.stillImageURL = FileURL::fromPath(p);
        state.mainClips.push_back(c);
    }
    state.mainClips.edit(2).info = MediaInfo{};
    state.mainClips.edit(2).info.edit().displaySize = {3840, 2160};
    fs::create_directories(project.parent_path());
    VideoEditProjectIO::save(state, project, {}, {});
    VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(project);
    using SR = VideoEditProjectIO::StillRegeneration;
    EXPECT_EQ(loaded.stillsToRegenerate,
              (std::vector<SR>{{FileURL::fromPath(image), false}, {FileURL::fromPath(image), true}}));
    EXPECT_TRUE(loaded.timeline.mainClips[0].needsStillConversion);
    EXPECT_FALSE(loaded.timeline.mainClips[3].needsStillConversion);
    EXPECT_EQ(loaded.timeline.mainClips[3].sourceURL, FileURL::fromPath(converted));
}

// Older files, each copied into a temporary folder first so the fixture is never touched.
class ProjectFileMigrations : public ::testing::Test {
protected:
    TempFolder tmp;
    VideoEditProjectIO::LoadResult loadFixture(const std::string& name) {
        fs::copy_file(kData / name, tmp / name);
        return VideoEditProjectIO::load(tmp / name);
    }
};

TEST_F(ProjectFileMigrations, FileWithoutVersionIsVersionOne) {
    auto r = loadFixture("v1-no-version.orvik");
    ASSERT_EQ(r.timeline.mainClips.size(), 1u);
    EXPECT_FALSE(r.timeline.mainClips[0].crop);
    EXPECT_TRUE(r.timeline.translationHidden);
    EXPECT_EQ(r.missingMedia.size(), 1u);
}

TEST_F(ProjectFileMigrations, VersionSixHidesTheTranslationAndSortsTheMainTrack) {
    auto r = loadFixture("v6.orvik");
    EXPECT_TRUE(r.timeline.translationHidden);
    ASSERT_EQ(r.timeline.mainClips.size(), 2u);
    EXPECT_EQ(r.timeline.mainClips[0].timelineStart, 0);
    EXPECT_FALSE(r.timeline.mainClips[0].crop);
}

TEST_F(ProjectFileMigrations, VersionThirtyTwoDropsOnlyNearZeroCropsEverywhere) {
    auto r = loadFixture("v32-crops.orvik");
    EXPECT_FALSE(r.timeline.mainClips[0].crop);
    ASSERT_TRUE(r.timeline.overlayTracks[0].clips[0].crop);
    EXPECT_EQ(r.timeline.overlayTracks[0].clips[0].crop->top, 0.0005);
    EXPECT_FALSE(r.timeline.audioTracks[0].clips[0].crop);
    EXPECT_FALSE(r.timeline.translationHidden);
    // Lanes stored without colours get them: overlays never 0.
    EXPECT_EQ(r.timeline.overlayTracks[0].colorIndex, 1);
    EXPECT_EQ(r.timeline.audioTracks[0].colorIndex, 0);
}

TEST_F(ProjectFileMigrations, VersionThirtyThreeKeepsAZeroCropAndOldExtensionReads) {
    auto r = loadFixture("v33-zero-crop.tavlenproj");
    ASSERT_TRUE(r.timeline.mainClips[0].crop);
    EXPECT_EQ(r.rowHeights.main, 80);
    EXPECT_TRUE(r.rowHeights.lanes.empty()) << "heights of lanes the timeline lacks are dropped";
}

TEST_F(ProjectFileMigrations, SavedAgainAsCurrentVersion) {
    auto r = loadFixture("v6.orvik");
    VideoEditProjectIO::save(r.timeline, tmp / "v6.orvik", r.records, r.rowHeights);
    EXPECT_EQ(Json::parse(readFile(tmp / "v6.orvik"))["formatVersion"], 34);
}

// A project file as versions before 23 wrote it: the translation carries the ids of the
// original cues it mirrors, there are no links, and staleness sits in the original's metadata.
struct MirroredProject {
    SubtitleDocumentModel original;
    SubtitleDocumentModel translation;
    MirroredProject() {
        original.cues.resize(2);
        original.cues[0].text = "Hello";
        original.cues[1].text = "World";
        original.cues[1].start = 1;
        original.cues[0].end = 1;
        original.cues[1].end = 2;
        translation = original;
        translation.cues[0].text = "Hallo";
        translation.cues[1].text = "Welt";
    }
    Json file(std::int64_t version) const {
        Json companion = {{"translation", translation.toJson()},
                          {"targetLanguage", "de"},
                          {"origin", "imported"},
                          // written in lower case, as some older files hold them
                          {"cueMeta", {{lower(original.cues[1].id), {{"translationStale", true}}}}}};
        return {{"formatVersion", version},
                {"timeline", {{"subtitle", original.toJson()}, {"subtitleCompanion", companion}}}};
    }
    static std::string lower(const platform::Uuid& id) {
        std::string s = id.toString();
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
};

TEST_F(ProjectFileMigrations, MirroredTranslationOfAVersionTwentyTwoFileOpensIntact) {
    const MirroredProject old;
    writeFile(tmp / "old.orvik", old.file(22).dump());

    auto r = VideoEditProjectIO::load(tmp / "old.orvik");
    ASSERT_TRUE(r.timeline.subtitleCompanion && r.timeline.subtitleCompanion->translation);
    const SubtitleCompanion& companion = *r.timeline.subtitleCompanion;
    const auto& cues = companion.translation->cues;
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].text, "Hallo");
    EXPECT_EQ(cues[1].text, "Welt");
    EXPECT_EQ(cues[1].index, 2);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(cues[i].id, old.original.cues[i].id) << "a translation cue has an id of its own";
        ASSERT_TRUE(companion.translationLinks.contains(cues[i].id));
        EXPECT_EQ(companion.translationLinks.at(cues[i].id).sourceIDs,
                  std::vector<platform::Uuid>{old.original.cues[i].id});
    }
    EXPECT_EQ(companion.translationLinks.at(cues[0].id).sourceText, "Hello");
    EXPECT_FALSE(companion.isTranslationStale(cues[0].id, &*r.timeline.subtitle));
    EXPECT_TRUE(companion.isTranslationStale(cues[1].id, &*r.timeline.subtitle)) << "the stale mark moved into the link";
    EXPECT_FALSE(companion.cueMeta.at(old.original.cues[1].id).translationStale);

    // From version 23 on the translation is taken as stored: only ids that collide are renewed.
    writeFile(tmp / "new.orvik", old.file(23).dump());
    auto kept = VideoEditProjectIO::load(tmp / "new.orvik");
    ASSERT_EQ(kept.timeline.subtitleCompanion->translation->cues.size(), 2u);
    EXPECT_TRUE(kept.timeline.subtitleCompanion->translationLinks.empty());
    EXPECT_TRUE(kept.timeline.subtitleCompanion->cueMeta.at(old.original.cues[1].id).translationStale);
}

TEST_F(ProjectFileMigrations, AHandMadeTranslationCueOfAVersionTwentyTwoFileSurvives) {
    MirroredProject old;
    SubtitleCue own;
    own.start = 5;
    own.end = 6;
    own.text = "Eigener Satz";
    old.translation.cues.push_back(own);  // mirrors nothing
    writeFile(tmp / "old.orvik", old.file(22).dump());

    auto r = VideoEditProjectIO::load(tmp / "old.orvik");
    ASSERT_TRUE(r.timeline.subtitleCompanion && r.timeline.subtitleCompanion->translation);
    const auto& cues = r.timeline.subtitleCompanion->translation->cues;
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[2].text, "Eigener Satz");
    EXPECT_EQ(cues[2].id, own.id);
    EXPECT_EQ(cues[2].index, 3);
    EXPECT_EQ(r.timeline.subtitleCompanion->translationLinks.size(), 2u) << "the mirrored cues are linked";
}

TEST_F(ProjectFileMigrations, CompanionWithNothingToSaveIsDropped) {
    TimelineState state;
    state.subtitleCompanion = SubtitleCompanion{};
    state.subtitleCompanion->hiddenCueIDs = {platform::Uuid::random()};  // names no cue
    Json doc = {{"formatVersion", 34}, {"timeline", state.toJson()}};
    writeFile(tmp / "c.orvik", doc.dump());
    EXPECT_FALSE(VideoEditProjectIO::load(tmp / "c.orvik").timeline.subtitleCompanion);
}

TEST(ProjectFileBadInput, EachGetsItsMessageAndTheFileIsUntouched) {
    TempFolder tmp;
    struct Case { std::string fixture; std::string message; };
    const std::string notProject = "” isn’t a Orvik project file.";
    const Case cases[] = {
        {"truncated.orvik", "“truncated.orvik" + notProject},
        {"not-json.orvik", "“not-json.orvik" + notProject},
        {"wrong-kind.orvik", "“wrong-kind.orvik" + notProject},
        {"no-timeline.orvik", "“no-timeline.orvik" + notProject},
        {"v35-undecodable.orvik", "“v35-undecodable.orvik" + notProject},
        {"v35-newer.orvik", "“v35-newer.orvik” was made by a newer version of Orvik."},
    };
    for (const Case& c : cases) {
        fs::copy_file(kData / c.fixture, tmp / c.fixture);
        const std::string before = readFile(tmp / c.fixture);
        try {
            VideoEditProjectIO::load(tmp / c.fixture);
            ADD_FAILURE() << c.fixture << " loaded";
        } catch (const VideoEditProjectIO::IOError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(readFile(tmp / c.fixture), before) << c.fixture;
    }
}

TEST(ProjectFileBadInput, UnreadablePlacesGiveTheFileSystemsError) {
    TempFolder tmp;
    fs::create_directories(tmp / "Folder.orvik");
    ASSERT_EQ(::mkfifo((tmp / "pipe.orvik").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", tmp / "zero.orvik");
    fs::create_symlink("/proc/self/status", tmp / "status.orvik");
    writeFile(tmp / "plain.txt", "x");
    struct Case { fs::path path; std::string reason; };
    const Case cases[] = {
        {tmp / "Folder.orvik", "it is a folder."},
        {tmp / "pipe.orvik", "it is a pipe, not a regular file."},
        {tmp / "zero.orvik", "it is a device, not a regular file."},
        {tmp / "status.orvik", "it is a file the system makes up as it is read (under /proc or /sys), not a saved file."},
        {tmp / "plain.txt/inside.orvik", "Not a directory."},
        {tmp / "absent.orvik", "No such file or directory."},
    };
    for (const Case& c : cases) {
        try {
            VideoEditProjectIO::load(c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const platform::FileError& e) {
            EXPECT_EQ(std::string(e.what()), "Could not read “" + c.path.filename().string() + "”: " + c.reason);
        }
    }
    EXPECT_TRUE(fs::is_fifo(tmp / "pipe.orvik"));
}

TEST(ProjectFileSave, FailedWriteLeavesTheOldFile) {
    TempFolder tmp;
    fs::path file = tmp / "p.orvik";
    VideoEditProjectIO::save(TimelineState{}, file, {}, {});
    const std::string before = readFile(file);
    TimelineState state;
    state.mainClips = {clipOf(tmp / "a.mov")};
    EXPECT_THROW(VideoEditProjectIO::save(state, tmp / "missing-folder/p.orvik", {}, {}), platform::FileError);
    fs::create_directories(tmp / "dir.orvik");
    EXPECT_THROW(VideoEditProjectIO::save(state, tmp / "dir.orvik", {}, {}), platform::FileError);
    EXPECT_EQ(readFile(file), before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path())) ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary file is left behind";
}

TEST(ProjectDocumentDates, WholeSecondsInUtc) {
    auto t = ProjectDocumentCoding::parseDate("2024-05-01T12:30:00Z");
    ASSERT_TRUE(t);
    EXPECT_EQ(ProjectDocumentCoding::formatDate(*t + std::chrono::milliseconds(900)), "2024-05-01T12:30:00Z");
    for (const char* bad : {"2024-05-01 12:30:00Z", "2024-05-01T12:30:00", "2024-13-01T12:30:00Z",
                            "2024-05-01T12:30:00.5Z", "2024-02-30T00:00:00Z"})
        EXPECT_FALSE(ProjectDocumentCoding::parseDate(bad)) << bad;
}

TEST(ProjectFileLocale, NumbersIgnoreTheProcessLocale) {
    TempFolder tmp;
    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8"));
    TimelineState state;
    state.masterVolume = 0.25;
    state.mainClips = {clipOf(tmp / "a.mov", 1.5, 2.75)};
    VideoEditProjectIO::save(state, tmp / "de.orvik", {}, {});
    TimelineState back = VideoEditProjectIO::load(tmp / "de.orvik").timeline;
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_NE(readFile(tmp / "de.orvik").find("0.25"), std::string::npos);
    EXPECT_EQ(back, state);
}

namespace {

std::string nested(std::size_t depth, const std::string& inner = "0") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

std::string documentWith(const std::string& topMembers, const std::string& timelineMembers = "") {
    return "{" + topMembers + (topMembers.empty() ? "" : ",") + "\"timeline\":{" + timelineMembers + "}}";
}

}  // namespace

// Text from outside that would crash, wrap round or be cut short gets the plain refusal; the
// same kinds of values inside the sane range load exactly.
TEST(ProjectFileBadInput, ValuesBeyondWhatTheProgramCanHoldAreRefused) {
    TempFolder tmp;
    const std::string notProject = "” isn’t a Orvik project file.";
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        // 100,000 brackets: the copy of such a tree would overflow the stack.
        {"deep-production.orvik", documentWith("", "\"production\":{\"story\":" + nested(100000) + "}"), false},
        {"deep-unknown.orvik", documentWith("\"extra\":" + nested(100000)), false},
        {"deep-objects.orvik", documentWith("", "\"production\":{\"story\":" +
                                                    [] {
                                                        std::string s;
                                                        for (int i = 0; i < 5000; ++i) s += "{\"a\":";
                                                        return s + "0" + std::string(5000, '}');
                                                    }() + "}"),
         false},
        {"deep-but-sane.orvik", documentWith("", "\"production\":{\"story\":" + nested(200) + "}"), true},
        // Brackets inside a string, escaped quotes included, are text, not nesting.
        {"brackets-in-text.orvik", documentWith("\"note\":\"\\\"" + std::string(100000, '[') + "\""), true},
        {"nul-then-garbage.orvik", documentWith("") + std::string(1, '\0') + "{{{garbage", false},
        {"nul-in-text.orvik", documentWith("\"note\":\"a" + std::string(1, '\0') + "b\""), false},
        {"saved-before-1678.orvik", documentWith("\"savedAt\":\"1677-09-01T00:00:00Z\""), false},
        {"saved-after-2261.orvik", documentWith("\"savedAt\":\"2262-05-01T00:00:00Z\""), false},
        {"saved-in-9999.orvik", documentWith("\"savedAt\":\"9999-12-31T23:59:59Z\""), false},
        {"saved-in-1678.orvik", documentWith("\"savedAt\":\"1678-01-01T00:00:00Z\""), true},
        {"saved-in-2261.orvik", documentWith("\"savedAt\":\"2261-12-31T23:59:59Z\""), true},
        {"version-beyond-64-bits.orvik", documentWith("\"formatVersion\":18446744073709551615"), false},
        {"version-2-to-the-63.orvik", documentWith("\"formatVersion\":9223372036854775808"), false},
        {"version-float-2-to-the-63.orvik", documentWith("\"formatVersion\":9.223372036854775808e18"), false},
    };
    for (const Case& c : cases) {
        fs::path file = writeFile(tmp / c.name, c.bytes);
        try {
            VideoEditProjectIO::load(file);
            EXPECT_TRUE(c.loads) << c.name << " loaded";
        } catch (const VideoEditProjectIO::IOError& e) {
            EXPECT_FALSE(c.loads) << c.name << ": " << e.message();
            EXPECT_EQ(e.message(), std::string("“") + c.name + notProject);
        }
    }
    // The largest signed version is simply a newer one.
    fs::path newest = writeFile(tmp / "v-max.orvik", documentWith("\"formatVersion\":9223372036854775807"));
    try {
        VideoEditProjectIO::load(newest);
        ADD_FAILURE() << "loaded";
    } catch (const VideoEditProjectIO::IOError& e) {
        EXPECT_EQ(e.message(), "“v-max.orvik” was made by a newer version of Orvik.");
    }
}

TEST(ProjectDocumentDates, TheWholeRangeOfTheClockReadsExactly) {
    for (const char* text : {"1678-01-01T00:00:00Z", "1970-01-01T00:00:00Z", "2261-12-31T23:59:59Z"}) {
        auto t = ProjectDocumentCoding::parseDate(text);
        ASSERT_TRUE(t) << text;
        EXPECT_EQ(ProjectDocumentCoding::formatDate(*t), text);
    }
    for (const char* text : {"1677-09-21T00:12:43Z", "2262-04-11T23:47:17Z", "0000-01-01T00:00:00Z"})
        EXPECT_FALSE(ProjectDocumentCoding::parseDate(text)) << text;
}

namespace {

void age(const fs::path& p, std::chrono::seconds by) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - by);
}

std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

}  // namespace

TEST(ProjectFileSave, StalePartialFilesOfThisProjectAreRemovedAndNothingElse) {
    TempFolder tmp;
    const fs::path file = tmp / "Film.orvik";
    writeFile(file, "{}");
    const std::chrono::hours old{1};
    struct Entry {
        std::string name;
        bool old;
        bool removed;
    };
    const Entry entries[] = {
        {".partial-0A1B2C3D-Film.orvik", true, true},    // a killed save
        {".partial-DEADBEEF-Film.orvik", false, false},  // written a moment ago: maybe live
        {".partial-0A1B2C3D-Other.orvik", true, false},  // another project's
        {".partial-XYZXYZXY-Film.orvik", true, false},   // no name this program gives
        {".partial-0A1B2C3-Film.orvik", true, false},
        {".partial-0A1B2C3D-Film.orvik.bak", true, false},
        {"Film.orvik.partial-0A1B2C3D", true, false},
    };
    for (const Entry& e : entries) {
        writeFile(tmp / e.name, "partial");
        if (e.old) age(tmp / e.name, old);
    }
    // Old, but a live writer holds its lock.
    fs::path locked = writeFile(tmp / ".partial-11112222-Film.orvik", "partial");
    age(locked, old);
    int lockFd = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    // A link or a folder with our name is never followed or removed.
    fs::path outside = writeFile(tmp / "outside/keep.txt", "keep");
    age(outside, old);
    fs::create_symlink(outside, tmp / ".partial-33334444-Film.orvik");
    fs::create_directory(tmp / ".partial-55556666-Film.orvik");
    age(tmp / ".partial-55556666-Film.orvik", old);

    EXPECT_EQ(VideoEditProjectIO::removeStalePartialFiles(file), 1u);
    std::set<std::string> left = names(tmp.path());
    for (const Entry& e : entries) EXPECT_EQ(left.count(e.name), e.removed ? 0u : 1u) << e.name;
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_TRUE(fs::is_symlink(tmp / ".partial-33334444-Film.orvik"));
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_TRUE(fs::is_directory(tmp / ".partial-55556666-Film.orvik"));

    // Once its writer is gone the locked one goes with the next successful save.
    ::close(lockFd);
    VideoEditProjectIO::save(TimelineState{}, file, {}, {});
    EXPECT_FALSE(fs::exists(locked));
    EXPECT_TRUE(fs::exists(tmp / ".partial-DEADBEEF-Film.orvik"));
}

// The application hands its text lookup in at start-up; the reader's messages go through it,
// the file name filled in after the lookup, and an empty lookup gives English back.
TEST(ProjectFileBadInput, MessagesGoThroughTheInstalledTextLookup) {
    TempFolder tmp;
    fs::copy_file(kData / "not-json.orvik", tmp / "not-json.orvik");
    auto messageOfLoad = [&] {
        try {
            VideoEditProjectIO::load(tmp / "not-json.orvik");
        } catch (const VideoEditProjectIO::IOError& e) {
            return e.message();
        }
        return std::string("loaded");
    };
    std::vector<std::string> asked;
    setLocalizedLookup([&](std::string_view english) {
        asked.emplace_back(english);
        return english == "“%@” isn’t a Orvik project file." ? std::string("«%@» ist keine Orvik-Projektdatei.")
                                                            : std::string(english);
    });
    const std::string translated = messageOfLoad();
    setLocalizedLookup({});
    EXPECT_EQ(translated, "«not-json.orvik» ist keine Orvik-Projektdatei.");
    EXPECT_EQ(asked, std::vector<std::string>{"“%@” isn’t a Orvik project file."});
    EXPECT_EQ(messageOfLoad(), "“not-json.orvik” isn’t a Orvik project file.");
}
