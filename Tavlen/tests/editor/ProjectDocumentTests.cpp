/*
 * Runs VideoEditProject through opening, saving, autosaving, media checks, relinking and library
 * downloads, and compares the state in memory with what VideoEditProjectIO reads back from disk.
 * The ProjectDocument fixture supplies a temporary folder, scripted panels and a scripted save
 * question, so a test sets the answers first and then triggers the action that asks for them.
 * Opens, checks and fetches finish after the call that started them, which is why tests wait for a
 * condition with waitUntil before they judge the result. Tests about undo clear the history after
 * their set-up edit, so that whatever is left on the stack comes from the step under test.
 */
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/RecentProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "core/media/FileURL.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "Tavlen/tests/media/MediaFixtures.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

// The file need not exist: several tests pass a path that was not written, to get a missing clip.
// Each clip lasts 2 seconds, so starts of 0 and 2 put two clips end to end.
EditClip clipOf(const fs::path& file, double start = 0) {
    EditClip c;
    c.sourceURL = FileURL::fromPath(file);
    c.timelineStart = start;
    c.sourceDuration = 2;
    return c;
}

// Compares paths as they are spelled, so pass the same spelling that was opened or noted.
bool recentHas(const fs::path& p) {
    const auto& files = RecentProjects::shared().files();
    return std::find(files.begin(), files.end(), p) != files.end();
}

}  // namespace

// GoogleTest builds a fresh fixture object for each test, and the members are initialised in the
// order they are declared. That order matters: the two environment overrides read tmp, and
// makeProject() reads panels and question, so tmp must stay first and project last.
class ProjectDocument : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    void TearDown() override {
        // Let the background work of this test report back before its project goes away.
        waitUntil([&] { return project->pendingWork() == 0; });
        // The project is destroyed here and not with the other members, so that events it leaves
        // in the queue are delivered while the temporary folder and the environment overrides are
        // still in place.
        project.reset();
        QCoreApplication::processEvents();
    }

    TempFolder tmp;
    // Keeps the user's own data and cache folders out of the tests. Other tests count on these
    // places: the trash lies in data/Trash/files and converted stills land in
    // cache/Tavlen/StillClips, both below tmp.
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    // Shared between the test and its projects, so answers set after construction still reach the
    // project, and the requests it made can be read back.
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    std::shared_ptr<FakeQuestion> question = std::make_shared<FakeQuestion>();
    std::unique_ptr<VideoEditProject> project = makeProject();

    // The locator reports no video engine, so image clips can't be converted unless a test
    // replaces it. A second project made here shares the panels and the question with the first,
    // so their counters and answers run on across both.
    std::unique_ptr<VideoEditProject> makeProject() {
        auto p = std::make_unique<VideoEditProject>();
        p->setFilePanels(panels);
        p->setSaveQuestion(question);
        p->setVideoEngineLocator([] { return std::nullopt; });
        return p;
    }

    // Writes the state straight through VideoEditProjectIO without touching the fixture's project,
    // so a later open is the first that project hears of the file. Everything goes into
    // tmp/Projects, beside the Media folder of stateWithMedia().
    fs::path projectFile(const std::string& name, const TimelineState& state) {
        fs::path file = tmp / "Projects" / name;
        fs::create_directories(file.parent_path());
        VideoEditProjectIO::save(state, file, {}, {});
        return file;
    }

    // Both media files are really written, so a project opened with this state has nothing
    // missing. The clips cover 0 to 2 and 2 to 4 seconds. The files are written when this is
    // called, so a test that moves or deletes one must do so after its last call.
    TimelineState stateWithMedia() {
        TimelineState s;
        s.mainClips = {clipOf(writeFile(tmp / "Projects/Media/a.mov", "aaaa")),
                       clipOf(writeFile(tmp / "Projects/Media/b.mov", "bb"), 2)};
        return s;
    }

    // The callback also runs when an open fails or is cancelled, so a return from here doesn't
    // mean that the file was installed; callers check documentURL() or the state. ASSERT_TRUE
    // leaves just this helper when the wait fails: the failure is recorded, but the calling test
    // goes on.
    void openAndWait(VideoEditProject& p, const fs::path& file) {
        bool done = false;
        p.open(file, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // Changes one number and no clip, so a test can tell from masterVolume in the file which edit
    // was written last.
    void edit(double volume) {
        project->mutate([volume](TimelineState& s) { s.masterVolume = volume; }, false);
    }
};

TEST_F(ProjectDocument, OpenInstallsTheFileAndReopeningTheSameFileOnlySaves) {
    TimelineState state = stateWithMedia();
    fs::path file = projectFile("Trip.orvik", state);
    openAndWait(*project, file);
    EXPECT_EQ(project->state(), state);
    EXPECT_EQ(project->documentURL(), file);
    EXPECT_EQ(project->displayName(), "Trip");
    EXPECT_FALSE(project->hasUnsavedChanges());
    EXPECT_FALSE(project->canUndo());
    EXPECT_TRUE(project->documentBookmark());
    EXPECT_TRUE(recentHas(file));

    edit(0.5);
    EXPECT_TRUE(project->hasUnsavedChanges());
    EXPECT_EQ(project->undoActionName(), "Edit Timeline");
    // An installed document starts without undo steps, as checked above. The same generation and a
    // live undo step therefore show that the second open kept the timeline in memory, and the 0.5
    // read from disk shows that it saved it.
    const auto generation = project->documentGeneration();
    openAndWait(*project, file);
    EXPECT_EQ(project->documentGeneration(), generation) << "not reloaded";
    EXPECT_TRUE(project->canUndo());
    EXPECT_FALSE(project->hasUnsavedChanges());
    EXPECT_EQ(VideoEditProjectIO::load(file).timeline.masterVolume, 0.5);
}

// A voice-over saved a day long beside its 1.1 s file, in a file written by hand: the window's
// project plays it for as long as the file, says that saved values were put right and holds the
// repair as an unsaved change.
TEST_F(ProjectDocument, AVoiceOverSavedADayLongOpensAsLongAsItsFile) {
    const fs::path voice = tmp / "Projects/voice.m4a";
    fs::create_directories(voice.parent_path());
    // A real encoded file is needed because the repaired length is measured from it. AAC is stored
    // in whole frames, so the length can differ a little from 1.1 s, hence the tolerance of 0.05
    // below.
    ASSERT_EQ(mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=330:duration=1.1",
                                  "-c:a", "aac", voice.string()})
                  .exitCode,
              0);
    // 1e308 is absurd but still a finite double, so it survives being written as a JSON number,
    // where an infinity would be dumped as null. Both durations carry it, so neither can serve to
    // correct the other.
    const nlohmann::ordered_json clip = {{"id", "77777777-7777-4777-8777-777777777777"},
                                         {"sourceURL", FileURL::fromPath(voice)},
                                         {"isAudioOnly", true},
                                         {"sourceStart", 0},
                                         {"sourceDuration", 1e308},
                                         {"timelineStart", 1},
                                         {"audioAssetDuration", 1e308}};
    // nlohmann makes an object of a braced list only if every element is a pair that starts with a
    // string, and an array otherwise. The extra braces round the track and the clip thus produce
    // arrays of one element; dropping a pair changes the shape of the document.
    const nlohmann::ordered_json document = {
        {"formatVersion", 34},
        {"timeline", {{"audioTracks", {{{"id", "66666666-6666-4666-8666-666666666666"}, {"clips", {clip}}}}}}}};
    const fs::path file = writeFile(tmp / "Projects/Voice.orvik", document.dump());
    openAndWait(*project, file);
    ASSERT_EQ(project->state().audioTracks.size(), 1u);
    const EditClip& opened = project->state().audioTracks[0].clips[0];
    EXPECT_NEAR(opened.sourceDuration, 1.1, 0.05);
    EXPECT_EQ(opened.sourceDuration, *opened.audioAssetDuration);
    // The clip starts at 1 s and lasts about 1.1 s, so the timeline ends near 2.1 s.
    EXPECT_NEAR(project->state().duration(), 2.1, 0.05);
    EXPECT_EQ(project->notice(), "Some saved values of this project were damaged or out of range and have been put right. "
                                 "Save the project to keep the repair.");
    EXPECT_TRUE(project->hasUnsavedChanges());
}

TEST_F(ProjectDocument, BadFilesLeaveTheCurrentDocumentAndSayWhy) {
    fs::path good = projectFile("good.orvik", stateWithMedia());
    openAndWait(*project, good);
    fs::path bad = writeFile(tmp / "Projects/bad.orvik", "{ not json");
    // Kept to show that a failed open doesn't write to the file it couldn't read.
    const std::string before = readFile(bad);
    openAndWait(*project, bad);
    EXPECT_EQ(project->notice(), "“bad.orvik” isn’t a Orvik project file.");
    EXPECT_EQ(project->documentURL(), good);
    EXPECT_EQ(readFile(bad), before);

    // The path is put on the recent list first; otherwise the check that it is absent afterwards
    // would hold even if the failed open removed nothing.
    RecentProjects::shared().note(tmp / "gone.orvik");
    openAndWait(*project, tmp / "gone.orvik");
    EXPECT_FALSE(recentHas(tmp / "gone.orvik"));
    EXPECT_EQ(project->documentURL(), good);
}

// The first file has clips and the second has none, so the empty timeline tells which one was
// installed. Both callbacks run, the overtaken one included, so a caller waiting on an earlier
// open isn't left hanging. Each open takes the next token, which leaves it at 2.
TEST_F(ProjectDocument, OnlyTheLastOfTwoOpensIsInstalled) {
    fs::path first = projectFile("first.orvik", stateWithMedia());
    fs::path second = projectFile("second.orvik", TimelineState{});
    int finished = 0;
    project->open(first, [&] { ++finished; });
    project->open(second, [&] { ++finished; });
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    EXPECT_EQ(project->documentURL(), second);
    EXPECT_TRUE(project->state().mainClips.empty());
    EXPECT_EQ(project->openRequestToken(), 2u);
}

TEST_F(ProjectDocument, UntitledWorkIsAskedAboutBeforeAnOpenReplacesIt) {
    fs::path file = projectFile("f.orvik", stateWithMedia());
    // A clip that was never saved gives the project something to lose, which is what makes the
    // open ask. The volume of 0.3 then shows whether the work survived the cancelled open.
    project->mutate([&](TimelineState& s) { s.mainClips = {clipOf(tmp / "x.mov")}; s.masterVolume = 0.3; });
    question->answer = 2;  // Cancel
    openAndWait(*project, file);
    EXPECT_EQ(question->lastMessage, "Save this project before closing it?");
    EXPECT_TRUE(project->isUntitled());
    EXPECT_EQ(project->state().masterVolume, 0.3);

    question->answer = 1;  // Discard
    openAndWait(*project, file);
    EXPECT_EQ(project->documentURL(), file);
    EXPECT_FALSE(project->canUndo());

    // An untitled, empty project is replaced without a question.
    auto fresh = makeProject();
    // The question is shared with the fixture's project and has already been asked above, so the
    // count is compared with its present value and not with zero.
    const int asked = question->asked;
    fresh->newProject();
    EXPECT_EQ(question->asked, asked);
}

TEST_F(ProjectDocument, SaveFromTheQuestionGoesThroughThePanel) {
    project->mutate([&](TimelineState& s) { s.mainClips = {clipOf(tmp / "x.mov")}; });
    question->answer = 0;  // Save…
    // The answer has no extension, so the saved path also shows that the panel's result gets one.
    // The proposed name x.orvik comes from the clip's file, x.mov.
    panels->saveAnswers = {tmp / "Named"};
    EXPECT_TRUE(project->confirmClose());
    EXPECT_EQ(project->documentURL(), tmp / "Named.orvik");
    EXPECT_EQ(panels->saveRequests.at(0).proposedName, "x.orvik");

    auto other = makeProject();
    other->mutate([&](TimelineState& s) { s.mainClips = {clipOf(tmp / "y.mov")}; });
    // An empty answer stands for a panel closed without a choice. The user chose to save and then
    // didn't, so closing must be refused or the clip would be lost.
    panels->saveAnswers = {std::nullopt};
    EXPECT_FALSE(other->confirmClose()) << "a cancelled panel keeps the project open";
}

TEST_F(ProjectDocument, AutosaveWritesOnceAfterTheLastOfABurstOfEdits) {
    fs::path file = projectFile("auto.orvik", TimelineState{});
    openAndWait(*project, file);
    // Shortens the wait to 100 ms. The edits and the read of the file follow without a wait
    // between them, so the burst is over before the countdown can be.
    project->setAutosaveDelay(100);
    const std::string before = readFile(file);
    edit(0.1);
    edit(0.2);
    edit(0.3);
    EXPECT_TRUE(project->hasPendingAutosave());
    EXPECT_EQ(readFile(file), before) << "nothing is written during the burst";
    ASSERT_TRUE(waitUntil([&] { return !project->hasUnsavedChanges(); }));
    EXPECT_EQ(VideoEditProjectIO::load(file).timeline.masterVolume, 0.3);
    EXPECT_FALSE(project->hasPendingAutosave());

    // Without a file there is nowhere to write, so an edit to an untitled project starts no
    // countdown.
    auto untitled = makeProject();
    untitled->mutate([](TimelineState& s) { s.masterVolume = 0.4; });
    EXPECT_FALSE(untitled->hasPendingAutosave());
}

// The autosave waits its whole two seconds after the last edit, never less, wherever in the
// clock's second the edit falls: a coarse timer would round the wake-up to the clock's half
// seconds, up to a tenth of the wait early. Each edit is made where the wake-up would land at
// the given milliseconds past a half second of the monotonic clock.
TEST_F(ProjectDocument, TheAutosaveWaitsItsWholeTwoSecondsAfterTheLastEdit) {
    fs::path file = projectFile("wait.orvik", TimelineState{});
    openAndWait(*project, file);
    // At 120 the nearest half second lies 120 ms before the wake-up, so rounding to it would save
    // after 1880 ms. At 380 the nearest lies 120 ms after it. The two cases cover rounding in both
    // directions.
    const int pastHalfSecond[] = {120, 380};
    double volume = 0.2;
    for (int phase : pastHalfSecond) {
        SCOPED_TRACE(phase);
        // Gives the place within a half second where a wake-up two seconds from now would fall.
        // With the clock at 10120 ms it is 12120 % 500 = 120. If the autosave delay changes, the
        // 2000 here and in the check below must change with it.
        auto wakeUpPhase = [] {
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
            return static_cast<int>((now.count() + 2000) % 500);
        };
        // Holds the edit back until the clock is within 5 ms of the wanted phase, which comes
        // round twice a second.
        ASSERT_TRUE(waitUntil([&] { return std::abs(wakeUpPhase() - phase) <= 5; }));
        QElapsedTimer sinceEdit;
        sinceEdit.start();
        edit(volume += 0.1);
        // A negative value means that no save has been seen yet. The watcher records a time just
        // when the unsaved mark has gone, so a signal that reports a new edit doesn't count as a
        // save.
        qint64 savedAfter = -1;
        QMetaObject::Connection watch =
            QObject::connect(project.get(), &VideoEditProject::hasUnsavedChangesChanged, project.get(), [&] {
                if (!project->hasUnsavedChanges()) savedAfter = sinceEdit.elapsed();
            });
        ASSERT_TRUE(waitUntil([&] { return savedAfter >= 0; }));
        // The lambda refers to variables of this pass of the loop. Left connected, it would use
        // them after they are gone as soon as the next pass changes the unsaved mark.
        QObject::disconnect(watch);
        EXPECT_GE(savedAfter, 2000) << "the file was written before the two seconds had passed";
        EXPECT_DOUBLE_EQ(VideoEditProjectIO::load(file).timeline.masterVolume, volume);
    }
}

// A countdown the test ends by hand, so the autosave is judged without waiting.
class HandTimer : public AutosaveTimer {
public:
    int starts = 0;
    // The waiting callback is also the timer's state: the countdown is active as long as this is
    // set.
    std::function<void()> pending;
    // The delay is ignored. A second start replaces the callback of the first, so a restart leaves
    // one save waiting, not two.
    void start(int, std::function<void()> fire) override {
        ++starts;
        pending = std::move(fire);
    }
    void stop() override { pending = nullptr; }
    bool isActive() const override { return pending != nullptr; }
    // The callback is taken out before it runs, so the timer counts as idle during the call, and a
    // start() made from inside it isn't wiped afterwards. The explicit null is needed because a
    // moved-from std::function may still hold something. With nothing pending this does nothing.
    void fire() {
        auto f = std::move(pending);
        pending = nullptr;
        if (f) f();
    }
};

TEST_F(ProjectDocument, TheAutosaveTimerRestartsWithEveryEditAndSavesWhenItEnds) {
    auto owned = std::make_unique<HandTimer>();
    // The project takes ownership of the timer in the next statement, so this pointer is valid
    // just as long as p lives.
    HandTimer* timer = owned.get();
    VideoEditProject p(ProjectServices{}, std::move(owned), nullptr, nullptr);
    p.setFilePanels(panels);
    p.setSaveQuestion(question);
    fs::path file = projectFile("hand.orvik", TimelineState{});
    openAndWait(p, file);
    // Taken as a baseline, so the test doesn't depend on whether opening itself starts the timer.
    // The two edits must then add exactly two starts.
    const int startsAfterOpen = timer->starts;
    p.mutate([](TimelineState& s) { s.masterVolume = 0.5; }, false);
    p.mutate([](TimelineState& s) { s.masterVolume = 0.6; }, false);
    EXPECT_EQ(timer->starts, startsAfterOpen + 2);
    EXPECT_TRUE(p.hasUnsavedChanges());
    // The save happens inside this call, so the file can be read straight after it without a wait.
    timer->fire();
    EXPECT_FALSE(p.hasUnsavedChanges());
    EXPECT_EQ(VideoEditProjectIO::load(file).timeline.masterVolume, 0.6);
    // Saving by hand ends the countdown: nothing is left to write.
    p.mutate([](TimelineState& s) { s.masterVolume = 0.7; }, false);
    EXPECT_TRUE(p.saveIfNeeded());
    EXPECT_FALSE(timer->isActive());
    // TearDown waits for the fixture's project, not for this local one, so its background work is
    // awaited here before it is destroyed.
    waitUntil([&] { return p.pendingWork() == 0; });
}

TEST_F(ProjectDocument, FailedSaveAsKeepsThePreviousFileAndSaysWhy) {
    fs::path file = projectFile("keep.orvik", TimelineState{});
    openAndWait(*project, file);
    edit(0.7);
    auto bookmark = project->documentBookmark();
    // A plain file stands where the target path needs a folder, so the save can't succeed whatever
    // rights the test runs with.
    writeFile(tmp / "plain", "x");
    EXPECT_FALSE(project->saveAs(tmp / "plain/inside.orvik"));
    ASSERT_TRUE(project->notice());
    // rfind with position 0 tests for a prefix. The reason that follows it isn't fixed by this
    // test, so it isn't compared.
    EXPECT_EQ(project->notice()->rfind("Could not save the project: ", 0), 0u) << *project->notice();
    EXPECT_EQ(project->documentURL(), file);
    EXPECT_EQ(project->documentBookmark(), bookmark);
    EXPECT_TRUE(project->hasUnsavedChanges());
}

TEST_F(ProjectDocument, SavePanelAddsTheExtensionUnlessItIsAProjectOne) {
    struct Case { std::string typed; std::string saved; };
    // The known extension is matched without regard to case, so Old.TAVLENPROJ stays as typed. A
    // foreign extension is kept as part of the name: clip.mov becomes clip.mov.orvik and can't be
    // taken for, or overwrite, a media file.
    const Case cases[] = {{"Plain", "Plain.orvik"}, {"Old.TAVLENPROJ", "Old.TAVLENPROJ"},
                          {"clip.mov", "clip.mov.orvik"}, {"Done.orvik", "Done.orvik"}};
    for (const Case& c : cases) {
        panels->saveAnswers = {tmp / c.typed};
        project->presentSavePanel();
        EXPECT_EQ(project->documentURL(), tmp / c.saved);
        EXPECT_TRUE(fs::exists(tmp / c.saved));
    }
}

TEST_F(ProjectDocument, SaveFollowsARenamedOrMovedFileTheTrashIncluded) {
    fs::path file = projectFile("follow.orvik", TimelineState{});
    openAndWait(*project, file);
    // This is the trash folder of the desktop standard below XDG_DATA_HOME, which the fixture
    // points into tmp.
    fs::path trashed = tmp / "data/Trash/files/renamed.orvik";
    fs::create_directories(trashed.parent_path());
    struct Case { fs::path movedTo; double volume; };
    // The moves build on each other: follow.orvik becomes renamed.orvik, and that file then goes
    // to the trash. The different volumes show that each save reached the file in its new place.
    const Case cases[] = {{tmp / "Projects/renamed.orvik", 0.4}, {trashed, 0.6}};
    fs::path current = file;
    for (const Case& c : cases) {
        fs::rename(current, c.movedTo);
        edit(c.volume);
        EXPECT_TRUE(project->save()) << c.movedTo;
        EXPECT_TRUE(panels->saveRequests.empty());
        EXPECT_EQ(project->documentURL(), c.movedTo);
        // A save that went by the remembered path would create a second file here and leave the
        // moved one stale.
        EXPECT_FALSE(fs::exists(current));
        EXPECT_FALSE(project->hasUnsavedChanges());
        EXPECT_EQ(VideoEditProjectIO::load(c.movedTo).timeline.masterVolume, c.volume);
        current = c.movedTo;
        // Save As starts beside the file, wherever it now lies.
        project->presentSavePanel();
        ASSERT_EQ(panels->saveRequests.size(), 1u);
        EXPECT_EQ(panels->saveRequests[0].startFolder, c.movedTo.parent_path());
        // The next pass checks that saving opened no panel, so the request made on purpose here
        // must be gone by then.
        panels->saveRequests.clear();
    }
}

TEST_F(ProjectDocument, AProjectFileRemovedForGoodIsWrittenAgainAtItsPlace) {
    fs::path file = projectFile("gone.orvik", TimelineState{});
    openAndWait(*project, file);
    // Unlike a renamed file, this one can't be found anywhere, so the save falls back to the path
    // the project remembers.
    fs::remove(file);
    edit(0.8);
    EXPECT_TRUE(project->save());
    EXPECT_EQ(VideoEditProjectIO::load(file).timeline.masterVolume, 0.8);
}

TEST_F(ProjectDocument, ANonFiniteValueNeitherBlocksSavingNorClosing) {
    fs::path file = projectFile("nan.orvik", stateWithMedia());
    openAndWait(*project, file);
    // NaN isn't equal even to itself, and JSON has no number for it, so it could upset both a
    // comparison of states and the file. Once saved, the volume reads back as 1.
    project->mutate([](TimelineState& s) { s.mainClips.edit(0).volume = std::nan(""); });
    EXPECT_TRUE(project->save());
    EXPECT_FALSE(project->notice());
    edit(0.9);
    EXPECT_TRUE(project->confirmClose());
    EXPECT_EQ(VideoEditProjectIO::load(file).timeline.mainClips[0].volume, 1);
}

TEST_F(ProjectDocument, MediaCheckFollowsMovedFilesAndListsGoneOnes) {
    fs::path file = projectFile("check.orvik", stateWithMedia());
    openAndWait(*project, file);
    ASSERT_TRUE(waitUntil([&] { return !project->isCheckingMedia(); }));
    EXPECT_TRUE(project->missingMedia().empty());

    fs::create_directories(tmp / "Projects/Sorted");
    fs::rename(tmp / "Projects/Media/a.mov", tmp / "Projects/Sorted/a.mov");
    fs::remove(tmp / "Projects/Media/b.mov");
    // Read before the check runs, so the expected entry is the clip's URL as it was when b.mov was
    // still there.
    const std::string goneURL = project->state().mainClips[1].sourceURL;
    project->scheduleRebuild();
    ASSERT_TRUE(waitUntil([&] { return !project->isCheckingMedia(); }));
    EXPECT_EQ(project->state().mainClips[0].sourceURL, FileURL::fromPath(tmp / "Projects/Sorted/a.mov"));
    EXPECT_EQ(project->missingMedia(), (std::vector<std::string>{goneURL}));
    EXPECT_FALSE(project->canUndo()) << "following a file is no edit";
    EXPECT_FALSE(project->hasUnsavedChanges());
    // The new place of a.mov is already in the file although the test didn't save, which is why
    // the project has no unsaved changes.
    EXPECT_EQ(VideoEditProjectIO::load(file).timeline.mainClips[0].sourceURL, project->state().mainClips[0].sourceURL);
    // The records are looked up by plain path, while clips and the missing list hold file URLs.
    EXPECT_TRUE(project->mediaRecords().contains((tmp / "Projects/Sorted/a.mov").string()));
}

TEST_F(ProjectDocument, ACheckForAnEarlierDocumentIsDropped) {
    fs::path first = projectFile("one.orvik", stateWithMedia());
    fs::path second = projectFile("two.orvik", stateWithMedia());
    openAndWait(*project, first);
    // Gives the check started next something to report about the first document. The second open
    // follows without waiting for it, so the check is overtaken while its document is being
    // replaced.
    fs::rename(tmp / "Projects/Media/a.mov", tmp / "Projects/Media/moved.mov");
    project->revalidateMedia();
    openAndWait(*project, second);
    ASSERT_TRUE(waitUntil([&] { return !project->isCheckingMedia(); }));
    EXPECT_EQ(project->documentURL(), second);
}

TEST_F(ProjectDocument, RelinkPanelRelinksEveryMissingFileOfTheSameNameInTheFolder) {
    TimelineState state;
    // None of these files is written, so the project opens with three missing. The starts are then
    // set to 0, 2 and 4, so the clips lie end to end.
    for (const char* name : {"clip1.mov", "clip2.mov", "clip3.mov"}) state.mainClips.push_back(clipOf(tmp / "Old" / name));
    for (std::size_t i = 0; i < 3; ++i) state.mainClips.edit(i).timelineStart = 2.0 * i;
    fs::path file = projectFile("relink.orvik", state);
    openAndWait(*project, file);
    ASSERT_EQ(project->missingMedia().size(), 3u);
    writeFile(tmp / "New/clip1.mov", "1");
    writeFile(tmp / "New/clip2.mov", "2");
    // The user points at clip1.mov alone. clip2.mov lies beside it and is relinked too; clip3.mov
    // isn't in the folder and stays on the missing list.
    panels->openAnswers = {tmp / "New/clip1.mov"};
    project->presentRelinkPanel(state.mainClips[0].sourceURL);
    EXPECT_EQ(panels->openRequests.at(0).message, "Where is “clip1.mov”?");
    EXPECT_EQ(project->missingMedia(), (std::vector<std::string>{state.mainClips[2].sourceURL}));
    EXPECT_EQ(project->state().mainClips[1].sourceURL, FileURL::fromPath(tmp / "New/clip2.mov"));
    EXPECT_FALSE(project->hasUnsavedChanges());
    EXPECT_EQ(VideoEditProjectIO::load(file).timeline.mainClips[0].sourceURL, FileURL::fromPath(tmp / "New/clip1.mov"));
}

TEST_F(ProjectDocument, RelinkInAnUntitledProjectMarksItAndWritesNothing) {
    project->mutate([&](TimelineState& s) { s.mainClips = {clipOf(tmp / "Old/x.mov")}; });
    // No file was opened, so the test fills the missing list itself. A project with a file writes
    // a relink at once, as the test above shows; without one the change has to stay marked as
    // unsaved.
    project->setMissingMedia({project->state().mainClips[0].sourceURL});
    project->removeAllUndoActions();
    writeFile(tmp / "New/x.mov", "x");
    panels->openAnswers = {tmp / "New/x.mov"};
    project->presentRelinkPanel(project->missingMedia()[0]);
    EXPECT_TRUE(project->hasUnsavedChanges());
    EXPECT_TRUE(project->isUntitled());
    EXPECT_TRUE(project->missingMedia().empty());
}

TEST_F(ProjectDocument, NamesAndProposals) {
    EXPECT_EQ(project->displayName(), "Untitled");
    EXPECT_EQ(project->proposedFileName(), "Untitled.orvik");
    project->mutate([&](TimelineState& s) { s.mainClips = {clipOf(tmp / "Trip.mov")}; });
    EXPECT_EQ(project->proposedFileName(), "Trip.orvik");
    project->revealInFinder();  // does nothing for an untitled project
}

TEST_F(ProjectDocument, NewProjectTakesTheStoredMagnetAndForgetsTheDocument) {
    auto settings = std::make_shared<InMemorySettingsStore>();
    settings->setBool("magnetEnabled", true);
    // The stored value must be in place before newProject(), which copies it into the new
    // timeline. That copy doesn't count as an edit, so the new project has no unsaved changes.
    project->setSettings(settings);
    fs::path file = projectFile("n.orvik", stateWithMedia());
    openAndWait(*project, file);
    project->newProject();
    EXPECT_TRUE(project->isUntitled());
    EXPECT_TRUE(project->state().mainMagnet);
    EXPECT_TRUE(project->magnetEnabled());
    EXPECT_TRUE(project->state().mainClips.empty());
    EXPECT_FALSE(project->hasUnsavedChanges());
    EXPECT_FALSE(project->notice());
}

// Replacing the document stops playback, whichever way the next one comes in.
TEST_F(ProjectDocument, ANewOrOpenedDocumentStartsWithPlaybackStopped) {
    const fs::path file = projectFile("played.orvik", stateWithMedia());
    // The order matters: the first entry leaves an untitled, empty project, so the open in the
    // second raises no question and really installs the file, where reopening the current one
    // would just save it.
    const std::function<void()> replacements[] = {
        [&] { project->newProject(); },
        [&] { openAndWait(*project, file); },
    };
    for (const auto& replace : replacements) {
        project->clock().play();
        ASSERT_TRUE(project->clock().isPlaying());
        replace();
        EXPECT_FALSE(project->clock().isPlaying());
    }
}

TEST_F(ProjectDocument, BusyRecorderRefusesClosing) {
    // The check belongs to the class and not to one project, so it must be cleared at the end or
    // later tests couldn't close theirs. The checks between are EXPECT, which don't leave the
    // test, so the clearing line is reached even when one fails.
    VideoEditProject::setRecorderBusyCheck([] { return true; });
    EXPECT_FALSE(project->confirmClose());
    EXPECT_EQ(project->notice(), "Stop the screen recording first.");
    VideoEditProject::setRecorderBusyCheck({});
}

TEST_F(ProjectDocument, StillsWithoutAVideoEngineSayWhy) {
    // The fixture's locator finds no engine, so the notice is there as soon as the call returns.
    // The image isn't written, since the request doesn't get as far as reading it.
    project->regenerateStills({{FileURL::fromPath(tmp / "a.png"), false}}, project->documentGeneration());
    EXPECT_EQ(project->notice(), "The video engine isn’t available, so image clips couldn’t be prepared.");
}

TEST_F(ProjectDocument, FetchedLibraryAudioRelinksEveryClipInOneStep) {
    fs::path file = projectFile("lib.orvik", TimelineState{});
    openAndWait(*project, file);
    // Three clips, at 0, 3 and 6 seconds, share one missing file and one key, so a single download
    // has to mend them all.
    project->mutate([&](TimelineState& s) {
        EditLane lane;
        for (int i = 0; i < 3; ++i) {
            EditClip c = clipOf(tmp / "gone/song.m4a", i * 3);
            c.remoteKey = "song";
            lane.clips.push_back(c);
        }
        s.audioTracks = {lane};
    });
    project->setMissingMedia({FileURL::fromPath(tmp / "gone/song.m4a")});
    project->removeAllUndoActions();
    fs::path fetched = writeFile(tmp / "cache/Tavlen/AudioLibrary/song.m4a", "aac");
    project->applyLibraryAudio("song", fetched);
    for (const EditClip& c : project->state().audioTracks[0].clips) EXPECT_EQ(c.sourceURL, FileURL::fromPath(fetched));
    EXPECT_TRUE(project->missingMedia().empty());
    EXPECT_TRUE(project->canUndo());
    project->undo();
    EXPECT_FALSE(project->canUndo()) << "one undo step";
    // The undo changed the timeline in memory. The file still holds the fetched path, because the
    // relink was saved when it was applied.
    EXPECT_EQ(VideoEditProjectIO::load(file).timeline.audioTracks[0].clips[2].sourceURL, FileURL::fromPath(fetched));
}

TEST_F(ProjectDocument, LibraryAudioDownloadedAgainWhereItsClipsPointIsNoLongerMissing) {
    fs::path file = projectFile("again.orvik", TimelineState{});
    openAndWait(*project, file);
    const fs::path cached = tmp / "cache/Tavlen/AudioLibrary/song.m4a";
    project->mutate([&](TimelineState& s) {
        EditClip c = clipOf(cached, 0);
        c.remoteKey = "song";
        EditLane lane;
        lane.clips.push_back(c);
        s.audioTracks = {lane};
    });
    // The library folder was cleared: the clip's own file is missing until it comes back.
    project->setMissingMedia({FileURL::fromPath(cached), FileURL::fromPath(tmp / "other.mov")});
    project->removeAllUndoActions();
    // The argument is evaluated first, so the file is back on disk before the call. The clip
    // already points there, so the missing list shrinks but no undo step is made.
    project->applyLibraryAudio("song", writeFile(cached, "aac"));
    EXPECT_EQ(project->missingMedia(), std::vector<std::string>{FileURL::fromPath(tmp / "other.mov")});
    EXPECT_EQ(project->state().audioTracks[0].clips[0].sourceURL, FileURL::fromPath(cached));
    EXPECT_FALSE(project->canUndo()) << "no clip changed";
    // A key no clip uses changes nothing.
    project->applyLibraryAudio("other", writeFile(tmp / "cache/Tavlen/AudioLibrary/other.m4a", "aac"));
    EXPECT_EQ(project->missingMedia(), std::vector<std::string>{FileURL::fromPath(tmp / "other.mov")});
}

// A library that lists some keys and fetches their files on the project's worker; a fetch can
// be held until the test lets it go, and it reports whether its caller's stop was seen.
class FakeLibraryAudio final : public LibraryAudioSource {
public:
    // Set listed and folder before handing the library to a project, since its worker reads them
    // without a lock. The flags and the counter are atomic because the test uses them while a
    // fetch runs.
    std::vector<std::string> listed;
    fs::path folder;
    std::atomic<bool> hold{false}, sawStop{false};
    std::atomic<int> fetches{0};

    std::vector<std::string> loadedItemKeys(double) override { return listed; }
    // Counts the call before anything can stop it, so failed and cancelled fetches are included.
    // Cancellation is looked at just while hold is set, every 10 ms; a fetch that isn't held runs
    // to its end. Failure is reported by throwing, as for the key "broken".
    fs::path fetch(const std::string& key, const std::atomic<bool>& cancelled) override {
        ++fetches;
        while (hold.load()) {
            if (cancelled.load()) {
                sawStop = true;
                throw std::runtime_error("stopped");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (key == "broken") throw std::runtime_error("server said 500");
        return writeFile(folder / (key + ".m4a"), "aac");
    }
};

TEST_F(ProjectDocument, MissingLibraryAudioIsFetchedAfterALoadAndSaved) {
    auto library = std::make_shared<FakeLibraryAudio>();
    library->listed = {"song", "broken"};
    library->folder = tmp / "fetched";
    project->setLibraryAudioSource(library);
    TimelineState state;
    EditLane lane;
    // Covers four cases: a key used twice, a fetch that fails and a key the library doesn't list.
    // The start is taken from the number of clips added so far, giving 0, 3, 6 and 9 seconds.
    for (const char* key : {"song", "song", "broken", "unlisted"}) {
        EditClip c = clipOf(tmp / "gone" / (std::string(key) + ".m4a"), lane.clips.size() * 3.0);
        c.isAudioOnly = true;
        c.remoteKey = key;
        lane.clips.push_back(c);
    }
    state.audioTracks = {lane};
    const fs::path file = projectFile("Library.orvik", state);
    openAndWait(*project, file);
    const std::string fetched = FileURL::fromPath(library->folder / "song.m4a");
    ASSERT_TRUE(waitUntil([&] { return project->state().audioTracks[0].clips[0].sourceURL.get() == fetched; }));
    // The first clip may be relinked while the other key is still being fetched, so the counts and
    // the untouched clips are judged after all work has ended.
    ASSERT_TRUE(waitUntil([&] { return project->pendingWork() == 0; }));
    const auto& clips = project->state().audioTracks[0].clips;
    EXPECT_EQ(clips[1].sourceURL.get(), fetched);
    EXPECT_EQ(clips[2].sourceURL.get(), FileURL::fromPath(tmp / "gone/broken.m4a")) << "a failed fetch leaves the clip";
    EXPECT_EQ(clips[3].sourceURL.get(), FileURL::fromPath(tmp / "gone/unlisted.m4a")) << "an unlisted key is not fetched";
    // Four clips lead to two fetches: one for the shared "song" and one for "broken".
    EXPECT_EQ(library->fetches.load(), 2) << "each listed key once";
    EXPECT_FALSE(project->hasUnsavedChanges());
    EXPECT_EQ(VideoEditProjectIO::load(file).timeline.audioTracks[0].clips[1].sourceURL, fetched) << "saved at once";
    EXPECT_TRUE(project->canUndo());
}

TEST_F(ProjectDocument, ANewDocumentStopsTheLibraryFetchOfTheOldOne) {
    auto library = std::make_shared<FakeLibraryAudio>();
    library->listed = {"song"};
    library->folder = tmp / "fetched";
    // The hold is never released in this test, so the fetch can end just by seeing the stop;
    // without it, the pending work wouldn't reach zero.
    library->hold = true;
    project->setLibraryAudioSource(library);
    TimelineState state;
    EditClip c = clipOf(tmp / "gone/song.m4a");
    c.isAudioOnly = true;
    c.remoteKey = "song";
    EditLane lane;
    lane.clips.push_back(c);
    state.audioTracks = {lane};
    openAndWait(*project, projectFile("First.orvik", state));
    // Makes sure that the fetch is under way before the next open, so the stop has to reach a
    // running fetch and not one still waiting its turn.
    ASSERT_TRUE(waitUntil([&] { return library->fetches.load() == 1; }));
    const fs::path second = projectFile("Second.orvik", stateWithMedia());
    openAndWait(*project, second);
    ASSERT_TRUE(waitUntil([&] { return library->sawStop.load(); })) << "the waiting fetch sees the stop";
    ASSERT_TRUE(waitUntil([&] { return project->pendingWork() == 0; }));
    EXPECT_EQ(project->documentURL(), second);
    // The second document has no audio, so a track here would be left over from the first.
    EXPECT_EQ(project->state().audioTracks.size(), 0u);
}

TEST_F(ProjectDocument, StillImagesAreConvertedWithTheToolchainsVideoEngine) {
    fs::path image = tmp / "still.png";
    // The sides are even because H.264 with the usual 4:2:0 colour needs even dimensions. The
    // file: prefix and the quotes keep ffmpeg and the shell from reading anything special into the
    // path.
    std::string make = "ffmpeg -nostdin -v error -f lavfi -i color=red:s=64x48 -frames:v 1 -y 'file:" +
                       image.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // No locator: the project waits for the shared media toolchain to find ffmpeg.
    project->setVideoEngineLocator(nullptr);
    project->mutate([&](TimelineState& s) {
        // A placeholder path that doesn't exist; the conversion must replace it with the clip made
        // from the still image.
        EditClip c = clipOf(tmp / "not-converted.mp4");
        c.stillImageURL = FileURL::fromPath(image);
        c.needsStillConversion = true;
        s.mainClips = {c};
    });
    project->removeAllUndoActions();
    project->regenerateStills({{FileURL::fromPath(image), false}}, project->documentGeneration());
    ASSERT_TRUE(waitUntil([&] { return !project->state().mainClips[0].needsStillConversion; }));
    auto converted = FileURL::toPath(project->state().mainClips[0].sourceURL);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->parent_path(), tmp / "cache/Tavlen/StillClips");
    EXPECT_FALSE(project->canUndo()) << "a conversion is no edit";
    // csv=p=0 leaves out the section name, so the output is one line holding just the codec, the
    // width and the height.
    std::string probe = "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                        "-of csv=p=0 'file:" + converted->string() + "' > '" + (tmp / "probe.txt").string() + "'";
    ASSERT_EQ(std::system(probe.c_str()), 0);
    EXPECT_EQ(readFile(tmp / "probe.txt"), "h264,64,48\n");
}
