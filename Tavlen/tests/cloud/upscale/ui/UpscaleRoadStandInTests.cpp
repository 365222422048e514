// The whole upscale road against the service's stand-in, as the user takes it: the inspector's
// "Upscale…" names a clip, the project window's presenter opens the panel, its prices appear,
// Return starts a job that runs the real pipeline on a small movie made here, the presenter opens
// the compare window when the job is done, and each decision does what it says to the project.
// The saved file is judged by ffprobe.
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/cloud/upscale/UpscalePipelineRun.h"
#include "Tavlen/cloud/upscale/ui/CompareWindow.h"
#include "Tavlen/cloud/upscale/ui/UpscalePanelRows.h"
#include "Tavlen/cloud/upscale/ui/UpscalePresenter.h"
#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "Tavlen/tests/cloud/upscale/ui/UpscalePanelRig.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using upscaletest::playUntil;

// The movie: 4 s of 960×540 at 24 fps with a tone. The first clip uses 1.5–2.5 s, the second
// 2–3 s; "This clip" of the first takes a second of handles a side (0.5–3.5 s), which covers both.
constexpr double kLength = 4;
constexpr double kFirstStart = 1.5;
constexpr double kSecondStart = 2.0;
// Positions in the upscaled file count from here, so a clip's new start is its old start less 0.5:
// 1.5 becomes 1.0 for the first clip and 2.0 becomes 1.5 for the second.
constexpr double kRangeStart = 0.5;
constexpr double kRangeEnd = 3.5;

// One project window with its inspector and presenter, over a project holding the two clips,
// and the job list of the application with a pipeline that talks to the stand-in.
struct Road {
    // The application object exists already: the window is a member.
    Road(const fs::path& folder, PellamAPI api, PellamCatalogCache& catalogs) : folder(folder) {
        // ffmpeg does not create missing folders for its output, so media has to exist before the
        // movie is made.
        fs::create_directories(folder / "media");
        original = folder / "media" / "Holiday.mov";
        // Both generated inputs are endless; "-t 4" on the output is what ends the file.
        // "-nostdin" keeps ffmpeg from reading the terminal of the test run.
        const auto made = mediatest::runTool(
            {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=960x540:rate=24", "-f",
             "lavfi", "-i", "sine=frequency=330:sample_rate=48000", "-t", "4", "-c:v", "libx264", "-preset",
             "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", original.string()},
            true);
        EXPECT_EQ(made.exitCode, 0) << made.out;
        const MediaInfo info = MediaProbe::probeWithAVFoundation(original, MediaInfo::fileBytesAt(original));

        project = testing::quietProject();
        // One clip value is filled in, copied into first, then changed and copied into second, so
        // the two share the file and its probed info and differ in id, place on the timeline and
        // source start.
        EditClip clip;
        clip.sourceURL = FileURL::fromPath(original);
        clip.info = info;
        clip.sourceStart = kFirstStart;
        clip.sourceDuration = 1;
        first = clip;
        // The copy still carries the first clip's id. Without a new one the job's clip list and
        // the lookups by id could not tell the two apart.
        clip.id = platform::Uuid::random();
        clip.timelineStart = 1;
        clip.sourceStart = kSecondStart;
        second = clip;
        // The checks after each decision expect canUndo() to be false, so this set-up must not
        // leave an undo step of its own.
        testing::startQuietly(*project, [&](TimelineState& s) {
            s.mainClips = {first, second};
            s.canvasRatio = CanvasRatio::wide16x9;
        });

        services.spend = &spend;
        // The function is queued on the application object, so it runs later, on that object's
        // thread, when its event loop turns. Nothing posted here arrives while the test thread is
        // blocked without handling events.
        services.post = [](std::function<void()> fn) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
        };
        // The key is handed over at once and both arguments are ignored, so no keyring prompt
        // takes part in the road.
        services.readKey = [](bool, const std::function<void()>&) -> PellamKeyRead {
            return std::string(cloudtest::kStandInKey);
        };
        services.api = [api] { return api; };
        const auto found = mediatest::runTool({"sh", "-c", "command -v ffmpeg"});
        // The shell's answer ends with a newline, which would otherwise become part of the path,
        // so trailing newlines and spaces are cut off before the lambda below captures the string.
        std::string ffmpeg = found.out;
        while (!ffmpeg.empty() && (ffmpeg.back() == '\n' || ffmpeg.back() == ' ')) ffmpeg.pop_back();
        services.ffmpeg = [ffmpeg]() -> std::optional<fs::path> { return fs::path(ffmpeg); };
        services.workFolder = folder / "TavlenUpscale";
        // The real pipeline; only its waits between polls are short.
        services.pipeline = [](const UpscaleRequest& request, const PellamAPI& client, const std::string& key,
                               const std::optional<fs::path>& tool, const fs::path& work,
                               UpscaleJobServices::OnSubmitted onSubmitted, UpscaleJobServices::OnPhase onPhase,
                               UpscaleJobServices::BeforePost,
                               std::stop_token stop, std::stop_token) {
            // The asked-for wait is ignored and 20 ms are slept instead. The stop token is looked
            // at before the sleep, so a cancelled job leaves by PellamCancelled at its next wait.
            auto quick = [](double, std::stop_token token) {
                if (token.stop_requested()) throw PellamCancelled();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            };
            // The pipeline gets the job's callbacks for submission and phase and the first stop
            // token; the two unnamed parameters are not passed on.
            return UpscalePipelineRun::run(request, client, key, tool, work, quick, std::move(onSubmitted),
                                           std::move(onPhase), stop);
        };
        // The list is built after the services have been filled in, because it takes them at
        // construction.
        list = std::make_unique<UpscaleJobList>(activity, services);

        inspector = new QWidget(&window);
        PellamCatalogCache* cache = &catalogs;
        // Each call of the factory makes new offers, yet they share one catalogue cache. The cache
        // is held by plain pointer and must therefore outlive this Road.
        presenter = new UpscalePresenter(
            *project, *list, spend, [](const VideoEditProject&) { return std::string("p1"); },
            [api, cache] {
                UpscaleOffers::Options options;
                options.readKey = [] { return PellamKeyRead{std::string(cloudtest::kStandInKey)}; };
                options.catalogCache = cache;
                return std::make_unique<UpscaleOffers>(api, std::move(options));
            },
            inspector);
        // A child widget counts as visible only when its window is shown, so the isVisible()
        // checks on the panel and the compare window need this.
        window.resize(1200, 800);
        window.show();
    }
    // The inspector goes first, while the project, the job list and the window it sits in still
    // exist; deleting it also takes it out of the window's children, so the window does not delete
    // it again. The list follows by hand, because by member order it would outlive the window.
    ~Road() {
        delete inspector;
        list.reset();
    }

    // Reads the project as it is now, whereas first and second keep the values from construction.
    // A missing index throws instead of reading past the end.
    const EditClip& clip(std::size_t index) const { return project->state().mainClips.at(index); }

    fs::path folder, original;
    std::unique_ptr<VideoEditProject> project;
    EditClip first, second;
    // Has to stay above spend, which is constructed from it; members are built in the order they
    // are declared.
    InMemorySettingsStore defaults;
    PellamSpendStore spend{defaults};
    UpscaleActivity activity;
    UpscaleJobServices services;
    std::unique_ptr<UpscaleJobList> list;
    QWidget window;
    QWidget* inspector = nullptr;
    UpscalePresenter* presenter = nullptr;
};

// True once neither the catalogue nor a known quote is loading and there is at least one row. A
// failed catalogue or quote also ends the waiting, and the checks on the prices then report it.
bool settled(UpscalePanel& panel) {
    if (panel.offers().catalog().kind == UpscaleOffers::Catalog::Kind::loading) return false;
    for (const auto& [key, quote] : panel.offers().quotes())
        if (quote.kind == UpscaleOffers::Quote::Kind::loading) return false;
    return !panel.modelRows().empty();
}

// One stream's entries as ffprobe prints them ("h264,1920,1080"), or "" without that stream.
std::string probeStream(const fs::path& file, const char* stream, const char* entries) {
    // "csv=p=0" leaves out the section name, so the line starts with the first value. The "file:"
    // prefix makes ffprobe take the rest as a path even if it holds a colon.
    const auto run = mediatest::runTool({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                         std::string("stream=") + entries, "-of", "csv=p=0", "file:" + file.string()});
    // Trailing newlines and commas are cut from the end; the commas between the values stay.
    std::string out = run.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
    return out;
}

// Empty output leaves the result at -1, and text that is no number reads as 0, so either one
// misses the 3 seconds expected of the saved file.
double probeDuration(const fs::path& file) {
    const auto run = mediatest::runTool(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", "file:" + file.string()});
    std::istringstream in(run.out);
    // ffprobe writes a decimal point. With a global locale that uses a comma, reading "3.5" could
    // stop after the 3.
    in.imbue(std::locale::classic());
    double seconds = -1;
    in >> seconds;
    return seconds;
}

// Where ORVIK_UPSCALE_SHOTS names a folder (a run under Xvfb with a window manager), the screen
// as a person sees it at each step of the road.
void shoot(const std::string& name) {
    const char* folder = std::getenv("ORVIK_UPSCALE_SHOTS");
    if (!folder || !*folder) return;
    // The condition is never true, so playUntil runs to its limit and gives the windows time to
    // paint before the screen is taken.
    playUntil([] { return false; }, 40);
    const auto shot = mediatest::runTool({"import", "-window", "root", (fs::path(folder) / (name + ".png")).string()}, true);
    EXPECT_EQ(shot.exitCode, 0) << shot.out;
}

// Gives null for a null sheet as well as for an unknown object name, so callers check the result
// before they click.
QPushButton* button(QWidget* sheet, const char* name) {
    return sheet ? sheet->findChild<QPushButton*>(name) : nullptr;
}

// Runs the road with the service quoting a fixed price and with the user data folder moved into
// the test's own folder.
class UpscaleRoadStandIn : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        StandInSuite::SetUp();
        // A return inside the base SetUp ends just that call, so a skip or fatal failure there has
        // to be checked here before standIn_ is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        // Before the roads' windows are made.
        mediatest::app();
        s().useGeneration();
        // The 6 credits set here are the ones expected later in the row's price and on the Upscale
        // button.
        standIn_->control(JSONValue::object(
            {{"quote", JSONValue::object({{"credits", 6}, {"typical_seconds", 20}})}}));
        const char* data = std::getenv("XDG_DATA_HOME");
        // The value is copied because the setenv below may invalidate the pointer from getenv. An
        // empty optional means the variable was unset, which differs from set but empty.
        savedData_ = data ? std::optional<std::string>(data) : std::nullopt;
        ::setenv("XDG_DATA_HOME", (ownFolder() / "data").c_str(), 1);
    }
    void TearDown() override {
        if (savedData_) ::setenv("XDG_DATA_HOME", savedData_->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }

    // From "Upscale…" to the compare window of the finished job, checking each step on the way.
    // Returns the compare window, or none when the road broke (the failure says where).
    UpscaleCompareView* driveToCompare(Road& road) {
        standIn_->clearReceived();
        // Setting the target is what the inspector's button amounts to. The presenter reacts
        // within the call, so its panel can be read on the next line.
        road.activity.setPanel(UpscalePanelTarget{road.first.id});
        UpscalePanel* panel = road.presenter->panel();
        // GoogleTest's ASSERT macros need a function returning void. Where later lines would use a
        // missing object, this function records a failure and returns null; elsewhere EXPECT lets
        // it go on.
        if (!panel) {
            ADD_FAILURE() << "the presenter opened no panel";
            return nullptr;
        }
        EXPECT_EQ(panel->parentWidget(), &road.window);
        EXPECT_TRUE(panel->isVisible());
        if (!playUntil([&] { return settled(*panel); })) {
            ADD_FAILURE() << "the panel's models and prices did not arrive";
            return nullptr;
        }
        EXPECT_EQ(panel->tierID(), "topaz-starlight");
        EXPECT_EQ(panel->target(), UpscaleTarget::p1080) << "a 1080 canvas";
        EXPECT_EQ(panel->choice(), UpscaleRangeChoice::thisClip);
        const UpscaleModelRow* starlight = nullptr;
        // The chosen model is the row whose mark is on, and its labels are the ones compared with
        // the quote.
        for (const UpscaleModelRow* row : panel->modelRows())
            if (row->mark()->isOn()) starlight = row;
        if (!starlight) {
            ADD_FAILURE() << "no model row is chosen";
            return nullptr;
        }
        EXPECT_EQ(starlight->priceLabel()->text().toStdString(), "6 credits");
        // The 960×540 source is doubled on each side to reach the 1080 target.
        EXPECT_EQ(starlight->sizeLabel()->text().toStdString(), "1920×1080");
        EXPECT_EQ(panel->upscaleButton()->text().toStdString(), "Upscale · 6 credits");
        EXPECT_TRUE(panel->upscaleButton()->isDefault());
        EXPECT_TRUE(panel->upscaleButton()->isEnabled());
        shoot(shotPrefix_ + "-panel");

        // QPointer turns null when the panel is deleted. After Return the plain panel pointer may
        // dangle and must not be used.
        QPointer<UpscalePanel> sheet = panel;
        // The key goes to the panel and not to the button, so this also tests that Return triggers
        // the default button.
        QTest::keyClick(panel, Qt::Key_Return);
        EXPECT_EQ(road.presenter->panel(), nullptr) << "Upscale closes the panel";
        EXPECT_FALSE(road.activity.panel()) << "and its target";
        if (road.list->jobs().size() != 1u) {
            ADD_FAILURE() << "Upscale started " << road.list->jobs().size() << " jobs";
            return nullptr;
        }
        const std::shared_ptr<UpscaleJob> job = road.list->jobs().front();
        EXPECT_TRUE(job->isRunning());
        // The user named just the first clip; the second joins the job because its 2–3 s lie
        // inside the job's range.
        EXPECT_EQ(job->clipIDs, (std::vector<platform::Uuid>{road.first.id, road.second.id}));
        EXPECT_NEAR(job->request.range.start, kRangeStart, 1e-6);
        EXPECT_NEAR(job->request.range.end, kRangeEnd, 1e-6);
        // The presenter has already let go of the panel, but the object itself may be deleted a
        // little later from the event loop.
        playUntil([&] { return sheet.isNull(); }, 50);
        EXPECT_TRUE(sheet.isNull()) << "the closed panel is gone";

        // The wait also ends when the job stops running, so a failed or cancelled job is reported
        // at once and not after the full limit. Any state but Done breaks the road here.
        if (!playUntil([&] { return road.presenter->compare() != nullptr || !job->isRunning(); }, 3000) ||
            !std::holds_alternative<UpscaleJob::Done>(job->state)) {
            const auto* failed = std::get_if<UpscaleJob::Failed>(&job->state);
            ADD_FAILURE() << "the job did not finish: " << (failed ? failed->message : "still running or cancelled");
            return nullptr;
        }
        // The job can be done slightly before its compare window opens, since the wait above
        // accepts either event, so the window gets a short wait of its own.
        playUntil([&] { return road.presenter->compare() != nullptr; }, 100);
        UpscaleCompareView* compare = road.presenter->compare();
        if (!compare) {
            ADD_FAILURE() << "the presenter opened no compare window for the finished job";
            return nullptr;
        }
        EXPECT_EQ(compare->target(), (UpscaleCompareTarget{UpscaleCompareTarget::Kind::job, job->id}));
        EXPECT_EQ(compare->parentWidget(), &road.window);
        EXPECT_TRUE(compare->isVisible());
        EXPECT_EQ(standIn_->received("POST", "/api/orvik/v1/jobs").size(), 1u) << "one job sent";

        // The saved file, as ffprobe sees it: the 1080p picture of the range, with the sound.
        const UpscaleOutcome& outcome = *job->outcome;
        // The file lands beside the original, named from its stem, the output size and the chosen
        // model's id.
        EXPECT_EQ(outcome.file, road.folder / "media" / "Holiday_1920x1080_topaz-starlight.mp4");
        EXPECT_EQ(probeStream(outcome.file, "v:0", "codec_name,width,height"), "h264,1920,1080");
        EXPECT_EQ(probeStream(outcome.file, "a:0", "codec_name"), "aac");
        // The range gives 3.5 − 0.5 = 3 seconds. The tolerance of 0.1 s, a little over two frames
        // at 24 fps, leaves room for the rounding of frames and audio packets.
        EXPECT_NEAR(probeDuration(outcome.file), kRangeEnd - kRangeStart, 0.1);
        EXPECT_EQ(compare->source().upscaledURL, FileURL::fromPath(outcome.file));
        EXPECT_EQ(compare->source().offset, kRangeStart);
        EXPECT_EQ(compare->source().headerLine(), "Original 960×540 · Upscaled 1920×1080 with Topaz Starlight");
        shoot(shotPrefix_ + "-compare");
        return compare;
    }

    std::optional<std::string> savedData_;
    std::string shotPrefix_ = "road";
    // Fresh per road: a catalogue read once stays for 600 s.
    std::unique_ptr<PellamCatalogCache> catalogs_;
};

TEST_F(UpscaleRoadStandIn, FromUpscaleToEachDecisionInTheCompareWindow) {
    // name labels failures, button is the object name of the push button to click, and check
    // judges the project after the click has been handled.
    struct Decision {
        const char* name;
        const char* button;
        std::function<void(Road&, const TimelineState& before, const fs::path& upscaled)> check;
    };
    const Decision decisions[] = {
        {"Replace Clip switches both covered clips in one undo step, and Revert to Original restores one",
         "compareReplace",
         [](Road& road, const TimelineState& before, const fs::path& upscaled) {
             const std::string url = FileURL::fromPath(upscaled);
             EXPECT_EQ(std::string(road.clip(0).sourceURL), url);
             EXPECT_EQ(std::string(road.clip(1).sourceURL), url);
             // The upscaled file begins 0.5 s into the original, so the same pictures sit half a
             // second earlier: 1.0 here and 1.5 for the second clip.
             EXPECT_NEAR(road.clip(0).sourceStart, kFirstStart - kRangeStart, 1e-9);
             EXPECT_NEAR(road.clip(1).sourceStart, kSecondStart - kRangeStart, 1e-9);
             // Inside this lambda a failed ASSERT leaves the check alone; the loop then carries on
             // with the next decision.
             ASSERT_TRUE(road.clip(0).upscale.has_value());
             EXPECT_EQ(road.clip(0).upscale->originalURL, FileURL::fromPath(road.original));
             // Together with the new start this leads back to the old one: 1.0 + 0.5 = 1.5, which
             // is expected after Revert.
             EXPECT_NEAR(road.clip(0).upscale->sourceOffset, kRangeStart, 1e-9);
             ASSERT_TRUE(road.project->canUndo());
             road.project->undo();
             EXPECT_EQ(road.project->state(), before) << "one undo brings both back";
             // With no step left to undo, both clips must have been switched in a single one.
             EXPECT_FALSE(road.project->canUndo());
             // Puts the upscaled state back, which the rest of this check needs.
             road.project->redo();
             EXPECT_EQ(std::string(road.clip(1).sourceURL), url);

             // The inspector's "Compare…" on the upscaled clip, then Revert to Original.
             road.activity.setCompare(UpscaleCompareTarget{UpscaleCompareTarget::Kind::clip, road.first.id});
             // The job has already left the list, so this window is opened from the clip's own
             // record of its original.
             UpscaleCompareView* compare = road.presenter->compare();
             ASSERT_NE(compare, nullptr);
             EXPECT_EQ(compare->source().originalURL, FileURL::fromPath(road.original));
             EXPECT_EQ(compare->source().upscaledURL, url);
             QPushButton* revert = button(compare, "compareRevert");
             ASSERT_NE(revert, nullptr);
             shoot("road-clip-compare");
             QTest::mouseClick(revert, Qt::LeftButton);
             EXPECT_EQ(std::string(road.clip(0).sourceURL), FileURL::fromPath(road.original));
             EXPECT_NEAR(road.clip(0).sourceStart, kFirstStart, 1e-9);
             EXPECT_FALSE(road.clip(0).upscale.has_value());
             EXPECT_EQ(std::string(road.clip(1).sourceURL), url) << "the other clip stays upscaled";
             EXPECT_FALSE(road.project->notice().has_value());
             EXPECT_EQ(road.presenter->compare(), nullptr);
             EXPECT_FALSE(road.activity.compare());
         }},
        {"Keep Original leaves the project as it was", "compareKeep",
         [](Road& road, const TimelineState& before, const fs::path&) {
             EXPECT_EQ(road.project->state(), before);
             EXPECT_FALSE(road.project->canUndo());
         }},
        {"Try Another Model… reopens the panel on the first covered clip", "compareTryAnother",
         [](Road& road, const TimelineState& before, const fs::path&) {
             EXPECT_EQ(road.project->state(), before);
             ASSERT_NE(road.presenter->panel(), nullptr);
             EXPECT_EQ(road.presenter->panel()->model().clipID, road.first.id);
             EXPECT_TRUE(road.presenter->panel()->isVisible());
         }},
    };
    int run = 0;
    for (const Decision& d : decisions) {
        SCOPED_TRACE(d.name);
        // The previous Road ended with its loop pass, so nothing still points at the cache
        // replaced here.
        catalogs_ = std::make_unique<PellamCatalogCache>();
        Road road(ownFolder() / ("road-" + std::to_string(++run)), standInAPI(), *catalogs_);
        shotPrefix_ = "road-" + std::to_string(run);
        // A copy by value, taken before the panel opens, so later edits to the project cannot
        // change it.
        const TimelineState before = road.project->state();
        UpscaleCompareView* compare = driveToCompare(road);
        // The failure is already recorded; the remaining decisions still get their own roads.
        if (!compare) continue;
        // The path is copied now because the decision removes the job, and its outcome, from the
        // list.
        const fs::path upscaled = road.list->jobs().front()->outcome->file;
        QPointer<UpscaleCompareView> window = compare;
        QPushButton* decide = button(compare, d.button);
        ASSERT_NE(decide, nullptr);
        QTest::mouseClick(decide, Qt::LeftButton);
        EXPECT_TRUE(road.list->jobs().empty()) << "a decision ends the job";
        EXPECT_FALSE(road.activity.compare());
        // The window may be deleted at once or just hidden and deleted later; either counts as
        // closed.
        EXPECT_TRUE(window.isNull() || !window->isVisible()) << "the compare window closes";
        EXPECT_TRUE(fs::is_regular_file(upscaled)) << "the upscaled file stays";
        EXPECT_TRUE(fs::is_regular_file(road.original));
        d.check(road, before, upscaled);
        shoot(shotPrefix_ + "-after");
    }
}

}  // namespace
}  // namespace tavlen
