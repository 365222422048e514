// Files arriving at the Burn In tool: videos queued once, subtitle files paired by name with
// the jobs that lack lines and read off the main thread, a lone file opened on its own, and
// files that find no place named instead of dropped.
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/burnin/BurnInIntake.h"
#include "Tavlen/tools/burnin/StandaloneSubtitleStore.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/Uuid.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace fs = std::filesystem;
using namespace tavlen;
using Status = EncodeItem::Status;

namespace {

// Feeds files to a burn-in intake joined to an encode queue and a stand-alone subtitle store, then
// checks which of them ended up with each subtitle file. Bench holds the three together and counts
// the intake's two callbacks. A call to addFiles or chooseSubtitle starts the work, and settle
// runs the event loop until neither intake nor store is busy, so paired or opened subtitles must
// be read after it. Videos are just paths that were never written, while subtitle files are real
// and get parsed.
const char* kCues = "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n00:00:02,500 --> 00:00:03,000\nAgain\n\n";

// Checks the condition before each turn of the event loop, so one that already holds returns true
// at once. It runs events instead of sleeping so that timers and results queued for this thread
// can arrive. After ms milliseconds without success it returns false.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct Bench {
    fs::path folder = tavlen::testing::caseFolder("orvik-intake");
    EncodeQueue queue{"_sub", true, std::nullopt};
    StandaloneSubtitleStore store;
    int cueResets = 0, frameRequests = 0;
    // Declared last because it is built from the queue and the store and its callbacks write to
    // the counters: those must be constructed before it and destroyed after it.
    BurnInIntake intake{queue, store, {[this] { ++cueResets; }, [this] { ++frameRequests; }}};

    Bench() {
        fs::create_directories(folder);
        // No ffmpeg: probes fail later, after every decision of the intake was taken.
        queue.setRuntimeLookup([] { return std::nullopt; });
    }
    // Writes the file when it is not there yet and otherwise leaves it alone, so a second call
    // with the same name returns the earlier content and ignores text.
    fs::path file(const std::string& name, const char* text = kCues) {
        const fs::path p = folder / name;
        if (!fs::exists(p)) std::ofstream(p) << text;
        return p;
    }
    // A job that is already in the list, in `status`, with lines or without.
    void existing(const std::string& video, Status status, bool withLines = false) {
        EncodeItem item;
        item.inputURL = folder / video;
        item.outputURL = folder / ("out-" + video);
        item.status = status;
        // An empty request marks the item as a burn-in job that still lacks lines.
        item.burnIn = BurnInRequest{};
        // The lines come as a document with one blank cue and no subtitle path. Such a job counts
        // as having lines, yet pairs() lists it with "".
        if (withLines) {
            SubtitleDocumentModel doc;
            doc.cues.resize(1);
            item.burnIn->document = doc;
        }
        // Appended directly, past the intake, so that a job can start out finished or failed.
        queue.append(item);
    }
    std::vector<fs::path> files(const std::vector<std::string>& names) {
        std::vector<fs::path> out;
        // Names containing .srt or .vtt are written to disk with the two standard cues, since they
        // will be read. Everything else stays a bare path.
        for (const std::string& n : names) out.push_back(n.find(".srt") != std::string::npos || n.find(".vtt") != std::string::npos ? file(n) : folder / n);
        return out;
    }
    // Both have to be idle: the intake reads the files paired with a job, the store those opened
    // on their own.
    bool settle() { return waitFor([&] { return !intake.isLoading() && !store.isOpening(); }); }
    // Video name → subtitle name of every job ("" without one), in queue order.
    std::vector<std::pair<std::string, std::string>> pairs() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const EncodeItem& i : queue.items())
            out.emplace_back(i.inputURL.filename().string(), i.burnIn && i.burnIn->subtitleURL ? i.burnIn->subtitleURL->filename().string() : "");
        return out;
    }
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(BurnInIntake, PairsDroppedFilesAndSaysWhereTheRestWent) {
    mediatest::app();
    struct Existing {
        std::string video;
        Status status;
        bool withLines = false;
    };
    struct Case {
        const char* what;
        std::vector<Existing> before;
        std::vector<std::string> dropped;
        Pairs expected;
        std::string standalone;  // the file opened on its own, if any
    };
    // Each row gives the jobs already queued, the files dropped, the pairs expected in queue order
    // and the file left for the store. For example, other.srt matches neither x.mp4 nor y.mp4 by
    // name; both jobs have ended and there are two of them, so no job takes it and the store opens
    // it. With done.mp4 as the single job lacking lines, the same file goes to that job although
    // it has finished.
    const Case cases[] = {
        {"same names", {}, {"clip.mp4", "clip.srt"}, {{"clip.mp4", "clip.srt"}}, ""},
        {"prefix on lower-cased stems", {}, {"clip.mp4", "Clip.EN.srt"}, {{"clip.mp4", "Clip.EN.srt"}}, ""},
        {"no match, two videos: the first waiting job", {}, {"a.mp4", "b.mp4", "notes.srt"},
         {{"a.mp4", "notes.srt"}, {"b.mp4", ""}}, ""},
        {"one of each with unrelated names", {}, {"holiday.mov", "notes.srt"}, {{"holiday.mov", "notes.srt"}}, ""},
        {"an exact name wins over an earlier prefix", {}, {"movie.mp4", "movie2.mp4", "movie2.srt"},
         {{"movie.mp4", ""}, {"movie2.mp4", "movie2.srt"}}, ""},
        {"old jobs take part", {{"talk.mp4", Status::waiting}}, {"talk.srt"}, {{"talk.mp4", "talk.srt"}}, ""},
        {"nothing to pair with: opened on its own", {}, {"alone.srt"}, {}, "alone.srt"},
        {"the lone job lacking lines takes it, finished or not", {{"done.mp4", Status::finished}}, {"other.srt"},
         {{"done.mp4", "other.srt"}}, ""},
        {"two ended jobs and no name: opened on its own",
         {{"x.mp4", Status::finished}, {"y.mp4", Status::failed}}, {"other.srt"}, {{"x.mp4", ""}, {"y.mp4", ""}},
         "other.srt"},
        {"a finished job of the same video keeps its lines; the new job takes the file",
         {{"clip.mp4", Status::finished, true}}, {"clip.mp4", "clip.srt"}, {{"clip.mp4", ""}, {"clip.mp4", "clip.srt"}}, ""},
        {"files beyond the first leftover are dropped", {}, {"a.mp4", "b.mp4", "p.srt", "q.srt", "r.vtt"},
         {{"a.mp4", "p.srt"}, {"b.mp4", ""}}, ""},
        {"pictures and documents are ignored", {}, {"clip.mp4", "photo.png", "letter.pdf"}, {{"clip.mp4", ""}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bench for each row, so jobs and counters do not carry over to the next.
        Bench b;
        for (const Existing& e : c.before) b.existing(e.video, e.status, e.withLines);
        b.intake.addFiles(b.files(c.dropped));
        ASSERT_TRUE(b.settle());
        EXPECT_EQ(b.pairs(), c.expected);
        // A store with nothing open counts as "", which is how the table writes that no file was
        // opened on its own.
        EXPECT_EQ(b.store.url() ? b.store.url()->filename().string() : "", c.standalone);
        // One reset for each addFiles call, however many files it brought and whether or not a
        // pair was made.
        EXPECT_EQ(b.cueResets, 1);
    }
}

TEST(BurnInIntake, AVideoIsQueuedOnceWhileActiveAndAgainAfterItEnded) {
    mediatest::app();
    Bench b;
    b.intake.addFiles(b.files({"clip.mp4"}));
    b.intake.addFiles(b.files({"clip.mp4"}));
    EXPECT_EQ(b.queue.items().size(), 1u);
    // The finished job is for a different video, so the total becomes three: clip, the finished
    // film and the film queued again.
    b.existing("film.mp4", Status::finished);
    b.intake.addFiles(b.files({"film.mp4"}));
    ASSERT_EQ(b.queue.items().size(), 3u);
    EXPECT_EQ(b.queue.items()[2].status, Status::waiting);
    EXPECT_TRUE(b.queue.items()[2].burnIn.has_value()) << "every burn-in job carries a request";
}

TEST(BurnInIntake, AFileWithoutLinesSaysSoAndAnUnreadableOneKeepsTheEarlierRequest) {
    mediatest::app();
    Bench b;
    b.existing("clip.mp4", Status::waiting);
    const platform::Uuid id = b.queue.items()[0].id;
    b.intake.chooseSubtitle(b.file("empty.srt", ""), id);
    ASSERT_TRUE(b.settle());
    const EncodeItem* item = b.queue.item(id);
    // A file without cues still leaves a document on the job, so the presence of a document does
    // not prove that there are lines; hasSubtitleLines has to look at the cues.
    ASSERT_TRUE(item->burnIn && item->burnIn->document);
    EXPECT_TRUE(item->burnIn->document->cues.empty());
    EXPECT_EQ(item->errorMessage, "No subtitle lines found in empty.srt.");
    EXPECT_FALSE(BurnInIntake::hasSubtitleLines(*item));

    b.intake.chooseSubtitle(b.file("good.srt"), id);
    ASSERT_TRUE(b.settle());
    // This path was never written, so the read fails. The request must still name good.srt, while
    // the error names gone.srt.
    b.intake.chooseSubtitle(b.folder / "gone.srt", id);
    ASSERT_TRUE(b.settle());
    item = b.queue.item(id);
    EXPECT_EQ(item->burnIn->subtitleURL, b.folder / "good.srt");
    ASSERT_TRUE(item->errorMessage);
    EXPECT_NE(item->errorMessage->find("gone.srt"), std::string::npos);
}

TEST(BurnInIntake, UnsavedStandaloneEditsMoveToTheJobThatTakesTheFile) {
    mediatest::app();
    Bench b;
    const fs::path file = b.file("talk.srt");
    b.store.open(file);
    ASSERT_TRUE(b.settle());
    SubtitleDocumentModel edited = *b.store.document();
    // The edit stays in memory and the file still says "Hello", so finding this text on the job
    // proves that it came from the store and not from disk.
    edited.cues[0].text = "edited on its own";
    b.store.edit(edited);
    b.intake.addFiles(b.files({"other.mp4"}));
    // The names do not match, so the file is given to the job by its id instead of through
    // pairing.
    b.intake.chooseSubtitle(file, b.queue.items()[0].id);
    ASSERT_TRUE(b.settle());
    const EncodeItem& item = b.queue.items()[0];
    ASSERT_TRUE(item.burnIn && item.burnIn->document);
    EXPECT_EQ(item.burnIn->document->cues[0].text, "edited on its own");
    EXPECT_TRUE(item.burnIn->hasUnsavedEdits);
    EXPECT_FALSE(b.store.document()) << "the stand-alone editor is empty";

    // The same file open without edits simply goes to the job that reads it.
    Bench c;
    const fs::path clean = c.file("clean.srt");
    c.store.open(clean);
    ASSERT_TRUE(c.settle());
    c.intake.addFiles(c.files({"clean.mp4"}));
    // Here the pairing does the work: clean.srt has the same stem as the waiting clean.mp4. With
    // no edits to carry over, the job's unsaved mark stays off and the store is closed.
    c.intake.addFiles({clean});
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(c.queue.items()[0].burnIn->subtitleURL, clean);
    EXPECT_FALSE(c.queue.items()[0].burnIn->hasUnsavedEdits);
    EXPECT_FALSE(c.store.url());
}

TEST(BurnInIntake, EveryAdditionAsksForAnExactFrameAfterItsDelay) {
    mediatest::app();
    Bench b;
    b.intake.addFiles(b.files({"clip.mp4", "clip.srt"}));
    EXPECT_EQ(b.frameRequests, 0) << "not at once";
    // The request comes from a delayed call, so the loop must run before the count can reach one.
    // The video and its subtitles came in one addition and are expected to ask once.
    ASSERT_TRUE(waitFor([&] { return b.frameRequests == 1; }));
}
