// The upscale panel against the service's stand-in: the models and their prices appear, a refused
// model is never priced, Return starts a panel job in the list and closes the sheet, prices are
// asked once per target, the daily budget decides the button, a failed quote shows its text and
// a dash, and without a key there are no rows and no Upscale.
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/cloud/key/KeychainSecretCache.h"
#include "Tavlen/cloud/upscale/ui/UpscalePanelRows.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "Tavlen/tests/cloud/account/AccountTestSupport.h"
#include "Tavlen/tests/cloud/catalog/CatalogTestSupport.h"
#include "Tavlen/tests/cloud/key/KeyProblemCases.h"
#include "Tavlen/tests/cloud/upscale/ui/UpscalePanelRig.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using upscaletest::PanelRig;
using upscaletest::playUntil;

constexpr const char* kQuotePath = "/api/orvik/v1/quote";

// Starlight takes 1080p and 4K up to 60 s; the Pro model only 1080p.
constexpr const char* kCatalogue = R"({"models":[
    {"id":"topaz-starlight","kind":"upscale","title":"Topaz Starlight",
     "params":{"target":["1080p","4K"]},"limits":{"max_source_seconds":60}},
    {"id":"bytedance-upscaler-pro","kind":"upscale","title":"ByteDance Upscaler Pro",
     "params":{"target":["1080p"]},"limits":{}}]})";

// Each test starts with a key in memory, a catalogue of two models and one price for both. The
// key, catalogue or price must be changed before the panel loads, since the panel asks as soon as
// it is shown.
class UpscalePanelStandIn : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mediatest::app();
        keys_->put(std::string(cloudtest::kStandInKey));
        standIn_->control(JSONValue::object({{"catalogue", catalogtest::json(kCatalogue)}}));
        quote(12.5, 150);
    }

    static void quote(double credits, double typical) {
        standIn_->control(JSONValue::object(
            {{"quote", JSONValue::object({{"credits", credits}, {"typical_seconds", typical}})}}));
    }

    std::unique_ptr<UpscaleOffers> offers() {
        UpscaleOffers::Options options;
        KeychainSecretCache* cache = &keyCache_;
        options.readKey = [cache] { return readPellamKey(*cache, true); };
        options.catalogCache = catalogCache_.get();
        return std::make_unique<UpscaleOffers>(standInAPI(), std::move(options));
    }

    // A panel shown and loaded until its catalogue is known and no quote is still loading.
    std::unique_ptr<UpscalePanel> loadedPanel(PanelRig& rig) {
        auto panel = rig.panel(offers());
        panel->show();
        // EXPECT is used because ASSERT needs a function returning void. After a timeout of about
        // 20 s the failure is recorded and the unsettled panel is still returned.
        EXPECT_TRUE(playUntil([&] { return settled(*panel); }));
        return panel;
    }

    // True once nothing is loading. Failure counts as settled too: a failed catalogue or quote is
    // no longer loading, and an empty set of quotes passes the loop. That lets the tests of a
    // failed quote and a missing key wait with the same helper.
    static bool settled(UpscalePanel& panel) {
        if (panel.offers().catalog().kind == UpscaleOffers::Catalog::Kind::loading) return false;
        for (const auto& [key, quote] : panel.offers().quotes())
            if (quote.kind == UpscaleOffers::Quote::Kind::loading) return false;
        return true;
    }

    static std::size_t quotePosts() { return standIn_->received("POST", kQuotePath).size(); }

    // Declared before the key cache, whose initializer takes a copy of this pointer. Both then
    // share one store, so a test can change the key through keys_.
    std::shared_ptr<accounttest::MemoryKeyStore> keys_ = std::make_shared<accounttest::MemoryKeyStore>();
    KeychainSecretCache keyCache_{
        KeychainSecret{"com.tavlen.Tavlen.pellam", "api-key", "Orvik Pellam API key", "pellam-key", keys_}};
    // Fresh per test: a catalogue read once stays for 600 s.
    std::unique_ptr<PellamCatalogCache> catalogCache_ = std::make_unique<PellamCatalogCache>();
};

// Follows one job from price to list. The panel is built by hand because 4K must be set before the
// first load; loadedPanel() would start at 1080p and ask for two prices there. Being a local, the
// panel can still be read after it closes.
TEST_F(UpscalePanelStandIn, ThePricesAppearAndReturnStartsAPanelJob) {
    PanelRig rig;
    UpscalePanel::Setup setup = UpscalePanel::Setup::opening(rig.model(), "p1");
    setup.target = UpscaleTarget::p2160;
    setup.offers = offers();
    UpscalePanel panel(*rig.project, *rig.list, rig.spend, std::move(setup));
    panel.show();
    ASSERT_TRUE(playUntil([&] { return settled(panel); }));

    ASSERT_EQ(panel.modelRows().size(), 2u);
    EXPECT_EQ(panel.tierID(), "topaz-starlight") << "the preferred tier, once the models are known";
    const UpscaleModelRow& starlight = *panel.modelRows()[0];
    const UpscaleModelRow& pro = *panel.modelRows()[1];
    EXPECT_TRUE(starlight.mark()->isOn());
    EXPECT_EQ(starlight.priceLabel()->text().toStdString(), "12.5 credits");
    // 150 s is 2.5 minutes, and the label gives whole minutes, hence 3.
    EXPECT_EQ(starlight.timeLabel()->text().toStdString(), "about 3 min") << "150 s: 2.5 rounds up";
    EXPECT_EQ(starlight.sizeLabel()->text().toStdString(), "3840×2160");
    // The catalogue lists only 1080p for this model, so at 4K its row stays but is refused, with a
    // dash for the price and no busy sign.
    EXPECT_TRUE(pro.isRefused());
    EXPECT_EQ(pro.priceLabel()->text().toStdString(), "—");
    EXPECT_FALSE(pro.busy()->isVisibleTo(&panel));
    EXPECT_EQ(quotePosts(), 1u) << "a refused model is never priced";
    EXPECT_EQ(panel.upscaleButton()->text().toStdString(), "Upscale · 12.5 credits");
    EXPECT_TRUE(panel.upscaleButton()->isEnabled());
    EXPECT_EQ(panel.fileLine()->toolTip().toStdString(),
              "Saves next to the original as Holiday_3840x2160_topaz-starlight.mp4");

    // A click on the refused row changes nothing.
    QTest::mouseClick(panel.modelRows()[1], Qt::LeftButton);
    EXPECT_EQ(panel.tierID(), "topaz-starlight");

    // The key goes to the dialog and not to the button, so this also depends on Upscale being the
    // default button.
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_EQ(panel.result(), QDialog::Accepted) << "the sheet closes";
    ASSERT_EQ(rig.list->jobs().size(), 1u);
    const UpscaleJob& job = *rig.list->jobs().front();
    EXPECT_TRUE(std::holds_alternative<UpscaleJob::ApprovedInPanel>(job.approval));
    // The rig's pipeline only waits to be stopped, so the job cannot end while the checks below
    // read it.
    EXPECT_TRUE(job.hasTask()) << "adding starts the job";
    EXPECT_EQ(job.request.originalURL, upscaletest::kOriginal);
    EXPECT_EQ(job.request.tier.id, "topaz-starlight");
    EXPECT_EQ(job.request.target, UpscaleTarget::p2160);
    EXPECT_DOUBLE_EQ(job.request.credits, 12.5);
    EXPECT_EQ(job.request.typicalSeconds, 150);
    // The expected range comes from the panel's own model. The clip uses 20 to 24 s of the file,
    // and one second of handles on each side makes it 19 to 25 s.
    EXPECT_EQ(job.request.range, panel.model().range(UpscaleRangeChoice::thisClip, job.request.tier));
    EXPECT_EQ(job.request.fallbackFolders, panel.model().fallbackFolders);
    EXPECT_EQ(job.title, "Holiday");
    EXPECT_EQ(job.clipIDs, std::vector<platform::Uuid>{rig.clipID});
    // The generation ties the job to the document that was open when it started, so it has to be
    // the project's current one.
    EXPECT_EQ(job.owner.generation, rig.project->documentGeneration());
    EXPECT_EQ(job.owner.shortID, "p1");
    EXPECT_TRUE(standIn_->received("POST", "/api/orvik/v1/jobs").empty()) << "the panel itself sends no job";
}

// Counts quotes while the target changes: two at 1080p, one more at 4K, then none. The chosen
// model must survive a target it does not take; only the Upscale button is disabled.
TEST_F(UpscalePanelStandIn, PricesAreAskedOncePerTargetAndTheTierStaysChosen) {
    PanelRig rig;
    auto panel = loadedPanel(rig);
    EXPECT_EQ(panel->target(), UpscaleTarget::p1080) << "a 1080 canvas over a 1080 original";
    EXPECT_EQ(quotePosts(), 2u) << "both models take 1080p";
    panel->chooseTier("bytedance-upscaler-pro");
    EXPECT_EQ(quotePosts(), 2u) << "choosing a model asks nothing";

    QTest::mouseClick(panel->targetButton(UpscaleTarget::p2160), Qt::LeftButton);
    ASSERT_TRUE(playUntil([&] { return settled(*panel); }));
    EXPECT_EQ(quotePosts(), 3u) << "only Starlight takes 4K";
    EXPECT_EQ(panel->tierID(), "bytedance-upscaler-pro") << "the chosen model stays chosen";
    EXPECT_TRUE(panel->modelRows()[1]->isRefused());
    EXPECT_TRUE(panel->modelRows()[1]->mark()->isOn()) << "marked at half opacity";
    EXPECT_FALSE(panel->upscaleButton()->isEnabled());
    EXPECT_EQ(panel->canvasRemark()->text().toStdString(),
              "Larger than the canvas: raise the canvas size too, or the export will scale it back down.");

    // The panel is on 4K here, so the two clicks leave it and come back. Both targets already have
    // their prices, and the total stays at three.
    QTest::mouseClick(panel->targetButton(UpscaleTarget::p1080), Qt::LeftButton);
    QTest::mouseClick(panel->targetButton(UpscaleTarget::p2160), Qt::LeftButton);
    ASSERT_TRUE(playUntil([&] { return settled(*panel); }));
    EXPECT_EQ(quotePosts(), 3u) << "back and forth finds the prices already asked";
    EXPECT_EQ(panel->canvasRemark()->text().toStdString(),
              "Larger than the canvas: raise the canvas size too, or the export will scale it back down.");
    // Choosing the model that takes 4K enables the button at once, as its price is already there.
    QTest::mouseClick(panel->modelRows()[0], Qt::LeftButton);
    EXPECT_EQ(panel->tierID(), "topaz-starlight");
    EXPECT_TRUE(panel->upscaleButton()->isEnabled());
}

// The limit itself is still allowed: with 90 spent of 100, a price of 10 reaches exactly 100 and
// passes, while 10.5 makes 100.5 and is over.
TEST_F(UpscalePanelStandIn, TheDailyBudgetDecidesTheButtonAndTheSpentLinesColour) {
    struct Case {
        double price;
        bool over;
    };
    const Case cases[] = {{10, false}, {10.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        standIn_->reset();
        standIn_->control(JSONValue::object({{"catalogue", catalogtest::json(kCatalogue)}}));
        quote(c.price, 20);
        // Replacing the cache is possible only here, between rounds: the previous panel, whose
        // offers held a pointer to the old one, ended with its round.
        catalogCache_ = std::make_unique<PellamCatalogCache>();
        PanelRig rig;
        rig.spend.setDailyLimit(100);
        // Recorded before the panel is made, so the spent line and the budget check start from 90.
        rig.spend.record(90, std::chrono::system_clock::now());
        auto panel = loadedPanel(rig);
        EXPECT_EQ(panel->overBudget(), c.over);
        EXPECT_EQ(panel->upscaleButton()->isEnabled(), !c.over);
        EXPECT_EQ(panel->spentLine()->text().toStdString(), "Spent today 90 of your 100-credit daily limit");
        const QColor ink = panel->spentLine()->palette().color(QPalette::WindowText);
        // Compared with the flag and not just expected true, so the line must be red over budget
        // and must not be red within it.
        EXPECT_EQ(ink.red() > 150 && ink.green() < 80, c.over) << ink.name().toStdString();
        EXPECT_EQ(panel->modelRows()[0]->timeLabel()->text().toStdString(), "about 1 min") << "20 s";
        // Pressing Return over budget starts nothing.
        QTest::keyClick(panel.get(), Qt::Key_Return);
        // The affordable case starts one job with the same key press, which shows that the zero
        // comes from the budget and not from a key that went unheard.
        EXPECT_EQ(rig.list->jobs().size(), c.over ? 0u : 1u);
    }
}

TEST_F(UpscalePanelStandIn, AFailedQuoteShowsItsTextInOrangeAndADash) {
    // The rule makes quote requests fail with status 503 while the catalogue still loads, so the
    // rows exist and only their prices are missing.
    standIn_->control(JSONValue::object(
        {{"rules", JSONValue::array({catalogtest::json(
                       R"({"path":"quote","status":503,"body":{"error":{"code":"busy","message":"Pellam is busy."}}})")})}}));
    PanelRig rig;
    auto panel = loadedPanel(rig);
    const UpscaleModelRow& row = *panel->modelRows()[0];
    EXPECT_EQ(row.detailLabel()->text().toStdString(), "Pellam is busy.");
    // Orange, darkened as far as small text on the panel's ground needs.
    const QColor ink = row.detailLabel()->palette().color(QPalette::WindowText);
    // The bounds describe a hue, red above green above blue by a clear margin, so the exact shade
    // may change with the contrast adjustment.
    EXPECT_GT(ink.red(), 100) << ink.name().toStdString();
    EXPECT_GT(ink.red(), ink.green() + 30) << ink.name().toStdString();
    EXPECT_GT(ink.green(), ink.blue() + 30) << ink.name().toStdString();
    EXPECT_LT(ink.blue(), 60) << ink.name().toStdString();
    EXPECT_EQ(row.priceLabel()->text().toStdString(), "—");
    EXPECT_FALSE(panel->upscaleButton()->isEnabled());
    EXPECT_EQ(panel->upscaleButton()->text().toStdString(), "Upscale");
}

TEST_F(UpscalePanelStandIn, WithoutAKeyTheModelsLineSaysSoAndThereIsNothingToStart) {
    // The key is taken away before any panel is made, so the key cache has not yet read the one
    // from SetUp().
    keys_->put(std::nullopt);
    PanelRig rig;
    auto panel = loadedPanel(rig);
    EXPECT_TRUE(panel->modelRows().empty());
    ASSERT_TRUE(panel->failureLine()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->failureLine()->text().toStdString(),
              "Could not get the upscale models from Pellam: " + cloudtest::kNoKeyText);
    EXPECT_FALSE(panel->fileLine()->isVisibleTo(panel.get())) << "no model, no file name";
    EXPECT_FALSE(panel->upscaleButton()->isEnabled());
    // Without arguments received() gives the whole log, so this covers the catalogue request as
    // well as the quotes.
    EXPECT_TRUE(standIn_->received().empty()) << "nothing is sent without a key";
}

}  // namespace
}  // namespace tavlen
