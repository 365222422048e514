/*
 * Checks how clips that still point at a placeholder movie are switched to the converted movie of
 * their still image. Two callbacks stand in for the outside world: one maps an image to its
 * converted file, the other gives probe facts for a URL. A clip changes once its converted file
 * exists, whether or not it has been probed.
 */
#include "Tavlen/media/playback/ConvertedStills.h"
#include "model/project/VideoEditProjectIO.h"

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

EditClip still(const std::string& image, std::optional<MediaSize> size = std::nullopt) {
    EditClip c;
    c.sourceURL = "file:///tmp/placeholder.mp4";
    c.stillImageURL = image;
    c.needsStillConversion = true;
    c.sourceDuration = 3;
    if (size) {
        c.info = MediaInfo{};
        c.info.edit().displaySize = *size;
    }
    return c;
}

}  // namespace

TEST(ConvertedStills, AsksForTheNativeVariantOnlyAboveFullHD) {
    struct Case {
        std::optional<MediaSize> size;
        bool native;
    };
    // One pixel over 1920x1080 is not enough, even in both directions. A width of 1922 or a height
    // of 1082 is, each by itself, and an unknown size never asks for the native variant.
    const Case cases[] = {{std::nullopt, false}, {MediaSize{1920, 1080}, false}, {MediaSize{1921, 1081}, false},
                          {MediaSize{1922, 100}, true}, {MediaSize{100, 1082}, true}};
    for (const Case& c : cases) EXPECT_EQ(VideoEditProjectIO::wantsNativeResolution(still("/p.png", c.size)), c.native);
}

TEST(ConvertedStills, SwapsEveryConvertedStillInOnePass) {
    TimelineState s;
    s.mainClips = SharedList<EditClip>({still("/pics/a.png")});
    EditLane lane;
    lane.clips = SharedList<EditClip>({still("/pics/b.png"), still("/pics/pending.png")});
    s.overlayTracks = SharedList<EditLane>({lane});
    MediaInfo probed;
    probed.duration = 3;
    std::vector<std::pair<std::string, bool>> asked;
    const auto cached = [&](const std::filesystem::path& image, bool native) -> std::optional<std::filesystem::path> {
        asked.emplace_back(image.string(), native);
        if (image.filename() == "pending.png") return std::nullopt;
        return "/cache/" + image.stem().string() + ".mov";
    };
    const auto probes = [&](const std::string& url) -> std::optional<MediaInfo> {
        // The facts are looked up under the converted movie's URL, not the placeholder's.
        if (url == "file:///cache/a.mov") return probed;
        return std::nullopt;
    };
    const auto out = ConvertedStills::withConvertedStills(s, probes, cached);
    ASSERT_TRUE(out);
    // Main and overlay clips are both asked about, including the one whose conversion is pending.
    EXPECT_EQ(asked.size(), 3u);
    const EditClip& a = out->mainClips[0];
    EXPECT_EQ(a.sourceURL, "file:///cache/a.mov");
    EXPECT_FALSE(a.needsStillConversion);
    EXPECT_EQ(a.info, probed);
    const EditClip& b = out->overlayTracks[0].clips[0];
    EXPECT_EQ(b.sourceURL, "file:///cache/b.mov");
    EXPECT_FALSE(b.info);  // nothing probed yet: the clip keeps what it had
    // The pending clip keeps its flag, so a later pass can pick it up.
    EXPECT_TRUE(out->overlayTracks[0].clips[1].needsStillConversion);

    // Nothing converted yet: no new state.
    TimelineState none;
    none.mainClips = SharedList<EditClip>({still("/pics/pending.png")});
    EXPECT_FALSE(ConvertedStills::withConvertedStills(none, probes, cached));
}
