// The Settings window's "Editing & Voices" page with the voices' row below the editing styles,
// over the application's one voice pack downloading from a local HTTPS server: the row in each
// state as a user sees it (pictures in TAVLEN_SHOTS, in English and in Spanish), Stop in the
// middle of a file and Download going on from there, a refused download, and Delete.
#include "Tavlen/app/settings/SettingsWindowView.h"
#include "Tavlen/tests/app/AppTestSupport.h"
#include "Tavlen/tests/voice/VoicePackTestSupport.h"
#include "Tavlen/voice/pack/KokoroVoiceHost.h"
#include "Tavlen/voice/pack/KokoroVoiceStatus.h"
#include "Tavlen/voice/settings/KokoroVoiceSettingsRow.h"
#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;
using State = KokoroVoicePack::State;

namespace {

const std::vector<voicetest::PackFile> kFiles = {
    {"model/a.bin", 100'000}, {"model/b.bin", 654'000}, {"voices/c.json", 246'000}};
constexpr const char* kModelPath = "Models/Kokoro-82M-CoreML/v1";

TEST(VoicesSettingsPage, TheRowFollowsThePackThroughADownloadStopResumeAndDelete) {
    ORVIK_REQUIRE_JUDGE(nettest::HttpsTestServer::toolsAvailable(), "python3 and openssl");
    ORVIK_REQUIRE_TOOL("sha256sum");
    isolateSettings();
    static TempFolder data;
    std::string startError;
    const std::unique_ptr<nettest::HttpsTestServer> server = nettest::HttpsTestServer::start(data.path() / "server", &startError);
    ASSERT_NE(server, nullptr) << startError;
    fs::create_directories(server->files() / kModelPath);
    voicetest::writePack(server->files() / kModelPath, kFiles);
    const fs::path model = data.path() / "Voices" / "Kokoro-82M-CoreML";
    fs::create_directories(model.parent_path());
    ScopedEnv voices("TAVLEN_VOICES_DIR", model.string());
    // Read when the application's pack is made, which is when the window first shows its row:
    // the test needs a process of its own (as ctest runs it).
    ScopedEnv ca("TAVLEN_TEST_CA_FILE", server->caFile().string());
    KokoroVoiceHost::useOverride(server->url("/hold/b.bin"));

    SettingsWindowView window;
    window.show();
    window.row(SettingsCategory::editing)->click();
    auto* row = window.findChild<KokoroVoiceSettingsRow*>();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(waitUntil([&] { return row->isVisible(); }));
    KokoroVoicePack& pack = KokoroVoicePack::shared();
    auto status = [&] { return row->statusText()->text().toStdString(); };
    auto button = [&] { return row->actionButton()->text().toStdString(); };
    EXPECT_EQ(status(), "Not downloaded");
    EXPECT_EQ(button(), "Download");
    EXPECT_FALSE(row->progressBar()->isVisible());
    // Below the editing styles.
    const QWidget* styles = window.findChild<QWidget*>("settings-editing-styles");
    ASSERT_NE(styles, nullptr);
    EXPECT_GT(row->mapTo(&window, QPoint(0, 0)).y(), styles->mapTo(&window, QPoint(0, styles->height())).y());
    settledPicture(window).save(QString::fromStdString((appShots() / "settings-voices-not-downloaded.png").string()));

    // The second file is held in its middle.
    row->actionButton()->click();
    ASSERT_TRUE(waitUntil([&] { return pack.state().kind == State::Kind::downloading && pack.state().fraction > 0.2; }));
    ASSERT_TRUE(waitUntil([&] { return server->requestCount("/hold/b.bin/Models/Kokoro-82M-CoreML/v1/model/b.bin") == 1; }));
    settledPicture(window);
    const double fraction = pack.state().fraction;
    EXPECT_LE(fraction, 0.427 + 1e-9);
    EXPECT_EQ(status(), KokoroVoiceStatus::percentText(fraction));
    EXPECT_EQ(button(), "Stop");
    EXPECT_TRUE(row->progressBar()->isVisible());
    EXPECT_EQ(row->progressBar()->value(), static_cast<int>(std::lround(fraction * KokoroVoiceSettingsRow::kProgressSteps)));
    // The caption gives the voice model's own size, whatever the fetched manifest says.
    EXPECT_TRUE(row->caption()->text().endsWith("About 333 MB.")) << row->caption()->text().toStdString();
    settledPicture(window).save(QString::fromStdString((appShots() / "settings-voices-downloading.png").string()));

    row->actionButton()->click();  // Stop
    ASSERT_TRUE(waitUntil([&] { return pack.state().kind == State::Kind::notInstalled; }));
    EXPECT_EQ(status(), "Not downloaded");
    EXPECT_FALSE(row->progressBar()->isVisible());

    // From the unheld tree, the first file stays as it was verified; only the rest come.
    KokoroVoiceHost::useOverride(server->url("/tree"));
    row->actionButton()->click();
    ASSERT_TRUE(waitUntil([&] { return pack.state().kind == State::Kind::installed; }));
    EXPECT_EQ(server->requestCount("/tree/Models/Kokoro-82M-CoreML/v1/model/a.bin"), 0);
    EXPECT_EQ(server->requestCount("/tree/Models/Kokoro-82M-CoreML/v1/model/b.bin"), 1);
    EXPECT_EQ(server->requestCount("/tree/Models/Kokoro-82M-CoreML/v1/voices/c.json"), 1);
    for (const auto& f : kFiles)
        EXPECT_EQ(voicetest::sha256sum(model / f.path), voicetest::sha256sum(server->files() / kModelPath / f.path)) << f.path;
    EXPECT_EQ(status(), "Downloaded");
    EXPECT_EQ(button(), "Delete");
    EXPECT_FALSE(row->progressBar()->isVisible());
    settledPicture(window).save(QString::fromStdString((appShots() / "settings-voices-downloaded.png").string()));

    AppLanguageStore::shared().setLanguage(AppLanguage::spanish);
    EXPECT_EQ(status(), "Descargadas");
    EXPECT_EQ(button(), "Eliminar");
    EXPECT_EQ(row->label()->text().toStdString(), "Voces de Orvik");
    EXPECT_TRUE(row->caption()->text().endsWith("Unos 333 MB.")) << row->caption()->text().toStdString();
    settledPicture(window).save(QString::fromStdString((appShots() / "settings-voices-downloaded-es.png").string()));
    AppLanguageStore::shared().setLanguage(AppLanguage::system);

    row->actionButton()->click();  // Delete, without a question
    EXPECT_EQ(pack.state(), State::notInstalled());
    EXPECT_FALSE(fs::exists(model));
    EXPECT_EQ(status(), "Not downloaded");

    // A host that answers 404: the failure in the pack's own words, as the help of Try Again.
    KokoroVoiceHost::useOverride(server->url("/status/404"));
    row->actionButton()->click();
    ASSERT_TRUE(waitUntil([&] { return pack.state().kind == State::Kind::failed; }));
    EXPECT_EQ(status(), "Download failed");
    EXPECT_EQ(button(), "Try Again");
    EXPECT_EQ(helpLine(*row->actionButton()).toStdString(),
              "Orvik could not reach its voice download (HTTP 404). Check the internet connection and try again.");
    settledPicture(window).save(QString::fromStdString((appShots() / "settings-voices-failed.png").string()));
    AppLanguageStore::shared().setLanguage(AppLanguage::spanish);
    EXPECT_EQ(status(), "Error en la descarga");
    EXPECT_EQ(button(), "Reintentar");
    settledPicture(window).save(QString::fromStdString((appShots() / "settings-voices-failed-es.png").string()));
    AppLanguageStore::shared().setLanguage(AppLanguage::system);

    // Away and back: no install runs, so the failure gives way to what the disk holds.
    window.row(SettingsCategory::general)->click();
    window.row(SettingsCategory::editing)->click();
    EXPECT_EQ(status(), "Not downloaded");
    KokoroVoiceHost::useOverride("");
}

}  // namespace
