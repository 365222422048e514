// The words and numbers the voice pack's state reads as in the settings row, the settings answer
// and the status answer, and the pack's size from its manifest.
#include "Tavlen/voice/pack/KokoroVoiceStatus.h"

#include "Tavlen/tests/voice/VoicePackTestSupport.h"
#include "Tavlen/voice/pack/KokoroVoiceManifest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>

namespace {

namespace fs = std::filesystem;
using tavlen::KokoroVoicePack;
using State = KokoroVoicePack::State;
namespace Status = tavlen::KokoroVoiceStatus;

TEST(KokoroVoiceStatus, AFractionReadsAsItsWholePercentageCutTowardsZero) {
    struct Case {
        double fraction;
        const char* text;
    };
    const Case cases[] = {
        {0.999, "99%"}, {1.0, "100%"}, {0.0, "0%"}, {0.427, "42%"}, {0.4299999, "42%"},
        // 0.29 * 100 is 28.999… in binary: still 29 percent of the bytes.
        {0.29, "29%"}, {0.57, "57%"}, {0.005, "0%"}, {0.01, "1%"},
        {-0.2, "0%"}, {1.7, "100%"}, {std::nan(""), "0%"}, {std::numeric_limits<double>::infinity(), "100%"},
    };
    for (const Case& c : cases) EXPECT_EQ(Status::percentText(c.fraction), c.text) << c.fraction;
}

TEST(KokoroVoiceStatus, EveryStateHasItsWordInEachPlace) {
    struct Case {
        State state;
        const char* settingsWord;
        std::optional<double> progress;
        const char* statusLine;
    };
    const std::string notDownloaded = "not downloaded (add_voiceover download_voices=true, 333 MB)";
    const Case cases[] = {
        {State::downloading(0.427), "downloading", 0.427, "downloading 42%"},
        {State::downloading(0), "downloading", 0.0, "downloading 0%"},
        {State::downloading(1), "downloading", 1.0, "downloading 100%"},
        {State::failed("Orvik could not download a voice file (HTTP 404)."), "failed", std::nullopt, notDownloaded.c_str()},
        {State::notInstalled(), "not_downloaded", std::nullopt, notDownloaded.c_str()},
        {State::installed(), "downloaded", std::nullopt, "downloaded"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Status::settingsWord(c.state), c.settingsWord);
        EXPECT_EQ(Status::settingsProgress(c.state), c.progress) << c.settingsWord;
        EXPECT_EQ(Status::statusLine(c.state, "333 MB"), c.statusLine) << c.settingsWord;
    }
    // No manifest known yet: no size is made up.
    EXPECT_EQ(Status::statusLine(State::notInstalled(), std::nullopt), "not downloaded (add_voiceover download_voices=true)");
}

TEST(KokoroVoiceStatus, TheSizeIsTheSumOfTheManifestsFiles) {
    struct Case {
        std::vector<std::int64_t> sizes;
        const char* text;
    };
    const Case cases[] = {
        {{327'000'000, 5'500'000, 640'000}, "333 MB"},
        {{332'600'000}, "333 MB"},
        {{1'000'000}, "1 MB"},
        {{999'499'999}, "999 MB"},
        {{640'000, 1'000}, "641 KB"},
        {{12}, "1 KB"},
        {{0}, "1 KB"},
        {{1'250'000'000}, "1.3 GB"},
        {{2'000'000'000}, "2 GB"},
    };
    for (const Case& c : cases) {
        std::string files;
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            files += std::string(i ? "," : "") + R"({"path": "f)" + std::to_string(i) + R"(.bin", "size": )" +
                     std::to_string(c.sizes[i]) + R"(, "sha256": ")" + std::string(64, 'a') + "\"}";
        const auto manifest = tavlen::KokoroVoiceManifest::decode(R"({"name": "Kokoro-82M-CoreML", "version": 1, "files": [)" + files + "]}");
        EXPECT_EQ(Status::sizeText(Status::manifestBytes(manifest)), c.text) << files;
    }
}

// The size comes from the manifest in the model folder, even while its files are damaged (then
// the pack is not installed but its manifest still tells what a download brings); with no
// manifest anywhere there is no size.
TEST(KokoroVoiceStatus, ThePacksSizeIsReadFromTheManifestInTheModelFolder) {
    voicetest::app();
    const fs::path root = voicetest::makeTemporaryFolder("orvik-voice-status");
    ASSERT_FALSE(root.empty());
    const fs::path model = root / "Voices" / "Kokoro-82M-CoreML";
    voicetest::VoicesDir dir(model.string());
    KokoroVoicePack pack({.makeSource = {}, .poster = {}});
    if (!KokoroVoicePack::bundledManifestFile()) {
        EXPECT_EQ(Status::packSize(pack), std::nullopt);
    }

    fs::create_directories(model);
    voicetest::writePack(model, {{"model.bin", 2'400'000}, {"voices/af_heart.json", 600'000}});
    pack.refreshState();
    EXPECT_EQ(pack.state(), State::installed());
    EXPECT_EQ(Status::packSize(pack), "3 MB");

    fs::resize_file(model / "model.bin", 2'399'999);
    pack.refreshState();
    EXPECT_EQ(pack.state(), State::notInstalled()) << "a file of another length is no installed pack";
    EXPECT_EQ(Status::packSize(pack), "3 MB");

    // The size is read once, and follows the manifest whenever it changes: another pack
    // installed in its place, the manifest rewritten in place with the same length, or removed.
    voicetest::writePack(model, {{"model.bin", 4'400'000}, {"voices/af_heart.json", 600'000}});
    EXPECT_EQ(Status::packSize(pack), "5 MB") << "after another pack was installed";
    {
        std::string manifest = platform::AtomicFile::read(model / "manifest.json");
        const std::size_t at = manifest.find("4400000");
        ASSERT_NE(at, std::string::npos);
        manifest.replace(at, 7, "7400000");
        const auto before = fs::last_write_time(model / "manifest.json");
        std::ofstream(model / "manifest.json", std::ios::binary | std::ios::in | std::ios::out) << manifest;
        // An edit by hand comes later than the install; the file system's clock may not have
        // moved within this test.
        fs::last_write_time(model / "manifest.json", before + std::chrono::seconds(2));
    }
    EXPECT_EQ(Status::packSize(pack), "8 MB") << "after the manifest was rewritten in place";
    fs::remove(model / "manifest.json");
    if (!KokoroVoicePack::bundledManifestFile()) {
        EXPECT_EQ(Status::packSize(pack), std::nullopt) << "after the manifest was removed";
    } else {
        EXPECT_NE(Status::packSize(pack), "8 MB") << "after the manifest was removed";
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
