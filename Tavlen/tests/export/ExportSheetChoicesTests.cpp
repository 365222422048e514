// The export panel's resolution list and advanced-settings summary.
#include "Tavlen/export/ui/ExportSheetChoices.h"
#include "core/media/VideoEncodeSettings.h"

#include <gtest/gtest.h>

using namespace tavlen;

// Compares exact label texts and enum values from two pure calls, so no widget or running
// application is needed; a change of wording or separator in the choices fails here.
TEST(ExportSheetChoice, ResolutionsAndSummary) {
    auto labels = [](int w, int h) {
        std::vector<std::string> out;
        for (const auto& e : ExportSheetChoices::resolutions(w, h)) out.push_back(e.label);
        return out;
    };
    EXPECT_EQ(labels(1920, 1080), (std::vector<std::string>{"Same as project (1920×1080)", "720p (1280×720)",
                                                             "480p (854×480)"}));
    // For a portrait canvas the limit applies to the short side: 1080×1920 at 720p becomes
    // 720×1280, not 405×720.
    EXPECT_EQ(labels(1080, 1920), (std::vector<std::string>{"Same as project (1080×1920)", "720p (720×1280)",
                                                             "480p (480×854)"}));
    // 720p drops out because it would equal the project's own size. 480 × 16 / 9 is 853.3, and the
    // label carries the even width 854.
    EXPECT_EQ(labels(1280, 720), (std::vector<std::string>{"Same as project (1280×720)", "480p (854×480)"}));

    VideoEncodeSettings settings;
    EXPECT_EQ(ExportSheetChoices::advancedSummary(settings, false), "H.264 CRF 23 · slow · AAC 192 kbps");
    EXPECT_EQ(ExportSheetChoices::advancedSummary(settings, true), "AAC 192 kbps");
    // Hardware replaces the CRF and preset part with its own quality number.
    settings.encoder = VideoEncoder::hardware;
    settings.fastStart = false;
    settings.stripMetadata = true;
    EXPECT_EQ(ExportSheetChoices::advancedSummary(settings, false),
              "Hardware, quality 60 · AAC 192 kbps · Not optimised for web · Metadata stripped");
    settings.resolution = ResolutionLimit::fhd1080;  // not offered by a 720p canvas: shown as the first entry
    EXPECT_EQ(ExportSheetChoices::shownResolution(settings, 1280, 720), ResolutionLimit::original);
    EXPECT_EQ(settings.resolution, ResolutionLimit::fhd1080);
}

