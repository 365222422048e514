// Two English lines of a cloned voice, packed in one batch, cut apart on real speech: Flite
// speaks each line, sox trims its own silences and puts 200 ms of silence between them, and the
// render hears the batch with the device's PocketSphinx transcription. soxi's account of the
// first line's length places the silence the cut must fall in; ffprobe judges the line files.
#include "Tavlen/ai/cloud/voice/PellamVoiceAlignment.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRender.h"
#include "Tavlen/cloud/jobs/PellamJobResult.h"
#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"
#include "Tavlen/tests/cloud/voice/VoiceCheckpointFixture.h"
#include "Tavlen/tests/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace tavlen::testing {
namespace {

// soxi -D prints the length in seconds as a bare number. Output that is not a number becomes 0
// through strtod, and the expectation on the exit code reports a failed tool.
double voiceSpeechSeconds(const fs::path& file) {
    const mediatest::ToolResult result = mediatest::runTool({"soxi", "-D", file.string()});
    EXPECT_EQ(result.exitCode, 0);
    return std::strtod(result.out.c_str(), nullptr);
}

// One line spoken by Flite's US English voice, its leading and trailing silence cut by sox.
fs::path voiceSpeechLine(const fs::path& folder, const std::string& name, const std::string& text) {
    const fs::path raw = folder / (name + "-raw.wav");
    const fs::path trimmed = folder / (name + ".wav");
    EXPECT_EQ(mediatest::runTool({"flite", "-voice", "slt", "-t", text, "-o", raw.string()}).exitCode, 0);
    // The silence effect trims only the start of a sound, so the line is trimmed, reversed,
    // trimmed again and reversed back. Speech is taken to begin once 0.02 s lie above 0.1% of full
    // level.
    EXPECT_EQ(mediatest::runTool({"sox", raw.string(), trimmed.string(), "silence", "1", "0.02", "0.1%", "reverse",
                                  "silence", "1", "0.02", "0.1%", "reverse"})
                  .exitCode,
              0);
    return trimmed;
}

std::string voiceSpeechProbe(const fs::path& file, const std::string& entry) {
    // The format options leave the bare value without its key. Standard error is merged in, so a
    // probe failure shows up as text in the failed comparison.
    return commandOutput("ffprobe -v error -select_streams a:0 -show_entries " + entry +
                         " -of default=nw=1:nk=1 " + shellQuoted(file.string()) + " 2>&1");
}

// Joins the words into one string such as [train 0.510000-0.900000], for the log and for the
// failure message.
std::string voiceSpeechHeard(const std::vector<TimedWord>& words) {
    std::string heard;
    for (const TimedWord& w : words)
        heard += "[" + w.text + " " + std::to_string(w.start) + "-" + std::to_string(w.end) + "]";
    return heard;
}

TEST(PellamVoiceRenderSpeech, TwoClonedLinesInOneBatchAreCutInsideTheSilenceThePocketSphinxWordsLeave) {
    ORVIK_REQUIRE_JUDGE(orviktest::toolOnPath("flite") && orviktest::toolOnPath("sox") &&
                            orviktest::toolOnPath("soxi") && orviktest::toolOnPath("ffprobe"),
                        "flite, sox and ffprobe");
    ORVIK_REQUIRE_JUDGE(!PocketSphinxEngine().installedLocales().empty(), "the pocketsphinx-en-us model");
    VoiceScratch scratch;
    const std::vector<std::string> lines{"The morning train was late again.", "We waited on the platform for an hour."};
    const fs::path first = voiceSpeechLine(scratch.root(), "first", lines[0]);
    const fs::path second = voiceSpeechLine(scratch.root(), "second", lines[1]);
    const fs::path padded = scratch.root() / "first-padded.wav";
    const fs::path joined = scratch.root() / "joined.wav";
    const fs::path batch = scratch.root() / "batch-0.wav";
    // Pads nothing in front and 0.2 s behind, so the padded file ends exactly where the second
    // line will begin.
    ASSERT_EQ(mediatest::runTool({"sox", first.string(), padded.string(), "pad", "0", "0.2"}).exitCode, 0);
    // Given two input files, sox plays them one after the other into the output.
    ASSERT_EQ(mediatest::runTool({"sox", padded.string(), second.string(), joined.string()}).exitCode, 0);
    // The service's form: 24 kHz mono 16-bit.
    ASSERT_EQ(
        mediatest::runTool({"sox", joined.string(), "-r", "24000", "-c", "1", "-b", "16", batch.string()}).exitCode, 0);
    // The first line's length is where the silence starts and the padded length is where it ends.
    // If the line lasts 1.8 s, the cut must fall between 1.8 and 2.0 s.
    const double silenceStart = voiceSpeechSeconds(first);
    const double silenceEnd = voiceSpeechSeconds(padded);
    const double total = voiceSpeechSeconds(batch);
    ASSERT_NEAR(silenceEnd - silenceStart, 0.2, 0.001);

    const fs::path folder = scratch.root() / "Voice overs";
    PellamVoiceCheckpoint checkpoint = freshCheckpoint(folder, 2);
    // Replaces the fixture's line texts with the spoken ones, so that the words heard can be
    // aligned with the recorded lines.
    for (std::size_t i = 0; i < lines.size(); ++i) checkpoint.input.lines[i].text = lines[i];
    checkpoint.input.language = "en-US";
    checkpoint.plan.model.kind = "voice_clone";
    // Both lines go into a single batch, so one audio file holds them and the render has to find
    // the border between them.
    checkpoint.plan.batches = {planBatch({{0, lines[0]}, {1, lines[1]}}, "key-0")};
    // The batch states run parallel to the plan's batches, so the list is cut to one entry to
    // match the single batch above.
    checkpoint.batches.assign(1, {});
    PellamVoiceRecovery recovery(scratch.root() / "Voiceover-1.recovery" / PellamVoiceCheckpoint::fileName, checkpoint);
    AIVoiceoverInput input;
    // The same lines in the same order as in the checkpoint, without fixed starts.
    for (const std::string& line : lines) input.lines.push_back({line, std::nullopt});
    input.language = "en-US";
    input.subtitles = true;
    input.folder = folder;

    int transcriptions = 0;
    // The two callbacks connect the render to the local recogniser: one transcribes a file for a
    // locale, the other finds the locale for a language. The first also counts its calls.
    PellamVoiceRender render(
        input, recovery, std::nullopt,
        [&](const fs::path& file, const std::string& locale, std::stop_token) {
            ++transcriptions;
            return transcribeVoiceFile(file, locale);
        },
        [](const std::string& language) { return voiceTranscriptionLocale(language); });
    PellamJobResult result;
    result.url = "https://cdn.example/clone.wav";
    try {
        // Batch 0 is processed from the prepared file. The results are then read from recovery,
        // which the render fills with the analysis and the line outputs.
        render.process(0, batch, result);
    } catch (const std::exception& error) {
        const auto& analysis = recovery.value.batches[0].analysis;
        // Shows the words heard if an analysis was stored before the split failed, since a
        // misheard word is a likely reason for a missing border.
        FAIL() << "the split failed: " << error.what() << "\nheard: "
               << (analysis ? voiceSpeechHeard(analysis->words) : std::string("(no analysis saved)"));
    }
    // Both lines are cut from a single hearing of the batch, not from one transcription per line.
    EXPECT_EQ(transcriptions, 1);
    EXPECT_EQ(render.locale(), std::optional<std::string>("en-US"));
    ASSERT_TRUE(recovery.value.batches[0].analysis);
    const PellamVoiceCheckpoint::Analysis& analysis = *recovery.value.batches[0].analysis;
    std::cout << "PocketSphinx heard: " << voiceSpeechHeard(analysis.words) << "\n";
    ASSERT_EQ(analysis.slices.size(), 2u);
    const double cut = analysis.slices[0].end;
    EXPECT_GT(cut, silenceStart) << "silence " << silenceStart << " to " << silenceEnd;
    EXPECT_LT(cut, silenceEnd) << "silence " << silenceStart << " to " << silenceEnd;
    // The second slice starts at the very point where the first ends, and the last one reaches the
    // end of the batch, so no audio is lost or used twice.
    EXPECT_EQ(analysis.slices[1].start, cut);
    EXPECT_NEAR(analysis.slices[1].end, total, 1e-6);

    ASSERT_EQ(recovery.value.outputs.size(), 2u);
    // The cut divides the whole batch: with a cut at 1.9 s in 4.3 s of audio, the files should
    // last 1.9 and 2.4 s.
    const double lengths[] = {cut, total - cut};
    for (std::int64_t line = 0; line < 2; ++line) {
        const PellamVoiceCheckpoint::Output& output = recovery.value.outputs.at(line);
        // A URL that is not a file URL becomes an empty path, so the probes below fail with a
        // message instead of the test reading an empty optional.
        const fs::path file = FileURL::toPath(output.url).value_or(fs::path());
        EXPECT_EQ(voiceSpeechProbe(file, "stream=codec_name"), "aac") << file;
        EXPECT_EQ(voiceSpeechProbe(file, "stream=channels"), "1") << file;
        // AAC is stored in frames of 1024 samples, about 0.043 s at 24 kHz, so the length of a
        // file can differ slightly from its slice; 0.06 s leaves room for that.
        EXPECT_NEAR(std::strtod(voiceSpeechProbe(file, "format=duration").c_str(), nullptr), lengths[line], 0.06);
        EXPECT_FALSE(output.words.empty()) << "line " << line << " has subtitle words";
    }
}

}  // namespace
}  // namespace tavlen::testing
