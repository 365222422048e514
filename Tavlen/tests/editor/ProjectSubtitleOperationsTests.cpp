// The project's subtitle operations: the pending draft of a line's text, attaching a subtitle
// file, line edits, the box drag, the project's own style and the cue selection; each change
// one undo step, a refusal none.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/import/MediaImportRules.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "core/media/FileURL.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

namespace {

// Sets only the times and the text; every other field, the id included, is whatever a new
// SubtitleCue starts with. Tests therefore find a line again through the id of the cue they kept.
SubtitleCue cueAt(double start, double end, std::string text) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

// Binary mode keeps line ends and non-ASCII bytes exactly as given. Opening truncates an existing
// file, so a second call replaces the content, and the stream closes on return, so the bytes are
// flushed before a test attaches the file.
void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// Turns each pair of hex digits into one byte: "310a" becomes the character 1 and a newline. The
// bound i + 1 < size drops an odd last digit. Keeping the data as hex leaves this source file free
// of bytes that are not valid in its own encoding.
std::string fromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// "1 / 00:00:01,000 --> 00:00:02,500 / 你好，世界。这是第一行字幕。" and
// "2 / 00:00:03,000 --> 00:00:04,000 / 第二行：中文字幕测试", encoded in GBK.
const std::string kGbkSrt = fromHex(
    "310a30303a30303a30312c303030202d2d3e2030303a30303a30322c3530300ac4e3bac3a3accac0bde7a1a3d5e2cac7b5dad2bbd0d0d7d6"
    "c4bba1a30a0a320a30303a30303a30332c303030202d2d3e2030303a30303a30342c3030300ab5dab6fed0d0a3bad6d0cec4d7d6c4bbb2e2"
    "cad40a");

// Counts by undoing, so it uses up the history and leaves the project in its oldest reachable
// state. Call it after the checks on the edited state; a check placed after it sees the state
// before the edits.
int undoSteps(VideoEditProject& p) {
    int n = 0;
    while (p.canUndo()) {
        p.undo();
        ++n;
    }
    return n;
}

// googletest builds a new fixture for each test, so no project is shared between tests. Within a
// test that loops over cases the project is shared, and start() puts the known timeline back for
// each round.
class ProjectSubtitleOperations : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        project = quietProject();
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so tmp goes before project. Waiting here lets
        // background reads and imports end while both the folder and the project still exist.
        waitUntil([&] { return project->pendingWork() == 0 && project->importingCount() == 0; });
    }

    // Two original lines, as the project's state without an undo step.
    void start(bool withTranslation = false) {
        TimelineState s;
        // Both cues are assigned anew on every call, so a test must read first.id and second.id
        // after start(), never keep them from an earlier round.
        first = cueAt(1, 2, "first");
        second = cueAt(3, 4, "second");
        SubtitleDocumentModel doc(std::vector<SubtitleCue>{first, second});
        doc.reindex();
        s.subtitle = doc;
        // Only the first line gets a translation, and the second is marked hidden. This gives a
        // test a companion with cues, a language and a hidden id, plus a layout of its own, so
        // that it can see whether all of it goes or stays.
        if (withTranslation) {
            SubtitleCompanion companion;
            SubtitleDocumentModel translation(std::vector<SubtitleCue>{cueAt(1, 2, "primero")});
            companion.translation = translation;
            companion.targetLanguage = "es";
            companion.hiddenCueIDs.insert(second.id);
            s.subtitleCompanion = companion;
            s.translationLayout = SubtitleLayout(0, 0, 200, 1);
        }
        project->setState(s);
        // With the history emptied, canUndo() is false at the start, and each step a test finds
        // afterwards comes from its own edits.
        project->removeAllUndoActions();
    }

    // Gives a copy, so the result stays valid after later edits. A missing cue yields the marker
    // "<gone>", which lets a table of cases expect a deletion the same way as a text.
    std::string textOf(const platform::Uuid& id) const {
        const SubtitleCue* cue = project->state().subtitleCue(id);
        return cue ? cue->text : "<gone>";
    }

    // Attaches and waits for the file to land (or to be refused).
    void attach(const fs::path& file) {
        bool done = false;
        project->attachSubtitleFile(file, [&](const VideoEditProject::SubtitleAttachment&) { done = true; });
        // ASSERT_TRUE leaves only this helper when the wait fails; the calling test carries on
        // with its next line.
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    std::unique_ptr<VideoEditProject> project;
    SubtitleCue first, second;
    TempFolder tmp;
};

TEST_F(ProjectSubtitleOperations, StartingAnotherLinesDraftCommitsTheFirst) {
    start();
    // Setting through the binding opens a draft that is held beside the timeline. The binding
    // reads the draft back, while the cue in the state keeps its old text until a commit.
    project->subtitleTextBinding(first.id).set("first, typed");
    EXPECT_EQ(textOf(first.id), "first") << "typing does not touch the timeline";
    EXPECT_EQ(project->subtitleTextBinding(first.id).get(), "first, typed");
    project->beginSubtitleDraft(second.id);
    EXPECT_EQ(textOf(first.id), "first, typed");
    ASSERT_TRUE(project->subtitleDraft());
    EXPECT_EQ(project->subtitleDraft()->cueID, second.id);
    // The baseline is the line's text at the moment the draft opens. It belongs to the second line
    // here, as the first draft was committed before the new one began.
    EXPECT_EQ(project->subtitleDraft()->baseline, "second");
    // Typing and the implied commit add up to one step, and opening the second draft adds none.
    EXPECT_EQ(undoSteps(*project), 1);
}

TEST_F(ProjectSubtitleOperations, ADraftTypedBackToTheLinesTextWritesNothing) {
    start();
    auto binding = project->subtitleTextBinding(first.id);
    binding.set("something");
    // The draft now equals the text it started from, so the commit has nothing to write: it
    // returns false, closes the draft and leaves neither a step nor a notice.
    binding.set("first");
    EXPECT_FALSE(project->commitSubtitleDraft());
    EXPECT_FALSE(project->subtitleDraft());
    EXPECT_FALSE(project->canUndo());
    EXPECT_FALSE(project->notice());
}

// A line changed or removed under an open draft keeps the other edit, and the typed text is
// kept where the user can get it back, with a notice that says so.
TEST_F(ProjectSubtitleOperations, TextTypedOverALineChangedMeanwhileIsKeptAndTold) {
    struct Case {
        const char* name;
        std::function<void(VideoEditProject&, const SubtitleCue&)> meanwhile;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"another edit of the text",
         [](VideoEditProject& p, const SubtitleCue& c) {
             p.editSubtitles([&](SubtitleDocumentModel& d, SubtitleCompanion& comp) {
                 SubtitleTrackEditing::setText(c.id, "from the AI", d, comp);
             });
         },
         "from the AI"},
        {"the line deleted",
         [](VideoEditProject& p, const SubtitleCue& c) { p.deleteSubtitleCues({c.id}); }, "<gone>"},
        {"an undo of an earlier edit",
         [](VideoEditProject& p, const SubtitleCue&) { p.undo(); }, "first"},
    };
    for (const Case& c : cases) {
        start();
        // This case needs a step to undo. The text becomes "edited" before the draft opens, so the
        // undo in between puts "first" back under a draft that was started over "edited".
        if (std::string(c.name) == "an undo of an earlier edit") {
            project->editSubtitles([&](SubtitleDocumentModel& d, SubtitleCompanion& comp) {
                SubtitleTrackEditing::setText(first.id, "edited", d, comp);
            });
        }
        // Clears any notice from the round before or from the setup, so the one checked below has
        // to come from this commit.
        project->setNotice(std::nullopt);
        project->subtitleTextBinding(first.id).set("typed by hand");
        c.meanwhile(*project, first);
        // The line no longer has the text the draft started from, or no longer exists, so the
        // commit refuses. The typed text then has to be found in the dropped draft and on the
        // clipboard.
        EXPECT_FALSE(project->commitSubtitleDraft()) << c.name;
        EXPECT_EQ(textOf(first.id), c.expected) << c.name << ": the other edit wins";
        ASSERT_TRUE(project->droppedSubtitleDraft()) << c.name;
        EXPECT_EQ(project->droppedSubtitleDraft()->text, "typed by hand") << c.name;
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "typed by hand") << c.name;
        ASSERT_TRUE(project->notice()) << c.name;
        EXPECT_NE(project->notice()->find("clipboard"), std::string::npos) << c.name;
    }
}

TEST_F(ProjectSubtitleOperations, SavingCommitsTheOpenDraftFirst) {
    start();
    project->subtitleTextBinding(first.id).set("saved text");
    const fs::path file = tmp / "draft.orvik";
    ASSERT_TRUE(project->saveAs(file));
    EXPECT_FALSE(project->subtitleDraft());
    EXPECT_EQ(textOf(first.id), "saved text");
    std::ifstream in(file);
    // The extra parentheses around the first iterator make this a variable; without them the line
    // would declare a function.
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("saved text"), std::string::npos);
}

TEST_F(ProjectSubtitleOperations, LineEditsAreOneStepEachAndRefusalsNone) {
    start();
    struct Case {
        const char* name;
        std::function<void()> edit;
        bool changes;
    };
    // The lambdas reach first and second through the fixture, not through copies, so each one uses
    // the ids that start() assigned just before it runs.
    const std::vector<Case> cases = {
        {"retime", [&] { project->setSubtitleCueTime(first.id, 1.5, 2.5); }, true},
        {"split", [&] { project->splitSubtitleCue(first.id, 1.5); }, true},
        {"merge", [&] { project->mergeSubtitleCues({first.id, second.id}); }, true},
        {"delete", [&] { project->deleteSubtitleCues({second.id}); }, true},
        {"split outside the cue", [&] { project->splitSubtitleCue(first.id, 5); }, false},
        {"merge of one cue", [&] { project->mergeSubtitleCues({first.id}); }, false},
        {"an id no cue has", [&] { project->setSubtitleCueTime(platform::Uuid::random(), 0, 1); }, false},
        {"a retime that ends before it starts", [&] { project->setSubtitleCueTime(first.id, 2, 2); }, false},
        {"a retime to no number", [&] { project->setSubtitleCueTime(first.id, std::nan(""), 2); }, false},
        {"delete of nothing", [&] { project->deleteSubtitleCues({}); }, false},
    };
    for (const Case& c : cases) {
        start();
        // A full copy of the state, so a refusal is checked against everything in the timeline,
        // and an undo must restore all of it, not only the cue that was edited.
        const TimelineState before = project->state();
        c.edit();
        EXPECT_EQ(project->canUndo(), c.changes) << c.name;
        EXPECT_EQ(project->state() != before, c.changes) << c.name;
        if (c.changes) {
            EXPECT_EQ(project->undoActionName(), "Edit Timeline") << c.name;
            project->undo();
            EXPECT_EQ(project->state(), before) << c.name;
        }
    }
    start();
    // Splitting the cue from 1 to 2 at 1.5 gives three cues: "first", an empty one starting at
    // 1.5, and the untouched "second".
    project->splitSubtitleCue(first.id, 1.5);
    // A reference into the project's state, good only until the next change. It is last used
    // before setState(none) below.
    const auto& cues = project->state().subtitle->cues;
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].text, "first");
    EXPECT_EQ(cues[1].text, "") << "the second part starts empty";
    EXPECT_DOUBLE_EQ(cues[1].start, 1.5);

    // A timeline without a subtitle document: the old ids must be ignored, and the edits must not
    // create a document to hold them.
    TimelineState none;
    project->setState(none);
    project->removeAllUndoActions();
    project->deleteSubtitleCues({first.id});
    project->setSubtitleCueTime(first.id, 0, 1);
    EXPECT_FALSE(project->canUndo()) << "no document, no edit";
    EXPECT_FALSE(project->state().subtitle);
}

TEST_F(ProjectSubtitleOperations, AnSrtInGbkAttachesOffTheMainThreadAndReplacesATranslation) {
    start(true);
    const TimelineState withTranslation = project->state();
    // The upper-case extension checks that the format is chosen regardless of case, and the GBK
    // content that the text is decoded from an encoding other than UTF-8.
    const fs::path file = tmp / "CHINESE.SRT";
    writeBytes(file, kGbkSrt);
    bool done = false;
    project->attachSubtitleFile(file, [&](const VideoEditProject::SubtitleAttachment&) { done = true; });
    // Checked straight after the call: the attachment returns at once, with the import counted but
    // the timeline untouched. The change comes only while waitUntil runs.
    EXPECT_EQ(project->state(), withTranslation) << "nothing lands before the file was read";
    EXPECT_EQ(project->importingCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(project->importingCount(), 0);

    const TimelineState& s = project->state();
    ASSERT_TRUE(s.subtitle);
    EXPECT_EQ(s.subtitle->format, SubtitleFormat::srt) << "the extension is read in lower case";
    ASSERT_EQ(s.subtitle->cues.size(), 2u);
    EXPECT_EQ(s.subtitle->cues[0].text, "你好，世界。这是第一行字幕。");
    EXPECT_EQ(s.subtitle->cues[1].text, "第二行：中文字幕测试");
    EXPECT_EQ(s.subtitleURL, FileURL::fromPath(file));
    EXPECT_FALSE(s.subtitleCompanion) << "the translation, its links and the hidden cues go";
    EXPECT_FALSE(s.translationLayout);
    // Replacing the track resets the translation's layout but keeps where the original's box was
    // placed.
    EXPECT_EQ(s.subtitleLayout, withTranslation.subtitleLayout);

    // A translation of the new track, then the file again: the translation goes, one undo
    // brings it back.
    project->mutate([](TimelineState& st) { st.addSubtitleLine(1, 1, SubtitleTrack::translation); });
    const TimelineState translated = project->state();
    ASSERT_TRUE(translated.showsTranslation());
    attach(file);
    EXPECT_FALSE(project->state().subtitleCompanion);
    project->undo();
    EXPECT_EQ(project->state(), translated);
}

TEST_F(ProjectSubtitleOperations, FilesThatCannotBeSubtitlesAreToldAndChangeNothing) {
    const fs::path tooLarge = tmp / "movie.srt";
    {
        std::ofstream out(tooLarge, std::ios::binary);
        // Seeking to the limit and writing one byte makes a file of exactly the limit plus one
        // byte, the smallest that is too large, without writing all the bytes before it.
        out.seekp(static_cast<std::streamoff>(MediaImportRules::kMaxSubtitleFileBytes));
        out.put('x');
    }
    const fs::path undecodable = tmp / "broken.srt";
    writeBytes(undecodable, "\xEF\xBB\xBF\xFF\xFE\xFD");
    const fs::path pipe = tmp / "pipe.srt";
    // A named pipe with no writer: a plain blocking open for reading would wait forever. The case
    // passes only if the file is refused and the completion still runs.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        fs::path file;
        std::string notice;
    };
    // Each notice differs from the others, so one left over from the previous round cannot satisfy
    // the next. The match is exact, down to the curly quotation marks.
    const std::vector<Case> cases = {
        {tooLarge, "movie.srt is too large to be a subtitle file."},
        {undecodable,
         "The file couldn’t be opened because the text encoding of its contents can’t be determined."},
        {pipe, "The file “pipe.srt” couldn’t be opened."},
        {tmp / "missing.srt", "The file “missing.srt” couldn’t be opened."},
    };
    for (const Case& c : cases) {
        start();
        const TimelineState before = project->state();
        attach(c.file);
        EXPECT_EQ(project->notice(), c.notice) << c.file;
        EXPECT_EQ(project->state(), before) << c.file;
        EXPECT_FALSE(project->canUndo()) << c.file;
    }
}

// The same file attached again after it broke: the completion says it did not land, although
// the track still names that file (its old lines stay).
TEST_F(ProjectSubtitleOperations, AReattachedFileThatNoLongerReadsIsReportedAsNotAttached) {
    start();
    const fs::path file = tmp / "lines.srt";
    writeBytes(file, "1\n00:00:00,500 --> 00:00:01,500\nHello\n");
    // One entry per completion: the length tells when each attachment has finished, and the values
    // tell which of them landed.
    std::vector<bool> outcomes;
    project->attachSubtitleFile(file, [&](const VideoEditProject::SubtitleAttachment& a) { outcomes.push_back(a.attached); });
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 1; }));
    const TimelineState attached = project->state();
    writeBytes(file, "\xEF\xBB\xBF\xFF\xFE\xFD");
    project->attachSubtitleFile(file, [&](const VideoEditProject::SubtitleAttachment& a) { outcomes.push_back(a.attached); });
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));
    // The whole state is compared, so the lines and the file's URL from the first attachment must
    // both survive the failed one.
    EXPECT_EQ(project->state(), attached);
}

// add_clips attaches its subtitle file and places its clips from the completion: one undo takes
// both back, and a completion that commits nothing leaves the attachment a step of its own.
TEST_F(ProjectSubtitleOperations, WhatTheCompletionCommitsJoinsTheAttachmentsStep) {
    const fs::path file = tmp / "lines.srt";
    writeBytes(file, "1\n00:00:00,500 --> 00:00:01,500\nHello\n");
    for (const bool placesClip : {true, false}) {
        SCOPED_TRACE(placesClip);
        start();
        const TimelineState before = project->state();
        bool done = false;
        project->attachSubtitleFile(file, [&](const VideoEditProject::SubtitleAttachment& attachment) {
            // A failure here returns from the lambda only. Then done stays false, and the wait
            // below fails the test as well.
            ASSERT_TRUE(attachment.attached);
            if (placesClip)
                project->mutate([](TimelineState& s) {
                    // This runs inside the completion, where the attachment's step can still take
                    // in another change. Together with the attachment it must form a single step.
                    EditClip clip;
                    clip.sourceURL = "/m/a.mp4";
                    clip.sourceDuration = 3;
                    s.mainClips.push_back(clip);
                });
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(project->state().subtitleURL, FileURL::fromPath(file));
        EXPECT_EQ(project->state().mainClips.size(), before.mainClips.size() + (placesClip ? 1u : 0u));
        // One undo has to restore the starting state in both rounds, with and without the clip,
        // and nothing may be left to undo after it.
        project->undo();
        EXPECT_EQ(project->state(), before);
        EXPECT_FALSE(project->canUndo());
    }
}

TEST_F(ProjectSubtitleOperations, AFileOfAnyOtherExtensionIsReadAsPlainText) {
    const fs::path file = tmp / "lines.md";
    writeBytes(file, "first line\n\nsecond line\n");
    // start() is not called, so this also covers attaching to a project whose timeline was never
    // given subtitles by the test.
    attach(file);
    ASSERT_TRUE(project->state().subtitle);
    EXPECT_EQ(project->state().subtitle->format, SubtitleFormat::text);
    EXPECT_FALSE(project->state().subtitle->cues.empty());
}

TEST_F(ProjectSubtitleOperations, AFileReadForAnEarlierDocumentLandsNothing) {
    start();
    const TimelineState before = project->state();
    const fs::path file = tmp / "late.srt";
    writeBytes(file, kGbkSrt);
    bool done = false;
    project->attachSubtitleFile(file, [&](const VideoEditProject::SubtitleAttachment&) { done = true; });
    // The new generation begins while the read is still under way. The completion is called all
    // the same, so a caller waiting for it is not left hanging, but the lines read must not reach
    // the timeline.
    project->startNewDocumentGeneration();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(project->state(), before);
}

TEST_F(ProjectSubtitleOperations, ADragOfTheBoxIsOneStep) {
    start(true);
    const TimelineState before = project->state();
    // The third value runs 110, 120, 130, 140, 150. Each call gives the full layout, not a
    // difference, so the box ends at the last value.
    for (int step = 1; step <= 5; ++step)
        project->liveSetSubtitleLayout(SubtitleLayout(0, 0, 100 + step * 10, 1), false, SubtitleLayout(0, 0, 200, 1));
    EXPECT_EQ(project->state().subtitleLayout, SubtitleLayout(0, 0, 150, 1)) << "steps do not accumulate";
    EXPECT_EQ(project->state().translationLayout, SubtitleLayout(0, 0, 200, 1));
    // Ending the live edit closes the drag; the five calls before it then count as one step.
    project->endLiveEdit(false);
    EXPECT_EQ(undoSteps(*project), 1);
    // This holds because undoSteps() on the line above has already undone the drag.
    EXPECT_EQ(project->state(), before);

    // With the flag true the first layout goes to the translation, and the last argument stands
    // for the other track. Passing no layout there must leave the original's box as it was.
    project->liveSetSubtitleLayout(SubtitleLayout(0, 0, 300, 1), true, std::nullopt);
    EXPECT_EQ(project->state().translationLayout, SubtitleLayout(0, 0, 300, 1));
    EXPECT_EQ(project->state().subtitleLayout, before.subtitleLayout) << "no other layout given: left alone";
    project->endLiveEdit(false);
}

TEST_F(ProjectSubtitleOperations, UsingTheBurnInStyleDropsTheProjectsOwn) {
    start();
    project->useBurnInSubtitleStyle();
    EXPECT_FALSE(project->canUndo()) << "no style of its own: nothing to do";
    project->mutate([](TimelineState& s) { s.projectSubtitleStyle = BurnInStyle::defaultStyle(); }, false);
    // Removes the setup from the history, so the action name and the undo checked below can only
    // belong to useBurnInSubtitleStyle().
    project->removeAllUndoActions();
    project->useBurnInSubtitleStyle();
    EXPECT_FALSE(project->state().projectSubtitleStyle);
    EXPECT_EQ(project->undoActionName(), "Edit Timeline");
    project->undo();
    EXPECT_TRUE(project->state().projectSubtitleStyle);
}

TEST_F(ProjectSubtitleOperations, SelectingCuesFromTheTimeline) {
    start();
    // A random id with no shape behind it is enough, since only the selection's sets of ids are
    // checked.
    const platform::Uuid shape = platform::Uuid::random();
    project->selectShapes({shape});
    project->selectSubtitleCue(first.id, false);
    EXPECT_EQ(project->selection().subtitleCueIDs, (std::set<platform::Uuid>{first.id}));
    EXPECT_TRUE(project->selection().shapeIDs.empty()) << "a cue alone replaces other selections";
    // With true the call toggles one cue within the selection: here it adds the second, and the
    // next call takes the first out again.
    project->selectSubtitleCue(second.id, true);
    EXPECT_EQ(project->selection().subtitleCueIDs, (std::set<platform::Uuid>{first.id, second.id}));
    project->selectSubtitleCue(first.id, true);
    EXPECT_EQ(project->selection().subtitleCueIDs, (std::set<platform::Uuid>{second.id}));

    EditSelection mixed;
    mixed.shapeIDs = {shape};
    mixed.subtitleCueIDs = {second.id};
    project->setSelection(mixed);
    // Toggling off the last selected cue empties the set of cues but must not clear the shapes,
    // unlike a call with false, which replaces the selection.
    project->selectSubtitleCue(second.id, true);
    EXPECT_TRUE(project->selection().subtitleCueIDs.empty());
    EXPECT_EQ(project->selection().shapeIDs, (std::set<platform::Uuid>{shape})) << "the other selections stay";
}

}  // namespace
