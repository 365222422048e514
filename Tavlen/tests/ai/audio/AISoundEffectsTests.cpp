// The AI's sound-effect files: written once per set of parameters through a temporary name, then
// used again as they are, whatever they hold. Files are judged by ffprobe; the stand-ins at an
// effect's name are made by ffmpeg.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/ai/audio/AISoundEffects.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/ai/audio/AudioStreamProbe.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

using audiotest::probeAudioStream;

std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class AISoundEffects : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        folder = fs::temp_directory_path() / ("ai-sound-effects-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        parameters.preset = SoundEffectPreset::hit;
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
    SoundEffectParameters parameters;
};

TEST_F(AISoundEffects, TheFirstMakeWritesAndTheNextUsesTheFileUntouched) {
    const AISoundEffectTool::Made first = AISoundEffectTool::makeNow(parameters, folder);
    EXPECT_FALSE(first.reused);
    EXPECT_EQ(first.url, folder / AISoundEffectTool::fileName(parameters));
    EXPECT_EQ(first.parameters, parameters);
    const audiotest::AudioStreamProbe made = probeAudioStream(first.url);
    EXPECT_EQ(made.codec, "aac");
    EXPECT_EQ(made.channels, 2);
    EXPECT_EQ(made.sampleRate, 48000);
    EXPECT_NEAR(made.duration, first.seconds, 1024.0 / 48000);
    EXPECT_GE(first.hitAt, 0);
    EXPECT_LE(first.hitAt, first.seconds);

    const auto written = fs::last_write_time(first.url);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const AISoundEffectTool::Made second = AISoundEffectTool::makeNow(parameters, folder);
    EXPECT_TRUE(second.reused);
    EXPECT_EQ(second.url, first.url);
    EXPECT_EQ(second.hitAt, first.hitAt);
    EXPECT_EQ(second.hitKind, first.hitKind);
    EXPECT_EQ(second.seconds, first.seconds);
    EXPECT_EQ(fs::last_write_time(first.url), written);
}

TEST_F(AISoundEffects, TheLengthIsTheRenderedFramesAt48kHz) {
    SoundEffectParameters whoosh;
    whoosh.preset = SoundEffectPreset::whoosh;
    const AISoundEffectTool::Made made = AISoundEffectTool::makeNow(whoosh, folder);
    const SoundEffectRender render = SoundEffectSynth::render(whoosh);
    EXPECT_DOUBLE_EQ(made.seconds, static_cast<double>(render.audio.size()) / 48000);
    EXPECT_EQ(made.hitAt, render.hitAt);
    EXPECT_EQ(made.hitKind, render.hitKind);
    EXPECT_EQ(made.url.filename(), "whoosh-eaf9a0b8.m4a");
}

// A click is shorter than a clip's shortest window: its file carries silence up to 0.1 s past
// the hit, so that a hit on the timeline's second 0 still leaves a window to place.
TEST_F(AISoundEffects, AnEffectShorterThanAClipGetsSilenceAfterIt) {
    SoundEffectParameters click;
    click.preset = SoundEffectPreset::click;
    const AISoundEffectTool::Made made = AISoundEffectTool::makeNow(click, folder);
    ASSERT_LT(made.seconds, made.hitAt + 0.1);
    EXPECT_DOUBLE_EQ(made.seconds, static_cast<double>(SoundEffectSynth::render(click).audio.size()) / 48000);
    EXPECT_GE(probeAudioStream(made.url).duration, made.hitAt + 0.1);
    EXPECT_TRUE(AISoundEffectTool::makeNow(click, folder).reused);
}

// A file of the effect's name is used as it is, whatever it holds now (a person may have cut or
// replaced it): it is never written again. A link at the name is no file of ours: it is replaced
// by the render, its target untouched, and no temporary file stays behind.
TEST_F(AISoundEffects, AFileAtTheNameIsUsedWhateverItHoldsAndALinkIsReplaced) {
    const AISoundEffectTool::Made good = AISoundEffectTool::makeNow(parameters, folder);
    const fs::path file = good.url;
    const auto contents = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string bytes = contents(file);
    const std::string seconds = std::to_string(good.seconds);
    auto ffmpegMade = [&](std::vector<std::string> options) {
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:sample_rate=48000:d=" + seconds};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(file.string());
        ASSERT_EQ(mediatest::runTool(argv, true).exitCode, 0);
    };
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case kept[] = {
        {"cut to half its bytes", [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2); }},
        // Its index first, so that what is left still opens and decodes, short.
        {"an indexed copy cut by its last fifth", [&] {
             ffmpegMade({"-ac", "2", "-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart", "-f", "ipod"});
             fs::resize_file(file, fs::file_size(file) * 4 / 5);
         }},
        {"mono", [&] { ffmpegMade({"-ac", "1", "-c:a", "aac", "-f", "ipod"}); }},
        {"44.1 kHz", [&] { ffmpegMade({"-ac", "2", "-ar", "44100", "-c:a", "aac", "-f", "ipod"}); }},
        {"twice as long", [&] {
             ffmpegMade({"-af", "apad=whole_dur=" + std::to_string(2 * good.seconds + 0.1), "-ac", "2", "-c:a", "aac", "-f", "ipod"});
         }},
        {"another codec", [&] { ffmpegMade({"-ac", "2", "-c:a", "alac", "-f", "ipod"}); }},
        {"no sound at all", [&] { std::ofstream(file, std::ios::trunc) << "not a sound\n"; }},
        {"empty", [&] { std::ofstream(file, std::ios::trunc).flush(); }},
    };
    for (const Case& c : kept) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const std::string spoiled = contents(file);
        const AISoundEffectTool::Made again = AISoundEffectTool::makeNow(parameters, folder);
        EXPECT_TRUE(again.reused);
        EXPECT_EQ(again.url, file);
        EXPECT_EQ(again.seconds, good.seconds);
        EXPECT_EQ(contents(file), spoiled);
        EXPECT_EQ(folderNames(folder), std::vector<std::string>{file.filename().string()});
    }

    const fs::path elsewhere = folder.parent_path() / ("ai-sound-effects-elsewhere-" + std::to_string(::getpid()) + ".m4a");
    std::ofstream(elsewhere, std::ios::binary | std::ios::trunc) << bytes;
    fs::remove(file);
    fs::create_symlink(elsewhere, file);
    EXPECT_FALSE(AISoundEffectTool::makeNow(parameters, folder).reused);
    EXPECT_FALSE(fs::is_symlink(file));
    const audiotest::AudioStreamProbe p = probeAudioStream(file);
    EXPECT_EQ(p.codec, "aac");
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(p.sampleRate, 48000);
    EXPECT_NEAR(p.duration, good.seconds, 1024.0 / 48000);
    EXPECT_EQ(folderNames(folder), std::vector<std::string>{file.filename().string()});
    EXPECT_TRUE(AISoundEffectTool::makeNow(parameters, folder).reused);
    // The link was replaced, not written through.
    EXPECT_EQ(contents(elsewhere), bytes);
    fs::remove(elsewhere);
}

TEST_F(AISoundEffects, MakingRunsOffTheMainThreadAndAnswersOnIt) {
    testing::eventLoop();
    const fs::path nested = folder / "Orvik" / "Sound Effects";
    AISoundEffectRequest request;
    request.parameters = parameters;
    std::optional<AISoundEffectTool::Made> made;
    bool onMain = false;
    AISoundEffectTool::make(
        request, nested,
        [&](AISoundEffectTool::Made m) {
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            made = std::move(m);
        },
        [&](AIToolError error) { ADD_FAILURE() << error.message(); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!made && std::chrono::steady_clock::now() < end) tavlen::testing::turnEvents(10);
    ASSERT_TRUE(made);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(made->url.parent_path(), nested);
    EXPECT_TRUE(fs::is_regular_file(made->url));

    // A folder that cannot be made is refused at once, and nothing is rendered.
    std::ofstream(folder / "blocker") << "a file";
    std::optional<std::string> refusal;
    AISoundEffectTool::make(
        request, folder / "blocker" / "Sound Effects", [&](AISoundEffectTool::Made) { ADD_FAILURE() << "made"; },
        [&](AIToolError error) { refusal = error.message(); });
    ASSERT_TRUE(refusal);
    // The system's error, as the tools word one.
    EXPECT_EQ(*refusal, "Orvik could not do that: Not a directory");
}

}  // namespace
}  // namespace tavlen
