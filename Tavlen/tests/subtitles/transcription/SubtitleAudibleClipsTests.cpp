// Which clips of a timeline are audible, and the generated document assembled from the
// harvested transcripts over the timeline as it is now.
#include "model/timeline/TimelineState.h"
#include "Tavlen/subtitles/transcription/SubtitleAudibleClipsTimeline.h"
#include "Tavlen/subtitles/transcription/SubtitleGenerationAssembly.h"
#include "Tavlen/subtitles/transcription/TranscriptSidecarStore.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavlen::testing {
namespace {

// A clip that is heard unless a test changes it: its probe reports sound. The default window of 10
// s lies inside the 60 s file. The size and duration also go into the fingerprint, so entryFor
// relies on info being set.
EditClip clip(std::string file, double sourceStart = 0, double duration = 10, double timelineStart = 0) {
    EditClip c;
    c.sourceURL = "/media/" + file;
    c.sourceStart = sourceStart;
    c.sourceDuration = duration;
    c.timelineStart = timelineStart;
    MediaInfo info;
    info.duration = 60;
    info.hasAudio = true;
    info.fileBytes = 1000;
    c.info = info;
    return c;
}

EditLane lane(std::vector<EditClip> clips, bool hidden = false) {
    EditLane l;
    l.clips = std::move(clips);
    l.isHidden = hidden;
    return l;
}

// Joins name and lane rank, as in "o2@3", so one comparison checks both the order of the clips and
// their ranks.
std::vector<std::string> names(const std::vector<SubtitleAudibleClips::SoundClip>& clips) {
    std::vector<std::string> out;
    for (const auto& c : clips) out.push_back(c.name + "@" + std::to_string(c.laneRank));
    return out;
}

TEST(SubtitleAudibleClips, WhichClipsAreHeard) {
    struct Case {
        std::string name;
        // Applied to a fresh audible clip, so each case differs from the plain one only in what it
        // sets.
        std::function<void(EditClip&)> change;
        bool audible;
    };
    // A missing probe silences a video clip but not an audio-only one.
    const std::vector<Case> cases = {
        {"plain", [](EditClip&) {}, true},
        {"muted", [](EditClip& c) { c.isMuted = true; }, false},
        {"zero volume", [](EditClip& c) { c.volume = 0; }, false},
        {"hidden", [](EditClip& c) { c.isHidden = true; }, false},
        {"still image", [](EditClip& c) { c.stillImageURL = "/media/still.png"; }, false},
        {"video without probe", [](EditClip& c) { c.info = std::nullopt; }, false},
        {"video without sound", [](EditClip& c) {
             MediaInfo info = *c.info;
             info.hasAudio = false;
             c.info = info;
         }, false},
        {"audio only without probe", [](EditClip& c) {
             c.info = std::nullopt;
             c.isAudioOnly = true;
         }, true},
    };
    for (const Case& c : cases) {
        EditClip x = clip("a.mov");
        c.change(x);
        TimelineState s;
        s.mainClips = std::vector<EditClip>{x};
        EXPECT_EQ(SubtitleAudibleClips::collect(s, std::nullopt).size(), c.audible ? 1u : 0u) << c.name;
    }
}

TEST(SubtitleAudibleClips, TheClipsFileIsTheLocalPathOfItsURL) {
    struct Case {
        std::string sourceURL, path, name;
    };
    // A clip whose URL gives no local file is still collected, with an empty path and its name
    // intact. The name is the file name without its extension, and %20 in a file URL becomes a
    // space in both path and name.
    const std::vector<Case> cases = {
        {"file:///media/a%20talk.mov", "/media/a talk.mov", "a talk"},
        {"/media/plain.wav", "/media/plain.wav", "plain"},
        {"https://example.com/remote.mov", "", "remote"},
        {"relative.mov", "", "relative"},
    };
    for (const Case& c : cases) {
        EditClip x = clip("x.mov");
        x.sourceURL = c.sourceURL;
        TimelineState s;
        s.mainClips = std::vector<EditClip>{x};
        const auto clips = SubtitleAudibleClips::collect(s, std::nullopt);
        ASSERT_EQ(clips.size(), 1u) << c.sourceURL;
        EXPECT_EQ(clips[0].url, std::filesystem::path(c.path)) << c.sourceURL;
        EXPECT_EQ(clips[0].name, c.name) << c.sourceURL;
    }
}

TEST(SubtitleAudibleClips, TrackOrderRanksAndRecord) {
    EditClip main = clip("main.mov", 2, 5, 1);
    main.speed = 2;
    TimelineState s;
    s.mainClips = std::vector<EditClip>{main};
    s.overlayTracks = std::vector<EditLane>{lane({clip("o0.mov")}), lane({clip("o1.mov")}, true), lane({clip("o2.mov")})};
    s.audioTracks = std::vector<EditLane>{lane({clip("a0.wav")}), lane({clip("a1.wav")})};
    const auto clips = SubtitleAudibleClips::collect(s, std::nullopt);
    // Ranks run through the main lane (0), the overlays (1 to 3) and the audio lanes (4 and 5).
    // The hidden overlay o1 yields no clip but still uses up rank 2, so o2 stays at 3.
    EXPECT_EQ(names(clips), (std::vector<std::string>{"main@0", "o0@1", "o2@3", "a0@4", "a1@5"}));
    const auto& first = clips.front();
    EXPECT_EQ(first.clipID, main.id);
    EXPECT_EQ(first.url, std::filesystem::path("/media/main.mov"));
    EXPECT_EQ(first.fingerprint, TranscriptSidecarStore::fingerprint("/media/main.mov", 1000, 60.0));
    EXPECT_EQ(first.knownAssetDuration, 60.0);
    EXPECT_EQ(first.sourceStart, 2);
    EXPECT_EQ(first.sourceDuration, 5);
    EXPECT_EQ(first.timelineStart, 1);
    EXPECT_EQ(first.speed, 2);

    // With the main lane hidden, o0 keeps rank 1 and does not move up to 0.
    s.mainHidden = true;
    EXPECT_EQ(names(SubtitleAudibleClips::collect(s, std::nullopt)).front(), "o0@1");
    // An empty selection selects nothing, whereas nullopt sets no restriction at all.
    EXPECT_TRUE(SubtitleAudibleClips::collect(s, std::unordered_set<platform::Uuid>{}).empty());
}

TEST(SubtitleAudibleClips, SelectionCountsLinkedAudioWhenAsked) {
    // The video has no sound of its own; its sound is in a separate audio clip of the same link
    // group.
    EditClip video = clip("v.mov");
    MediaInfo silent = *video.info;
    silent.hasAudio = false;
    video.info = silent;
    EditClip audio = clip("v.wav");
    audio.isAudioOnly = true;
    audio.linkGroup = platform::Uuid::random();
    video.linkGroup = audio.linkGroup;
    TimelineState s;
    s.mainClips = std::vector<EditClip>{video};
    s.audioTracks = std::vector<EditLane>{lane({audio})};
    EXPECT_TRUE(SubtitleAudibleClips::audibleClipIDs(s, {video.id}, false).empty());
    // With linked audio counted, the selected video leads to the audio clip, and the result holds
    // the audio clip's ID, not the video's.
    EXPECT_EQ(SubtitleAudibleClips::audibleClipIDs(s, {video.id}, true), (std::unordered_set<platform::Uuid>{audio.id}));
}

// ---- Assembly ------------------------------------------------------------------------------

TranscriptCacheEntry entryFor(const EditClip& c, std::vector<SourceRange> covered, std::vector<TimedWord> words) {
    // The fingerprint depends on the file's URL, size and duration, not on the clip's trim or its
    // place on the timeline. An entry therefore still matches after the clip is moved or trimmed,
    // and it serves every clip of the same file.
    const std::string fp = TranscriptSidecarStore::fingerprint(std::string(c.sourceURL), c.info->fileBytes, c.info->duration);
    return TranscriptCacheEntry(fp, "en-US", "SpeechTranscriber", 1, std::move(covered), std::move(words));
}

// Three words with gaps of 0.1 s that end 1.5 s after from, so sentence(1) covers 1 to 2.5.
std::vector<TimedWord> sentence(double from) {
    return {{"Hello", from, from + 0.4, 0.9}, {"there", from + 0.5, from + 0.9, 0.9}, {"friend.", from + 1.0, from + 1.5, 0.9}};
}

class GenerationAssembly : public ::testing::Test {
protected:
    const SubtitleSegmentationConfig config = SubtitleSegmentationConfig::generation(std::string("en"), 1.0 / 30, 40, 2);

    GeneratedSubtitles assemble(const TimelineState& s, const std::vector<TranscriptCacheEntry>& entries,
                                std::unordered_set<std::string> skipped = {}) {
        std::unordered_map<std::string, TranscriptCacheEntry> map;
        // emplace keeps the first entry when two have the same fingerprint.
        for (const auto& e : entries) map.emplace(e.fingerprint, e);
        return SubtitleGenerationAssembly::assemble(s, map, skipped, std::nullopt, "en-US", config);
    }
    // Returns the kind of the expected Failure; exceptions of other types pass through. If
    // assembly succeeds, ADD_FAILURE fails the test even when the default kind returned happens to
    // equal the expected one.
    SubtitleGenerationAssembly::Failure::Kind failure(const TimelineState& s, const std::vector<TranscriptCacheEntry>& entries,
                                                      std::unordered_set<std::string> skipped = {}) {
        try {
            assemble(s, entries, std::move(skipped));
        } catch (const SubtitleGenerationAssembly::Failure& f) {
            return f.kind();
        }
        ADD_FAILURE() << "assembled";
        return {};
    }
};

TEST_F(GenerationAssembly, WorksFromTheCurrentTimeline) {
    EditClip c = clip("talk-moved.mov", 0, 10, 0);
    const auto entry = entryFor(c, {{0, 10}}, sentence(1));
    // Moved on the timeline while the harvest ran: assembled at its new place.
    c.timelineStart = 20;
    TimelineState s;
    s.mainClips = std::vector<EditClip>{c};
    const auto moved = assemble(s, {entry});
    ASSERT_FALSE(moved.document.cues.empty());
    // The first word is 1 s into the source and the clip now starts at 20, so the cue starts at
    // 21.
    EXPECT_NEAR(moved.document.cues.front().start, 21, 0.05);
    // Trimmed shorter: still covered.
    c.sourceDuration = 5;
    s.mainClips = std::vector<EditClip>{c};
    // The sentence ends at 2.5 s, well inside the 5 s that remain.
    EXPECT_FALSE(assemble(s, {entry}).document.cues.empty());
    // Trimmed longer than was transcribed: refused.
    c.sourceDuration = 12;
    s.mainClips = std::vector<EditClip>{c};
    // The clip now needs 0 to 12 s of its source, but the entry covers only 0 to 10.
    EXPECT_EQ(failure(s, {entry}), SubtitleGenerationAssembly::Failure::Kind::timelineChanged);
}

TEST_F(GenerationAssembly, TwoClipsOfOneSourceShareTheirTranscript) {
    // a plays source 0 to 5 at timeline 0, and b plays source 10 to 15 at timeline 30.
    EditClip a = clip("shared.mov", 0, 5, 0), b = clip("shared.mov", 10, 5, 30);
    TimelineState s;
    s.mainClips = std::vector<EditClip>{a, b};
    std::vector<TimedWord> words = sentence(1);
    for (const TimedWord& w : sentence(11)) words.push_back(w);
    // The entry is made from a alone but is found for b too, since both have the same fingerprint.
    // Each clip takes only the words in its own window, giving two cues and not four.
    const auto result = assemble(s, {entryFor(a, {{0, 20}}, words)});
    ASSERT_EQ(result.document.cues.size(), 2u);
    EXPECT_NEAR(result.document.cues[0].start, 1, 0.05);
    // The word at source 11 is 1 s into b's window, so it lands at 30 + 1 = 31.
    EXPECT_NEAR(result.document.cues[1].start, 31, 0.05);
}

TEST_F(GenerationAssembly, Failures) {
    using Kind = SubtitleGenerationAssembly::Failure::Kind;
    EditClip c = clip("failures.mov");
    TimelineState s;
    // A timeline without clips fails in the same way as one whose only source is skipped.
    EXPECT_EQ(failure(s, {}), Kind::noAudibleClips);
    s.mainClips = std::vector<EditClip>{c};
    const auto entry = entryFor(c, {{0, 10}}, sentence(1));
    // A skipped source contributes nothing even with a transcript.
    EXPECT_EQ(failure(s, {entry}, {entry.fingerprint}), Kind::noAudibleClips);
    // A source without transcript in the harvest or on disk.
    EditClip other = clip("never-transcribed-" + platform::Uuid::random().toString() + ".mov");
    // The random name keeps a transcript stored on disk by an earlier run from matching this clip.
    s.mainClips = std::vector<EditClip>{other};
    EXPECT_EQ(failure(s, {entry}), Kind::timelineChanged);
    s.mainClips = std::vector<EditClip>{c};
    // The clip is fully covered but holds no words, so this counts as missing speech and not as a
    // changed timeline.
    EXPECT_EQ(failure(s, {entryFor(c, {{0, 10}}, {})}), Kind::noSpeech);
    // The std::string on the right makes this compare the text; two character pointers would be
    // compared by address.
    EXPECT_EQ(SubtitleGenerationAssembly::Failure(Kind::noSpeech).what(),
              std::string("No speech was recognized. Try another source language."));
}

TEST_F(GenerationAssembly, AStoppedClipPlaysAtTheSmallestSpeed) {
    EditClip c = clip("stopped.mov", 0, 10, 0);
    // Source time is divided by the speed to get timeline time, so a speed of 0 used as it stands
    // would divide by zero.
    c.speed = 0;
    TimelineState s;
    s.mainClips = std::vector<EditClip>{c};
    const auto result = assemble(s, {entryFor(c, {{0, 10}}, sentence(0.001))});
    ASSERT_FALSE(result.document.cues.empty());
    // 0.001 s of source at speed 0.001 lands a whole second into the timeline.
    EXPECT_NEAR(result.document.cues.front().start, 1, 0.05);
}

}  // namespace
}  // namespace tavlen::testing
