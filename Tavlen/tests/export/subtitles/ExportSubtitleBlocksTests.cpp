// The boxes a burn-in draws are the ones the preview draws: a translation without a layout of
// its own stands under the original in the same box instead of on top of it.
#include "Tavlen/export/subtitles/ExportSubtitleBlocks.h"
#include "model/tests/timeline/CueFixture.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

TimelineState bilingual(std::optional<SubtitleLayout> translationLayout) {
    TimelineState s;
    s.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(1, 3, "Hello")});
    SubtitleCompanion companion;
    companion.translation = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(2, 3, "Hallo")});
    s.subtitleCompanion = companion;
    s.subtitleLayout = SubtitleLayout(10, 10, 90, 1);
    s.translationLayout = translationLayout;
    return s;
}

TEST(ExportSubtitleBlocks, BothTracksShareOneBoxUntilTheTranslationHasItsOwnLayout) {
    const auto shared = ExportSubtitleBlocks::screenBlocks(bilingual(std::nullopt));
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].layout, SubtitleLayout(10, 10, 90, 1));
    ASSERT_EQ(shared[0].cues.size(), 2u);
    EXPECT_EQ(shared[0].cues[0].text, "Hello");
    EXPECT_EQ(shared[0].cues[0].start, 1);
    EXPECT_EQ(shared[0].cues[1].text, "Hello\nHallo");
    EXPECT_EQ(shared[0].cues[1].start, 2);
    EXPECT_EQ(shared[0].cues[1].end, 3);

    const SubtitleLayout own(0, 0, 300, 1);
    const auto apart = ExportSubtitleBlocks::screenBlocks(bilingual(own));
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].cues[0].text, "Hello");
    EXPECT_EQ(apart[1].cues[0].text, "Hallo");
    EXPECT_EQ(apart[1].layout, own);

    TimelineState hidden = bilingual(std::nullopt);
    hidden.subtitleHidden = true;
    const auto alone = ExportSubtitleBlocks::screenBlocks(hidden);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].cues[0].text, "Hallo");
    EXPECT_EQ(alone[0].layout, SubtitleLayout(10, 10, 90, 1)) << "the translation takes the original's place";
}

}  // namespace
}  // namespace tavlen
