#include "platform/media/AACFileWriter.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

using namespace platform::media;
using mediatest::runTool;

namespace {

namespace fs = std::filesystem;

// A voice-like sound: a gliding pitch with its harmonics, syllables four times a second,
// a little breath noise and a hard click now and then (the encoder's short windows).
std::vector<float> spokenLike(double seconds, int rate, unsigned seed, double pitchShift) {
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    const auto n = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double pitch = pitchShift * (140 + 60 * std::sin(2 * M_PI * 0.37 * t));
        phase += 2 * M_PI * pitch / rate;
        double voiced = 0;
        for (int h = 1; h <= 20 && h * pitch < rate * 0.45; ++h) voiced += std::sin(h * phase) / h;
        const double syllable = std::max(0.0, std::sin(2 * M_PI * 4 * t));
        const bool click = i % static_cast<std::size_t>(rate * 1.3) < 40;
        out[i] = static_cast<float>(0.25 * syllable * voiced + (click ? 0.5 : 0.0)) + noise(random);
    }
    return out;
}

std::vector<float> decoded(const fs::path& file, int channels) {
    const auto out = runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file.string(), "-f", "f32le", "-ac",
                              std::to_string(channels), "-"});
    std::vector<float> samples(out.out.size() / sizeof(float));
    std::memcpy(samples.data(), out.out.data(), samples.size() * sizeof(float));
    return samples;
}

// The signal-to-noise ratio in dB of channel `c` of `heard` (interleaved) against `said`, over
// [from, to); an infinite number for a silent stretch.
double snr(const std::vector<float>& said, const std::vector<float>& heard, int channels, int c, std::size_t from,
           std::size_t to) {
    double signal = 0, error = 0;
    for (std::size_t i = from; i < to && i * channels + c < heard.size(); ++i) {
        const double x = said[i], y = heard[i * channels + c];
        signal += x * x;
        error += (x - y) * (x - y);
    }
    if (signal < 1e-6) return INFINITY;
    return 10 * std::log10(signal / std::max(error, 1e-12));
}

fs::path scratchFolder() {
    char pattern[] = "/tmp/orvik-aac-writer-XXXXXX";
    return ::mkdtemp(pattern) ? fs::path(pattern) : fs::path();
}

}  // namespace

// A sound encoded in parts at once decodes like the same sound encoded whole: the same length,
// as close to the input overall, and no worse anywhere, the joins included; the sound the
// writer hands back is ffmpeg's decode of the file, sample for sample.
TEST(AACFileWriterTest, PartsDecodeLikeOneEncoder) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    struct Case {
        const char* name;
        int rate, channels, bitRate;
        AACSearch search;
    };
    const Case cases[] = {
        {"voice-over: mono 24 kHz, fast search", 24000, 1, 64000, AACSearch::fast},
        {"stereo 48 kHz, fast search", 48000, 2, 128000, AACSearch::fast},
    };
    const fs::path folder = scratchFolder();
    ASSERT_FALSE(folder.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> channels;
        for (int k = 0; k < c.channels; ++k) channels.push_back(spokenLike(12.0, c.rate, 7u + k, 1.0 + 0.2 * k));
        const std::size_t total = channels[0].size();
        // What the writer says a player hears is what ffmpeg decodes from the file.
        auto judgeHeard = [&](const std::vector<std::vector<float>>& said, const std::vector<float>& ffmpegs) {
            ASSERT_EQ(said.size(), channels.size());
            double worst = 0;
            for (std::size_t k = 0; k < said.size(); ++k) {
                ASSERT_EQ(said[k].size(), total);
                for (std::size_t i = 0; i < total; ++i)
                    worst = std::max(worst, double(std::fabs(said[k][i] - ffmpegs[i * channels.size() + k])));
            }
            EXPECT_LT(worst, 1e-5);
        };
        const fs::path whole = folder / "whole.m4a";
        std::vector<std::vector<float>> heardWhole;
        writeAACFile(channels, c.rate, c.bitRate, whole, c.search, 1, &heardWhole);
        const std::vector<float> reference = decoded(whole, c.channels);
        ASSERT_GE(reference.size(), total * c.channels);
        judgeHeard(heardWhole, reference);
        for (const int parts : {2, 3, 4}) {
            SCOPED_TRACE("parts " + std::to_string(parts));
            const fs::path file = folder / ("parts" + std::to_string(parts) + ".m4a");
            std::vector<std::vector<float>> said;
            writeAACFile(channels, c.rate, c.bitRate, file, c.search, parts, &said);
            const std::vector<float> heard = decoded(file, c.channels);
            EXPECT_EQ(heard.size(), reference.size());
            judgeHeard(said, heard);
            const std::size_t window = static_cast<std::size_t>(c.rate) / 50;  // 20 ms
            for (int k = 0; k < c.channels; ++k) {
                const double all = snr(channels[k], heard, c.channels, k, 0, total);
                const double allWhole = snr(channels[k], reference, c.channels, k, 0, total);
                EXPECT_GT(all, 15.0);
                EXPECT_NEAR(all, allWhole, 1.0);
                for (std::size_t at = 0; at + window <= total; at += window) {
                    const double here = snr(channels[k], heard, c.channels, k, at, at + window);
                    const double hereWhole = snr(channels[k], reference, c.channels, k, at, at + window);
                    if (std::isinf(hereWhole)) continue;
                    EXPECT_GT(here, std::min(hereWhole, 20.0) - 6.0) << "channel " << k << " at sample " << at;
                }
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// A revision is encoded again only where it changed the sound: what the writer hands it is the
// decode of the packets the file will hold (ffmpeg's decode of the file, sample for sample, after
// every round), the file is written once, and a second away from every change the file decodes
// as the unrevised one. Stretches at the start, in the middle (two near each other, one alone)
// and at the very end.
TEST(AACFileWriterTest, ARevisionIsEncodedAgainOnlyWhereItChangedTheSound) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path folder = scratchFolder();
    ASSERT_FALSE(folder.empty());
    constexpr int rate = 24000;
    const std::vector<float> said = spokenLike(12.0, rate, 11u, 1.0);
    const std::size_t total = said.size();
    std::vector<std::vector<float>> plain{said};
    writeAACFile(plain, rate, 64000, folder / "plain.m4a", AACSearch::fast);
    const std::vector<float> unrevised = decoded(folder / "plain.m4a", 1);
    ASSERT_GE(unrevised.size(), total);
    // Each round halves one stretch (in samples): the round's stretch, then none.
    const std::vector<std::pair<std::size_t, std::size_t>> stretches{
        {0, 2400}, {120000, 124800}, {130000, 131000}, {200000, 201000}, {total - 3000, total}};
    std::vector<std::vector<float>> channels{said};
    std::vector<std::vector<float>> seen;
    std::size_t round = 0;
    const AACRevision revise = [&](std::vector<std::vector<float>>& input, const std::vector<std::vector<float>>& heard) {
        EXPECT_EQ(input, channels);
        seen = heard;
        if (round == stretches.size()) return false;
        const auto [from, to] = stretches[round++];
        for (std::size_t i = from; i < to; ++i) input[0][i] *= 0.5f;
        return true;
    };
    const fs::path file = folder / "revised.m4a";
    std::vector<std::vector<float>> written = channels;
    writeAACFile(written, rate, 64000, file, AACSearch::fast, 10, [&](auto& input, const auto& heard) {
        const bool changed = revise(input, heard);
        channels = input;
        return changed;
    });
    EXPECT_EQ(round, stretches.size());
    EXPECT_EQ(written, channels);
    const std::vector<float> heard = decoded(file, 1);
    ASSERT_EQ(heard.size(), unrevised.size());
    ASSERT_EQ(seen.size(), 1U);
    ASSERT_EQ(seen[0].size(), total);
    double worst = 0;
    for (std::size_t i = 0; i < total; ++i) worst = std::max(worst, double(std::fabs(seen[0][i] - heard[i])));
    EXPECT_LT(worst, 1e-5);
    // Where it was halved it is as close to the input as the revised sound encoded whole.
    writeAACFile(written, rate, 64000, folder / "whole.m4a", AACSearch::fast);
    const std::vector<float> whole = decoded(folder / "whole.m4a", 1);
    for (const auto& [from, to] : stretches) {
        const double spliced = snr(written[0], heard, 1, 0, from, to), fresh = snr(written[0], whole, 1, 0, from, to);
        EXPECT_GT(spliced, fresh - 3.0) << "halved from sample " << from;
    }
    const std::size_t second = rate;
    for (std::size_t i = 0; i < total; ++i) {
        const bool near = std::any_of(stretches.begin(), stretches.end(), [&](const auto& s) {
            return i + second >= s.first && i < s.second + second;
        });
        if (!near) {
            ASSERT_EQ(heard[i], unrevised[i]) << "sample " << i;
        }
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"plain.m4a", "revised.m4a", "whole.m4a"}));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The two-loop search (sound effects) is never split: asked for parts, it writes the very file
// it writes whole.
TEST(AACFileWriterTest, TwoLoopSearchIsAlwaysOneEncoder) {
    const fs::path folder = scratchFolder();
    ASSERT_FALSE(folder.empty());
    const std::vector<std::vector<float>> channels{spokenLike(8.0, 48000, 3u, 1.0), spokenLike(8.0, 48000, 4u, 1.1)};
    writeAACFile(channels, 48000, 192000, folder / "whole.m4a", AACSearch::twoLoop, 1);
    writeAACFile(channels, 48000, 192000, folder / "asked.m4a", AACSearch::twoLoop, 4);
    EXPECT_EQ(bytesOf(folder / "whole.m4a"), bytesOf(folder / "asked.m4a"));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

TEST(AACFileWriterTest, SoundThatIsNoneIsRefusedAndNothingIsWritten) {
    const fs::path folder = scratchFolder();
    ASSERT_FALSE(folder.empty());
    const fs::path file = folder / "none.m4a";
    struct Case {
        const char* name;
        std::vector<std::vector<float>> channels;
        int rate;
    };
    const Case cases[] = {
        {"no channel", {}, 24000},
        {"an empty channel", {{}}, 24000},
        {"unequal channels", {std::vector<float>(100), std::vector<float>(99)}, 24000},
        {"no rate", {std::vector<float>(100)}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(writeAACFile(c.channels, c.rate, 64000, file, AACSearch::fast), std::invalid_argument) << c.name;
        EXPECT_FALSE(fs::exists(file)) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(folder));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// A sound encoded ahead of the moment its file is due touches no file; written later it is the
// very file the one call writes, as often as it is written, and a write that cannot be made
// fails as the one call's does, leaving nothing behind.
TEST(AACFileWriterTest, ASoundEncodedAheadIsWrittenLaterAsTheOneCallWritesIt) {
    const fs::path folder = scratchFolder();
    ASSERT_FALSE(folder.empty());
    constexpr int rate = 22050;
    const std::vector<float> said = spokenLike(6.0, rate, 5u, 1.0);
    // One round turns the first half second down, as a ceiling check would.
    const auto turnDown = [](int* rounds) {
        return AACRevision([rounds](std::vector<std::vector<float>>& input, const std::vector<std::vector<float>>&) {
            if ((*rounds)++ > 0) return false;
            for (std::size_t i = 0; i < static_cast<std::size_t>(rate / 2); ++i) input[0][i] *= 0.5f;
            return true;
        });
    };
    int onceRounds = 0, aheadRounds = 0;
    std::vector<std::vector<float>> once{said};
    writeAACFile(once, rate, 64000, folder / "once.m4a", AACSearch::fast, 4, turnDown(&onceRounds));
    std::vector<std::vector<float>> ahead{said};
    const AACStream stream = encodeAAC(ahead, rate, 64000, AACSearch::fast, 4, turnDown(&aheadRounds));
    EXPECT_EQ(ahead, once);
    EXPECT_EQ(aheadRounds, onceRounds);
    EXPECT_EQ(aheadRounds, 2);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, (std::vector<std::string>{"once.m4a"}));

    writeAACFile(stream, folder / "later.m4a");
    writeAACFile(stream, folder / "again.m4a");
    EXPECT_EQ(bytesOf(folder / "later.m4a"), bytesOf(folder / "once.m4a"));
    EXPECT_EQ(bytesOf(folder / "again.m4a"), bytesOf(folder / "once.m4a"));
    EXPECT_THROW(writeAACFile(stream, folder / "missing" / "line.m4a"), MediaWriteError);
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_THROW(writeAACFile(AACStream(), folder / "none.m4a"), std::invalid_argument);
    files.clear();
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"again.m4a", "later.m4a", "once.m4a"}));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
