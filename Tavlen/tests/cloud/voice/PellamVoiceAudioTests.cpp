// Decoding downloaded voice files: files made by sox at test time, with sox's own reading of
// them as the judge of the samples, and the refusals of empty, oversized and foreign files.
#include "Tavlen/cloud/voice/PellamVoiceAudio.h"
#include "model/timeline/AIToolFailure.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace voice = tavlen::PellamVoiceAudio;

// As failureOf words the decoder's own empty failure.
const char* const kEmpty = "voice: Pellam's voice file was empty or could not be decoded.";

struct Scratch {
    fs::path dir;
    Scratch() {
        dir = fs::temp_directory_path() / ("orvik-voice-audio-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path operator/(const std::string& name) const { return dir / name; }
};

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

void writeFloats(const fs::path& file, const std::vector<float>& samples) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

std::vector<float> readFloats(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// What sox reads in the file: its samples as 32-bit floats, channels interleaved.
std::vector<float> soxSamples(const Scratch& scratch, const fs::path& file) {
    const fs::path raw = scratch / "judge.f32";
    if (!run("sox " + quoted(file) + " -t raw -e floating-point -b 32 " + quoted(raw))) return {};
    return readFloats(raw);
}

std::int64_t soxFrames(const fs::path& file) {
    std::string out;
    if (FILE* pipe = ::popen(("soxi -s " + quoted(file) + " 2>/dev/null").c_str(), "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out.empty() ? -1 : std::atoll(out.c_str());
}

std::string failureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const tavlen::AIToolFailure& e) {
        return "voice: " + e.message();
    } catch (const platform::media::MediaReadError& e) {
        return std::string("reader: ") + e.what();
    }
    return "(decoded)";
}

TEST(PellamVoiceAudio, DecodesToTheMeanOfTheChannelsAtTheFilesOwnRate) {
    ORVIK_REQUIRE_TOOL("sox");
    ORVIK_REQUIRE_TOOL("soxi");
    Scratch scratch;

    // Stereo, one side at 0.5 and the other at -0.5 throughout: the mean is silence.
    std::vector<float> opposite;
    for (int i = 0; i < 22050; ++i) opposite.insert(opposite.end(), {0.5f, -0.5f});
    writeFloats(scratch / "opposite.f32", opposite);
    ASSERT_TRUE(run("sox -t raw -r 44100 -e floating-point -b 32 -c 2 " + quoted(scratch / "opposite.f32") + " " +
                    quoted(scratch / "opposite.wav")));
    const voice::PCM silent = voice::decode(scratch / "opposite.wav");
    EXPECT_EQ(silent.sampleRate, 44100);
    ASSERT_EQ(static_cast<std::int64_t>(silent.samples.size()), soxFrames(scratch / "opposite.wav"));
    for (float s : silent.samples) ASSERT_EQ(s, 0.0f);

    struct Case {
        const char* name;
        std::string make;  // sox arguments after the output file is named OUT
        int rate;
        int channels;
    };
    const std::vector<Case> cases = {
        {"24 kHz mono, 16 bit", "-r 24000 -c 1 -b 16 OUT synth 0.7 sine 440 vol 0.8", 24000, 1},
        {"16 kHz mono, float", "-r 16000 -c 1 -b 32 -e floating-point OUT synth 0.5 sine 300-900", 16000, 1},
        {"48 kHz stereo, two tones", "-r 48000 -c 2 -b 16 OUT synth 0.4 sine 440 sine 660", 48000, 2},
        {"22.05 kHz, FLAC", "-r 22050 -c 1 -b 16 OUT synth 0.3 pinknoise vol 0.5", 22050, 1},
    };
    for (const Case& c : cases) {
        const fs::path out = scratch / (std::string("case.") + (std::string(c.name).find("FLAC") != std::string::npos ? "flac" : "wav"));
        std::string make = c.make;
        make.replace(make.find("OUT"), 3, quoted(out));
        ASSERT_TRUE(run("sox -n " + make)) << c.name;
        const std::vector<float> judged = soxSamples(scratch, out);
        ASSERT_FALSE(judged.empty()) << c.name;
        const voice::PCM pcm = voice::decode(out);
        EXPECT_EQ(pcm.sampleRate, c.rate) << c.name;
        ASSERT_EQ(static_cast<std::int64_t>(pcm.samples.size()), soxFrames(out)) << c.name;
        ASSERT_EQ(pcm.samples.size() * static_cast<std::size_t>(c.channels), judged.size()) << c.name;
        for (std::size_t j = 0; j < pcm.samples.size(); ++j) {
            float expected = 0;
            for (int k = 0; k < c.channels; ++k) expected += judged[j * c.channels + k] / static_cast<float>(c.channels);
            ASSERT_EQ(pcm.samples[j], expected) << c.name << " frame " << j;
        }
    }
}

TEST(PellamVoiceAudio, RefusesEmptyOversizedAndForeignFiles) {
    ORVIK_REQUIRE_TOOL("sox");
    Scratch scratch;
    ASSERT_TRUE(run("sox -n -r 24000 -c 1 -b 16 " + quoted(scratch / "empty.wav") + " trim 0 0"));
    ASSERT_TRUE(run("sox -n -r 8000 -c 1 -b 16 " + quoted(scratch / "second.wav") + " synth 1 sine 440"));
    std::ofstream(scratch / "notes.wav") << "These are notes, not sound.\n";
    fs::create_directories(scratch / "folder.wav");

    ASSERT_TRUE(run("sox -n -r 8000 -c 1 -b 16 " + quoted(scratch / "three.wav") + " synth 3 sine 440"));
    // A header that states 2^26 + 2^20 frames (16-bit mono at 8 kHz) in front of a few bytes.
    {
        const std::uint32_t frames = (1u << 26) + (1u << 20), dataBytes = frames * 2;
        std::ofstream out(scratch / "boasting.wav", std::ios::binary);
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        u32(36 + dataBytes);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);  // PCM
        u16(1);
        u32(8000);
        u32(16000);
        u16(2);
        u16(16);
        out.write("data", 4);
        u32(dataBytes);
        out.write(std::string(4000, '\0').data(), 4000);
    }

    EXPECT_EQ(failureOf([&] { voice::decode(scratch / "empty.wav"); }), kEmpty);
    // A header that claims more than the file holds: only what is there is decoded, and the
    // claim does not make the decoder hold the claimed length.
    EXPECT_EQ(voice::decode(scratch / "boasting.wav").samples.size(), 2000u);
    // Over the bound by its stated length (refused before decoding) or by what is decoded.
    EXPECT_EQ(failureOf([&] { voice::decode(scratch / "three.wav", 8000); }), kEmpty);
    EXPECT_EQ(failureOf([&] { voice::decode(scratch / "second.wav", 7999); }), kEmpty);
    EXPECT_EQ(failureOf([&] { voice::decode(scratch / "second.wav", 8000); }), "(decoded)");
    // Files that are no audio at all fail with the reader's own words.
    for (const char* name : {"notes.wav", "folder.wav", "missing.wav"}) {
        const std::string failure = failureOf([&] { voice::decode(scratch / name); });
        EXPECT_EQ(failure.rfind("reader: ", 0), 0u) << name << ": " << failure;
    }
}

TEST(PellamVoiceAudio, DecodesAFileOfMoreThanTwoToTheTwentySixFrames) {
    ORVIK_REQUIRE_TOOL("sox");
    Scratch scratch;
    // 1500 seconds of 48 kHz mono 16-bit silence: 72,000,000 frames, past 2^26.
    ASSERT_TRUE(run("sox -n -r 48000 -c 1 -b 16 " + quoted(scratch / "long.wav") + " trim 0 1500"));
    const voice::PCM pcm = voice::decode(scratch / "long.wav");
    EXPECT_EQ(pcm.sampleRate, 48000);
    EXPECT_EQ(pcm.samples.size(), 72'000'000u);
    EXPECT_LE(pcm.samples.capacity(), 72'000'000u) << "room is made no larger than the file's own length";
    EXPECT_EQ(voice::maximumFrames, 4'294'967'295);
}

}  // namespace
