// Pictures of the upscale panel and the job status view for a person to look at; they run only
// when ORVIK_UPSCALE_SHOTS names a folder (under Xvfb with a window manager, QT_QPA_PLATFORM=xcb).
// The panel shows a refused, a priced and a still loading model with its footer over budget; the
// status view shows a running job with the keyring's prompt, and a done, failed and cancelled job.
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/cloud/key/KeychainSecretCache.h"
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/cloud/upscale/ui/UpscaleJobStatusView.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "Tavlen/tests/cloud/account/AccountTestSupport.h"
#include "Tavlen/tests/cloud/catalog/CatalogTestSupport.h"
#include "Tavlen/tests/cloud/upscale/ui/UpscalePanelRig.h"

#include <QPixmap>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using upscaletest::PanelRig;
using upscaletest::playUntil;

// The models differ in the targets they offer. With 4K asked for, ByteDance Upscaler Pro has no
// match and is the refused row, while the two Topaz models can be priced.
constexpr const char* kCatalogue = R"({"models":[
    {"id":"topaz-starlight","kind":"upscale","title":"Topaz Starlight",
     "params":{"target":["1080p","4K"]},"limits":{"max_source_seconds":60}},
    {"id":"bytedance-upscaler-pro","kind":"upscale","title":"ByteDance Upscaler Pro",
     "params":{"target":["1080p"]},"limits":{}},
    {"id":"topaz-proteus","kind":"upscale","title":"Topaz Proteus",
     "params":{"target":["1080p","2K","4K"]},"limits":{}}]})";

// Holds what the shots share: the folder, a key in memory and the catalogue cache. GoogleTest
// builds a new fixture for each test, so each starts with its own cache object.
class UpscaleShots : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        folder_ = qEnvironmentVariable("ORVIK_UPSCALE_SHOTS");
        if (folder_.isEmpty()) GTEST_SKIP() << "ORVIK_UPSCALE_SHOTS is not set";
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mediatest::app();
        // keyCache_ was built on this same store, so the key put here is the one the offers read
        // through it.
        keys_->put(std::string(cloudtest::kStandInKey));
        standIn_->control(JSONValue::object({{"catalogue", catalogtest::json(kCatalogue)}}));
        standIn_->control(JSONValue::object(
            {{"quote", JSONValue::object({{"credits", 12.5}, {"typical_seconds", 150}})}}));
    }

    // Grabs the widget and its children without the rest of the screen. The condition is never
    // true, so the wait runs its full length and lets pending painting finish.
    void save(QWidget& widget, const char* name) {
        playUntil([] { return false; }, 30);
        const QString file = folder_ + "/" + name + ".png";
        ASSERT_TRUE(widget.grab().save(file)) << file.toStdString();
    }

    QString folder_;
    std::shared_ptr<accounttest::MemoryKeyStore> keys_ = std::make_shared<accounttest::MemoryKeyStore>();
    // Must stay below keys_, because its initialiser uses that pointer.
    KeychainSecretCache keyCache_{
        KeychainSecret{"com.tavlen.Tavlen.pellam", "api-key", "Orvik Pellam API key", "pellam-key", keys_}};
    PellamCatalogCache catalogCache_;
};

TEST_F(UpscaleShots, ThePanelWithARefusedAPricedAndALoadingModelOverBudget) {
    PanelRig rig;
    // A limit of 10 with 8 already spent today leaves 2 credits, so the quoted 12.5 puts the
    // footer over budget.
    rig.spend.setDailyLimit(10);
    rig.spend.record(8, std::chrono::system_clock::now());

    UpscaleOffers::Options options;
    KeychainSecretCache* cache = &keyCache_;
    options.readKey = [cache] { return readPellamKey(*cache, true); };
    options.catalogCache = &catalogCache_;
    auto offers = std::make_unique<UpscaleOffers>(standInAPI(), std::move(options));
    offers->load();
    // The rows below are built from the catalogue's tiers, which are there once it is ready.
    ASSERT_TRUE(playUntil([&] { return offers->catalog().kind == UpscaleOffers::Catalog::Kind::ready; }));
    // Starlight's price first; every later price keeps the service thinking.
    UpscalePanel::Setup setup = UpscalePanel::Setup::opening(rig.model(), "p1");
    // The target is set before the rows are built, so the price asked for in advance belongs to
    // the same request the panel will show.
    setup.target = UpscaleTarget::p2160;
    const auto rows = UpscaleTierRow::rows(offers->catalog().tiers, setup.choice, setup.target, setup.model);
    // The first call asks for the price; the repeated calls in the wait, with the same request,
    // watch it until it is ready.
    offers->quote(rows[0].jobRequest);
    ASSERT_TRUE(playUntil([&] {
        return offers->quote(rows[0].jobRequest).kind == UpscaleOffers::Quote::Kind::ready;
    }));
    // This rule must come after Starlight's price has arrived, or that answer would be held back
    // as well. Four seconds leave time to take the picture while the next quote is still loading.
    standIn_->control(JSONValue::object(
        {{"rules", JSONValue::array({catalogtest::json(R"({"path":"quote","delay_ms":4000})")})}}));

    QWidget window;
    window.setWindowTitle("Orvik");
    window.setPalette(AppThemes::palette(AppThemeStore::shared().theme(), window.palette()));
    window.resize(900, 800);
    window.show();
    // The panel takes over these very offers, with their ready price; offers is null from here on.
    setup.offers = std::move(offers);
    // The panel lives on the stack but has window as its parent. Declared after the window, it is
    // destroyed first and leaves the window's children, so it is not deleted twice.
    UpscalePanel panel(*rig.project, *rig.list, rig.spend, std::move(setup), &window);
    panel.show();
    ASSERT_TRUE(playUntil([&] { return panel.modelRows().size() == 3; }));
    save(panel, "upscale-panel");
}

// While the models are asked for, with a second, longer use of the file.
TEST_F(UpscaleShots, ThePanelWhileTheModelsLoad) {
    // The delay is set before the panel asks for the models, and the test does not wait for rows,
    // so the picture is taken while the list is still loading.
    standIn_->control(JSONValue::object(
        {{"rules", JSONValue::array({catalogtest::json(R"({"path":"models","delay_ms":4000})")})}}));
    PanelRig rig(true);
    QWidget window;
    window.setPalette(AppThemes::palette(AppThemeStore::shared().theme(), window.palette()));
    window.resize(900, 800);
    window.show();
    UpscaleOffers::Options options;
    KeychainSecretCache* cache = &keyCache_;
    options.readKey = [cache] { return readPellamKey(*cache, true); };
    options.catalogCache = &catalogCache_;
    UpscalePanel::Setup setup = UpscalePanel::Setup::opening(rig.model(), "p1");
    setup.offers = std::make_unique<UpscaleOffers>(standInAPI(), std::move(options));
    UpscalePanel panel(*rig.project, *rig.list, rig.spend, std::move(setup), &window);
    panel.show();
    save(panel, "upscale-panel-loading");
}

TEST_F(UpscaleShots, TheStatusViewInEveryState) {
    PanelRig rig;
    // Makes a new job for each picture and appends it to the same list, so a state set for one
    // shot does not carry over to the next.
    auto jobOf = [&] {
        UpscaleRequest request = upscaletest::sevenSecondsRequest();
        request.typicalSeconds = 150;
        auto job = UpscaleJob::make(rig.services, request, "Holiday", {rig.clipID}, CloudTaskOwner{7, "t", "p1", "Film"},
                                    UpscaleJob::ApprovedInPanel{});
        rig.list->append(job);
        return job;
    };
    // name serves as both the picture's file name and the failure label; set puts the job by hand
    // into the state to be shown.
    struct Shot {
        const char* name;
        std::function<void(UpscaleJob&)> set;
    };
    const Shot shots[] = {
        {"status-running-key-prompt", [](UpscaleJob& job) { job.keyPrompt = true; }},
        {"status-done", [](UpscaleJob& job) { job.state = UpscaleJob::Done{}; }},
        {"status-failed",
         [](UpscaleJob& job) {
             job.state = UpscaleJob::Failed{"Pellam could not upscale this clip. No credits were charged."};
         }},
        {"status-cancelled", [](UpscaleJob& job) { job.state = UpscaleJob::Cancelled{PellamJobError::Stop::alreadyStarted}; }},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        const auto job = jobOf();
        // The state is set before the view is built, so the view shows it from the start.
        shot.set(*job);
        // As wide as the inspector's column.
        QWidget column;
        column.setPalette(AppThemes::palette(AppThemeStore::shared().theme(), column.palette()));
        column.setAutoFillBackground(true);
        // With margins of 14 on each side the view gets 300 − 28 = 272 pixels of width.
        column.setFixedWidth(300);
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(14, 14, 14, 14);
        // The column owns the view through its parent link and deletes it at the end of each pass.
        layout->addWidget(new UpscaleJobStatusView(*rig.list, job, &column));
        // The stretch takes up spare height, so the view stays at the top and is not pulled
        // taller.
        layout->addStretch(1);
        column.show();
        save(column, shot.name);
    }
}

}  // namespace
}  // namespace tavlen
