// Real speech through the real engine: eSpeak NG speaks known paragraphs, PocketSphinx
// transcribes them through the harvester, and PocketSphinx's own command line over the same
// windows is the judge of the words, ffmpeg's silencedetect the judge of their times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <cctype>
#include <fstream>
#include <future>
#include <regex>
#include <iostream>
#include <set>
#include <sstream>

#include "Tavlen/media/audio/AudioWindowReader.h"
#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"
#include "Tavlen/subtitles/transcription/SpeechModelLeases.h"
#include "Tavlen/subtitles/transcription/TranscriptHarvester.h"
#include "Tavlen/subtitles/transcription/TranscriptSidecarStore.h"
#include "Tavlen/tests/media/InParallel.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/subtitles/transcription/SphinxCommandLineJudge.h"
#include "Tavlen/tests/subtitles/transcription/TranscriptionTestSupport.h"
#include "core/subtitles/SubtitleSegmentationConfig.h"
#include "core/tracks/SubtitleSegmenter.h"
#include "core/tracks/SubtitleSourceOverlap.h"
#include "platform/system/tests/JudgeRequirement.h"

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

// The checks below lean on this list: its length less one is the number of pauses silencedetect
// must find, and spoken whole it must last over 125 s and give the command line over 200 words.
// The first entry is also spoken alone as the sound of the movie test. A gap inside a paragraph
// must stay under 0.8 s, or it would be counted as a pause.
const char* const paragraphs[] = {
    "The morning train was late again, so we waited on the platform and talked about the weather and the long "
    "winter that was still ahead of us.",
    "My sister works at the library in the center of town. She likes to read old books about ships, islands and "
    "the people who sailed across the sea.",
    "After lunch we walked down to the river and watched the small boats. A man was selling coffee and warm bread "
    "from a little wooden cart.",
    "The children played in the garden until it was dark. Then their mother called them inside for dinner, and "
    "everybody sat down at the table.",
    "Please remember to close the windows before you leave the house. The forecast says there will be heavy rain "
    "and strong wind tonight.",
    "Our team finished the project one week early. The manager was very happy and invited all of us to a small "
    "party on Friday evening.",
    "I bought a new phone last month, but the battery does not last very long. Tomorrow I will take it back to "
    "the store and ask for help.",
    "In the summer the city is full of visitors. They come to see the castle, the old bridge and the market "
    "where farmers sell fresh fruit.",
    "We should plant more trees along the road. They give shade in the hot months and make the whole street "
    "quieter and more pleasant.",
    "The doctor told him to drink more water and to sleep at least eight hours every night. He promised to try "
    "his best starting next week.",
    "On Sunday my grandfather told us stories about the farm where he grew up, the horses he rode and the cold "
    "winters without electric light.",
    "The museum opens at nine in the morning. Students can visit for free, and there is a guided tour every hour "
    "until the late afternoon.",
};

// Times are seconds from the start of the file. An end of -1 marks a silence whose end has not
// been read yet.
struct Silence {
    double start = 0, end = 0;
};

bool haveJudges() {
    return orviktest::toolOnPath("espeak-ng") && orviktest::toolOnPath("pocketsphinx_continuous") &&
           orviktest::toolOnPath("ffmpeg");
}

// The paragraphs spoken one after another with 1.5 s of silence between them, 16 kHz mono.
fs::path spokenParagraphs(const fs::path& folder) {
    const fs::path out = folder / "paragraphs.wav";
    // A file already in the folder is taken as it is, so a changed paragraph needs a fresh folder
    // to be heard.
    if (fs::exists(out)) return out;
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    std::string graph;
    const auto part = [&](std::size_t n) { return folder / ("p" + std::to_string(n) + ".wav"); };
    // Each paragraph is spoken by an eSpeak of its own, a few at once.
    const auto spoken = mediatest::inParallel(std::size(paragraphs), [&](std::size_t n) {
        // The workers hand back just the exit code; the codes are checked in the loop below, once
        // all the speakers are done.
        return mediatest::runTool({"espeak-ng", "-v", "en-us", "-s", "135", "-w", part(n).string(), paragraphs[n]}).exitCode;
    });
    const std::size_t n = spoken.size();
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(spoken[i], 0);
        // The inputs are added in paragraph order, so ffmpeg's input number i is paragraph i,
        // which the [i] label in the graph relies on.
        args.insert(args.end(), {"-i", part(i).string()});
        // Every part is brought to 16 kHz before the concat, which needs its inputs alike. The
        // padding follows each paragraph, the last one too, so twelve paragraphs give twelve
        // silences, of which the one at the end of the file is no pause.
        graph += "[" + std::to_string(i) + "]aresample=16000,apad=pad_dur=1.5[a" + std::to_string(i) + "];";
    }
    // The order of these labels is the order in which concat plays the parts.
    for (std::size_t i = 0; i < n; ++i) graph += "[a" + std::to_string(i) + "]";
    graph += "concat=n=" + std::to_string(n) + ":v=0:a=1[out]";
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[out]", "-ac", "1", "-ar", "16000", out.string()});
    EXPECT_EQ(mediatest::runTool(args).exitCode, 0);
    return out;
}

std::vector<Silence> silences(const fs::path& file, double duration) {
    // silencedetect reports through ffmpeg's log at info level, so this call does not lower the
    // log level as the others do. The null output throws the decoded sound away. Quiet under -35
    // dB counts once it has lasted 0.8 s, well within the 1.5 s put between paragraphs.
    const auto r = mediatest::runTool({"ffmpeg", "-nostdin", "-i", file.string(), "-af",
                                       "silencedetect=noise=-35dB:d=0.8", "-f", "null", "-"},
                                      true);
    std::vector<Silence> out;
    std::istringstream lines(r.out);
    std::string line;
    const std::regex startRx("silence_start: ([0-9.]+)"), endRx("silence_end: ([0-9.]+)");
    std::smatch m;
    while (std::getline(lines, line)) {
        // The start and the end of a silence come on separate log lines, so a start opens an entry
        // and the next end closes it. An end with no entry before it is ignored.
        if (std::regex_search(line, m, startRx)) out.push_back({std::stod(m[1]), -1});
        if (std::regex_search(line, m, endRx) && !out.empty()) out.back().end = std::stod(m[1]);
    }
    // The silence that runs to the end, and the quiet before the first word, are no pauses.
    std::erase_if(out, [&](const Silence& s) { return s.end < 0 || s.start < 0.1 || s.end > duration - 0.1; });
    return out;
}

// The command line's words over the harvest's own windows: each window read as the harvester
// reads it (0.5 s margins), fed to pocketsphinx_continuous, words kept by their midpoint. The
// windows are independent, so each has a recogniser of its own, all at once; their words are
// joined in window order.
std::vector<std::string> commandLineWords(const fs::path& wav, const TranscriptLedger::Ranges& windows,
                                          const fs::path& folder) {
    struct Heard {
        // Starts as a failure, so that zero can come from nothing but a conversion that ran and
        // succeeded.
        int converted = -1;
        std::vector<std::string> words;
    };
    const auto heard = mediatest::inParallel(windows.size(), [&](std::size_t i) {
        const auto& window = windows[i];
        Heard h;
        // The margin is cut off at the start of the file: a window from 0 is read from 0, one from
        // 120 is read from 119.5. Word times count from this point, not from the window's start.
        const double from = std::max(0.0, window.start - 0.5);
        const fs::path caf = AudioWindowReader::read(wav, from, window.end + 0.5, folder);
        // The window number in the name keeps the recognisers, which share the folder, from
        // writing over each other's samples.
        const fs::path raw = folder / ("window-" + std::to_string(i) + ".raw");
        // The raw output has no header, and no rate or channel count is asked for, so the samples
        // keep those of the window file and nothing in the output records them.
        h.converted = mediatest::runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", caf.string(), "-f",
                                          "s16le", raw.string()})
                          .exitCode;
        for (const auto& w : orviktest::sphinxWords(raw)) {
            // Brings the word back to file time. For a window from 120, read from 119.5, a word at
            // 0.3 to 0.9 has its middle at 120.1 and is kept. A window ending at 120 hears the
            // same word in its margin but drops it, as the end is exclusive, so a word at the seam
            // is not counted twice.
            const double middle = from + (w.start + w.end) / 2;
            if (middle >= window.start && middle < window.end) h.words.push_back(w.word);
        }
        fs::remove(caf);
        return h;
    });
    std::vector<std::string> words;
    for (const auto& h : heard) {
        EXPECT_EQ(h.converted, 0);
        words.insert(words.end(), h.words.begin(), h.words.end());
    }
    return words;
}

// Counts what reaches the engine, so a cached rerun can be shown to ask for nothing.
class CountingEngine : public SpeechEngine {
public:
    explicit CountingEngine(SpeechEngine& inner) : inner_(inner) {}
    int analyses = 0;
    std::vector<std::string> installedLocales() override { return inner_.installedLocales(); }
    std::optional<std::string> supportedLocale(const std::string& id) override { return inner_.supportedLocale(id); }
    AssetStatus status(const std::string& l) override { return inner_.status(l); }
    void reserve(const std::string& l) override { inner_.reserve(l); }
    void releaseReservation(const std::string& l) override { inner_.releaseReservation(l); }
    std::unique_ptr<SpeechInstallation> installationRequest(const std::string& l) override {
        return inner_.installationRequest(l);
    }
    std::unique_ptr<SpeechAnalysis> openAnalysis(const std::string& f, const std::string& l) override {
        // Counted before the inner call, so an analysis that fails to open counts as well.
        ++analyses;
        return inner_.openAnalysis(f, l);
    }

private:
    SpeechEngine& inner_;
};

// The order of the members matters: the counting engine refers to the sphinx engine, the leases to
// the counting engine, and the service to both. They are built from top to bottom and destroyed
// the other way round, so nothing loses what it refers to. Since the references point into the rig
// itself, it has to stay where it was built.
struct SpeechRig {
    transcriptiontest::PrivateCache cache;
    PocketSphinxEngine sphinx;
    CountingEngine engine{sphinx};
    SpeechModelLeases leases{engine};
    std::shared_ptr<SpeechTranscriptionService> service = std::make_shared<SpeechTranscriptionService>(engine, leases);
    std::vector<std::string> interim;

    // Reports still queued may call the hook that writes to interim. The body of the destructor
    // runs before any member is destroyed, so they are delivered while interim still exists.
    ~SpeechRig() { transcriptiontest::deliverPostedReports(); }
    // A new harvester is made for each call, while the service and the cache folder stay those of
    // the rig. That is what lets a second harvest find the results of the first.
    auto harvest(const std::vector<SubtitleAudibleClips::SoundClip>& clips, const std::string& locale) {
        return transcriptiontest::deliveringReports([&] { return harvester().harvest(clips, locale); });
    }

    TranscriptHarvester harvester() {
        TranscriptHarvester h;
        h.service = service;
        h.token = std::make_shared<ExportCancellationToken>();
        // The hook keeps a pointer to the rig, so a harvester must not outlive it. An empty report
        // carries no text and is not recorded.
        h.hooks.volatileText = [this](const std::optional<std::string>& t) {
            if (t) interim.push_back(*t);
        };
        return h;
    }
    // Describes the file as one clip used over its full length. The ID is new at each call, but
    // the fingerprint is made from the path, size and duration, and it is the key under which the
    // tests look up the harvested entry.
    static SubtitleAudibleClips::SoundClip clipOf(const fs::path& file, double duration) {
        SubtitleAudibleClips::SoundClip c;
        c.clipID = platform::Uuid::random();
        c.url = file;
        c.name = file.stem().string();
        c.fingerprint = TranscriptSidecarStore::fingerprint(file, static_cast<std::int64_t>(fs::file_size(file)), duration);
        c.knownAssetDuration = duration;
        c.sourceDuration = duration;
        return c;
    }
};

double durationOf(const fs::path& file) {
    const auto r = mediatest::runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                       "default=nw=1:nk=1", file.string()});
    std::istringstream in(r.out);
    // ffprobe writes a decimal point, and under a global locale with a decimal comma the number
    // would be cut off at it. If there is no number to read, the result is 0.
    in.imbue(std::locale::classic());
    double d = 0;
    in >> d;
    return d;
}

}  // namespace

TEST(SpeechJudge, HarvestedWordsAgreeWithTheCommandLineAndSitWhereTheyAreSpoken) {
    ORVIK_REQUIRE_JUDGE(haveJudges(), "espeak-ng, pocketsphinx_continuous and ffmpeg");
    ORVIK_REQUIRE_JUDGE(!PocketSphinxEngine().installedLocales().empty(), "the pocketsphinx-en-us model");
    SpeechRig rig;
    const fs::path wav = spokenParagraphs(rig.cache.root());
    const double duration = durationOf(wav);
    ASSERT_GT(duration, 125);  // more than one two-minute window

    const auto clip = SpeechRig::clipOf(wav, duration);
    // The judges need nothing of the harvest: the command line and silencedetect hear the file
    // while the harvester does (which stays on this thread, where its reports are delivered).
    const auto windows = TranscriptHarvester::plannedWindows({clip}, {});
    // The task uses the local variables by reference. The future of std::async waits for its task
    // when destroyed, and both futures are declared after what they use, so even a failed ASSERT
    // that leaves the test early cannot take the file list or the rig away from a running judge.
    auto judgedWords = std::async(std::launch::async, [&] { return commandLineWords(wav, windows, rig.cache.root()); });
    auto judgedPauses = std::async(std::launch::async, [&] { return silences(wav, duration); });
    const auto harvest = rig.harvest({clip}, "en-US");
    EXPECT_EQ(harvest.locale, "en-US");
    // Throws if the harvest has no entry for the clip, which ends the test here.
    const auto& entry = harvest.entries.at(clip.fingerprint);
    // A single range from 0 to the end shows that the windows were joined without a gap between
    // them.
    EXPECT_EQ(entry.covered, (TranscriptLedger::Ranges{{0, duration}}));
    EXPECT_FALSE(rig.interim.empty());

    std::vector<std::string> ours;
    for (const auto& w : entry.words)
        if (auto p = orviktest::plainWord(w.text); !p.empty()) ours.push_back(p);
    // With two windows there is a seam in the middle of the speech, so a word lost or doubled
    // there can show in the comparison.
    ASSERT_EQ(windows.size(), 2u);
    const auto reference = judgedWords.get();
    ASSERT_GT(reference.size(), 200u);
    // The matching words are measured against both lists, since either alone would miss one kind
    // of error. With 300 reference words, 290 in common pass the first check; had we heard 310
    // words, the same 290 would fail the second, which asks for 294.5. The first finds words we
    // missed, the second words we added.
    const std::size_t common = orviktest::commonInOrder(ours, reference);
    EXPECT_GE(static_cast<double>(common), 0.95 * static_cast<double>(reference.size()))
        << common << " of " << reference.size() << " words in order; we heard " << ours.size();
    EXPECT_GE(static_cast<double>(common), 0.95 * static_cast<double>(ours.size()));

    // Every pause between paragraphs: the first cue after it starts within 0.3 s of where ffmpeg
    // hears speech again, and no cue runs into it. The last cue before it ends within 0.3 s of
    // the silence, except where the engine (the command line alike) lets a paragraph's last
    // word fade into silence: at most one such pause is allowed.
    const auto pauses = judgedPauses.get();
    ASSERT_EQ(pauses.size(), std::size(paragraphs) - 1);
    // The window covers the file from 0 to its end, so the cue times can be set directly against
    // the times silencedetect gave.
    const SubtitleClipWindow window(clip.clipID, clip.fingerprint, 0, duration, 0, 1, 0);
    const auto cues = SubtitleSegmenter::segment(entry.words, window,
                                                 SubtitleSegmentationConfig::generation("en", 1.0 / 30, 40, 2))
                          .cues;
    ASSERT_FALSE(cues.empty());
    int earlyEnds = 0;
    for (const auto& pause : pauses) {
        SCOPED_TRACE(pause.start);
        // Start values that fail the checks if no cue is found: 1e9 is nowhere near the pause's
        // end, and -1 lies more than 1 s before any pause, as silences() keeps none that starts
        // before 0.1.
        double endBefore = -1, startAfter = 1e9;
        for (const auto& cue : cues) {
            // For a pause from 10.0 to 11.6, a cue that ends at 10.2 still counts as before it,
            // and one that starts at 11.4 already counts as after it. The slack allows for the two
            // judges placing the edge of a word a little differently.
            if (cue.end <= pause.start + 0.3) endBefore = std::max(endBefore, cue.end);
            if (cue.start >= pause.end - 0.3) startAfter = std::min(startAfter, cue.start);
            EXPECT_FALSE(cue.start < pause.start && cue.end > pause.end) << "a cue spans the pause";
        }
        // Cues more than 0.3 s early were not considered above, so this fails when the next cue
        // comes too late or not at all.
        EXPECT_NEAR(startAfter, pause.end, 0.3);
        EXPECT_LE(endBefore, pause.start + 0.3);
        // A cue that ends 0.5 s before the pause is counted here and tolerated once in the whole
        // file; one that ends a full second before it fails at once in the next check.
        if (pause.start - endBefore > 0.3) ++earlyEnds;
        EXPECT_LT(pause.start - endBefore, 1.0);
        // No word may lie wholly inside the silence. For a pause from 10.0 to 11.6 that means one
        // that starts after 10.3 and ends before 11.3.
        for (const auto& w : entry.words) EXPECT_FALSE(w.start > pause.start + 0.3 && w.end < pause.end - 0.3) << w.text;
    }
    EXPECT_LE(earlyEnds, 1);
}

TEST(SpeechJudge, AMoviesSpeechIsHarvestedOnceAndThenReadFromTheCache) {
    ORVIK_REQUIRE_JUDGE(haveJudges(), "espeak-ng, pocketsphinx_continuous and ffmpeg");
    ORVIK_REQUIRE_JUDGE(!PocketSphinxEngine().installedLocales().empty(), "the pocketsphinx-en-us model");
    SpeechRig rig;
    const fs::path speech = rig.cache.root() / "speech.wav";
    ASSERT_EQ(mediatest::runTool({"espeak-ng", "-v", "en-us", "-w", speech.string(), paragraphs[0]}).exitCode, 0);
    const fs::path movie = rig.cache.root() / "movie.mp4";
    // The test picture has no end of its own, so -shortest stops the movie with the speech. The
    // language is written on the first audio stream, where the test expects it to be found again.
    ASSERT_EQ(mediatest::runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=160x90:rate=10", "-i", speech.string(), "-shortest", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-c:a", "aac", "-metadata:s:a:0", "language=eng", movie.string()})
                  .exitCode,
              0);
    const double duration = durationOf(movie);
    const auto clip = SpeechRig::clipOf(movie, duration);

    // The file's own language tag names the model.
    EXPECT_EQ(rig.harvester().declaredLanguage({clip}), "eng");
    EXPECT_EQ(rig.sphinx.supportedLocale("eng"), "en-US");

    const auto first = rig.harvest({clip}, "en");
    const auto& words = first.entries.at(clip.fingerprint).words;
    ASSERT_GE(words.size(), 10u);
    // The words must reach from the first second to the last two, so a harvest that stopped
    // halfway or shifted its times would not pass.
    EXPECT_LT(words.front().start, 1.0);
    EXPECT_GT(words.back().end, duration - 2.0);
    for (const auto& w : words) {
        // An ASSERT, because the next lines read the value and must not do so when there is none.
        ASSERT_TRUE(w.confidence);
        EXPECT_GE(*w.confidence, 0.0);
        EXPECT_LE(*w.confidence, 1.0);
    }
    const int analyses = rig.engine.analyses;
    EXPECT_EQ(analyses, 1);

    // The language is spelled differently from the first harvest, "en" then "en-US". The entries
    // must still come from the cache, so both spellings have to lead to the same stored
    // transcript.
    const auto second = rig.harvest({clip}, "en-US");
    EXPECT_EQ(rig.engine.analyses, analyses);
    EXPECT_EQ(second.entries, first.entries);
}

namespace {

// The labelled sample of the fragment filter: short replies eSpeak says in three voices, and
// noise that sounds like speech (the replies played backwards, short phrases of other languages),
// each alone in a slot of its own.
struct Utterance {
    std::string text;
    std::string voice;
    int speed = 150;
    bool backwards = false;
    bool reply = false;
};

// In seconds. Speech begins 0.5 s into the slot, which leaves 2 s for the utterance; whatever is
// longer is cut off.
constexpr double kSlot = 2.5;

// Sixteen replies in three voices make 48 utterances, then come the 16 replies backwards and 8
// foreign phrases: 72 in all, or 180 s of sound at 2.5 s each.
std::vector<Utterance> fragmentSample() {
    const char* const replies[] = {"yes",   "no",    "okay",       "no thanks", "I see",    "thank you",
                                   "right", "sure",  "why not",    "see you",   "hello",    "not really",
                                   "me too", "of course", "good morning", "all right"};
    const std::pair<const char*, int> voices[] = {{"en-us", 135}, {"en-us+m3", 150}, {"en-us+f2", 165}};
    const std::pair<const char*, const char*> foreign[] = {{"de", "ja bitte"}, {"de", "nein danke"}, {"fr", "d'accord"},
                                                           {"fr", "bonjour"},  {"es", "vale"},       {"es", "hasta luego"},
                                                           {"it", "grazie"},   {"it", "prego"}};
    std::vector<Utterance> out;
    for (const auto& [voice, speed] : voices)
        for (const char* r : replies) out.push_back({r, voice, speed, false, true});
    for (const char* r : replies) out.push_back({r, "en-us", 140, true, false});
    for (const auto& [voice, text] : foreign) out.push_back({text, voice, 140, false, false});
    return out;
}

// The sample as one 16 kHz file, utterance i starting 0.5 s into the slot from i * kSlot.
fs::path spokenSample(const std::vector<Utterance>& sample, const fs::path& folder) {
    const fs::path out = folder / "fragments.wav";
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    std::string graph;
    const std::string slot = std::to_string(kSlot);
    const auto part = [&](std::size_t i) { return folder / ("u" + std::to_string(i) + ".wav"); };
    // Each utterance is spoken by an eSpeak of its own, a few at once.
    const auto spoken = mediatest::inParallel(sample.size(), [&](std::size_t i) {
        const auto& u = sample[i];
        return mediatest::runTool({"espeak-ng", "-v", u.voice, "-s", std::to_string(u.speed), "-w", part(i).string(), u.text})
            .exitCode;
    });
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const auto& u = sample[i];
        EXPECT_EQ(spoken[i], 0);
        args.insert(args.end(), {"-i", part(i).string()});
        // The reversal comes before the delay, or the lead-in silence would end up behind the
        // speech. Padding and then trimming make each part exactly one slot long, so no utterance
        // shifts the ones after it: number 3 begins at 7.5 and speaks from 8.0.
        graph += "[" + std::to_string(i) + "]aresample=16000," + (u.backwards ? "areverse," : "") +
                 "adelay=500,apad=whole_dur=" + slot + ",atrim=0:" + slot + "[a" + std::to_string(i) + "];";
    }
    for (std::size_t i = 0; i < sample.size(); ++i) graph += "[a" + std::to_string(i) + "]";
    graph += "concat=n=" + std::to_string(sample.size()) + ":v=0:a=1[out]";
    const fs::path script = folder / "fragments.graph";
    // The graph has a chain for each of the utterances, so it goes to ffmpeg in a file instead of
    // as one very long argument. The stream is a temporary, closed at the end of this statement,
    // so the text is on disk before ffmpeg starts.
    std::ofstream(script) << graph;
    args.insert(args.end(), {"-filter_complex_script", script.string(), "-map", "[out]", "-ac", "1", "-ar", "16000",
                             out.string()});
    EXPECT_EQ(mediatest::runTool(args).exitCode, 0);
    return out;
}

// Brings a cue and the spoken text to the same form for comparison. PocketSphinx marks alternative
// pronunciations with a number in brackets, so "okay(2)" is cut to "okay"; a word without a
// bracket is passed on whole. Words that come out empty leave no extra space.
std::string plainText(const std::string& text) {
    std::istringstream in(text);
    std::string word, out;
    while (in >> word)
        if (auto p = orviktest::plainWord(word.substr(0, word.find('('))); !p.empty()) out += (out.empty() ? "" : " ") + p;
    return out;
}

std::size_t wordCount(const std::string& text) {
    std::istringstream in(text);
    std::size_t n = 0;
    for (std::string w; in >> w;) ++n;
    return n;
}

// Takes a copy to sort, so the caller's values keep their order.
std::string listed(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(2);
    for (const double v : values) out << v << ' ';
    return out.str();
}

}  // namespace

// The fragment filter's threshold on this engine's word posteriors: the short replies it heard
// right stay in the generated subtitles, and most short fragments it makes of noise that sounds
// like speech go. The confidences of both are printed: they are what the threshold was set from.
TEST(SpeechJudge, TheFragmentFilterKeepsShortRepliesAndDropsSpeechLikeNoise) {
    // The command line recogniser is not asked for here, because the sample itself says what was
    // spoken in each slot.
    ORVIK_REQUIRE_JUDGE(orviktest::toolOnPath("espeak-ng") && orviktest::toolOnPath("ffmpeg"), "espeak-ng and ffmpeg");
    ORVIK_REQUIRE_JUDGE(!PocketSphinxEngine().installedLocales().empty(), "the pocketsphinx-en-us model");
    SpeechRig rig;
    const auto sample = fragmentSample();
    const fs::path wav = spokenSample(sample, rig.cache.root());
    const double duration = durationOf(wav);
    // Cues are matched to utterances by time, so a file that is not 72 slots long would set them
    // against the wrong ones.
    ASSERT_NEAR(duration, kSlot * static_cast<double>(sample.size()), 0.1);

    const auto clip = SpeechRig::clipOf(wav, duration);
    const auto harvest = rig.harvest({clip}, "en-US");
    const auto& words = harvest.entries.at(clip.fingerprint).words;
    const SubtitleClipWindow window(clip.clipID, clip.fingerprint, 0, duration, 0, 1, 0);
    const auto config = SubtitleSegmentationConfig::generation("en", 1.0 / 30, 40, 2);
    const auto segmented = SubtitleSegmenter::segment(words, window, config);
    // Segmenting gives the cues with their confidences; those missing from the assembled document
    // were dropped on the way. Comparing the two by cue ID shows what happened to each.
    const auto assembled = SubtitleSegmenter::assemble({segmented}, {window}, config);
    std::set<platform::Uuid> kept;
    for (const auto& cue : assembled.document.cues) kept.insert(cue.id);

    std::vector<double> rightReplies, wrongReplies, noise;
    int rightKept = 0, noiseDropped = 0, noiseCues = 0;
    for (const auto& cue : segmented.cues) {
        // A cue that starts at 8.1 belongs to utterance 3, as 8.1 / 2.5 is 3.24. The upper limit
        // keeps a start at the very end of the file from pointing past the last utterance.
        const auto& u = sample.at(std::min(sample.size() - 1, static_cast<std::size_t>(cue.start / kSlot)));
        const auto& meta = segmented.meta.at(cue.id);
        ASSERT_TRUE(meta.recognitionConfidence) << cue.text;
        const double confidence = *meta.recognitionConfidence;
        if (wordCount(cue.text) >= 3) continue;  // never a fragment
        if (!u.reply) {
            noise.push_back(confidence);
            ++noiseCues;
            // The two spellings sound the same, so either counts as heard right.
            if (!kept.contains(cue.id)) ++noiseDropped;
        } else if (plainText(cue.text) == plainText(u.text) ||
                   (u.text == "all right" && plainText(cue.text) == "alright")) {
            rightReplies.push_back(confidence);
            if (kept.contains(cue.id)) ++rightKept;
        } else {
            // Replies heard wrong are printed but not checked, since neither keeping nor dropping
            // them is settled by this test.
            wrongReplies.push_back(confidence);
        }
    }
    std::cout << "threshold " << SubtitleSourceOverlap::fragmentConfidence << "\nreplies heard right: "
              << listed(rightReplies) << "\nreplies heard wrong: " << listed(wrongReplies)
              << "\nspeech-like noise: " << listed(noise) << "\n";
    // The shares below say little about a handful of cues, so a run that yields too few of either
    // kind stops here.
    ASSERT_GE(rightReplies.size(), 12u);
    ASSERT_GE(noiseCues, 12);
    // Rounded up, so 12 replies heard right need 11 kept, not 10.
    EXPECT_GE(rightKept, static_cast<int>(std::ceil(0.9 * static_cast<double>(rightReplies.size()))))
        << rightKept << " of " << rightReplies.size() << " replies heard right were kept";
    // A whole-number division, which rounds down: 14 noise cues need 4 dropped.
    EXPECT_GE(noiseDropped, noiseCues / 3) << noiseDropped << " of " << noiseCues << " noise fragments dropped";
}

TEST(SpeechJudge, TheEngineNamesItsInstalledModelsAndNothingElse) {
    ORVIK_REQUIRE_JUDGE(!PocketSphinxEngine().installedLocales().empty(), "the pocketsphinx-en-us model");
    PocketSphinxEngine engine;
    EXPECT_EQ(engine.installedLocales(), std::vector<std::string>{"en-US"});
    struct Case {
        const char* identifier;
        std::optional<std::string> supported;
    };
    // Both separators, the bare language and a POSIX name with its encoding lead to the one model.
    // Another region of the same language does not fall back to it, and "Auto" is not taken as a
    // locale.
    const Case cases[] = {{"en-US", "en-US"}, {"en_US", "en-US"}, {"en", "en-US"},       {"en-GB", std::nullopt},
                          {"de-DE", std::nullopt}, {"Auto", std::nullopt}, {"en_US.UTF-8", "en-US"}};
    for (const auto& c : cases) EXPECT_EQ(engine.supportedLocale(c.identifier), c.supported) << c.identifier;
    EXPECT_EQ(engine.status("en-US"), SpeechEngine::AssetStatus::installed);
    EXPECT_EQ(engine.status("de-DE"), SpeechEngine::AssetStatus::unsupported);
    EXPECT_EQ(engine.installationRequest("de-DE"), nullptr);

    // A missing model is a language this machine does not transcribe.
    SpeechModelLeases leases(engine);
    SpeechTranscriptionService service(engine, leases);
    EXPECT_THROW(service.prepare("de-DE", {}), SpeechTranscriptionService::ServiceError);
    // The locale is one the engine supports, as checked above, so it is the absent sound file that
    // has to make this throw.
    EXPECT_THROW(engine.openAnalysis("/nonexistent.caf", "en-US"), std::runtime_error);
}
