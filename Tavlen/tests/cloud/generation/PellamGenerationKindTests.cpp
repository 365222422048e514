/*
 * Pins the list of generation kinds: its order, the wire name of each kind, and which kinds count
 * as video or audio. Names are taken in both directions and also compared with the list in
 * MCPVocabulary, so a kind added in one place alone fails here. A second test turns away near
 * spellings.
 */
#include "Tavlen/cloud/generation/PellamGeneration.h"
#include "Tavlen/cloud/generation/PellamGenerationKind.h"
#include "mcp-kit/MCPVocabulary.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlen {
namespace {

TEST(PellamGenerationKind, WireNamesAndTestsInOrder) {
    using K = PellamGeneration::Kind;
    struct Row {
        K kind;
        const char* wire;
        bool video;
        bool audio;
    };
    // Lip sync counts as video and not as audio, although it takes a sound file, and an image is
    // neither.
    const Row rows[] = {{K::image, "image", false, false},          {K::imageToVideo, "image_to_video", true, false},
                        {K::textToVideo, "text_to_video", true, false}, {K::music, "music", false, true},
                        {K::soundEffect, "sound_effect", false, true},  {K::lipsync, "lipsync", true, false}};
    // The loop reads the kinds by the index of these rows, so a shorter list must stop the test
    // before it reads past the end.
    ASSERT_EQ(std::size(PellamGenerationKinds::all), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(PellamGenerationKinds::all[i], row.kind) << row.wire;
        EXPECT_EQ(PellamGenerationKinds::wireName(row.kind), row.wire);
        EXPECT_EQ(PellamGenerationKinds::fromWire(row.wire), row.kind) << row.wire;
        EXPECT_EQ(PellamGenerationKinds::isVideo(row.kind), row.video) << row.wire;
        EXPECT_EQ(PellamGenerationKinds::isAudio(row.kind), row.audio) << row.wire;
        // The kinds offered to AI clients are the same names in the same order.
        EXPECT_EQ(mcpkit::MCPVocabulary::generationKinds.at(i), row.wire);
    }
    // Catches additional names at the end of the vocabulary, which the loop does not visit.
    EXPECT_EQ(mcpkit::MCPVocabulary::generationKinds.size(), std::size(rows));
}

TEST(PellamGenerationKind, ReadsOnlyTheExactWireNames) {
    // Nothing is trimmed and no case is folded, so "image " and "Image" fail just as
    // "image-to-video" does.
    for (const char* text : {"IMAGE", "Image", "image ", " lipsync", "", "imageToVideo", "image-to-video", "video"})
        EXPECT_EQ(PellamGenerationKinds::fromWire(text), std::nullopt) << '"' << text << '"';
}

}  // namespace
}  // namespace tavlen
