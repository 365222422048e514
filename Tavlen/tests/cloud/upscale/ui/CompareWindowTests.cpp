// The compare window over a project: what it shows for a job and for a clip, and what each
// decision does to the project, the job list and the activity's targets.
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/ui/CompareCostLine.h"
#include "Tavlen/cloud/upscale/ui/CompareStageView.h"
#include "Tavlen/cloud/upscale/ui/CompareWindow.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/cloud/upscale/ui/CompareTestSupport.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "core/media/FileURL.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::comparetest;

namespace {

// Sizes are in pixels and the duration in seconds; the frame rate and the sound are the same for
// each caller, so two infos differ only in what a test passes in.
MediaInfo pictureInfo(double width, double height, double duration) {
    MediaInfo info;
    info.displaySize = {width, height};
    info.duration = duration;
    info.frameRate = kRate;
    info.hasAudio = true;
    return info;
}

// A clip of the shared original film: it sits at timelineStart on the track and plays length
// seconds of the file from sourceStart. The info describes the whole 17 s file, not the part the
// clip uses.
EditClip originalClip(double timelineStart, double sourceStart, double length) {
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(movies().original);
    clip.info = pictureInfo(96, 54, 17);
    clip.timelineStart = timelineStart;
    clip.sourceStart = sourceStart;
    clip.sourceDuration = length;
    return clip;
}

// Sets up a project with three clips and a job list for each test. A test makes a job with
// makeJob, opens a window on it with open, calls one of the window's decisions directly and then
// reads the project, the list and the shared activity. The members are destroyed in reverse order
// of declaration, so the services outlive the list, and a window held in a test body is gone
// before the project and list it was given.
class CompareWindow : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        project = tavlen::testing::quietProject();
        // The clips lie back to back at 0, 1 and 2.5 s. The first two use 13 to 14 s and 14.5 to
        // 16 s of the original, both inside the range makeJob upscales; the third points to
        // another file and must stay untouched by a replace.
        first = originalClip(0, 13, 1);
        second = originalClip(1, 14.5, 1.5);
        elsewhere = originalClip(2.5, 2, 1);
        elsewhere.sourceURL = "file:///elsewhere/other.mov";
        tavlen::testing::startQuietly(*project, [&](TimelineState& s) { s.mainClips = {first, second, elsewhere}; });
        jobs = std::make_unique<UpscaleJobList>(UpscaleActivity::shared(), services);
        // The activity is shared by the whole process, so a panel or compare target left by an
        // earlier test would otherwise show up here; TearDown clears both for the same reason.
        UpscaleActivity::shared().setPanel(std::nullopt);
        UpscaleActivity::shared().setCompare(std::nullopt);
    }
    void TearDown() override {
        UpscaleActivity::shared().setPanel(std::nullopt);
        UpscaleActivity::shared().setCompare(std::nullopt);
    }

    // Makes a job over four seconds of the original from kOffset and puts it in the list. With
    // done set, the outcome and the state are filled in by hand, so no service has to run; without
    // it the job has no outcome. The order of clips is kept as given, which matters where a
    // decision uses the first one.
    std::shared_ptr<UpscaleJob> makeJob(bool done, std::vector<platform::Uuid> clips) {
        UpscaleRequest request;
        request.originalURL = FileURL::fromPath(movies().original);
        request.originalInfo = pictureInfo(96, 54, 17);
        request.range.start = kOffset;
        request.range.end = kOffset + 4;
        request.tier.id = "topaz-starlight";
        request.tier.title = "Starlight";
        request.credits = 12;
        auto job = UpscaleJob::make(services, request, "Upscale", std::move(clips), CloudTaskOwner{},
                                    UpscaleJob::ApprovedInPanel{});
        if (done) {
            UpscaleOutcome outcome;
            outcome.file = movies().upscaled;
            // The upscaled file holds only the four requested seconds, so its time 0 is kOffset in
            // the original.
            outcome.info = pictureInfo(192, 108, 4);
            outcome.record.originalURL = request.originalURL;
            outcome.record.sourceOffset = kOffset;
            outcome.record.tier = "topaz-starlight";
            // Differs from the 12 credits of the request, so a cost line shows which of the two it
            // used: 11.5 once there is an outcome, 12 before.
            outcome.creditsCharged = 11.5;
            job->outcome = outcome;
            job->state = UpscaleJob::Done{};
        }
        jobs->append(job);
        return job;
    }

    // Sets the shared compare target before the window is made, so that a test can see a decision
    // clear it. The playback gets a silent output, and the window has no parent and is not shown;
    // tests that check visibility call show themselves.
    std::unique_ptr<UpscaleCompareView> open(UpscaleCompareTarget target) {
        UpscaleActivity::shared().setCompare(target);
        UpscaleComparePlayback::Options options;
        options.makeOutput = silentOutput;
        return std::make_unique<UpscaleCompareView>(*project, target, jobs.get(), nullptr, options);
    }
    static UpscaleCompareTarget jobTarget(const UpscaleJob& job) { return {UpscaleCompareTarget::Kind::job, job.id}; }

    // Reads the project's present main track by position, so a check after a replace or an undo
    // sees the new clip, while first, second and elsewhere remain the copies made in SetUp.
    const EditClip& clip(int index) const { return project->state().mainClips[static_cast<std::size_t>(index)]; }

    UpscaleJobServices services;
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<UpscaleJobList> jobs;
    EditClip first, second, elsewhere;
};

}  // namespace

TEST_F(CompareWindow, AFinishedJobShowsItsFilesAndOpensAtWipe100PercentInTheMiddle) {
    auto job = makeJob(true, {first.id, second.id});
    auto window = open(jobTarget(*job));
    const auto& source = window->source();
    EXPECT_EQ(source.originalURL, FileURL::fromPath(movies().original));
    EXPECT_EQ(source.upscaledURL, FileURL::fromPath(movies().upscaled));
    EXPECT_EQ(source.offset, kOffset);
    EXPECT_EQ(source.fileName, movies().upscaled.filename().string());
    EXPECT_EQ(source.headerLine(), "Original 96×54 · Upscaled 192×108 with Starlight");
    EXPECT_EQ(window->mode(), UpscaleCompareMode::wipe);
    EXPECT_EQ(window->zoom(), UpscaleCompareZoom::x1);
    EXPECT_EQ(window->wipe(), 0.5);
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    EXPECT_EQ(UpscaleCostLine::text(*job),
              "11.5 Pellam credits · also in your Pellam library · the original file stays where it is");
    auto* replace = window->findChild<QPushButton*>("compareReplace");
    ASSERT_NE(replace, nullptr);
    EXPECT_TRUE(replace->isEnabled());
    // Both being enabled and being the default depend on the outcome; the test of a job without
    // one expects neither.
    EXPECT_TRUE(replace->isDefault()) << "Return replaces the clip";
    EXPECT_EQ(window->playback().offset(), kOffset);
}

TEST_F(CompareWindow, TheHeaderDropsFractionsOfTheUpscaledSizeAndRoundsTheOriginals) {
    auto job = makeJob(true, {first.id});
    // The two sizes are treated differently: the upscaled one is cut, 3839.6 to 3839 and 2159.9 to
    // 2159, while the original one is rounded, 1919.5 to 1920 and 1079.4 to 1079.
    job->outcome->info.displaySize = {3839.6, 2159.9};
    UpscaleCompareSource source = UpscaleCompareSource::forJob(job.get());
    EXPECT_EQ(source.headerLine(), "Original 96×54 · Upscaled 3839×2159 with Starlight");
    MediaInfo odd = pictureInfo(1919.5, 1079.4, 16);
    UpscaleRequest request = job->request;
    request.originalInfo = odd;
    // A second job is needed for the odd original size, which is part of the request. It is not
    // put in the list, as the source is built from the job alone.
    auto oddJob = UpscaleJob::make(services, request, "Upscale", {}, CloudTaskOwner{}, UpscaleJob::ApprovedInPanel{});
    EXPECT_EQ(UpscaleCompareSource::forJob(oddJob.get()).originalLabel, "1920×1079");
}

TEST_F(CompareWindow, AJobWithoutOutcomePlaysTheOriginalOnBothSidesAndCannotReplace) {
    auto job = makeJob(false, {first.id});
    auto window = open(jobTarget(*job));
    // With the same file on both sides the offset must be 0, or the two panes would show different
    // moments of it.
    EXPECT_EQ(window->source().upscaledURL, window->source().originalURL);
    EXPECT_EQ(window->source().fileName, "");
    EXPECT_EQ(window->source().offset, 0);
    EXPECT_EQ(UpscaleCostLine::text(*job),
              "12 Pellam credits · also in your Pellam library · the original file stays where it is");
    auto* replace = window->findChild<QPushButton*>("compareReplace");
    EXPECT_FALSE(replace->isEnabled());
    EXPECT_FALSE(replace->isDefault());
    // Called directly, past the disabled button, so replaceClip itself has to refuse: the job
    // stays listed and no undo step appears.
    window->replaceClip(*job);
    EXPECT_EQ(jobs->jobs().size(), 1u) << "nothing happens without an outcome";
    EXPECT_FALSE(project->canUndo());
}

TEST_F(CompareWindow, ReplaceClipSwitchesEveryCoveredClipInOneUndoStep) {
    auto job = makeJob(true, {first.id, second.id});
    auto window = open(jobTarget(*job));
    // Shown first, so that the window being invisible at the end proves that the replace closed
    // it.
    window->show();
    window->replaceClip(*job);
    const std::string upscaled = FileURL::fromPath(movies().upscaled);
    EXPECT_EQ(std::string(clip(0).sourceURL), upscaled);
    EXPECT_EQ(std::string(clip(1).sourceURL), upscaled);
    // The new start is the old one less the job's offset: 13 becomes 0.5 and 14.5 becomes 2.0,
    // both with an offset of 12.5, so each clip shows the same moment as before.
    EXPECT_NEAR(clip(0).sourceStart, 0.5, 1e-9);
    EXPECT_NEAR(clip(1).sourceStart, 2.0, 1e-9);
    ASSERT_TRUE(clip(0).upscale.has_value());
    EXPECT_EQ(clip(0).upscale->originalURL, FileURL::fromPath(movies().original));
    EXPECT_EQ(std::string(clip(2).sourceURL), "file:///elsewhere/other.mov") << "another file's clip stays";
    EXPECT_FALSE(project->notice().has_value());
    EXPECT_TRUE(jobs->jobs().empty());
    EXPECT_FALSE(UpscaleActivity::shared().compare().has_value());
    EXPECT_FALSE(window->isVisible());
    // One undo brings both back.
    ASSERT_TRUE(project->canUndo());
    // Both clips return with this one call and nothing is left to undo, so the replace was a
    // single step and the fixture's own setup added none.
    project->undo();
    EXPECT_EQ(std::string(clip(0).sourceURL), FileURL::fromPath(movies().original));
    EXPECT_EQ(std::string(clip(1).sourceURL), FileURL::fromPath(movies().original));
    EXPECT_FALSE(project->canUndo());
}

TEST_F(CompareWindow, ReplaceClipThatChangesNothingSaysSoAndStillEndsTheJob) {
    auto job = makeJob(true, {first.id});
    // Starts the project again with only the unrelated clip, so the job still names a clip that is
    // no longer on the timeline.
    tavlen::testing::startQuietly(*project, [&](TimelineState& s) { s.mainClips = {elsewhere}; });
    auto window = open(jobTarget(*job));
    window->replaceClip(*job);
    EXPECT_EQ(project->notice(), "No clip in this project could be replaced; the upscaled file was kept.");
    EXPECT_FALSE(project->canUndo());
    // The job leaves the list even though no clip changed; the notice tells the user, and the
    // finished file stays on disk.
    EXPECT_TRUE(jobs->jobs().empty());
    EXPECT_TRUE(std::filesystem::exists(movies().upscaled));
}

TEST_F(CompareWindow, KeepOriginalLeavesTheProjectAsItWas) {
    auto job = makeJob(true, {first.id, second.id});
    // A full copy of the state, so the later comparison catches a change in any part of it that
    // its equality covers, not just in the clips' files.
    const TimelineState before = project->state();
    auto window = open(jobTarget(*job));
    window->show();
    window->keepOriginal(*job);
    EXPECT_EQ(project->state(), before);
    EXPECT_FALSE(project->canUndo());
    EXPECT_TRUE(jobs->jobs().empty());
    EXPECT_FALSE(UpscaleActivity::shared().compare().has_value());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(std::filesystem::exists(movies().upscaled));
}

TEST_F(CompareWindow, TryAnotherModelEndsTheJobAndOpensThePanelForItsFirstClip) {
    // Listed against the timeline order on purpose: the panel must open for second, the job's own
    // first clip, not for the earliest one on the track.
    auto job = makeJob(true, {second.id, first.id});
    auto window = open(jobTarget(*job));
    window->tryAnotherModel(*job);
    EXPECT_TRUE(jobs->jobs().empty());
    ASSERT_TRUE(UpscaleActivity::shared().panel().has_value());
    EXPECT_EQ(UpscaleActivity::shared().panel()->id, second.id);
    EXPECT_FALSE(UpscaleActivity::shared().compare().has_value());

    auto lonely = makeJob(true, {});
    auto other = open(jobTarget(*lonely));
    // The first half left the panel set to second, so it is cleared here; otherwise the last check
    // could not tell an old panel from a new one.
    UpscaleActivity::shared().setPanel(std::nullopt);
    other->tryAnotherModel(*lonely);
    EXPECT_TRUE(jobs->jobs().empty());
    EXPECT_FALSE(UpscaleActivity::shared().panel().has_value()) << "no clip: no panel";
}

TEST_F(CompareWindow, RevertToOriginalRestoresTheClipOrSaysTheOriginalIsGone) {
    // A clip as it stands after a replace: it plays the upscaled file from 0.5 s, and its record
    // keeps the original's address and the offset needed to find the way back.
    EditClip upscaled = originalClip(0, 0.5, 1);
    upscaled.sourceURL = FileURL::fromPath(movies().upscaled);
    upscaled.info = pictureInfo(192, 108, 4);
    ClipUpscaleRecord record(FileURL::fromPath(movies().original));
    record.sourceOffset = kOffset;
    record.tier = "topaz-starlight";
    record.originalInfo = pictureInfo(96, 54, 17);
    upscaled.upscale = record;
    EditClip lost = upscaled;
    // The copy took over the id as well; it needs its own, since the window and revertToOriginal
    // find a clip by id.
    lost.id = platform::Uuid::random();
    // Names a file that does not exist, which makes the revert of this clip fail.
    ClipUpscaleRecord gone("file:///no/such/original.mkv");
    gone.sourceOffset = kOffset;
    lost.upscale = gone;
    tavlen::testing::startQuietly(*project, [&](TimelineState& s) { s.mainClips = {upscaled, lost}; });

    auto window = open({UpscaleCompareTarget::Kind::clip, upscaled.id});
    EXPECT_EQ(window->source().originalURL, FileURL::fromPath(movies().original));
    EXPECT_EQ(window->source().upscaledURL, FileURL::fromPath(movies().upscaled));
    EXPECT_EQ(window->source().offset, kOffset);
    // The clip's own info says 192×108, so this label cannot come from there; 96×54 is what the
    // record holds as the original's info.
    EXPECT_EQ(window->source().originalLabel, "96×54");
    auto* close = window->findChild<QPushButton*>("compareClose");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isDefault()) << "for a clip, Return closes";
    window->revertToOriginal(upscaled.id);
    EXPECT_EQ(std::string(clip(0).sourceURL), FileURL::fromPath(movies().original));
    // The way back adds the offset that the replace took off: 0.5 + 12.5 = 13.
    EXPECT_NEAR(clip(0).sourceStart, 13, 1e-9);
    EXPECT_FALSE(clip(0).upscale.has_value());
    EXPECT_FALSE(project->notice().has_value());
    EXPECT_FALSE(UpscaleActivity::shared().compare().has_value());

    // Taken after the first revert, so that the comparison below covers only the failed one, which
    // must leave the state alone and give a notice.
    const TimelineState before = project->state();
    auto other = open({UpscaleCompareTarget::Kind::clip, lost.id});
    other->revertToOriginal(lost.id);
    EXPECT_EQ(project->notice(), "The original file could not be found.");
    EXPECT_EQ(project->state(), before);
}

TEST_F(CompareWindow, AClipThatIsGoneShowsEmptyTextsAndPlaysNothing) {
    // A random id matches no clip in the project, so the source falls back to fixed values: "/"
    // for both files, empty texts and a size of 1920×1080. The window must still open and close
    // normally.
    auto window = open({UpscaleCompareTarget::Kind::clip, platform::Uuid::random()});
    const auto& source = window->source();
    EXPECT_EQ(source.originalURL, "/");
    EXPECT_EQ(source.upscaledURL, "/");
    EXPECT_EQ(source.fileName, "");
    EXPECT_EQ(source.originalLabel, "");
    EXPECT_EQ(source.upscaledSize, (MediaSize{1920, 1080}));
    window->closeCompare();
    EXPECT_FALSE(UpscaleActivity::shared().compare().has_value());
}

TEST_F(CompareWindow, SideBySideHidesTheWipeSliderWhichComesBackWithItsShare) {
    auto job = makeJob(true, {first.id});
    auto window = open(jobTarget(*job));
    window->show();
    auto* wipe = window->findChild<QSlider*>("compareWipe");
    ASSERT_NE(wipe, nullptr);
    window->setWipe(0.3);
    // The slider counts in thousandths of the width, so a share of 0.3 is 300 and 0.8 is 800.
    EXPECT_EQ(wipe->value(), 300);
    window->setMode(UpscaleCompareMode::sideBySide);
    EXPECT_FALSE(wipe->isVisible());
    window->setMode(UpscaleCompareMode::wipe);
    EXPECT_TRUE(wipe->isVisible());
    EXPECT_EQ(wipe->value(), 300);
    EXPECT_DOUBLE_EQ(window->stage().wipe(), 0.3);
    // The slider moves the stage's line; a drag on the stage moves the slider.
    wipe->setValue(800);
    EXPECT_DOUBLE_EQ(window->stage().wipe(), 0.8);
    // Calls the stage's callback as a drag would, to check the way from the stage back to the
    // slider: 0.1 gives 100.
    window->stage().onWipe(0.1);
    EXPECT_EQ(wipe->value(), 100);
}

TEST_F(CompareWindow, TheSeekSliderCoversTheLengthOrAHundredthWithoutOne) {
    auto window = open({UpscaleCompareTarget::Kind::clip, platform::Uuid::random()});
    auto* seek = window->findChild<QSlider*>("compareSeek");
    ASSERT_NE(seek, nullptr);
    EXPECT_EQ(seek->minimum(), 0);
    // Without a length the range is still not empty: 0.01 s times 1000 is 10.
    EXPECT_EQ(seek->maximum(), 10) << "0 to 0.01 s, in milliseconds";
    auto job = makeJob(true, {first.id});
    auto playing = open(jobTarget(*job));
    // The length is not known at once, so the event loop has to run until the playback reports
    // one; before that the slider's maximum would not be the film's.
    ASSERT_TRUE(tavlen::testing::pumpUntil([&] { return playing->playback().duration() > 0; }));
    auto* slider = playing->findChild<QSlider*>("compareSeek");
    EXPECT_NEAR(slider->maximum(), 4000, 100);
    // Moving the slider seeks: 2000 ms becomes exactly 2.0 s, and the time label follows.
    slider->setValue(2000);
    EXPECT_EQ(playing->playback().time(), 2.0);
    auto* time = playing->findChild<QLabel*>("compareTime");
    // Only the nine characters up to and including the slash are compared, because the total after
    // it depends on the file's measured length, which is allowed to vary by 100 ms above.
    EXPECT_EQ(time->text().toStdString().substr(0, 9), "0:02.0 / ");
}

TEST_F(CompareWindow, TheTransportShowsTheThemesPlayPauseAndRepeatSymbols) {
    // The style's own media icons come out as faint outlines under the desktop's icon theme.
    auto job = makeJob(true, {first.id});
    auto window = open(jobTarget(*job));
    auto* play = window->findChild<QToolButton*>("comparePlay");
    auto* loop = window->findChild<QToolButton*>("compareLoop");
    ASSERT_NE(play, nullptr);
    ASSERT_NE(loop, nullptr);
    // QIcon has no equality of its own, so both icons are drawn at 16×16 and their pixels
    // compared.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    struct Case {
        const char* symbol;
        // A function and not an icon, because the play button's icon must be read at its turn in
        // the loop. The order of the cases matters: the second one starts the playback, after the
        // first has seen the button at rest.
        std::function<QIcon()> shown;
    };
    const Case cases[] = {
        {"play.fill", [&] { return play->icon(); }},
        {"pause.fill",
         [&] {
             window->playback().togglePlay();
             return play->icon();
         }},
        {"repeat", [&] { return loop->icon(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const QIcon symbol = SymbolIcon::icon(c.symbol);
        // Two missing icons would give equal empty pictures and let the comparison pass, so the
        // symbol must exist first.
        ASSERT_FALSE(symbol.isNull()) << "the icon theme has it";
        EXPECT_EQ(picture(c.shown()), picture(symbol));
    }
    // Switches the playback back from the state the pause case left it in, before the window goes
    // away.
    window->playback().togglePlay();
}
