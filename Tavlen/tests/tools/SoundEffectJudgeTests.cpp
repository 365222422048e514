// The rendered sound effects judged by tools of their own: libebur128 and ffmpeg's ebur128
// filter measure the loudest 400 ms, sox's stats the peak and length, sox's two-pole filters the
// fixed filters, and ffmpeg's spectral statistics the sweeps, whose spectrograms are written for
// a person to look at (to TAVLEN_SHOTS when set).
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/tools/SoundEffectTestSupport.h"
#include "Tavlen/tools/soundeffects/SFXFilters.h"
#include "Tavlen/tools/soundeffects/SFXRandom.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mediatest::runTool;

// A number as the judges print it, whatever the process locale.
double judgedNumber(const std::string& text) {
    // from_chars leaves its target untouched when the text holds no number, so such text comes
    // back as NaN, which callers can test for. Anything after the number is ignored.
    double value = NAN;
    const char* begin = text.data();
    // from_chars, unlike strtod, skips no leading white space, so blanks before the number would
    // otherwise read as a failure and give NaN.
    while (begin < text.data() + text.size() && *begin == ' ') {
        ++begin;
    }
    std::from_chars(begin, text.data() + text.size(), value);
    return value;
}

// A momentary window of the judges holds 400 ms whatever the length of the sound: a shorter
// sound is measured over itself here, so a judge's reading of it padded to 400 ms is raised by
// the share of silence it was divided by.
double shortSoundCorrection(std::size_t frames) {
    // 19200 frames are 400 ms at 48 kHz. A sound of 4800 frames fills a quarter of the window, so
    // its padded reading is raised by 10 * log10(4), about 6.02 dB. From 19200 frames on nothing
    // is added.
    return frames < 19200 ? 10 * std::log10(19200.0 / static_cast<double>(frames)) : 0.0;
}

// libebur128's momentary loudness after each 100 ms of the sound (padded to 400 ms when shorter).
double libebur128MaxMomentary(const SFXBuffer& audio) {
    // ebur128_destroy wants the address of the pointer so that it can null it, hence the lambda
    // around it. The unique_ptr frees the state on every way out.
    std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state(ebur128_init(2, 48000, EBUR128_MODE_M),
                                                                     [](ebur128_state* s) { ebur128_destroy(&s); });
    // The buffer starts as zeros and only the frames of the sound are copied in, so a short sound
    // ends in silence up to 400 ms.
    const std::size_t frames = std::max<std::size_t>(audio.size(), 19200);
    std::vector<double> interleaved(frames * 2, 0.0);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        interleaved[2 * i] = audio.left[i];
        interleaved[2 * i + 1] = audio.right[i];
    }
    double loudest = -HUGE_VAL;
    // Each step feeds 4800 frames, 100 ms, and then asks for the loudness of the last 400 ms. A
    // tail shorter than a step is not fed: 20000 frames make four steps and leave 800 frames out.
    // The count is in frames, the data in samples, hence 2 * start.
    for (std::size_t start = 0; start + 4800 <= frames; start += 4800) {
        ebur128_add_frames_double(state.get(), interleaved.data() + 2 * start, 4800);
        double momentary = -HUGE_VAL;
        if (ebur128_loudness_momentary(state.get(), &momentary) == EBUR128_SUCCESS) {
            loudest = std::max(loudest, momentary);
        }
    }
    return loudest;
}

// A named change laid over the starting parameters of a preset. The name only serves the failure
// messages.
struct Variant {
    const char* name;
    std::function<void(SoundEffectParameters&)> change;
};

// Apart from the defaults, each entry pushes several parameters to the ends of their valid ranges,
// where level, length and filters are under most strain. The values must stay within what
// validationMessage() accepts, or the loudness test stops at its first assertion.
const std::vector<Variant>& variants() {
    static const std::vector<Variant> list = {
        {"defaults", [](SoundEffectParameters&) {}},
        {"long low dark big", [](SoundEffectParameters& p) {
             p.duration = 10;
             p.pitch = 0.25;
             p.brightness = 0;
             p.size = 1;
             p.variation = 999;
         }},
        {"short high bright dry", [](SoundEffectParameters& p) {
             p.duration = 0.05;
             p.pitch = 4;
             p.brightness = 1;
             p.size = 0;
             p.variation = 1;
         }},
        {"high bright big", [](SoundEffectParameters& p) {
             p.duration = 3;
             p.pitch = 4;
             p.brightness = 1;
             p.size = 1;
             p.variation = 500;
         }},
    };
    return list;
}

// Gives each test a scratch folder for the files that pass between the synthesizer and the outside
// tools. The process id in its name keeps test processes that run at the same time apart.
class SoundEffectJudge : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("orvik-sfx-judge-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    // The error_code overload reports a failed removal without throwing, so leftovers cannot turn
    // a passed test into a failed one.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    fs::path folder_;
};

// Renders every preset under every variant and holds the synthesizer's own loudness figure against
// two independent meters, then checks peak and length with sox. The meters must agree with the
// figure to 0.1 dB, and their raw readings must also stay under the limit of -9.
TEST_F(SoundEffectJudge, LoudnessPeakAndLengthOfEveryPreset) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("sox");
    for (const Variant& variant : variants()) {
        for (const SoundEffectPreset preset : allSoundEffectPresets) {
            SoundEffectParameters parameters = sfxtest::parametersOf(preset);
            variant.change(parameters);
            const std::string what = std::string(rawValue(preset)) + " (" + variant.name + ")";
            // Parameters that fail their check render to empty audio, so checking first makes the
            // failure name the bad bound instead of only showing an empty buffer.
            ASSERT_EQ(parameters.validationMessage(), std::nullopt) << what;
            const SoundEffectRender render = SoundEffectSynth::render(parameters);
            ASSERT_FALSE(render.audio.empty()) << what;
            const double ours = render.audio.maxMomentaryLoudness();
            // The K-weighting reads 32-bit samples: a lowered effect measures -9 to within their
            // rounding, far below a millionth of a dB.
            EXPECT_LE(ours, -9 + 1e-6) << what;
            // Zero for sounds of 400 ms or more. It is added only where the judges are compared
            // with our figure; the checks against the limit use their raw readings.
            const double correction = shortSoundCorrection(render.audio.size());

            const double library = libebur128MaxMomentary(render.audio);
            EXPECT_NEAR(library + correction, ours, 0.1) << what << ": libebur128";
            EXPECT_LE(library, -9 + 0.05) << what << ": libebur128";

            const fs::path wav = folder_ / (parameters.fileStem() + ".wav");
            sfxtest::writeFloatWav(wav, render.audio);
            const fs::path readings = folder_ / "momentary.txt";
            // The filters work in order: apad fills short sounds up to 19200 samples, asetnsamples
            // cuts the stream into 100 ms frames without padding the last, ebur128 attaches its
            // readings to the frames as metadata, and ametadata writes the momentary one to the
            // text file. No audio is kept, as the output is the null muxer.
            const auto ffmpeg = runTool({"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-i", wav.string(), "-af",
                                         "apad=whole_len=19200,asetnsamples=n=4800:p=0,ebur128=metadata=1,"
                                         "ametadata=mode=print:key=lavfi.r128.M:file=" + readings.string(),
                                         "-f", "null", "-"},
                                        true);
            ASSERT_EQ(ffmpeg.exitCode, 0) << what << ": " << ffmpeg.out;
            std::ifstream lines(readings);
            double filterLoudest = -HUGE_VAL;
            for (std::string line; std::getline(lines, line);) {
                const std::string key = "lavfi.r128.M=";
                // rfind from position 0 is a plain prefix test. It passes over the lines with
                // frame numbers and times that ametadata prints between the values. A value that
                // cannot be read is NaN, which std::max drops here because it stands second.
                if (line.rfind(key, 0) == 0) {
                    filterLoudest = std::max(filterLoudest, judgedNumber(line.substr(key.size())));
                }
            }
            EXPECT_NEAR(filterLoudest + correction, ours, 0.1) << what << ": ffmpeg ebur128";
            EXPECT_LE(filterLoudest, -9 + 0.05) << what << ": ffmpeg ebur128";

            // sox prints this table on standard error, while the --i query below answers on
            // standard output, hence the different last argument of the two calls.
            const auto stats = runTool({"sox", wav.string(), "-n", "stats"}, true);
            ASSERT_EQ(stats.exitCode, 0) << what << ": " << stats.out;
            std::istringstream statLines(stats.out);
            // NaN marks a row that has not been found yet.
            double minLevel = NAN, maxLevel = NAN;
            for (std::string line; std::getline(statLines, line);) {
                std::istringstream fields(line);
                std::string a, b, overall;
                // A row starts with a label of two words, and the first number after it is the
                // figure over both channels. The columns for the single channels follow and are
                // left unread.
                fields >> a >> b >> overall;
                if (a == "Min" && b == "level") {
                    minLevel = judgedNumber(overall);
                } else if (a == "Max" && b == "level") {
                    maxLevel = judgedNumber(overall);
                }
            }
            // Needed before the comparison: std::max would drop a NaN maximum in second place, and
            // the peak check would then rest on the minimum alone.
            ASSERT_FALSE(std::isnan(minLevel) || std::isnan(maxLevel)) << stats.out;
            // The peak is the larger distance from zero on either side, so the minimum is negated.
            // 0.891251 is 10 to the power of -1/20, which is -1 dB as an amplitude.
            EXPECT_LE(std::max(-minLevel, maxLevel), 0.891251 + 1e-6) << what << ": sox peak at or below -1 dBFS";
            EXPECT_GT(std::max(-minLevel, maxLevel), 0.05) << what;
            const auto length = runTool({"sox", "--i", "-s", wav.string()});
            EXPECT_EQ(std::stol(length.out), static_cast<long>(render.audio.size())) << what << ": sox length";
        }
    }
}

// Runs the same noise through sox and through SFXBiquad and compares the two outputs sample by
// sample, so that coefficients, starting state and delay must all agree.
TEST_F(SoundEffectJudge, FixedFiltersMatchSoxTwoPoleFilters) {
    ORVIK_REQUIRE_TOOL("sox");
    std::vector<float> noise(48000);
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    SFXRandom random(fnv1a64("filter judge"));
    for (float& v : noise) {
        // A quarter of full scale leaves headroom for filter overshoot, as sox clips samples
        // beyond full scale.
        v = static_cast<float>(0.25 * random.bipolar());
    }
    const fs::path input = folder_ / "noise.f32";
    sfxtest::writeRawFloats(input, noise);
    // One filter described twice: as arguments for SFXBiquad and as the sox effect that should
    // equal it. Both descriptions must be changed together.
    struct Case {
        SFXBiquad::Kind kind;
        double frequency;
        double q;
        std::vector<std::string> effect;
    };
    using K = SFXBiquad::Kind;
    // In sox's arguments -2 asks for the two-pole form, and the q suffix gives the width as a Q
    // factor instead of in hertz.
    const Case cases[] = {
        {K::lowPass, 1350, 0.7, {"lowpass", "-2", "1350", "0.7q"}},
        {K::lowPass, 400, 0.7, {"lowpass", "-2", "400", "0.7q"}},
        {K::highPass, 3000, 0.7, {"highpass", "-2", "3000", "0.7q"}},
        {K::highPass, 5000, 0.7, {"highpass", "-2", "5000", "0.7q"}},
        // Without -c, sox's band-pass is the constant 0 dB peak form.
        {K::bandPass, 4200, 1.2, {"bandpass", "4200", "1.2q"}},
        {K::bandPass, 3500, 1.5, {"bandpass", "3500", "1.5q"}},
    };
    // Raw files carry no header, so sox must be told type, sample size, channels and rate. The
    // options apply to the file name that follows them, which is why they are inserted once before
    // the input and once before the output.
    const std::vector<std::string> raw = {"-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1", "-r", "48000"};
    for (const Case& c : cases) {
        const fs::path output = folder_ / "filtered.f32";
        // -D turns off sox's dither, which would add noise to the output.
        std::vector<std::string> argv = {"sox", "-D"};
        argv.insert(argv.end(), raw.begin(), raw.end());
        argv.push_back(input.string());
        argv.insert(argv.end(), raw.begin(), raw.end());
        argv.push_back(output.string());
        argv.insert(argv.end(), c.effect.begin(), c.effect.end());
        const auto run = runTool(argv, true);
        ASSERT_EQ(run.exitCode, 0) << c.effect[0] << ": " << run.out;
        const std::vector<float> judged = sfxtest::readRawFloats(output);
        // The loop below indexes both vectors by the same counter, so unequal lengths have to end
        // the test here.
        ASSERT_EQ(judged.size(), noise.size()) << c.effect[0];
        // The filter carries its past samples along, so each case starts with a new one, as each
        // sox run does.
        SFXBiquad filter(c.kind, c.frequency, c.q);
        double worst = 0;
        for (std::size_t i = 0; i < noise.size(); ++i) {
            worst = std::max(worst, std::abs(filter.process(noise[i]) - static_cast<double>(judged[i])));
        }
        EXPECT_LE(worst, 1e-5) << c.effect[0] << " " << c.frequency << " Hz Q " << c.q;
    }
}

// Spectral centroids over time, from ffmpeg's aspectralstats (left channel): pairs of
// (seconds, hertz).
std::vector<std::pair<double, double>> centroids(const fs::path& wav, const fs::path& readings) {
    // A window of 2048 samples spans about 43 ms at 48 kHz, which limits how finely a sweep can be
    // followed. The 1 in the key picks the first channel.
    const auto run = runTool({"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-i", wav.string(), "-af",
                              "aspectralstats=win_size=2048,ametadata=mode=print:key=lavfi.aspectralstats.1.centroid:file=" +
                                  readings.string(),
                              "-f", "null", "-"},
                             true);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::vector<std::pair<double, double>> result;
    std::ifstream lines(readings);
    double time = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("pts_time:");
        // ametadata prints a line with the time of a frame before its values, so the last time
        // seen belongs to the centroid that follows. The 9 is the length of "pts_time:".
        if (at != std::string::npos) {
            time = judgedNumber(line.substr(at + 9));
        } else if (line.rfind("lavfi.aspectralstats.1.centroid=", 0) == 0) {
            result.emplace_back(time, judgedNumber(line.substr(line.find('=') + 1)));
        }
    }
    return result;
}

// Averages the readings with from <= time < to. A span without readings fails the test through the
// expectation and returns 0, which avoids a division by zero.
double meanCentroid(const std::vector<std::pair<double, double>>& series, double from, double to) {
    double sum = 0;
    int count = 0;
    for (const auto& [time, hertz] : series) {
        if (time >= from && time < to) {
            sum += hertz;
            ++count;
        }
    }
    EXPECT_GT(count, 0) << from << " ... " << to;
    return count > 0 ? sum / count : 0;
}

TEST_F(SoundEffectJudge, SweepsRiseAndFallWhereTheRecipesSay) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const char* shots = std::getenv("TAVLEN_SHOTS");
    // Unset and empty both lead to the scratch folder, whose pictures vanish with it in TearDown.
    // A given folder keeps them.
    const fs::path pictures = shots && *shots ? fs::path(shots) / "soundeffects" : folder_ / "pictures";
    fs::create_directories(pictures);
    auto picture = [&](const fs::path& wav, const std::string& name) {
        const fs::path png = pictures / (name + ".png");
        const auto run = runTool({"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-y", "-i", wav.string(),
                                  "-lavfi", "showspectrumpic=s=1024x512:legend=1:scale=log:fscale=lin:stop=12000",
                                  png.string()},
                                 true);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        // The size shows that a picture was really drawn; what it looks like is left to a person.
        EXPECT_GT(fs::file_size(png), 10000u) << png;
    };
    // The spectrograms for a person: the presets as callers get them.
    for (const SoundEffectPreset preset : {SoundEffectPreset::whoosh, SoundEffectPreset::riser, SoundEffectPreset::ding}) {
        const fs::path wav = folder_ / (std::string(rawValue(preset)) + ".wav");
        sfxtest::writeFloatWav(wav, sfxtest::renderOf(preset).audio);
        picture(wav, std::string(rawValue(preset)));
    }

    // Whoosh, dry and without its air layer: the band climbs to its peak at 0.6 of the length
    // and falls after it.
    SoundEffectParameters whoosh = sfxtest::parametersOf(SoundEffectPreset::whoosh);
    whoosh.brightness = 0;
    whoosh.size = 0;
    whoosh.duration = 2;
    const SoundEffectRender dryWhoosh = SoundEffectSynth::render(whoosh);
    // The hit lies at 0.6 of the jittered length, so dividing gives back the real length, which
    // may differ from the 2 s asked for. A hit at 1.2 s means 2 s, and the spans below are then
    // 0.2 to 0.5, 1.0 to 1.24 and 1.7 to 1.96 s.
    const double length = dryWhoosh.hitAt / 0.6;
    sfxtest::writeFloatWav(folder_ / "whoosh-dry.wav", dryWhoosh.audio);
    picture(folder_ / "whoosh-dry.wav", "whoosh-dry");
    const auto whooshSeries = centroids(folder_ / "whoosh-dry.wav", folder_ / "whoosh.txt");
    const double early = meanCentroid(whooshSeries, 0.1 * length, 0.25 * length);
    const double top = meanCentroid(whooshSeries, 0.5 * length, 0.62 * length);
    const double late = meanCentroid(whooshSeries, 0.85 * length, 0.98 * length);
    EXPECT_GT(top, 1.5 * early) << early << " -> " << top;
    EXPECT_GT(top, 1.3 * late) << top << " -> " << late;

    // Riser: the noise opens upward over the whole length.
    const SoundEffectRender riser = sfxtest::renderOf(SoundEffectPreset::riser);
    sfxtest::writeFloatWav(folder_ / "riser.wav", riser.audio);
    const auto riserSeries = centroids(folder_ / "riser.wav", folder_ / "riser.txt");
    // The riser's hit mark is its full jittered duration, so this compares the last fifth of the
    // sound with its first quarter, less the first 50 ms.
    EXPECT_GT(meanCentroid(riserSeries, 0.8 * riser.hitAt, riser.hitAt), 2 * meanCentroid(riserSeries, 0.05, 0.25 * riser.hitAt));

    // Ding: bright at the strike, mellowing as the modulation dies away.
    const SoundEffectRender ding = sfxtest::renderOf(SoundEffectPreset::ding);
    sfxtest::writeFloatWav(folder_ / "ding.wav", ding.audio);
    const auto dingSeries = centroids(folder_ / "ding.wav", folder_ / "ding.txt");
    EXPECT_GT(meanCentroid(dingSeries, 0, 0.06), 2 * meanCentroid(dingSeries, 0.5, 0.8));
}

}  // namespace
}  // namespace tavlen
