// The transcription task over a project: one run at a time from the moment it starts, the
// stages and progress it publishes, the generated subtitles as one undo step, cancellation
// (by the user and by a new document) and the translation after generating.
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/audio/AudioWindowReader.h"
#include "Tavlen/subtitles/transcription/SubtitleAudibleClipsTimeline.h"
#include "Tavlen/subtitles/translation/TranslationHostView.h"
#include "Tavlen/tests/subtitles/transcription/TranscriptionProjectFixture.h"
#include "model/tests/timeline/CueFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <thread>

namespace tavlen::testing {
namespace {

using Stage = TranscriptionTask::Stage;

// Upper-cases every text: the translation is visible and needs no engine.
class ShoutingSession : public TranslationSession {
public:
    void prepareTranslation() override {}
    // Gives one answer per request, in request order, and carries the client identifier over so
    // that an answer can be matched to its request. The cast to unsigned char is needed because
    // toupper is undefined for negative char values, which the bytes of accented UTF-8 letters can
    // be.
    std::vector<TranslationResponse> translations(const std::vector<TranslationRequest>& requests) override {
        std::vector<TranslationResponse> out;
        for (const auto& r : requests) {
            std::string t = r.sourceText;
            for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out.push_back({t, r.clientIdentifier});
        }
        return out;
    }
    void cancel() override {}
};

class TranscriptionTaskTest : public TranscriptionProjectTest {
protected:
    TranscriptionTaskTest() : TranscriptionProjectTest({{"eng-spa", "en", "es"}}) {}

    void SetUp() override {
        TranscriptionProjectTest::SetUp();
        // The harvest hook and the two recorders belong to the current task object, so they are
        // attached on every SetUp. A test that calls TearDown and SetUp again for its next case
        // gets them on the new task as well.
        task->setHarvest([this](const TranscriptHarvester& h, const std::vector<TranscriptHarvester::SoundClip>& clips,
                                const std::string& language) { return scripted(h, clips, language); });
        // The stage is read at the moment of the signal, so the list keeps the stages passed
        // through on the way, not just the one the run rests at.
        QObject::connect(task.get(), &TranscriptionTask::stageChanged, [this] { stages.push_back(task->stage()); });
        QObject::connect(task.get(), &TranscriptionTask::progressChanged, [this] { progress.push_back(task->progress()); });
        setClips(false);
    }
    // Two spoken clips on an audio lane, heard or muted; no undo step.
    void setClips(bool muted) {
        std::vector<EditClip> clips{soundClip("first.wav", 0, 6, 1000), soundClip("second.wav", 6, 6, 1000)};
        for (EditClip& c : clips) c.isMuted = muted;
        setAudioClips(std::move(clips));
    }
    // A hand-written line with its translation, as if loaded; no undo step.
    void lineSubtitles() {
        // The texts "Old line" and "Vieja" are what the undo checks look for. The change must stay
        // out of the undo history, or the check that nothing is left to undo after one step would
        // fail.
        changeQuietly([](TimelineState& s) {
            SubtitleDocumentModel document(std::vector<SubtitleCue>{cueAt(20, 22, "Old line")});
            document.reindex();
            s.subtitle = document;
            SubtitleCompanion companion;
            companion.translation = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(20, 22, "Vieja")});
            companion.translation->reindex();
            s.subtitleCompanion = companion;
        });
    }
    void TearDown() override {
        // Lets a harvest that is still held leave its wait loop before the base class tears down;
        // without it the loop would go on until its token is cancelled.
        release = true;
        TranscriptionProjectTest::TearDown();
    }

    // Hears "hello there" and "general words" in each clip's source; holds until released when
    // asked to, and ends with a cancellation once the token says so.
    TranscriptHarvester::Harvest scripted(const TranscriptHarvester& h,
                                          const std::vector<TranscriptHarvester::SoundClip>& clips,
                                          const std::string& language) {
        // Counted on entry, before a stop or a failure is looked at. A cancelled or failed harvest
        // therefore still counts as 1, and a count of 0 proves that the run ended before it got
        // here.
        ++harvests;
        languages.push_back(language);
        // Reports are posted to the main thread, and the callback is copied into the posted
        // function because the harvester reference may be gone by the time it runs. This report
        // comes before the wait loop, so a test that sees preparingModels knows the harvest has
        // been entered.
        MainThread::post([f = h.hooks.stage] { f(Stage::preparingModels()); });
        while (hold && !release && !h.token->isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The token is looked at before failWith, so a run that was stopped ends as cancelled even
        // when a failure is also set up.
        if (h.token->isCancelled()) throw AudioWindowReader::CancellationError();
        if (failWith) throw TranscriptHarvester::HarvestError(*failWith);
        TranscriptHarvester::Harvest out;
        out.locale = "en-US";
        for (const auto& clip : clips) {
            MainThread::post([f = h.hooks.stage, name = clip.name] { f(Stage::transcribing(name)); });
            // Each clip reports the same 0.5, so a run over two clips reports it twice. The order
            // check on the recorded progress accepts equal neighbours and fails only on a step
            // down.
            MainThread::post([f = h.hooks.progress] { f(0.5); });
            MainThread::post([f = h.hooks.volatileText] { f(std::string("hello")); });
            // The full stop after "there." and the silence from 1.4 to 3.0 s separate two phrases.
            // Two clips thus yield four phrases, while the tests ask for no more than "at least
            // two cues", so they don't depend on the exact segmentation.
            std::vector<TimedWord> words{{"Hello", 0.5, 0.9, 0.9}, {"there.", 1.0, 1.4, 0.9},
                                         {"General", 3.0, 3.5, 0.9}, {"words.", 3.6, 4.0, 0.9}};
            // Entries are keyed by fingerprint, so two clips with the same fingerprint would share
            // one entry. The fixture's two clips use different files, and the transcript request
            // test expects two entries.
            out.entries[clip.fingerprint] = TranscriptCacheEntry(clip.fingerprint, "en-US", "SpeechTranscriber", 1,
                                                                 {SourceRange{0, 6}}, words);
        }
        // A stop that lands after the harvest's last look at the token.
        if (stopAtEnd) h.token->cancel();
        return out;
    }

    // Without a target language the run ends after installing the subtitles. The "auto" given here
    // is the language the harvest hook receives, which the first test checks.
    void generate(std::optional<std::string> translateTo = std::nullopt) {
        task->start(*project, std::nullopt, "auto", 30, std::move(translateTo));
    }
    // Waits on isBusy and not on the stage: just after a start the stage can still be the resting
    // one of the run before, so a wait for a resting stage could end at once.
    bool waitForEnd() {
        return waitUntil([&] { return !task->isBusy(); });
    }
    // Gives an empty list when the project has no subtitle track. Tests that must show nothing was
    // installed check the subtitle itself instead.
    std::vector<std::string> cueTexts() const {
        std::vector<std::string> out;
        if (project->state().subtitle)
            for (const SubtitleCue& cue : project->state().subtitle->cues) out.push_back(cue.text);
        return out;
    }

    // Both lists grow over all runs of a test; clear them before a run whose own stages or
    // progress are to be checked.
    std::vector<Stage> stages;
    std::vector<double> progress;
    // Atomic because the harvest counts while the test is running on the main thread. The language
    // list and failWith are plain members, so touch them only while no run is under way.
    std::atomic<int> harvests{0};
    std::vector<std::string> languages;
    // hold keeps the harvest in its wait loop until release is set or its token is cancelled.
    // release stays set once given, so hold has no effect again until release is reset.
    std::atomic<bool> hold{false}, release{false}, stopAtEnd{false};
    std::optional<std::string> failWith;
};

TEST_F(TranscriptionTaskTest, ARunGoesThroughItsStagesAndInstallsOneUndoStep) {
    lineSubtitles();
    generate();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(harvests, 1);
    EXPECT_EQ(languages, std::vector<std::string>{"auto"});
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.front(), Stage::preparingModels());
    EXPECT_EQ(stages[1], Stage::transcribing("first"));
    EXPECT_NE(std::find(stages.begin(), stages.end(), Stage::segmenting()), stages.end());
    const auto cues = cueTexts();
    // The done stage carries the number of installed cues, so it is compared with the track itself
    // and not with a fixed count.
    EXPECT_EQ(task->stage(), Stage::done(static_cast<std::int64_t>(cues.size())));
    EXPECT_GE(cues.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "progress never goes down within a run";
    EXPECT_DOUBLE_EQ(task->progress(), 1);
    EXPECT_EQ(task->volatileText(), std::nullopt);
    EXPECT_EQ(task->token(), nullptr);
    const auto& companion = project->state().subtitleCompanion;
    ASSERT_TRUE(companion.has_value());
    EXPECT_EQ(companion->origin, SubtitleCompanionOrigin::generated);
    // The harvest reported "en-US"; the companion keeps the language without its region.
    EXPECT_EQ(companion->sourceLanguage, "en");
    EXPECT_FALSE(companion->translation.has_value());
    ASSERT_TRUE(companion->generation.has_value());
    EXPECT_EQ(companion->generation->module, "SpeechTranscriber");
    EXPECT_EQ(companion->generation->segmentationConfigVersion, 3);

    // One undo brings back the hand-written line and its translation.
    EXPECT_EQ(project->undoActionName(), "Edit Timeline");
    // lineSubtitles leaves no undo step, so if a single undo restores the old line and nothing
    // remains to undo, the run made exactly one step.
    project->undo();
    EXPECT_EQ(cueTexts(), std::vector<std::string>{"Old line"});
    ASSERT_TRUE(project->state().subtitleCompanion && project->state().subtitleCompanion->translation);
    EXPECT_EQ(project->state().subtitleCompanion->translation->cues.at(0).text, "Vieja");
    EXPECT_FALSE(project->canUndo());
}

TEST_F(TranscriptionTaskTest, ASecondStartBeforeTheFirstStageReportBeginsNoSecondRun) {
    hold = true;
    generate();
    // No stage has been reported yet: the previous run's resting stage is still shown.
    EXPECT_EQ(task->stage(), Stage::idle());
    // Busy is set inside start, while the first stage arrives later as a posted report. Code that
    // guards against a second run has to ask isBusy, since the stage still reads idle here.
    EXPECT_TRUE(task->isBusy());
    generate();
    // Nor may a transcript request slip in.
    std::exception_ptr refused;
    bool answered = false;
    task->transcribe({}, "auto", [&](std::optional<TranscriptHarvester::Harvest>, std::exception_ptr e) {
        refused = e;
        answered = true;
    });
    // The refusal is delivered inside the call, as no event loop turn comes between the request
    // and this check.
    ASSERT_TRUE(answered);
    try {
        std::rethrow_exception(refused);
    } catch (const TranscriptionTask::TaskError& e) {
        EXPECT_EQ(e.message(), TranscriptionTask::busyMessage);
    }
    release = true;
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(harvests, 1);
    EXPECT_EQ(task->stage().kind, Stage::Kind::done);

    // After a run has ended a new start runs again and clears the last outcome.
    generate();
    // Progress stood at 1 after the first run, and it reads 0 as soon as start returns. This run
    // isn't held although hold is still true, because release was set above.
    EXPECT_DOUBLE_EQ(task->progress(), 0);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(harvests, 2);
}

TEST_F(TranscriptionTaskTest, FailuresBeforeAndDuringTheHarvest) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string message;
        // Tells how far the run came: 0 when it was refused by a check ahead of the harvest, 1
        // when the harvest itself failed.
        int harvests;
    };
    const std::vector<Case> cases = {
        {"all clips muted", [&] { setClips(true); }, "No audible clips to transcribe.", 0},
        {"speech unavailable", [&] { task->setSpeechAvailable(false); },
         "Speech transcription isn't available on this computer.", 0},
        {"harvest error", [&] { failWith = "None of the audio sources could be read."; },
         "None of the audio sources could be read.", 1},
    };
    for (const Case& c : cases) {
        // A fresh task and project for each case.
        TearDown();
        // The first TearDown in the loop closes the SetUp done by the test framework, and the last
        // SetUp is closed by the framework's own TearDown. The flags are reset in between because
        // TearDown leaves release set and the counters would add up over the cases.
        stages.clear();
        progress.clear();
        harvests = 0;
        failWith.reset();
        hold = false;
        release = false;
        SetUp();
        // Has to follow SetUp: the cases change the clips or the task, and SetUp puts audible
        // clips back.
        c.arrange();
        generate();
        ASSERT_TRUE(waitForEnd()) << c.name;
        EXPECT_EQ(task->stage(), Stage::failed(c.message)) << c.name;
        EXPECT_TRUE(task->failure() != nullptr) << c.name;
        EXPECT_EQ(harvests, c.harvests) << c.name;
        EXPECT_FALSE(project->state().subtitle.has_value()) << c.name;
    }
}

TEST_F(TranscriptionTaskTest, CancellingEndsTheRunAndInstallsNothing) {
    hold = true;
    generate();
    // Waiting for this stage makes sure that the cancel meets a harvest already under way, held in
    // its loop, and not a run that has yet to begin.
    ASSERT_TRUE(waitUntil([&] { return task->stage() == Stage::preparingModels(); }));
    task->cancel();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(task->stage(), Stage::cancelled());
    EXPECT_FALSE(project->state().subtitle.has_value());
    EXPECT_FALSE(project->canUndo());
    // A cancelled run leaves no failure behind, unlike a failed one, so the two outcomes can be
    // told apart without reading the stage text.
    EXPECT_EQ(task->failure(), nullptr);
}

// The run learns of a stop only through the harvest: a stop before the run begins is met after
// the checks that come first, and one the harvest did not see leaves the run to finish.
TEST_F(TranscriptionTaskTest, TheRunSeesAStopThroughItsHarvest) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        bool stopAtOnce;
        Stage::Kind ends;
        std::string message;
        int harvests;
        bool installed;
    };
    const std::vector<Case> cases = {
        {"stopped before the run begins, nothing audible", [&] { setClips(true); }, true, Stage::Kind::failed,
         "No audible clips to transcribe.", 0, false},
        {"stopped before the run begins", [] {}, true, Stage::Kind::cancelled, "", 1, false},
        {"stopped after the harvest's last check", [&] { stopAtEnd = true; }, false, Stage::Kind::done, "", 1, true},
    };
    for (const Case& c : cases) {
        TearDown();
        stages.clear();
        progress.clear();
        harvests = 0;
        hold = false;
        release = false;
        stopAtEnd = false;
        SetUp();
        c.arrange();
        generate();
        // Called straight after start with no event loop turn between. With nothing audible the
        // run fails at that check and never reaches the harvest; with audible clips the harvest is
        // entered once, sees the token and throws.
        if (c.stopAtOnce) task->cancel();
        ASSERT_TRUE(waitForEnd()) << c.name;
        EXPECT_EQ(task->stage().kind, c.ends) << c.name;
        EXPECT_EQ(task->stage().text, c.message) << c.name;
        EXPECT_EQ(harvests, c.harvests) << c.name;
        EXPECT_EQ(project->state().subtitle.has_value(), c.installed) << c.name;
    }
}

TEST_F(TranscriptionTaskTest, ANewDocumentInTheProjectCancelsItsRun) {
    hold = true;
    generate();
    ASSERT_TRUE(waitUntil([&] { return task->stage() == Stage::preparingModels(); }));
    const auto bound = task->boundGeneration();
    EXPECT_EQ(bound, project->documentGeneration());
    // The harvest is held and release is not set, so only a cancelled token can let this run end.
    project->startNewDocumentGeneration();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(task->stage(), Stage::cancelled());
    EXPECT_FALSE(project->state().subtitle.has_value());

    // A run that has ended is not touched by a later new document.
    release = true;
    hold = false;
    generate();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(task->stage().kind, Stage::Kind::done);
    project->startNewDocumentGeneration();
    EXPECT_EQ(task->stage().kind, Stage::Kind::done);
}

TEST_F(TranscriptionTaskTest, TranslatingAfterGenerating) {
    // The view has to exist before the Spanish run starts, as it supplies the session that does
    // the job; the next test shows what happens without one.
    TranslationHostView host(*coordinator, nullptr,
                             [](const TranslationConfiguration&) { return std::make_shared<ShoutingSession>(); });
    // Into the recognised language: installed, not translated, with the note.
    generate("en");
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(task->stage().kind, Stage::Kind::done);
    // Target "en" counts as the recognised "en-US": the region makes no difference to the skip.
    EXPECT_EQ(task->translationSkipNote(), "Subtitles are already in English — translation skipped.");
    EXPECT_FALSE(project->state().subtitleCompanion->translation.has_value());

    // Into Spanish: the task waits for the job, then the translated track is there.
    stages.clear();
    generate("es");
    // The note from the run before is already gone when start returns.
    EXPECT_EQ(task->translationSkipNote(), std::nullopt);
    ASSERT_TRUE(waitForEnd());
    EXPECT_NE(std::find(stages.begin(), stages.end(), Stage::translating()), stages.end());
    EXPECT_EQ(task->stage().kind, Stage::Kind::done);
    const auto& companion = project->state().subtitleCompanion;
    ASSERT_TRUE(companion && companion->translation);
    EXPECT_EQ(companion->targetLanguage, "es");
    ASSERT_FALSE(companion->translation->cues.empty());
    std::string shouted = cueTexts().front();
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(companion->translation->cues.front().text, shouted);
}

TEST_F(TranscriptionTaskTest, AFailedTranslationKeepsTheSubtitlesAndUndoesInOneStep) {
    // No host view: the job never starts and fails at its start limit.
    coordinator->setStartTimeout(std::chrono::milliseconds(20));
    lineSubtitles();
    generate("es");
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(task->stage().kind, Stage::Kind::failed);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the reason that follows it open.
    EXPECT_EQ(task->stage().text.rfind("Subtitles were generated, but translation failed: ", 0), 0u) << task->stage().text;
    EXPECT_DOUBLE_EQ(task->progress(), 1);
    EXPECT_GE(cueTexts().size(), 2u);
    project->undo();
    EXPECT_EQ(cueTexts(), std::vector<std::string>{"Old line"});
}

TEST_F(TranscriptionTaskTest, ATranscriptRequestInstallsNothingAndReturnsToIdle) {
    const auto clips = SubtitleAudibleClips::collect(project->state(), std::nullopt);
    std::optional<TranscriptHarvester::Harvest> got;
    bool answered = false;
    task->transcribe(clips, "en-US", [&](std::optional<TranscriptHarvester::Harvest> h, std::exception_ptr) {
        got = std::move(h);
        answered = true;
    });
    // The stage changes inside the call here, whereas a start still shows the earlier resting
    // stage until the first report is delivered.
    EXPECT_EQ(task->stage(), Stage::preparingModels());
    EXPECT_TRUE(task->isBusy());
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->entries.size(), 2u);
    EXPECT_EQ(task->stage(), Stage::idle());
    EXPECT_DOUBLE_EQ(task->progress(), 0);
    EXPECT_FALSE(project->state().subtitle.has_value());

    // A failing request also ends idle, and passes its error on unchanged.
    failWith = "broken";
    std::exception_ptr error;
    answered = false;
    task->transcribe(clips, "en-US", [&](std::optional<TranscriptHarvester::Harvest>, std::exception_ptr e) {
        error = e;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    // Rethrowing shows that the error's type survives the way through the callback and isn't
    // wrapped in the task's own error.
    EXPECT_THROW(std::rethrow_exception(error), TranscriptHarvester::HarvestError);
    EXPECT_EQ(task->stage(), Stage::idle());
    EXPECT_DOUBLE_EQ(task->progress(), 0);
}

}  // namespace
}  // namespace tavlen::testing
