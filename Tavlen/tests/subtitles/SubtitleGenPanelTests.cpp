// The subtitle generation panel and its transcription section over a project: what shows with
// and without subtitles, the replace question, lines per subtitle, the only-selected choice,
// the stage texts, how the translation target is settled, the retranslate question and the
// running translation's face.
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/subtitles/generation/SubtitleGenPanel.h"
#include "Tavlen/subtitles/generation/TranscriptionSection.h"
#include "Tavlen/tests/subtitles/transcription/TranscriptionProjectFixture.h"
#include "model/tests/timeline/CueFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tavlen::testing {
namespace {

using Stage = TranscriptionStage;

// Fixture for the generation panel. The panel is built by open() over the base fixture's project,
// task, translation and coordinator, and the tests then drive its widgets and read the outcome
// back from the project, the task or the coordinator. Recognition is replaced by a harvest that
// blocks until cancelled, so a started run stays busy for as long as a test looks at it.
class SubtitleGenPanelTest : public TranscriptionProjectTest {
protected:
    // The pairs decide which targets are listed: a source of "en" gives Spanish and Catalan, a
    // source of "es" gives Italian alone. The target test counts on both lists.
    SubtitleGenPanelTest() : TranscriptionProjectTest({{"eng-spa", "en", "es"}, {"eng-cat", "en", "ca"}, {"spa-ita", "es", "it"}}) {}

    void SetUp() override {
        TranscriptionProjectTest::SetUp();
        // Holds every run until the test ends it.
        task->setHarvest([this](const TranscriptHarvester& h, const std::vector<TranscriptHarvester::SoundClip>&,
                                const std::string&) -> TranscriptHarvester::Harvest {
            // Counted before the wait, so harvests == 1 tells a test that the run is inside the
            // harvest. The counter is atomic because the harvest runs off the test's thread, which
            // goes on clicking meanwhile.
            ++harvests;
            while (!h.token->isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Thrown rather than returned, so the run ends with the cancelled stage and not as a
            // failure or an empty result.
            throw ExportCancelledError();
        });
        // Two clips, so that one can be selected without the other, and one read while the other
        // is skipped.
        setAudioClips({soundClip("voice.wav", 0, 5, 100), soundClip("music.wav", 5, 5, 100)});
    }
    // The panel holds plain pointers to the task, the translation and the coordinator, so it goes
    // before the base takes its fixture down.
    void TearDown() override {
        panel.reset();
        TranscriptionProjectTest::TearDown();
    }
    void open() {
        panel = std::make_unique<SubtitleGenPanel>(*project, nullptr, task.get(), translation.get(), coordinator.get());
        panel->show();
    }
    // Puts in two cues and a new companion, replacing whatever subtitles and companion the project
    // had. The companion is there even with no languages given. With manualEdits it also holds a
    // translation of the first cue only, which the project counts as edited by hand.
    void withSubtitles(std::optional<std::string> source = std::nullopt, std::optional<std::string> target = std::nullopt,
                       bool manualEdits = false) {
        changeQuietly([&](TimelineState& s) {
            SubtitleDocumentModel document(std::vector<SubtitleCue>{cueAt(0, 2, "One"), cueAt(3, 4, "Two")});
            document.reindex();
            s.subtitle = document;
            SubtitleCompanion companion;
            companion.sourceLanguage = source;
            companion.targetLanguage = target;
            if (manualEdits) {
                SubtitleCue hand = cueAt(0, 2, "Uno");
                companion.translation = SubtitleDocumentModel(std::vector<SubtitleCue>{hand});
                companion.translation->reindex();
            }
            s.subtitleCompanion = companion;
        });
    }
    SubtitleGenPanelContent& content() const { return *panel->content(); }
    TranscriptionSection& section() const { return *panel->content()->section(); }

    std::unique_ptr<SubtitleGenPanel> panel;
    std::atomic<int> harvests{0};
};

// With no subtitles there is nothing to replace, so Generate starts without a question. Stop
// cancels the token the blocked harvest is watching, and only then can the run end.
TEST_F(SubtitleGenPanelTest, WithoutSubtitlesOnlyTheSectionShowsAndGenerateStartsAtOnce) {
    open();
    EXPECT_FALSE(content().hasSubtitles());
    EXPECT_FALSE(content().translationArea()->isVisibleTo(panel.get()));
    EXPECT_FALSE(content().editSubtitlesButton()->isVisibleTo(panel.get()));
    ASSERT_TRUE(section().generateButton()->isEnabled());
    section().generateButton()->click();
    EXPECT_EQ(section().replaceConfirm(), nullptr);
    EXPECT_TRUE(task->isBusy());
    // The running face replaces the button at once, before the first stage report.
    EXPECT_FALSE(section().generateButton()->isVisibleTo(panel.get()));
    EXPECT_TRUE(section().stopButton()->isVisibleTo(panel.get()));
    // Waits until the harvest is entered, so Stop meets a run at work and not one still starting.
    ASSERT_TRUE(waitUntil([&] { return harvests == 1; }));
    section().stopButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !task->isBusy(); }));
    EXPECT_EQ(task->stage(), Stage::cancelled());
    EXPECT_EQ(section().outcomeLabel()->text(), "Cancelled.");
    EXPECT_TRUE(section().generateButton()->isVisibleTo(panel.get()));
}

// Each outcome line of the last run carries its symbol: the count of a run that is done, the
// sources that could not be read; a failure and a cancellation show their text alone.
TEST_F(SubtitleGenPanelTest, TheOutcomeLinesOfALastRunCarryTheirSymbols) {
    enum class End { done, failed, cancelled };
    struct Case {
        const char* what;
        End end;
        bool counted;  // "checkmark.circle.fill" before "Generated %d cues."
        bool skipped;  // "exclamationmark.triangle" before the unreadable sources
    };
    const std::vector<Case> cases = {
        {"done, the second source unreadable", End::done, true, true},
        {"failed", End::failed, false, false},
        {"cancelled", End::cancelled, false, false},
    };
    // One panel serves all three cases, in this order: the first run shows both symbols, so the
    // failed and cancelled runs after it also prove that old symbols are taken away.
    open();
    for (const Case& c : cases) {
        // This harvest replaces the blocking one and ends by itself. The ending is captured by
        // value, so the function doesn't depend on the loop's case.
        task->setHarvest([end = c.end](const TranscriptHarvester& h, const std::vector<TranscriptHarvester::SoundClip>& clips,
                                       const std::string&) -> TranscriptHarvester::Harvest {
            if (end == End::cancelled) throw ExportCancelledError();
            if (end == End::failed) throw TranscriptHarvester::HarvestError("No speech was heard.");
            TranscriptHarvester::Harvest out;
            out.locale = "en-US";
            // Both words lie within the stretch from 0 to 5 that the entry below covers, so the
            // run has speech to build cues from.
            const std::vector<TimedWord> words{{"Hello", 0.5, 0.9, 0.9}, {"there.", 1.0, 1.4, 0.9}};
            out.entries[clips.front().fingerprint] = TranscriptCacheEntry(
                clips.front().fingerprint, "en-US", "SpeechTranscriber", 1, {SourceRange{0, 5}}, words);
            // The last clip gets no entry and is named as skipped, while the first has its words:
            // a run can be done and still have a source it couldn't read.
            out.skippedFingerprints.insert(clips.back().fingerprint);
            // The report goes to the main thread, because the harvest runs on another. The hook
            // and the name are copied into the posted call, which may run after the harvest has
            // returned.
            MainThread::post([f = h.hooks.skipped, name = clips.back().name] { f({name}); });
            return out;
        });
        // The run that is done leaves cues behind. Without clearing them the next click would
        // raise the replace question and start nothing.
        changeQuietly([](TimelineState& s) { s.subtitle.reset(); });
        section().generateButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !task->isBusy(); })) << c.what;
        EXPECT_TRUE(section().outcomeLabel()->isVisibleTo(panel.get())) << c.what;
        EXPECT_EQ(section().outcomeSymbol()->isVisibleTo(panel.get()), c.counted) << c.what;
        EXPECT_EQ(section().outcomeSymbol()->pixmap().isNull(), false) << c.what;
        EXPECT_EQ(section().skippedSymbol()->isVisibleTo(panel.get()), c.skipped) << c.what;
        EXPECT_FALSE(section().noteSymbol()->isVisibleTo(panel.get())) << c.what << ": no translation was skipped";
    }
}

// Cancel must leave the task idle and the question ready to be asked again; only "replace" starts
// the run. The buttons are found by object name, not by the text they show.
TEST_F(SubtitleGenPanelTest, WithSubtitlesGenerateAsksBeforeReplacing) {
    withSubtitles();
    open();
    EXPECT_TRUE(content().translationArea()->isVisibleTo(panel.get()));
    EXPECT_TRUE(content().editSubtitlesButton()->isVisibleTo(panel.get()));
    section().generateButton()->click();
    ASSERT_TRUE(section().replaceConfirm());
    EXPECT_EQ(section().replaceConfirm()->text(), "Replace the current subtitle track?");
    section().replaceConfirm()->findChild<QPushButton*>("cancel")->click();
    EXPECT_FALSE(task->isBusy());
    section().generateButton()->click();
    ASSERT_TRUE(section().replaceConfirm());
    section().replaceConfirm()->findChild<QPushButton*>("replace")->click();
    EXPECT_TRUE(task->isBusy());
}

TEST_F(SubtitleGenPanelTest, LinesPerSubtitleIsTheProjectsAndUnchangedValuesMakeNoStep) {
    open();
    struct Case {
        int written, stored;
        bool step;
    };
    // Each case starts from what the one before stored. Values are held within 1 to 2, and a step
    // is made only if the stored value changes: 5 is held to 2, which is already there, so no
    // step; -3 is held to 1, which is a change from 2.
    for (const Case& c : std::vector<Case>{{1, 1, false}, {0, 1, false}, {2, 2, true}, {5, 2, false}, {-3, 1, true}}) {
        const std::size_t depth = project->history().undoDepth();
        section().setLinesPerSubtitle(c.written);
        EXPECT_EQ(project->state().subtitleMaxLines, c.stored) << c.written;
        EXPECT_EQ(project->history().undoDepth() > depth, c.step) << c.written;
    }
    EXPECT_EQ(section().linesPicker()->currentData().toInt(), 1);
}

TEST_F(SubtitleGenPanelTest, OnlyTheSelectedAudibleClips) {
    open();
    EXPECT_FALSE(section().onlySelectedBox()->isVisibleTo(panel.get()));
    const platform::Uuid voice = project->state().audioTracks[0].clips[0].id;
    EditSelection selection;
    selection.clipIDs = {voice};
    project->setSelection(selection);
    ASSERT_TRUE(section().onlySelectedBox()->isVisibleTo(panel.get()));
    EXPECT_EQ(section().onlySelectedBox()->text(), "Only the selected clips (1)");
    EXPECT_EQ(section().clipFilter(), std::nullopt) << "off until ticked";
    section().onlySelectedBox()->click();
    EXPECT_EQ(section().clipFilter(), (std::unordered_set<platform::Uuid>{voice}));
    // A selection without audible clips hides the box and covers every clip again.
    project->setSelection(EditSelection{});
    EXPECT_FALSE(section().onlySelectedBox()->isVisibleTo(panel.get()));
    // The tick outlives the selection, but the filter ignores it while no audible clip is
    // selected. A filter of nullopt means every clip.
    EXPECT_TRUE(section().onlySelected());
    EXPECT_EQ(section().clipFilter(), std::nullopt);
}

// Only stages with work under way have a text. The idle and the ended stages give an empty one, as
// the outcome line speaks for a run that is over.
TEST(TranscriptionSectionText, StageTexts) {
    const std::vector<std::pair<Stage, std::string>> cases = {
        {Stage::readingAudio("talk"), "Reading audio of “talk”…"},
        {Stage::detectingLanguage(), "Detecting spoken language…"},
        {Stage::preparingModels(), "Preparing speech model…"},
        {Stage::transcribing("talk"), "Transcribing “talk”…"},
        {Stage::segmenting(), "Building subtitle cues…"},
        {Stage::translating(), "Translating…"},
        {Stage::idle(), ""},
        {Stage::done(3), ""},
        {Stage::failed("x"), ""},
        {Stage::cancelled(), ""},
    };
    for (const auto& [stage, text] : cases) EXPECT_EQ(TranscriptionSection::stageText(stage), text) << text;
}

TEST_F(SubtitleGenPanelTest, TheTargetIsTheUsersThenTheCompanionsThenTheFirstListed) {
    // No companion target: the first listed language.
    withSubtitles("en");
    open();
    // Asserted, since front() below needs a list that isn't empty.
    ASSERT_EQ(content().targetLanguages().size(), 2u);
    EXPECT_EQ(content().targetLanguageID(), content().targetLanguages().front().id());
    // The companion's target, matched as a prefix of a listed maximal identifier.
    withSubtitles("en", "es");
    content().refreshTargetLanguages();
    EXPECT_EQ(content().targetLanguageID(), "es-Latn-ES");
    // Picked by the user, it survives a refresh while it is listed.
    content().targetPicker()->setCurrentIndex(content().targetPicker()->findData("ca-Latn-ES"));
    EXPECT_TRUE(content().targetLanguageIsUserPicked());
    content().refreshTargetLanguages();
    EXPECT_EQ(content().targetLanguageID(), "ca-Latn-ES");
    // A new source language lists again: from Spanish only Italian is left.
    project->mutate([](TimelineState& s) { s.subtitleCompanion->sourceLanguage = "es"; }, false);
    // No refresh is called here: the changed source alone makes the list anew. Catalan has no pair
    // from Spanish, so even the user's pick gives way.
    EXPECT_EQ(content().targetLanguageID(), "it-Latn-IT");
    // With nothing listed the buttons are off.
    pairs.clear();
    content().refreshTargetLanguages();
    EXPECT_EQ(content().targetLanguageID(), "");
    EXPECT_FALSE(content().translateAllButton()->isEnabled());
    EXPECT_FALSE(content().translateMissingButton()->isEnabled());
    EXPECT_FALSE(section().translateAfterBox()->isEnabled());
    // A lookup with no match gives nullopt, while the current target above is an empty string.
    EXPECT_EQ(content().listedLanguageID("es"), std::nullopt);
}

TEST_F(SubtitleGenPanelTest, TranslateAllAsksOnlyOverManualEdits) {
    withSubtitles("en", "es", true);
    open();
    ASSERT_TRUE(project->state().subtitleCompanion->hasManualTranslationEdits());
    content().translateAllButton()->click();
    ASSERT_TRUE(content().rebuildConfirm());
    EXPECT_EQ(content().rebuildConfirm()->text(), "Retranslate every line?");
    content().rebuildConfirm()->findChild<QPushButton*>("cancel")->click();
    EXPECT_EQ(coordinator->phase(), TranslationJobCoordinator::Phase::idle());
    content().translateAllButton()->click();
    content().rebuildConfirm()->findChild<QPushButton*>("retranslateAll")->click();
    // No host view opens a session: the job waits, and the area shows its progress with Stop.
    EXPECT_EQ(coordinator->phase(), TranslationJobCoordinator::Phase::running(0, 2));
    EXPECT_TRUE(content().stopButton()->isVisibleTo(panel.get()));
    EXPECT_FALSE(content().translateAllButton()->isVisibleTo(panel.get()));
    EXPECT_EQ(content().progressText()->text(), "0/2");
    content().stopButton()->click();
    EXPECT_EQ(coordinator->phase(), TranslationJobCoordinator::Phase::idle());
    EXPECT_TRUE(content().translateAllButton()->isVisibleTo(panel.get()));
    // A stopped job counts as neither finished nor failed, so it leaves no count and no error.
    EXPECT_EQ(content().lastTranslatedCount(), std::nullopt);
    EXPECT_FALSE(content().errorLabel()->isVisibleTo(panel.get()));
}

TEST_F(SubtitleGenPanelTest, ANewDocumentCancelsTheTranslationJobThatBelongsToTheOldOne) {
    withSubtitles("en", "es");
    open();
    // Nothing is translated yet, so both cues are missing and the job starts without a question.
    // It stays running with no host to serve it, so the new generation finds it alive.
    content().translateMissingButton()->click();
    ASSERT_EQ(coordinator->phase().kind, TranslationJobCoordinator::Phase::Kind::running);
    EXPECT_EQ(coordinator->ownerGeneration(), project->documentGeneration());
    project->startNewDocumentGeneration();
    EXPECT_EQ(coordinator->phase(), TranslationJobCoordinator::Phase::idle());
}

TEST_F(SubtitleGenPanelTest, EditSubtitlesOpensTheListAndCloses) {
    withSubtitles();
    open();
    content().editSubtitlesButton()->click();
    EXPECT_TRUE(project->showsSubtitleList());
    // Hidden, not destroyed: the same panel is shown again below.
    EXPECT_FALSE(panel->isVisible());
    // Once more with the list already shown: the sheet still closes.
    panel->show();
    content().editSubtitlesButton()->click();
    EXPECT_TRUE(project->showsSubtitleList());
    EXPECT_FALSE(panel->isVisible());
}

}  // namespace
}  // namespace tavlen::testing
