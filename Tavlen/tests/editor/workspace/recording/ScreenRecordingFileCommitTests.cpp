// The commit of a finished recording on a real folder: which names the files get, and what the
// manifest file says (read by jq) right before each move and at the end.
#include "Tavlen/editor/workspace/recording/ScreenRecordingFileCommit.h"
#include "Tavlen/tests/editor/workspace/recording/RecordingTestSupport.h"
#include "core/recording/ScreenRecordingError.h"
#include "platform/system/AtomicFile.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using namespace recordingtest;
using Replacement = ScreenRecordingFileCommit::Replacement;

// The real file manager, with jq's reading of the manifest file taken at every move.
class WatchedFileManager : public ScreenRecordingFileManager {
public:
    // One entry per move or replace. The manifest fields are read from disk before the operation
    // runs, so an entry shows what a crash at that point would leave behind.
    struct Sight {
        std::string operation;  // "move" or "replace"
        std::string target;
        std::string stage;      // as the manifest file says at that moment
        std::string mainFinalPath;
        // Empty when the manifest names no microphone path, because the jq filter turns a missing
        // or null value into an empty string. "?" means jq gave no value at all.
        std::string micFinalPath;
    };
    explicit WatchedFileManager(std::string manifestFile) : manifestFile_(std::move(manifestFile)) {}

    // In call order, so the movie comes before the microphone. Tests that loop over rows clear it
    // for each row.
    std::vector<Sight> sights;
    // Compared as an exact string, and only in moveItem; replaceItem ignores it.
    std::optional<std::string> failMoveTo;  // a move to this path fails

    void moveItem(const std::string& from, const std::string& to) override {
        // Looking comes before the injected failure, so a move that fails is still recorded.
        look("move", to);
        // Thrown before the real move is called, so both the source and the target stay as they
        // were.
        if (failMoveTo && *failMoveTo == to) throw platform::FileError("disk unplugged");
        ScreenRecordingFileManager::moveItem(from, to);
    }
    void replaceItem(const std::string& existing, const std::string& with) override {
        // The target recorded is the file being overwritten, so for both operations it is the
        // final name and not the temporary one.
        look("replace", existing);
        ScreenRecordingFileManager::replaceItem(existing, with);
    }

private:
    void look(const std::string& operation, const std::string& target) {
        sights.push_back({operation, target, jqField(manifestFile_, ".stage").value_or("?"),
                          jqField(manifestFile_, ".mainFinalPath").value_or("?"),
                          jqField(manifestFile_, ".micFinalPath // \"\"").value_or("?")});
    }
    std::string manifestFile_;
};

class FileCommit : public ::testing::Test {
protected:
    ScratchFolder folder;
    // The manifest lives apart from the recordings. The table tests swap the path of the output
    // folder, and the store and the manager keep pointing at the same manifest file.
    ScratchFolder support;
    // The order of these members matters: the store needs the path of the support folder, and the
    // manager below needs the file name from the store.
    ScreenRecordingManifestStore store{support.path.string()};
    WatchedFileManager manager{store.fileURL()};
    // The stage of each manifest passed to the commit's callback, in order. It is not cleared
    // between commits.
    std::vector<std::string> handedBack;

    // A finished recording with its temporary files in place and its manifest persisted.
    std::pair<ScreenRecordingRequest, ScreenRecordingManifest> finished(bool microphone, bool withMicFile = true) {
        // The temporary paths come from the request, so a file already at Demo.mov is not touched
        // here. With withMicFile false, the request still asks for a microphone but its temporary
        // file is absent.
        auto r = request(folder.at("Demo.mov"), microphone);
        writeFile(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::main), "movie");
        if (microphone && withMicFile) writeFile(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone), "mic");
        auto m = manifestFor(r);
        // Gives the commit a manifest on disk to start from. Its stage is "writing", which the
        // tests of early failures expect to find unchanged.
        store.persist(m);
        return {r, m};
    }
    // includesMicrophone is separate from the request's own microphone setting: a recording can
    // have a microphone file that is not to be kept.
    ScreenRecordingFileCommit::Committed commit(const ScreenRecordingRequest& r, const ScreenRecordingManifest& m,
                                                bool includesMicrophone, Replacement replacement) {
        ScreenRecordingFileCommit c{store, &manager};
        return c.commit(r, m, includesMicrophone, replacement,
                        [&](const ScreenRecordingManifest& persisted) { handedBack.push_back(std::string(
                            ScreenRecordingManifest::rawValue(persisted.stage))); });
    }
    std::string stageOnDisk() { return jqField(store.fileURL(), ".stage").value_or("?"); }
};

TEST_F(FileCommit, AFreeOutputTakesBothFilesThroughEveryStage) {
    ORVIK_REQUIRE_JQ();
    auto [r, m] = finished(true);
    const auto done = commit(r, m, true, {});
    EXPECT_EQ(done.mainURL, folder.at("Demo.mov"));
    EXPECT_EQ(done.microphoneURL, folder.at("Demo-Mic.m4a"));
    EXPECT_EQ(readFile(folder.at("Demo.mov")), "movie");
    EXPECT_EQ(readFile(folder.at("Demo-Mic.m4a")), "mic");
    // The temporary name is gone, so the movie was moved and not copied.
    EXPECT_FALSE(exists(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::main)));

    // Fatal on a wrong count, because the lines below index into the list.
    ASSERT_EQ(manager.sights.size(), 2u);
    // Each move was announced in the file before it happened.
    EXPECT_EQ(manager.sights[0].stage, "committingMain");
    EXPECT_EQ(manager.sights[0].mainFinalPath, folder.at("Demo.mov"));
    EXPECT_EQ(manager.sights[1].stage, "committingMicrophone");
    EXPECT_EQ(manager.sights[1].micFinalPath, folder.at("Demo-Mic.m4a"));
    EXPECT_EQ(stageOnDisk(), "allCommitted");
    // Two moves give four saved stages: one before and one after each move. After the microphone's
    // move the stage goes straight to "allCommitted".
    EXPECT_EQ(handedBack, (std::vector<std::string>{"committingMain", "mainCommitted", "committingMicrophone",
                                                    "allCommitted"}));
    // The coordinator's copy is the file's (the start time is saved to the microsecond).
    const auto onDisk = store.load();
    ASSERT_TRUE(onDisk);
    auto copy = done.manifest;
    copy.startedAt = onDisk->startedAt;
    // With the start time set equal, this compares the remaining fields of the returned manifest
    // with the saved one.
    EXPECT_EQ(copy, *onDisk);
}

// What happens at a taken output, by the session's permission and the file found there.
TEST_F(FileCommit, ATakenOutputIsReplacedOnlyWhenItIsTheFileTheUserAgreedTo) {
    ORVIK_REQUIRE_JQ();
    // Each case differs from the agreed one in a single respect, so a wrong replacement points at
    // the condition that was not checked.
    enum class Found { agreedFile, fileChangedSinceStart, noAgreement, notAllowed };
    struct Row {
        const char* name;
        Found found;
        bool replaces;
    };
    const std::vector<Row> rows{
        {"the agreed file, still the same", Found::agreedFile, true},
        {"the agreed name now holds another file", Found::fileChangedSinceStart, false},
        {"permission, but no file was agreed at start", Found::noAgreement, false},
        {"a session that may not replace", Found::notAllowed, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchFolder rowFolder;
        // Each row works in an empty folder while the fixture's helpers go on using the same
        // member. The swap at the end of the loop gives both objects their own paths back.
        folder.path.swap(rowFolder.path);
        manager.sights.clear();
        writeFile(folder.at("Demo.mov"), "the user's old take");
        // The identity is taken now, as at the start of a session, before the file may be
        // exchanged below. In the notAllowed case the identity matches, so only the flag stands in
        // the way; in the noAgreement case the flag is set and the identity is missing.
        Replacement replacement{row.found != Found::notAllowed,
                                row.found == Found::noAgreement ? std::nullopt : manager.identity(folder.at("Demo.mov"))};
        if (row.found == Found::fileChangedSinceStart) {
            // Another program put a new file under the name while the recording ran.
            fs::remove(folder.at("Demo.mov"));
            // Removing the old file first makes this a new file under the same name, not the
            // agreed file with new contents.
            writeFile(folder.at("Demo.mov"), "someone else's newer file");
        }
        // Read after the possible exchange, so a row that must not replace is compared with
        // whichever file is there when the commit begins.
        const std::string before = readFile(folder.at("Demo.mov"));
        auto [r, m] = finished(true);
        const auto done = commit(r, m, true, replacement);
        // One operation for the movie and one for the microphone, whether the movie is moved or
        // replaces a file.
        ASSERT_EQ(manager.sights.size(), 2u);
        if (row.replaces) {
            EXPECT_EQ(done.mainURL, folder.at("Demo.mov"));
            EXPECT_EQ(manager.sights[0].operation, "replace");
            EXPECT_EQ(readFile(folder.at("Demo.mov")), "movie");
            EXPECT_EQ(manager.sights[0].mainFinalPath, folder.at("Demo.mov"));
        } else {
            // Numbering starts at 2: the taken Demo.mov counts as the first.
            EXPECT_EQ(done.mainURL, folder.at("Demo 2.mov"));
            EXPECT_EQ(manager.sights[0].operation, "move");
            // The free name is in the file before anything moves.
            EXPECT_EQ(manager.sights[0].stage, "committingMain");
            EXPECT_EQ(manager.sights[0].mainFinalPath, folder.at("Demo 2.mov"));
            EXPECT_EQ(readFile(folder.at("Demo.mov")), before);
            EXPECT_EQ(readFile(folder.at("Demo 2.mov")), "movie");
        }
        // The microphone file is named after the requested movie, whatever name the movie got.
        EXPECT_EQ(done.microphoneURL, folder.at("Demo-Mic.m4a"));
        EXPECT_EQ(stageOnDisk(), "allCommitted");
        folder.path.swap(rowFolder.path);
    }
}

TEST_F(FileCommit, AnExistingMicrophoneFileIsNeverReplaced) {
    ORVIK_REQUIRE_JQ();
    writeFile(folder.at("Demo-Mic.m4a"), "old narration");
    auto [r, m] = finished(true);
    // Permission to replace is given, yet it covers the movie only. Demo.mov is free here, so the
    // numbered name can only come from the microphone file.
    const auto done = commit(r, m, true, {true, std::nullopt});
    EXPECT_EQ(done.microphoneURL, folder.at("Demo-Mic 2.m4a"));
    EXPECT_EQ(readFile(folder.at("Demo-Mic.m4a")), "old narration");
    EXPECT_EQ(jqField(store.fileURL(), ".micFinalPath"), folder.at("Demo-Mic 2.m4a"));
}

// The microphone file's name comes from the requested movie, not from the free name the movie
// lands at, and an existing microphone file is never replaced: folders as a user leaves them.
TEST_F(FileCommit, TheMicrophoneIsNamedAfterTheRequestedMovieAndNeverReplacesAFile) {
    ORVIK_REQUIRE_JQ();
    struct Row {
        const char* name;
        std::vector<std::string> present;  // files already in the folder
        // One row sets this with no Demo.mov present; the movie is then expected under its plain
        // name.
        bool replaces;                     // the session may replace Demo.mov, agreed at start
        std::optional<std::string> microphoneOverride;  // none: the default file, as set at start
        bool withoutOverride;                           // the request names no microphone file at all
        // The expected names, relative to the row's folder.
        std::string movie;
        std::string microphone;
    };
    // The movie and the microphone look for a free number separately. With only Demo.mov taken,
    // the movie becomes "Demo 2.mov" and the microphone stays "Demo-Mic.m4a"; they both reach 3
    // only where the plain name and number 2 are taken for each. The row with "Demo 2-Mic.m4a"
    // would collide if the microphone were named after the movie's free name.
    const std::vector<Row> rows{
        {"Demo.mov taken", {"Demo.mov"}, false, std::nullopt, false, "Demo 2.mov", "Demo-Mic.m4a"},
        {"Demo.mov taken, no microphone file named", {"Demo.mov"}, false, std::nullopt, true, "Demo 2.mov",
         "Demo-Mic.m4a"},
        {"Demo.mov and Demo-Mic.m4a taken", {"Demo.mov", "Demo-Mic.m4a"}, false, std::nullopt, false, "Demo 2.mov",
         "Demo-Mic 2.m4a"},
        {"Demo.mov and Demo-Mic.m4a taken, no microphone file named", {"Demo.mov", "Demo-Mic.m4a"}, false,
         std::nullopt, true, "Demo 2.mov", "Demo-Mic 2.m4a"},
        {"Demo.mov and Demo-Mic.m4a taken, Demo.mov replaced", {"Demo.mov", "Demo-Mic.m4a"}, true, std::nullopt,
         false, "Demo.mov", "Demo-Mic 2.m4a"},
        {"Demo-Mic.m4a taken, Demo.mov free", {"Demo-Mic.m4a"}, true, std::nullopt, false, "Demo.mov",
         "Demo-Mic 2.m4a"},
        {"Demo.mov, Demo 2.mov and two microphone files taken",
         {"Demo.mov", "Demo 2.mov", "Demo-Mic.m4a", "Demo-Mic 2.m4a"}, false, std::nullopt, false, "Demo 3.mov",
         "Demo-Mic 3.m4a"},
        {"a file named like the free movie's microphone", {"Demo.mov", "Demo 2-Mic.m4a"}, false, std::nullopt, false,
         "Demo 2.mov", "Demo-Mic.m4a"},
        {"a microphone file chosen elsewhere", {"Demo.mov"}, false, "Narration.m4a", false, "Demo 2.mov",
         "Narration.m4a"},
        {"a chosen microphone file that is taken", {"Demo.mov", "Narration.m4a"}, false, "Narration.m4a", false,
         "Demo 2.mov", "Narration 2.m4a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchFolder rowFolder;
        folder.path.swap(rowFolder.path);
        manager.sights.clear();
        // Each file holds its own name, so a file overwritten or exchanged with another shows up
        // in the checks below.
        for (const auto& name : row.present) writeFile(folder.at(name), "the user's " + name);
        auto r = request(folder.at("Demo.mov"), true);
        if (row.microphoneOverride) r.microphoneOutputOverride = folder.at(*row.microphoneOverride);
        if (row.withoutOverride) r.microphoneOutputOverride.reset();
        writeFile(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::main), "movie");
        writeFile(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone), "mic");
        // Built after the override is changed, so that the manifest and the request agree. This is
        // why the row does not use finished(), which builds both in one step.
        const auto m = manifestFor(r);
        store.persist(m);
        Replacement replacement{row.replaces, row.replaces ? manager.identity(folder.at("Demo.mov")) : std::nullopt};

        const auto done = commit(r, m, true, replacement);
        EXPECT_EQ(done.mainURL, folder.at(row.movie));
        EXPECT_EQ(done.microphoneURL, folder.at(row.microphone));
        EXPECT_EQ(readFile(folder.at(row.movie)), "movie");
        EXPECT_EQ(readFile(folder.at(row.microphone)), "mic");
        for (const auto& name : row.present) {
            // A replaced Demo.mov is the one existing file whose contents may change; its new
            // contents are checked above.
            if (!(row.replaces && name == "Demo.mov")) {
                EXPECT_EQ(readFile(folder.at(name)), "the user's " + name);
            }
        }
        // The microphone's final name is in the manifest file before it moves, and at the end.
        ASSERT_EQ(manager.sights.size(), 2u);
        EXPECT_EQ(manager.sights[1].stage, "committingMicrophone");
        EXPECT_EQ(manager.sights[1].micFinalPath, folder.at(row.microphone));
        EXPECT_EQ(jqField(store.fileURL(), ".micFinalPath"), folder.at(row.microphone));
        EXPECT_EQ(jqField(store.fileURL(), ".mainFinalPath"), folder.at(row.movie));
        EXPECT_EQ(stageOnDisk(), "allCommitted");
        EXPECT_FALSE(exists(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone)));
        folder.path.swap(rowFolder.path);
    }
}

TEST_F(FileCommit, TheMicrophoneEndsAtMainCommittedWhenItIsNotKept) {
    ORVIK_REQUIRE_JQ();
    // microphone is what the request asks for, withMicFile whether the temporary file was written,
    // and includes what the commit is told to keep. Any one of them being false leaves the movie
    // alone.
    struct Row {
        const char* name;
        bool microphone;
        bool withMicFile;
        bool includes;
    };
    for (const Row& row : std::vector<Row>{{"dropped by the checks", true, true, false},
                                           {"its temporary file is gone", true, false, true},
                                           {"no microphone recorded", false, false, true}}) {
        SCOPED_TRACE(row.name);
        ScratchFolder rowFolder;
        folder.path.swap(rowFolder.path);
        manager.sights.clear();
        auto [r, m] = finished(row.microphone, row.withMicFile);
        const auto done = commit(r, m, row.includes, {});
        EXPECT_FALSE(done.microphoneURL.has_value());
        // Only the movie is moved, and "mainCommitted" is then the final stage.
        EXPECT_EQ(manager.sights.size(), 1u);
        EXPECT_EQ(stageOnDisk(), "mainCommitted");
        EXPECT_FALSE(exists(folder.at("Demo-Mic.m4a")));
        // In the first row the temporary file was written, so its absence shows that the commit
        // deleted the dropped sound. In the second it was never there.
        if (row.microphone) {
            EXPECT_FALSE(exists(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone)));
        }
        folder.path.swap(rowFolder.path);
    }
}

TEST_F(FileCommit, AMissingMovieFailsBeforeAnythingIsWritten) {
    ORVIK_REQUIRE_JQ();
    auto [r, m] = finished(true);
    fs::remove(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::main));
    try {
        // The movie is looked for before the first stage is saved, so the manifest stays at
        // "writing", the callback is not called and the microphone's temporary file is kept.
        commit(r, m, true, {});
        FAIL() << "committed a recording without its movie";
    } catch (const ScreenRecordingFailure& failure) {
        EXPECT_EQ(failure.error().kind(), ScreenRecordingError::Kind::writerFailed);
        EXPECT_EQ(failure.error().carriedMessage(), "The recording file disappeared before it could be saved.");
    }
    EXPECT_EQ(stageOnDisk(), "writing");
    EXPECT_TRUE(handedBack.empty());
    EXPECT_TRUE(exists(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone)));
}

TEST_F(FileCommit, WithEveryNumberedNameTakenTheRecordingStaysUnderItsTemporaryName) {
    ORVIK_REQUIRE_JQ();
    writeFile(folder.at("Demo.mov"), "0");
    // Demo.mov and the 998 numbered files fill every name up to 999. "Demo 1000.mov" is free, yet
    // the commit is expected to give up and not try it.
    for (int n = 2; n <= 999; ++n) writeFile(folder.at("Demo " + std::to_string(n) + ".mov"), "n");
    auto [r, m] = finished(true);
    try {
        commit(r, m, true, {false, std::nullopt});
        FAIL() << "found a name where none is free";
    } catch (const ScreenRecordingFailure& failure) {
        EXPECT_EQ(failure.error().kind(), ScreenRecordingError::Kind::writerFailed);
        // Only the quoted file name is required, so the rest of the message may be reworded.
        EXPECT_NE(failure.error().carriedMessage().find("“Demo.mov”"), std::string::npos)
            << failure.error().carriedMessage();
    }
    EXPECT_TRUE(manager.sights.empty());
    EXPECT_EQ(readFile(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::main)), "movie");
    EXPECT_EQ(readFile(folder.at("Demo.mov")), "0");
    EXPECT_EQ(readFile(folder.at("Demo 999.mov")), "n");
    EXPECT_EQ(stageOnDisk(), "writing");
    // No free name was found, so the manifest still holds the path that was requested.
    EXPECT_EQ(jqField(store.fileURL(), ".mainFinalPath"), folder.at("Demo.mov"));
}

TEST_F(FileCommit, AFailedMoveLeavesTheAnnouncedStageAndTheTemporaryFile) {
    ORVIK_REQUIRE_JQ();
    auto [r, m] = finished(true);
    manager.failMoveTo = folder.at("Demo.mov");
    // The file error reaches the caller as it is, not wrapped in a ScreenRecordingFailure.
    EXPECT_THROW(commit(r, m, true, {}), platform::FileError);
    EXPECT_EQ(stageOnDisk(), "committingMain");
    // "mainCommitted" is saved only after the move succeeds. A manifest left at "committingMain"
    // therefore means that the movie may still be under its temporary name.
    EXPECT_EQ(handedBack, std::vector<std::string>{"committingMain"});
    EXPECT_TRUE(exists(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::main)));
}

TEST_F(FileCommit, AFailedMicrophoneMoveLeavesTheMovieCommitted) {
    ORVIK_REQUIRE_JQ();
    auto [r, m] = finished(true);
    // The movie's move goes to another path and succeeds; only the second move fails.
    manager.failMoveTo = folder.at("Demo-Mic.m4a");
    EXPECT_THROW(commit(r, m, true, {}), platform::FileError);
    EXPECT_EQ(stageOnDisk(), "committingMicrophone");
    // The movie is not moved back when the microphone fails, and the sound stays under its
    // temporary name.
    EXPECT_EQ(readFile(folder.at("Demo.mov")), "movie");
    EXPECT_TRUE(exists(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone)));
}

// The standard move refuses a name that was taken after it was chosen.
TEST_F(FileCommit, TheStandardMoveNeverOverwrites) {
    writeFile(folder.at("a"), "a");
    writeFile(folder.at("b"), "b");
    // Uses the shared standard manager directly, without the watching one, so neither a manifest
    // nor jq is needed here.
    EXPECT_THROW(ScreenRecordingFileManager::standard().moveItem(folder.at("a"), folder.at("b")), platform::FileError);
    EXPECT_EQ(readFile(folder.at("b")), "b");
    // A refused move also leaves the source in place, so neither file is lost.
    EXPECT_EQ(readFile(folder.at("a")), "a");
}

}  // namespace
}  // namespace tavlen
