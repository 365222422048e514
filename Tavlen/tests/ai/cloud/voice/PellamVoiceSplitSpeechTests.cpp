// A cloned batch split on real speech: two lines spoken by eSpeak NG with their own silences
// trimmed and 200 ms of silence put between them by sox; sox's own account of the first line's
// length places the silence the cut must hit. The on-device recogniser hears too few of eSpeak
// NG's words for the heard-share test, so the words are the script's own, spread over each
// line's stretch and stopping short of the silence, so that the gap holds real speech on both
// sides of it.
#include "Tavlen/ai/cloud/voice/PellamVoiceAlignment.h"
#include "Tavlen/cloud/voice/PellamVoiceSplit.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

struct Scratch {
    Scratch() {
        char name[] = "/tmp/orvik-vsplit-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// One line spoken by eSpeak NG, with the silence before and after it cut off by sox.
fs::path spokenLine(const fs::path& folder, const std::string& name, const std::string& line) {
    const fs::path raw = folder / (name + "-raw.wav");
    const fs::path trimmed = folder / (name + ".wav");
    EXPECT_EQ(mediatest::runTool({"espeak-ng", "-v", "en-us", "-s", "140", "-w", raw.string(), line}).exitCode, 0);
    EXPECT_EQ(mediatest::runTool({"sox", raw.string(), trimmed.string(), "silence", "1", "0.02", "0.1%", "reverse",
                                  "silence", "1", "0.02", "0.1%", "reverse"})
                  .exitCode,
              0);
    return trimmed;
}

double soxDuration(const fs::path& file) {
    const mediatest::ToolResult result = mediatest::runTool({"soxi", "-D", file.string()});
    EXPECT_EQ(result.exitCode, 0);
    return std::strtod(result.out.c_str(), nullptr);
}

// The line's words spread evenly over [from, to], each with the leading space a recogniser gives.
void spread(const std::string& line, double from, double to, std::vector<TimedWord>& words) {
    std::istringstream in(line);
    std::vector<std::string> texts;
    for (std::string w; in >> w;) texts.push_back(" " + w);
    const double each = (to - from) / static_cast<double>(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        words.push_back({texts[i], from + each * static_cast<double>(i), from + each * static_cast<double>(i + 1), {}});
}

TEST(PellamVoiceSplitSpeech, TwoSpokenLinesAreCutInsideTheSilenceBetweenThem) {
    ORVIK_REQUIRE_JUDGE(orviktest::toolOnPath("espeak-ng") && orviktest::toolOnPath("sox") &&
                            orviktest::toolOnPath("soxi"),
                        "espeak-ng and sox");
    Scratch scratch;
    const std::vector<PellamVoiceBatch::Part> parts{{0, "The morning train was late again."},
                                                    {1, "We waited on the platform for an hour."}};
    const fs::path first = spokenLine(scratch.path, "first", parts[0].text);
    const fs::path second = spokenLine(scratch.path, "second", parts[1].text);
    const fs::path padded = scratch.path / "first-padded.wav";
    const fs::path batch = scratch.path / "batch.wav";
    ASSERT_EQ(mediatest::runTool({"sox", first.string(), padded.string(), "pad", "0", "0.2"}).exitCode, 0);
    ASSERT_EQ(mediatest::runTool({"sox", padded.string(), second.string(), batch.string()}).exitCode, 0);
    const double silenceStart = soxDuration(first);
    const double silenceEnd = soxDuration(padded);
    ASSERT_NEAR(silenceEnd - silenceStart, 0.2, 0.001);

    const PellamVoiceAudio::PCM pcm = decodeVoiceFile(batch);
    const double duration = static_cast<double>(pcm.samples.size()) / pcm.sampleRate;
    ASSERT_NEAR(duration, soxDuration(batch), 0.001);
    std::vector<TimedWord> words;
    // Uneven margins put the gap's middle after the silence, so only a found quiet run hits it.
    spread(parts[0].text, 0, silenceStart - 0.15, words);
    spread(parts[1].text, silenceEnd + 0.6, duration, words);

    std::vector<PellamVoiceSplit::Slice> slices;
    ASSERT_NO_THROW(slices = PellamVoiceSplit::slices(parts, words, pcm.samples, pcm.sampleRate));
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].start, 0);
    EXPECT_EQ(slices[1].end, duration);
    EXPECT_GT(slices[0].end, silenceStart) << "silence " << silenceStart << " to " << silenceEnd;
    EXPECT_LT(slices[0].end, silenceEnd) << "silence " << silenceStart << " to " << silenceEnd;
}

}  // namespace
}  // namespace tavlen
