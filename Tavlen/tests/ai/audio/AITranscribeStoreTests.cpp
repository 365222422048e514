/*
 * Covers how sound on the timeline is matched with transcripts and with audio that was already
 * read. The store tests save entries to a private cache and look them up by fingerprint, language
 * and covered source range, with a scripted engine answering which languages exist. The others
 * build small timelines to see which clip carries the sound, when partly read peaks are good
 * enough, and which clips a transcribe call takes. The engine pointer and the remembered languages
 * are static, so the fixture resets them around each test.
 */
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/audio/AISpeechCutTool.h"
#include "Tavlen/ai/audio/AITranscribeTool.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/subtitles/transcription/SubtitleAudibleClipsTimeline.h"
#include "Tavlen/subtitles/transcription/TranscriptSidecarStore.h"
#include "Tavlen/tests/subtitles/transcription/TranscriptionTestSupport.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using SoundClip = SubtitleAudibleClips::SoundClip;

// Start and duration are seconds of the source, the window that a stored transcript has to cover.
SoundClip sound(const std::string& fingerprint, double start, double duration) {
    SoundClip c;
    c.clipID = platform::Uuid::random();
    c.name = "talk";
    c.fingerprint = fingerprint;
    c.sourceStart = start;
    c.sourceDuration = duration;
    return c;
}

// Words that read as confident English to the language detector.
std::vector<TimedWord> english(int count) {
    // One word starts each second, from 0 up to count - 1, and lasts 0.4 s.
    std::vector<TimedWord> words;
    for (int i = 0; i < count; ++i) words.push_back({" word", i + 0.0, i + 0.4, 0.95});
    return words;
}

// The entry carries the tool's own transcriber and version. It holds the same 20 words whatever
// range is covered, so a lookup that fails for lack of coverage fails because of the range and not
// the words.
void store(const std::string& fingerprint, const std::string& locale, std::vector<SourceRange> covered) {
    TranscriptSidecarStore::save(TranscriptCacheEntry(fingerprint, locale, AITranscribeTool::transcriber,
                                                      AITranscribeTool::configVersion, std::move(covered), english(20)));
}

struct StoreRig : ::testing::Test {
    transcriptiontest::PrivateCache cache;
    transcriptiontest::ScriptedEngine engine;
    void SetUp() override {
        AITranscribeTool::useSpeechEngine(&engine);
        AITranscribeTool::languageByFingerprint().clear();
    }
    void TearDown() override {
        // The tool keeps a plain pointer to the engine, which goes away with this fixture, so it
        // has to be cleared first.
        AITranscribeTool::useSpeechEngine(nullptr);
        AITranscribeTool::languageByFingerprint().clear();
    }
};

TEST_F(StoreRig, EveryWindowMustBeCoveredInOneLanguage) {
    store("a", "en-US", {{0, 20}});
    store("b", "en-US", {{0, 9}});
    // The first window is 2 to 12 s of a, inside its 0 to 20. The second needs 0 to 10 s of b,
    // which is covered up to 9, and one uncovered window is enough to refuse the whole request.
    const auto whole = sound("a", 2, 10), tail = sound("b", 0, 10), early = sound("b", 0, 9);
    EXPECT_FALSE(AITranscribeTool::storedEntries({whole, tail}, "en-US")) << "b lacks its last second";
    // The window from 15 to 20 ends exactly where the coverage of a ends, and that still counts as
    // covered.
    const auto both = AITranscribeTool::storedEntries({whole, early, sound("a", 15, 5)}, "en-US");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->size(), 2u) << "two clips of one file share its entry";
    EXPECT_FALSE(AITranscribeTool::storedEntries({sound("a", 15, 6)}, "en-US")) << "a window past what a covers";
    // The entry exists in en-US; a lookup in another language does not fall back to it.
    EXPECT_FALSE(AITranscribeTool::storedEntries({whole}, "de-DE"));
}

TEST_F(StoreRig, LanguagesExplicitRememberedAndInstalled) {
    store("a", "en-US", {{0, 20}});
    const auto clip = sound("a", 0, 10);
    struct Case {
        const char* name;
        std::string language;
        std::optional<std::string> found;
    };
    for (const Case& c : std::vector<Case>{{"explicit, under its supported spelling", "en", "en-US"},
                                          {"auto in capitals", "AUTO", "en-US"},
                                          {"a language the system cannot transcribe", "fi", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        // A short code such as "en" finds the entry saved as en-US, and "auto" is understood in
        // capitals too.
        const auto got = AITranscribeTool::storedTranscripts({clip}, c.language);
        EXPECT_EQ(got ? std::optional(got->language) : std::nullopt, c.found);
    }
    // A remembered language is the only one tried: the installed ones are not asked.
    AITranscribeTool::languageByFingerprint()["a"] = "de-DE";
    EXPECT_FALSE(AITranscribeTool::storedTranscripts({clip}, "auto"));
    AITranscribeTool::languageByFingerprint().clear();
    // The en-US entry is still in the store, but "auto" tries just the languages the engine has
    // installed, so nothing finds it.
    engine.installed = {};
    EXPECT_FALSE(AITranscribeTool::storedTranscripts({clip}, "auto")) << "nothing remembered, nothing installed";
}

TEST_F(StoreRig, TheClipsTranscriptMapsThroughItsWindow) {
    TimelineState state;
    EditClip clip;
    clip.sourceURL = std::string("/tmp/orvik-speech-none.wav");
    clip.isAudioOnly = true;
    clip.timelineStart = 4;
    clip.sourceStart = 1;
    clip.sourceDuration = 6;
    clip.speed = 2;
    state.mainClips = {clip};
    const auto records = SubtitleAudibleClips::collect(state, std::nullopt);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(AISpeechCutTool::transcript(clip, state, "auto")) << "nothing stored yet";
    // The entry is saved under the fingerprint that collect gives this clip, so the lookup through
    // the timeline arrives at the same key.
    store(records[0].fingerprint, "en-US", {{0, 30}});
    const auto got = AISpeechCutTool::transcript(clip, state, "auto");
    ASSERT_TRUE(got);
    // The words are not trimmed to the clip: all 20 come back although its window covers only 1 to
    // 7 s of the source.
    EXPECT_EQ(got->words.size(), 20u);
    EXPECT_DOUBLE_EQ(got->window.sourceEnd, 7);
    // Source second 3 lies 2 s after the window's start at 1. At speed 2 that is 1 s on the
    // timeline, so 4 + 1 = 5.
    EXPECT_DOUBLE_EQ(got->window.timelineTime(3), 5) << "speed 2: two source seconds per timeline second";
}

TEST(AISpeechCutTool, TheClipThatCarriesTheSound) {
    TimelineState state;
    EditClip video, voice, touching;
    video.sourceDuration = voice.sourceDuration = touching.sourceDuration = 4;
    video.timelineStart = voice.timelineStart = 2;
    touching.timelineStart = 6;
    voice.isAudioOnly = touching.isAudioOnly = true;
    video.linkGroup = voice.linkGroup = touching.linkGroup = platform::Uuid::random();
    state.mainClips = {video};
    EditLane lane;
    // The touching clip stands first in the lane, so taking the first linked sound would give the
    // wrong one. It runs from 6 to 10 s, and the video ends at 6.
    lane.clips = {touching, voice};
    state.audioTracks = {lane};
    EXPECT_EQ(AISpeechCutTool::soundClip(video, state).id, voice.id) << "the overlapping linked sound";
    lane.clips = {touching};
    state.audioTracks = {lane};
    // Without a linked sound that overlaps, the video clip itself is the answer.
    EXPECT_EQ(AISpeechCutTool::soundClip(video, state).id, video.id) << "one that only touches does not count";
    EditClip muted = voice;
    muted.isMuted = true;
    // A muted clip still carries sound; being audible also takes a clip that is not muted and a
    // volume above 0.
    EXPECT_TRUE(AISpeechCutTool::carriesSound(muted));
    EXPECT_FALSE(AISpeechCutTool::isAudible(muted));
    muted.isMuted = false;
    muted.volume = 0;
    EXPECT_FALSE(AISpeechCutTool::isAudible(muted));
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

TEST(AISpeechCutTool, IncompletePeaksCloseToTheEndCountAsRead) {
    auto partial = [](std::int64_t frames) {
        WaveformPeaks p;
        // At 1000 frames per second the frame count reads as milliseconds: 9995 frames are 9.995
        // s.
        p.sampleRate = 1000;
        auto chunk = std::make_shared<WaveformChunk>();
        chunk->frameCount = frames;
        p.chunks = {chunk};
        return p;
    };
    using Kind = AISpeechCutTool::ClipPeaks::Kind;
    struct Case {
        const char* name;
        std::optional<WaveformPeaks> peaks;
        Kind kind;
    };
    WaveformPeaks complete = partial(2000);
    complete.isComplete = true;
    // Unfinished peaks pass when they end 5 ms before the known length, but not when 20 ms are
    // missing. Peaks marked complete are taken even at 2 of 10 s, as there is no more to wait for.
    for (const Case& c : std::vector<Case>{{"9.995 of 10 s", partial(9995), Kind::peaks},
                                          {"9.98 of 10 s", partial(9980), Kind::stillReading},
                                          {"complete, however short", complete, Kind::peaks},
                                          {"nothing by the deadline", std::nullopt, Kind::noSound}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AISpeechCutTool::verdict(c.peaks, 10).kind, c.kind);
    }
    EditClip clip;
    clip.sourceDuration = 3;
    // The best known length wins: the media info (10) goes before the audio asset (8), and the
    // clip's own source duration (3) is the last resort.
    EXPECT_EQ(AISpeechCutTool::knownLength(clip), 3);
    clip.audioAssetDuration = 8;
    EXPECT_EQ(AISpeechCutTool::knownLength(clip), 8);
    MediaInfo info;
    info.duration = 10;
    clip.info = info;
    EXPECT_EQ(AISpeechCutTool::knownLength(clip), 10);
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

TEST(AITranscribeTool, TimelineTargets) {
    // Each clip uses 4 s of a 10 s source with sound, so what sets them apart is muting, track and
    // speed.
    auto talking = [](double start) {
        EditClip c;
        c.sourceURL = std::string("/media/talk.mov");
        c.timelineStart = start;
        c.sourceDuration = 4;
        MediaInfo info;
        info.duration = 10;
        info.hasAudio = true;
        c.info = info;
        return c;
    };
    TimelineState state;
    EditClip a = talking(0), muted = talking(4), voice = talking(1);
    muted.isMuted = true;
    voice.isAudioOnly = true;
    voice.speed = 2;
    state.mainClips = {a, muted};
    EditLane lane;
    lane.clips = {voice};
    state.audioTracks = {lane};
    const AIShortIDs ids(state);
    auto targets = [&](const std::string& json) {
        return AITranscribeTool::timelineTargets(AIToolArguments{mcpkit::JSONValue::decode(json)}, state);
    };
    auto refusal = [&](const std::string& json) {
        try {
            targets(json);
        } catch (const AIToolError& e) {
            return e.message();
        }
        return std::string("(targets)");
    };
    const auto byDefault = targets("{}");
    ASSERT_EQ(byDefault.size(), 1u) << "the muted clip is left out without a word, the voice-over is not asked for";
    EXPECT_EQ(byDefault[0].sound.clipID, a.id);
    EXPECT_EQ(byDefault[0].track, "V1");
    // A muted clip that is asked for by id is refused by name, and the audible clip beside it does
    // not save the call. Without clip_ids the same muted clip is passed over.
    EXPECT_EQ(refusal(R"({"clip_ids":[")" + ids.shortID(a.id) + R"(",")" + ids.shortID(muted.id) + R"("]})"),
              "No sound to transcribe in " + ids.shortID(muted.id) + " (muted, hidden, silent or an image).");
    // A clip on an audio track is taken when its id is given, though the default leaves it out.
    const auto named = targets(R"({"clip_ids":[")" + ids.shortID(voice.id) + R"("]})");
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].track, "A1");
    const auto clip = AITranscribeTool::clip(named[0], {});
    EXPECT_DOUBLE_EQ(clip.end - clip.start, 2) << "4 s of source at speed 2";
    // An empty list is not the same as no list: it selects nothing and is refused, while a call
    // without clip_ids finds the first clip.
    EXPECT_EQ(refusal(R"({"clip_ids":[]})"),
              "No clip with sound on the video tracks. Pass clip_ids (for example a voice-over on A1) or file.");
}

}  // namespace
}  // namespace tavlen
