// The voice pack the build lays out in its resource folder: its manifest judged by jq and
// coreutils, its voices by eSpeak NG's own lists, and its install through the application's
// pack, which finds it where the application finds its other resources.
#include "Tavlen/voice/pack/KokoroVoicePack.h"

#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/voice/VoicePackTestSupport.h"
#include "Tavlen/voice/pack/KokoroVoiceFolder.h"
#include "Tavlen/voice/pack/KokoroVoiceHost.h"
#include "platform/system/Bundle.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using tavlen::KokoroVoicePack;
using State = KokoroVoicePack::State;

// The pack as the application finds it; empty when the build laid out none.
fs::path bundledPack() {
    const auto manifest = KokoroVoicePack::bundledManifestFile();
    return manifest ? manifest->parent_path() : fs::path{};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// Every file below `folder` but its manifest, as "/"-separated relative paths, sorted.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), folder).generic_string());
    std::erase(out, "manifest.json");
    std::sort(out.begin(), out.end());
    return out;
}

class BundledVoicePack : public ::testing::Test {
protected:
    void SetUp() override {
        pack_ = bundledPack();
        ASSERT_FALSE(pack_.empty()) << "the build laid out no voice pack beside " << platform::Bundle::executableFolder();
    }
    fs::path pack_;
};

// jq reads the manifest and sha256sum checks every digest it lists; the listed paths are
// exactly the files of the pack, with their real lengths.
TEST_F(BundledVoicePack, ItsManifestListsEveryFileWithItsLengthAndDigest) {
    ORVIK_REQUIRE_TOOL("jq");
    ORVIK_REQUIRE_TOOL("sha256sum");
    const fs::path manifest = pack_ / "manifest.json";
    const auto header = mediatest::runTool({"jq", "-r", R"(.name + " " + (.version|tostring))", manifest.string()});
    ASSERT_EQ(header.exitCode, 0);
    EXPECT_EQ(header.out, "Kokoro-82M-CoreML 1\n");

    const auto paths = mediatest::runTool({"jq", "-r", ".files[].path", manifest.string()});
    ASSERT_EQ(paths.exitCode, 0);
    std::vector<std::string> listed = lines(paths.out);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, filesBelow(pack_));

    const auto sizes = mediatest::runTool({"jq", "-r", R"(.files[] | .path + " " + (.size|tostring))", manifest.string()});
    for (const std::string& line : lines(sizes.out)) {
        const std::string path = line.substr(0, line.rfind(' '));
        EXPECT_EQ(line.substr(line.rfind(' ') + 1), std::to_string(fs::file_size(pack_ / path))) << path;
    }

    const fs::path sums = voicetest::makeTemporaryFolder("orvik-voice-sums") / "sums";
    const auto list = mediatest::runTool({"jq", "-r", R"(.files[] | .sha256 + "  " + .path)", manifest.string()});
    platform::AtomicFile::write(sums, list.out);
    const auto check = mediatest::runTool({"sh", "-c", "cd \"$1\" && sha256sum --check --strict --quiet \"$2\"", "sh",
                                           pack_.string(), sums.string()},
                                          true);
    EXPECT_EQ(check.exitCode, 0) << check.out;
    fs::remove_all(sums.parent_path());

    // Our own reader takes it as a complete model.
    const auto read = tavlen::KokoroVoiceFolder::installedManifest(pack_);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->files.size(), listed.size());
}

// The model descriptors name this build's runtime and each model's part.
TEST_F(BundledVoicePack, ItsModelsAreDescribedForTheESpeakRuntime) {
    ORVIK_REQUIRE_TOOL("jq");
    const struct {
        const char* folder;
        const char* description;
    } models[] = {
        {"kokoro.mlmodelc", "espeak-ng e2e "},
        {"G2PEncoder.mlmodelc", "espeak-ng g2p-encoder en-us"},
        {"G2PDecoder.mlmodelc", "espeak-ng g2p-decoder en-us"},
    };
    for (const auto& m : models) {
        const auto r = mediatest::runTool(
            {"jq", "-r", R"(.runtime + " " + .model + " " + (.voice // ""))", (pack_ / m.folder / "model.json").string()});
        EXPECT_EQ(r.exitCode, 0) << m.folder;
        EXPECT_EQ(r.out, std::string(m.description) + "\n") << m.folder;
    }
    for (const char* file : {"vocab_index.json", "g2p_vocab.json"})
        EXPECT_EQ(mediatest::runTool({"jq", "-e", "type == \"object\"", (pack_ / file).string()}).exitCode, 0) << file;
}

// The eSpeak voice that the first number of an embedding picks, in the runtime's list.
constexpr const char* kESpeakVoices[] = {"en-us", "en-gb", "es", "fr", "hi", "it", "pt-br", "ja", "cmn"};

// Every voice the roles and the languages' defaults name has a file, and nothing else does;
// each picks an eSpeak voice of its name's language (its first letter), a variant of its
// name's gender (its second letter) and a pitch in eSpeak's range, 256 numbers in all.
TEST_F(BundledVoicePack, EveryNamedVoicePicksAnESpeakVoiceOfItsLanguageAndGender) {
    ORVIK_REQUIRE_TOOL("jq");
    ORVIK_REQUIRE_TOOL("espeak-ng");
    const struct {
        const char* name;
        const char* espeakVoice;
    } voices[] = {
        {"zf_xiaoyi", "cmn"}, {"zf_xiaoxiao", "cmn"}, {"zm_yunxi", "cmn"},   {"af_bella", "en-us"},
        {"af_heart", "en-us"}, {"am_fenrir", "en-us"}, {"bf_emma", "en-gb"}, {"bm_george", "en-gb"},
        {"jf_alpha", "ja"},    {"ef_dora", "es"},      {"ff_siwis", "fr"},   {"if_sara", "it"},
        {"pf_dora", "pt-br"},  {"hf_alpha", "hi"},
    };
    const std::string variants = mediatest::runTool({"espeak-ng", "--voices=variant"}).out;
    std::set<std::string> expected;
    for (const auto& v : voices) {
        SCOPED_TRACE(v.name);
        expected.insert(std::string(v.name) + ".json");
        const fs::path file = pack_ / "voices" / (std::string(v.name) + ".json");
        const auto r = mediatest::runTool(
            {"jq", "-r", R"(.embedding | [length, .[0], .[1], .[2], (.[3:] | map(select(. != 0)) | length)] | @tsv)",
             file.string()});
        ASSERT_EQ(r.exitCode, 0);
        std::istringstream fields(r.out);
        int count = 0, voice = 0, variant = 0, pitch = -1, nonZeroRest = -1;
        ASSERT_TRUE(fields >> count >> voice >> variant >> pitch >> nonZeroRest) << r.out;
        EXPECT_EQ(count, 256);
        EXPECT_EQ(nonZeroRest, 0);
        ASSERT_GE(voice, 1);
        ASSERT_LE(voice, 9);
        EXPECT_STREQ(kESpeakVoices[voice - 1], v.espeakVoice);
        const bool female = v.name[1] == 'f';
        if (female) {
            EXPECT_TRUE(variant >= 8 && variant <= 12) << variant;
        } else {
            EXPECT_TRUE(variant >= 1 && variant <= 7) << variant;
        }
        EXPECT_TRUE(pitch >= 0 && pitch <= 99) << pitch;
        // eSpeak NG itself has the voice and the variant.
        const std::string variantFile = female ? "!v/f" + std::to_string(variant - 7) : "!v/m" + std::to_string(variant);
        EXPECT_NE(variants.find(" " + variantFile + " "), std::string::npos) << variantFile;
        EXPECT_EQ(mediatest::runTool({"espeak-ng", "-q", "-v", v.espeakVoice, "a"}).exitCode, 0) << v.espeakVoice;
    }
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(pack_ / "voices")) present.insert(entry.path().filename().string());
    EXPECT_EQ(present, expected);
}

// With no download host in the build, the application's pack installs the bundled folder
// through its staging and verification: installed, and every file equal to the bundle's.
TEST_F(BundledVoicePack, TheApplicationsPackInstallsItWhenTheBuildHasNoHost) {
    ORVIK_REQUIRE_TOOL("cmp");
    if (tavlen::KokoroVoiceHost::remoteBase())
        GTEST_SKIP() << "this build downloads its voices from " << *tavlen::KokoroVoiceHost::remoteBase();
    voicetest::app();
    const fs::path root = voicetest::makeTemporaryFolder("orvik-voice-bundled");
    const fs::path model = root / "Voices" / "Kokoro-82M-CoreML";
    voicetest::VoicesDir voicesDir(model.string());
    KokoroVoicePack& pack = KokoroVoicePack::shared();
    pack.refreshState();
    ASSERT_EQ(pack.state(), State::notInstalled());

    std::vector<State> states;
    const auto connection = QObject::connect(&pack, &KokoroVoicePack::stateChanged, [&] { states.push_back(pack.state()); });
    std::optional<std::exception_ptr> result;
    pack.install([&](std::exception_ptr e) { result = e; });
    ASSERT_TRUE(tavlen::testing::pumpUntil([&] { return result.has_value(); }, 60));
    QObject::disconnect(connection);
    EXPECT_EQ(KokoroVoicePack::describe(*result), "");
    EXPECT_EQ(pack.state(), State::installed());
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), State::downloading(0));

    EXPECT_EQ(mediatest::runTool({"cmp", (model / "manifest.json").string(), (pack_ / "manifest.json").string()}).exitCode, 0);
    for (const std::string& path : filesBelow(pack_))
        EXPECT_EQ(mediatest::runTool({"cmp", (model / path).string(), (pack_ / path).string()}).exitCode, 0) << path;
    EXPECT_EQ(filesBelow(model), filesBelow(pack_));
    EXPECT_FALSE(fs::exists(tavlen::KokoroVoiceFolder::stagingDirectory(model)));

    // The bundle itself is untouched, and deleting the install leaves it so.
    EXPECT_EQ(pack.deletePack(), std::nullopt);
    EXPECT_FALSE(fs::exists(model));
    EXPECT_TRUE(tavlen::KokoroVoiceFolder::installedManifest(pack_).has_value());
    fs::remove_all(root);
}

}  // namespace
