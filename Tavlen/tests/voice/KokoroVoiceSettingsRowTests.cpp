// The voice settings row over a pack whose transfers the test holds and releases: what it shows
// in each state (with pictures of each in TAVLEN_SHOTS), Stop and Download resuming where the
// install stopped, the progress bar coming and going, two presses making one install, Delete,
// and a pack changed on disk while the row was away.
#include "Tavlen/voice/settings/KokoroVoiceSettingsRow.h"
#include "Tavlen/editor/workspace/AppTheme.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/voice/VoicePackTestSupport.h"
#include "Tavlen/voice/pack/KokoroVoicePackSource.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <fstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using tavlen::KokoroVoicePack;
using tavlen::KokoroVoicePackSource;
using tavlen::KokoroVoiceSettingsRow;
using State = KokoroVoicePack::State;

// The texts of a pack downloaded from the maker's host, which name the voice model's own size.
const QString kDownloadCaption = "Natural voices for AI voiceovers, made on this computer, in English, Chinese and 6 more "
                                 "languages. About 333 MB.";
const QString kDownloadHelp = "Download Orvik's voices (about 333 MB) so AI voiceovers sound natural";

// Serves the pack of a folder; each file transfer waits until the test moves it on.
struct HeldTransfers {
    fs::path served;
    int manifestFetches = 0;
    std::vector<std::string> fetched;
    struct Pending {
        tavlen::KokoroVoiceManifest::File file;
        fs::path destination;
        KokoroVoicePackSource::Progress progress;
        KokoroVoicePackSource::FileDone done;
    };
    std::optional<Pending> pending;

    void report(double fraction) { pending->progress(fraction); }
    void finish() {
        Pending p = std::move(*pending);
        pending.reset();
        fs::copy_file(served / p.file.path, p.destination);
        p.done(nullptr);
    }
};

class HeldSource : public KokoroVoicePackSource {
public:
    explicit HeldSource(std::shared_ptr<HeldTransfers> transfers) : t_(std::move(transfers)) {}
    void fetchManifest(ManifestDone done) override {
        ++t_->manifestFetches;
        tavlen::MainThread::post([done = std::move(done), bytes = voicetest::readAll(t_->served / "manifest.json")] {
            done(bytes, nullptr);
        });
    }
    void fetchFile(const tavlen::KokoroVoiceManifest::File& file, const fs::path& destination, Progress progress,
                   FileDone done) override {
        t_->fetched.push_back(file.path);
        t_->pending = HeldTransfers::Pending{file, destination, std::move(progress), std::move(done)};
    }
    void cancel() override {
        if (!t_->pending) return;
        FileDone done = std::move(t_->pending->done);
        t_->pending.reset();
        tavlen::MainThread::post([done = std::move(done)] { done(std::make_exception_ptr(tavlen::KokoroVoiceCancelled())); });
    }

private:
    std::shared_ptr<HeldTransfers> t_;
};

fs::path shots() {
    const QByteArray env = qgetenv("TAVLEN_SHOTS");
    const fs::path folder = env.isEmpty() ? fs::temp_directory_path() / "orvik-voice-shots" : fs::path(env.toStdString()) / "voice";
    fs::create_directories(folder);
    return folder;
}

// Two files: the first a tenth of the bytes, the second the rest.
const std::vector<voicetest::PackFile> kFiles = {{"model/Kokoro.bin", 100'000}, {"voices/af_heart.json", 900'000}};

class VoiceSettingsRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("sha256sum");
        voicetest::app();
        root_ = voicetest::makeTemporaryFolder("orvik-voice-row");
        ASSERT_FALSE(root_.empty());
        transfers_->served = root_ / "served";
        fs::create_directories(transfers_->served);
        voicetest::writePack(transfers_->served, kFiles);
        model_ = root_ / "Voices" / "Kokoro-82M-CoreML";
        fs::create_directories(model_.parent_path());
        voicesDir_.emplace(model_.string());
        pack_ = std::make_unique<KokoroVoicePack>(KokoroVoicePack::Options{
            .makeSource = [t = transfers_] { return std::make_unique<HeldSource>(t); }, .poster = {}});
        window_ = std::make_unique<QWidget>();
        window_->setWindowTitle("Orvik voices");
        auto* layout = new QVBoxLayout(window_.get());
        row_ = new KokoroVoiceSettingsRow(*pack_, window_.get());
        layout->addWidget(row_);
        layout->addStretch(1);
        window_->resize(480, 120);
        window_->show();
    }
    void TearDown() override {
        window_.reset();
        pack_.reset();
        voicesDir_.reset();
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    bool waitFor(State::Kind kind) {
        return tavlen::testing::pumpUntil([&] { return pack_->state().kind == kind; }, 20);
    }
    // The transfer of the next file has started.
    bool waitForTransfer() {
        return tavlen::testing::pumpUntil([&] { return transfers_->pending.has_value(); }, 20);
    }
    void shot(const char* name) {
        tavlen::testing::pumpFor(0.1);
        window_->grab().save(QString::fromStdString((shots() / name).string()));
    }
    std::string status() const { return row_->statusText()->text().toStdString(); }
    std::string button() const { return row_->actionButton()->text().toStdString(); }
    bool barShown() const { return row_->progressBar()->isVisible(); }

    fs::path root_;
    fs::path model_;
    std::shared_ptr<HeldTransfers> transfers_ = std::make_shared<HeldTransfers>();
    std::optional<voicetest::VoicesDir> voicesDir_;
    std::unique_ptr<KokoroVoicePack> pack_;
    std::unique_ptr<QWidget> window_;
    KokoroVoiceSettingsRow* row_ = nullptr;
};

TEST_F(VoiceSettingsRowTest, ShowsEachStateWithItsOneActionAndStopThenDownloadResumes) {
    EXPECT_EQ(row_->label()->text(), "Orvik voices");
    EXPECT_EQ(status(), "Not downloaded");
    EXPECT_EQ(button(), "Download");
    EXPECT_EQ(row_->helpText(), kDownloadHelp);
    EXPECT_FALSE(barShown());
    EXPECT_EQ(row_->caption()->text(), kDownloadCaption);
    shot("voice-row-not-downloaded.png");

    row_->actionButton()->click();
    ASSERT_TRUE(waitForTransfer());
    transfers_->report(1.0);
    EXPECT_EQ(status(), "10%");
    transfers_->finish();  // the first tenth
    ASSERT_TRUE(waitForTransfer());
    transfers_->report(0.3588);  // 0.1 + 0.9 × 0.3588 = 0.42292
    EXPECT_DOUBLE_EQ(pack_->state().fraction, 0.1 + 0.9 * 0.3588);
    EXPECT_EQ(status(), "42%");
    EXPECT_EQ(button(), "Stop");
    EXPECT_EQ(row_->helpText(), "Stop the download; downloading again continues where it stopped");
    EXPECT_TRUE(barShown());
    EXPECT_EQ(row_->progressBar()->value(), 4229);
    // The size the caption and the help give is the voice model's, whatever a manifest says.
    EXPECT_EQ(row_->caption()->text(), kDownloadCaption);
    shot("voice-row-downloading-42.png");

    row_->actionButton()->click();  // Stop
    ASSERT_TRUE(waitFor(State::Kind::notInstalled));
    EXPECT_EQ(status(), "Not downloaded");
    EXPECT_EQ(button(), "Download");
    EXPECT_FALSE(barShown());
    EXPECT_EQ(row_->helpText(), kDownloadHelp);

    // Downloading again keeps the verified first file and fetches only the second.
    row_->actionButton()->click();
    ASSERT_TRUE(waitForTransfer());
    EXPECT_EQ(transfers_->fetched,
              (std::vector<std::string>{"model/Kokoro.bin", "voices/af_heart.json", "voices/af_heart.json"}));
    EXPECT_EQ(status(), "10%") << "the kept file counts at once";
    EXPECT_TRUE(barShown());
    transfers_->finish();
    ASSERT_TRUE(waitFor(State::Kind::installed));
    EXPECT_EQ(status(), "Downloaded");
    {
        // The row's own tone, as dark as the background needs for it to read.
        const QPalette shown = row_->statusText()->palette();
        const QColor ink = shown.color(row_->statusText()->foregroundRole());
        EXPECT_EQ(ink, tavlen::AppThemes::readableInk(KokoroVoiceSettingsRow::installedColor(), shown.color(QPalette::Window)));
        EXPECT_GE(tavlen::AppThemes::contrastRatio(ink, shown.color(QPalette::Window)), tavlen::AppThemes::kTextContrast);
    }
    EXPECT_EQ(button(), "Delete");
    EXPECT_EQ(row_->helpText(), "Delete Orvik's voices from this computer; AI voiceovers use the system's voices until you "
                                "download them again");
    EXPECT_FALSE(barShown());
    EXPECT_EQ(row_->caption()->text(), kDownloadCaption);
    EXPECT_EQ(voicetest::sha256sum(model_ / "voices/af_heart.json"), voicetest::sha256sum(transfers_->served / "voices/af_heart.json"));
    shot("voice-row-downloaded.png");

    // Delete asks nothing: the folder goes at once.
    row_->actionButton()->click();
    EXPECT_EQ(pack_->state(), State::notInstalled());
    EXPECT_FALSE(fs::exists(model_));
    EXPECT_EQ(status(), "Not downloaded");
}

// Voices copied from the application's own folder are eSpeak NG's: the row says so, and says
// installed, not downloaded.
TEST_F(VoiceSettingsRowTest, VoicesFromTheApplicationsFolderAreInstalledNotDownloaded) {
    window_.reset();
    pack_ = std::make_unique<KokoroVoicePack>(
        KokoroVoicePack::Options{.makeSource = [t = transfers_] { return std::make_unique<HeldSource>(t); },
                                 .poster = {},
                                 .copiesFromApplication = [] { return true; }});
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    row_ = new KokoroVoiceSettingsRow(*pack_, window_.get());
    layout->addWidget(row_);
    window_->resize(480, 120);
    window_->show();
    EXPECT_EQ(status(), "Not installed");
    EXPECT_EQ(button(), "Install");
    EXPECT_TRUE(row_->caption()->text().startsWith("eSpeak NG voices for AI voiceovers"));
    EXPECT_FALSE(row_->caption()->text().contains("Natural"));
    EXPECT_TRUE(row_->helpText().startsWith("Install Orvik's eSpeak NG voices"));
    row_->actionButton()->click();
    for (int file = 0; file < 2; ++file) {
        ASSERT_TRUE(waitForTransfer());
        transfers_->finish();
    }
    ASSERT_TRUE(waitFor(State::Kind::installed));
    EXPECT_EQ(status(), "Installed");
    EXPECT_EQ(button(), "Delete");
    EXPECT_TRUE(row_->helpText().endsWith("until you install them again"));
    shot("voice-row-installed-from-application.png");
}

TEST_F(VoiceSettingsRowTest, AFailureShowsItsOwnWordsAndTheNextAppearanceLooksAtTheDisk) {
    fs::remove(transfers_->served / "manifest.json");
    platform::AtomicFile::write(transfers_->served / "manifest.json", R"({"name": "x", "version": 1, "files": []})");
    row_->actionButton()->click();
    ASSERT_TRUE(waitFor(State::Kind::failed));
    EXPECT_EQ(status(), "Download failed");
    {
        // The row's own tone, as dark as the background needs for it to read.
        const QPalette shown = row_->statusText()->palette();
        const QColor ink = shown.color(row_->statusText()->foregroundRole());
        EXPECT_EQ(ink, tavlen::AppThemes::readableInk(KokoroVoiceSettingsRow::failedColor(), shown.color(QPalette::Window)));
        EXPECT_GE(tavlen::AppThemes::contrastRatio(ink, shown.color(QPalette::Window)), tavlen::AppThemes::kTextContrast);
    }
    EXPECT_EQ(button(), "Try Again");
    EXPECT_EQ(row_->helpText(), "The voice model's file list is empty.");
    EXPECT_EQ(tavlen::testing::helpLine(*row_->actionButton()), "The voice model's file list is empty.");
    EXPECT_FALSE(barShown());
    shot("voice-row-failed.png");

    // Away and back: the failure gives way to what the disk holds.
    window_->hide();
    window_->show();
    EXPECT_EQ(status(), "Not downloaded");

    // A complete pack put there from outside shows as downloaded at the next appearance, and
    // one whose file has another length as not downloaded.
    fs::create_directories(model_);
    voicetest::writePack(model_, kFiles);
    window_->hide();
    window_->show();
    EXPECT_EQ(status(), "Downloaded");
    fs::resize_file(model_ / "model/Kokoro.bin", 99'999);
    window_->hide();
    window_->show();
    EXPECT_EQ(status(), "Not downloaded");
    voicetest::writePack(model_, kFiles);
    window_->hide();
    window_->show();
    EXPECT_EQ(status(), "Downloaded");
    fs::remove_all(model_);
    window_->hide();
    window_->show();
    EXPECT_EQ(status(), "Not downloaded");
}

TEST_F(VoiceSettingsRowTest, TwoQuickPressesMakeOneInstall) {
    row_->actionButton()->click();
    row_->actionButton()->click();
    ASSERT_TRUE(waitForTransfer());
    tavlen::testing::pumpFor(0.1);
    EXPECT_EQ(transfers_->manifestFetches, 1);
    EXPECT_EQ(transfers_->fetched.size(), 1u);
    EXPECT_EQ(button(), "Stop");
}

// A model folder that holds someone else's files is left alone: the row says the delete
// failed, with the reason as the help of Try Again.
TEST_F(VoiceSettingsRowTest, DeleteOfAFolderThatIsNotThePacksShowsWhyNothingWasDeleted) {
    fs::create_directories(model_);
    voicetest::writePack(model_, kFiles);
    window_->hide();
    window_->show();
    ASSERT_EQ(status(), "Downloaded");
    // Meanwhile the folder became another one: no manifest of the pack, a file of the user's.
    fs::remove(model_ / "manifest.json");
    std::ofstream(model_ / "letter.txt") << "Dear\n";
    row_->actionButton()->click();
    EXPECT_EQ(status(), "Download failed");
    EXPECT_EQ(button(), "Try Again");
    EXPECT_TRUE(row_->helpText().startsWith("Orvik did not delete")) << row_->helpText().toStdString();
    EXPECT_EQ(voicetest::readAll(model_ / "letter.txt"), "Dear\n");
}

TEST(PerfCountersOn, TheVoiceRowCountsEachEvaluation) {
    ASSERT_TRUE(tavlen::PerfCounters::isEnabled()) << "counters count only with TAVLEN_BENCH_OUT or TAVLEN_SMOKE_SCRIPT";
    voicetest::app();
    const fs::path root = voicetest::makeTemporaryFolder("orvik-voice-row-count");
    voicetest::VoicesDir dir((root / "Voices/Kokoro-82M-CoreML").string());
    KokoroVoicePack pack({.makeSource = {}, .poster = {}});
    const auto before = tavlen::PerfCounters::shared().views(tavlen::PerfCounters::Kind::body, "KokoroVoiceSettingsRow");
    {
        KokoroVoiceSettingsRow row(pack);
        row.show();
    }
    EXPECT_GE(tavlen::PerfCounters::shared().views(tavlen::PerfCounters::Kind::body, "KokoroVoiceSettingsRow"), before + 2);
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
