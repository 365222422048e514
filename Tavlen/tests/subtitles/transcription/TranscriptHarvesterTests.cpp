/*
 * Checks how a harvest plans, reads, transcribes and caches stretches of audio, and how the spoken
 * language is detected, without decoding real sound. The rig's window reader writes the start and
 * end of a window into a small text file, and the engine reads those two numbers back to decide
 * what it hears. Hooks record stages, progress, live text and skipped names, so a test makes one
 * run and compares the recordings. The cache is the sidecar store in a private folder, so a second
 * harvest on the same rig shows what is reused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "Tavlen/media/audio/AudioWindowReader.h"
#include "Tavlen/subtitles/transcription/SpeechModelLeases.h"
#include "Tavlen/subtitles/transcription/TranscriptHarvester.h"
#include "Tavlen/subtitles/transcription/TranscriptSidecarStore.h"
#include "Tavlen/tests/subtitles/transcription/TranscriptionTestSupport.h"

using namespace tavlen;
namespace fs = std::filesystem;
using SoundClip = SubtitleAudibleClips::SoundClip;
using Ranges = TranscriptLedger::Ranges;

namespace {

// Window files say which stretch of the source they hold ("from end"); the engine hears the
// given source words that lie in it, or one word per second when none are given.
class WindowEngine : public transcriptiontest::ScriptedEngine {
public:
    // Times are seconds in the source, not in a window. Left empty, the base engine's own script
    // decides what is heard.
    std::vector<TimedWord> sourceWords;

    // A file that can't be opened leaves both numbers at 0, which is a window without length.
    static std::pair<double, double> windowOf(const std::string& file) {
        std::ifstream in(file);
        double from = 0, to = 0;
        in >> from >> to;
        return {from, to};
    }
    WindowEngine() {
        // A window file holding "119.5 151" counts as 31.5 seconds of sound.
        secondsOf = [](const std::string& file) {
            const auto [from, to] = windowOf(file);
            return to - from;
        };
    }
    // With source words the base method is not called, so the count of analyses has to be raised
    // here too. The whole answer is built on opening, and analyze() hands it over in one call.
    std::unique_ptr<SpeechAnalysis> openAnalysis(const std::string& file, const std::string& locale) override {
        if (sourceWords.empty()) return ScriptedEngine::openAnalysis(file, locale);
        ++analyses;
        const auto [from, to] = windowOf(file);
        struct Fixed : SpeechAnalysis {
            SpeechResult result{true, {}, {}};
            void analyze(const std::function<void(const SpeechResult&)>& on) override { on(result); }
            void cancel() override {}
        };
        auto a = std::make_unique<Fixed>();
        // A word is heard only if it lies wholly inside the window, and its times are given from
        // the window's start, since the file's own clock begins there. A word from 119.9 to 120.3
        // in a window read from 119.5 comes out as 0.4 to 0.8. The confidence is 0.9 whatever the
        // source word says.
        for (const auto& w : sourceWords)
            if (w.start >= from && w.end <= to) a->result.runs.push_back({w.text, SourceRange{w.start - from, w.end - from}, 0.9});
        return a;
    }
};

// The order of the members matters: the leases are built from the engine, and the service from
// both, so they have to come after it and are destroyed before it.
struct Rig {
    transcriptiontest::PrivateCache cache;
    WindowEngine engine;
    SpeechModelLeases leases{engine};
    std::shared_ptr<SpeechTranscriptionService> service = std::make_shared<SpeechTranscriptionService>(engine, leases);
    ExportCancellation token = std::make_shared<ExportCancellationToken>();
    std::vector<std::pair<double, double>> reads;
    std::vector<TranscriptionStage> stages;
    std::vector<double> progress;
    std::vector<std::optional<std::string>> volatileTexts;
    // Stays without a value until the hook is called, so a report that nothing was skipped (an
    // empty list) differs from no report at all.
    std::optional<std::vector<std::string>> skipped;
    int installingCalls = 0;
    std::function<void(const fs::path&)> onRead;  // e.g. fail or cancel

    void flush() const { transcriptiontest::deliverPostedReports(); }
    // The hooks write into this rig, so reports still waiting are delivered while its members are
    // alive.
    ~Rig() { flush(); }
    auto harvest(const std::vector<SoundClip>& clips, const std::string& locale) {
        return transcriptiontest::deliveringReports([&] { return harvester().harvest(clips, locale); });
    }
    auto detectLanguage(const std::vector<SoundClip>& clips) {
        return transcriptiontest::deliveringReports([&] { return harvester().detectLanguage(clips); });
    }

    // Each call gives a new harvester on the same service, token and recordings, so a second run
    // differs only by what the cache holds and what the test changed. The hooks keep a pointer to
    // the rig, which therefore has to outlive the harvester.
    TranscriptHarvester harvester() {
        TranscriptHarvester h;
        h.service = service;
        h.token = token;
        h.hooks.stage = [this](const TranscriptionStage& s) { stages.push_back(s); };
        h.hooks.progress = [this](double p) { progress.push_back(p); };
        h.hooks.volatileText = [this](const std::optional<std::string>& t) { volatileTexts.push_back(t); };
        h.hooks.skipped = [this](const std::vector<std::string>& n) { skipped = n; };
        h.hooks.installing = [this](auto) { ++installingCalls; };
        h.readWindow = [this](const fs::path& url, double start, double end, const fs::path& folder,
                              const std::function<bool()>&) {
            // The read is recorded before onRead runs, so a read that throws still shows up in the
            // list, but leaves no window file.
            reads.emplace_back(start, end);
            if (onRead) onRead(url);
            const fs::path file = folder / ("window-" + std::to_string(reads.size()) + ".caf");
            std::ofstream(file) << start << ' ' << end;
            return file;
        };
        // No file declares a language unless a test replaces this, so detection has to rely on
        // listening.
        h.languageTagOf = [](const fs::path&) { return std::optional<std::string>(); };
        return h;
    }

    // Writes five bytes, the size that clip() puts into its fingerprints.
    fs::path source(const std::string& name) {
        const fs::path file = cache.root() / (name + ".wav");
        std::ofstream(file) << "audio";
        return file;
    }
    // The fingerprint is put together from the path, 5 bytes and 400000 ms, and does not follow a
    // different known duration. Two clips of one file therefore share a fingerprint, and with it a
    // cache entry, although each has its own clipID.
    static SoundClip clip(const fs::path& url, double start, double duration, std::optional<double> known = 400) {
        SoundClip c;
        c.clipID = platform::Uuid::random();
        c.url = url;
        c.name = url.stem().string();
        c.fingerprint = url.string() + "|5|400000";
        c.knownAssetDuration = known;
        c.sourceStart = start;
        c.sourceDuration = duration;
        return c;
    }
    // The error code keeps a root folder that does not exist from throwing; the loop is then empty
    // and the answer is false.
    bool workFoldersLeft() const {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(AudioWindowReader::temporaryFoldersRoot(), ec))
            if (e.path().filename().string().starts_with("Tavlen-ASR-")) return true;
        return false;
    }
};

// Gives an empty string when nothing was thrown, so comparing with a message also fails if the run
// ends normally.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(TranscriptHarvesterPlan, WindowsAreTheUncoveredGapsPaddedAndCut) {
    const fs::path a = "/media/a.wav";
    struct Case {
        const char* what;
        std::vector<SoundClip> clips;
        Ranges covered;
        Ranges windows;
    };
    // What the clips want minus what is covered gives the gaps; each is padded by 0.5 s on both
    // sides and cut every 120 s. In the first case the gap from 10.5 to 309.5 becomes 10 to 310,
    // cut at 130 and 250. Padding stops at 0 and at the known duration, and without a known
    // duration it is left off the end, so 5 to 15 gives 4.5 to 15.
    const Case cases[] = {
        {"a long gap in three windows", {Rig::clip(a, 0, 400)}, {{0, 10.5}, {309.5, 400}}, {{10, 130}, {130, 250}, {250, 310}}},
        {"from 0, not from -0.5", {Rig::clip(a, 0, 30)}, {}, {{0, 30.5}}},
        {"no further than the known duration", {Rig::clip(a, 390, 30)}, {}, {{389.5, 400}}},
        {"without a known duration, the desired end bounds", {Rig::clip(a, 5, 10, std::nullopt)}, {}, {{4.5, 15}}},
        {"overlapping clips once", {Rig::clip(a, 0, 60), Rig::clip(a, 30, 60)}, {}, {{0, 90.5}}},
        {"all covered", {Rig::clip(a, 10, 20)}, {{0, 400}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TranscriptHarvester::plannedWindows(c.clips, c.covered), c.windows);
    }
}

TEST(TranscriptHarvester, TranscribesEachWindowThenAnswersFromTheCache) {
    Rig rig;
    const fs::path a = rig.source("a");
    // Overlapping clips of one file: together they want 0 to 150, which padding makes 150.5, so
    // there is one cut, at 120.
    const std::vector<SoundClip> clips{Rig::clip(a, 0, 130), Rig::clip(a, 100, 50)};
    const auto first = rig.harvest(clips, "en_US");
    EXPECT_EQ(first.locale, "en-US");
    // A read reaches another 0.5 s past its window on both sides, but not below 0: the windows 0
    // to 120 and 120 to 150.5 are read as 0 to 120.5 and 119.5 to 151. The shared second lets a
    // short word on the cut be heard whole.
    EXPECT_EQ(rig.reads, (std::vector<std::pair<double, double>>{{0, 120.5}, {119.5, 151}}));
    const auto& entry = first.entries.at(clips[0].fingerprint);
    EXPECT_EQ(entry.covered, (Ranges{{0, 150.5}}));
    EXPECT_EQ(entry.transcriber, "SpeechTranscriber");
    EXPECT_EQ(entry.configVersion, 1);
    // One word per second of each read, each kept by exactly one window.
    ASSERT_EQ(entry.words.size(), 150u);
    // A word kept by both windows would start before the one ahead of it ended, and fail here.
    for (std::size_t i = 1; i < entry.words.size(); ++i) EXPECT_GE(entry.words[i].start, entry.words[i - 1].end);

    using K = TranscriptionStage::Kind;
    std::vector<K> kinds;
    for (const auto& s : rig.stages) kinds.push_back(s.kind);
    ASSERT_EQ(kinds, (std::vector<K>{K::preparingModels, K::readingAudio, K::transcribing, K::readingAudio, K::transcribing}));
    EXPECT_EQ(rig.stages[1], TranscriptionStage::readingAudio("a"));
    ASSERT_EQ(rig.progress.size(), 3u);
    EXPECT_DOUBLE_EQ(rig.progress[0], 0.1);
    // Transcription owns the stretch from 0.1 to 0.85, shared out by seconds of window rather than
    // by number of windows: 120 of 150.5 seconds brings it to about 0.698.
    EXPECT_DOUBLE_EQ(rig.progress[1], 0.1 + 0.75 * 120 / 150.5);
    EXPECT_DOUBLE_EQ(rig.progress[2], 0.85);
    // The last report has no text, so no half-finished line stays on screen after the run.
    EXPECT_EQ(rig.volatileTexts.back(), std::nullopt);
    EXPECT_GT(rig.volatileTexts.size(), 1u);
    EXPECT_EQ(rig.skipped, std::vector<std::string>{});
    EXPECT_EQ(rig.installingCalls, 1);  // cleared when source transcription starts
    EXPECT_EQ(rig.leases.count("en-US"), 0);
    EXPECT_FALSE(rig.workFoldersLeft());

    // The rerun reads nothing and asks no engine.
    const int analyses = rig.engine.analyses;
    rig.reads.clear();
    rig.stages.clear();
    // The first run asked for "en_US" and this one for "en-US"; both have to reach the same cached
    // entry.
    const auto second = rig.harvest(clips, "en-US");
    EXPECT_TRUE(rig.reads.empty());
    EXPECT_EQ(rig.engine.analyses, analyses);
    EXPECT_EQ(rig.stages, std::vector<TranscriptionStage>{TranscriptionStage::preparingModels()});
    EXPECT_EQ(second.entries, first.entries);
}

TEST(TranscriptHarvester, AWordOnAWindowSeamBelongsToTheWindowOfItsMidpoint) {
    Rig rig;
    const fs::path a = rig.source("a");
    // Both reads around the cut at 120 hear "seam" whole. Its midpoint, 120.1, lies in the second
    // window, so only that one keeps it. The engine lists the words out of order, yet the entry
    // has to come out sorted by time.
    rig.engine.sourceWords = {{"seam", 119.9, 120.3, 0.9}, {"early", 5, 5.5, 0.9}};
    const auto harvest = rig.harvest({Rig::clip(a, 0, 240)}, "en-US");
    const auto& words = harvest.entries.begin()->second.words;
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1].text, "seam");
}

TEST(TranscriptHarvester, MissingAndUnreadableSourcesAreSkipped) {
    Rig rig;
    const fs::path a = rig.source("a");
    const fs::path broken = rig.source("broken");
    // No file is made here. The rig's reader would still deliver a window for it, so the skip has
    // to come from the harvester noticing that the source is missing.
    const auto missing = Rig::clip(rig.cache.root() / "gone.wav", 0, 10);
    const auto unreadable = Rig::clip(broken, 0, 10);
    rig.onRead = [&](const fs::path& url) {
        if (url == broken) throw AudioWindowReader::ReadError("\u201cbroken.wav\u201d has no audio track.");
    };
    const auto harvest = rig.harvest({Rig::clip(a, 0, 10), missing, unreadable}, "en-US");
    EXPECT_EQ(harvest.skippedFingerprints, (std::set<std::string>{missing.fingerprint, unreadable.fingerprint}));
    EXPECT_EQ(harvest.entries.size(), 3u);  // skipped sources keep their entries
    ASSERT_TRUE(rig.skipped);
    EXPECT_EQ(std::set<std::string>(rig.skipped->begin(), rig.skipped->end()), (std::set<std::string>{"gone", "broken"}));

    // Every source missing fails, even when the cache covers them all.
    Rig all;
    const auto gone = Rig::clip(all.cache.root() / "gone.wav", 0, 10);
    // The saved entry covers more than the clip wants, so no read would be needed; the failure can
    // only come from the source being gone.
    TranscriptSidecarStore::save(TranscriptCacheEntry(gone.fingerprint, "en-US", "SpeechTranscriber", 1, {{0, 400}}, {}));
    EXPECT_EQ(errorOf([&] { all.harvest({gone}, "en-US"); }),
              "None of the audio sources could be read. Relink the missing media and try again.");
    EXPECT_FALSE(all.workFoldersLeft());
    EXPECT_EQ(all.leases.count("en-US"), 0);
}

TEST(TranscriptHarvester, LanguagesAndEmptyRuns) {
    Rig rig;
    // "Auto" is an identifier, not a request to detect.
    EXPECT_EQ(errorOf([&] { rig.harvest({}, "Auto"); }),
              "Speech transcription doesn't support \u201cAuto\u201d on this computer.");
    // The locale is refused before the first stage is reported.
    EXPECT_TRUE(rig.stages.empty());

    // A run without clips still goes through its closing reports: preparation reaches 0.1, the
    // live text is cleared and an empty skipped list is sent.
    const auto harvest = rig.harvest({}, "en-US");
    EXPECT_TRUE(harvest.entries.empty());
    EXPECT_TRUE(harvest.skippedFingerprints.empty());
    EXPECT_EQ(rig.progress, std::vector<double>{0.1});
    EXPECT_EQ(rig.volatileTexts, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_EQ(rig.skipped, std::vector<std::string>{});
}

TEST(TranscriptHarvester, AFailedWindowKeepsTheEarlierOnesAndTheRerunResumes) {
    Rig rig;
    const fs::path a = rig.source("a");
    const auto clip = Rig::clip(a, 10.5, 299);
    // Counted from 0, so the third analysis fails. The clip wants 10.5 to 309.5, planned as 10 to
    // 130, 130 to 250 and 250 to 310; the first two are in the cache by then, which gives 240
    // seconds and 240 words.
    rig.engine.failAt = 2;
    EXPECT_EQ(errorOf([&] { rig.harvest({clip}, "en-US"); }), "recogniser failed");
    EXPECT_FALSE(rig.workFoldersLeft());
    EXPECT_EQ(rig.leases.count("en-US"), 0);
    const auto cached = TranscriptSidecarStore::load(clip.fingerprint, "en-US", "SpeechTranscriber", 1);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->covered, (Ranges{{10, 250}}));
    EXPECT_EQ(cached->words.size(), 240u);

    rig.engine.failAt = -1;
    rig.reads.clear();
    rig.harvest({clip}, "en-US");
    // What is left runs from 250 to 309.5. Padding the gap makes it 249.5 to 310, and the read's
    // own margin 249 to 310.5.
    EXPECT_EQ(rig.reads, (std::vector<std::pair<double, double>>{{249, 310.5}}));
}

TEST(TranscriptHarvester, CancellingDuringAReadLeavesNothingBehind) {
    Rig rig;
    const fs::path a = rig.source("a");
    // Cancels the token and throws from within the read, when the work folder and the lease
    // already exist and both have to be given back.
    rig.onRead = [&](const fs::path&) {
        rig.token->cancel();
        throw AudioWindowReader::CancellationError();
    };
    EXPECT_THROW(rig.harvest({Rig::clip(a, 0, 10)}, "en-US"), AudioWindowReader::CancellationError);
    EXPECT_FALSE(rig.workFoldersLeft());
    EXPECT_EQ(rig.leases.count("en-US"), 0);

    // Cancelled before preparation: no lease is taken at all.
    Rig early;
    early.token->cancel();
    EXPECT_THROW(early.harvest({}, "en-US"), AudioWindowReader::CancellationError);
    EXPECT_EQ(early.engine.reservations, 0);
}

TEST(TranscriptHarvester, WorkFoldersAreOnlyTheOwners) {
    Rig rig;
    const fs::path a = rig.source("a");
    // Stays empty if no folder is seen during the read, so the comparison below also proves that
    // one was there.
    std::optional<mode_t> mode;
    rig.onRead = [&](const fs::path&) {
        for (const auto& e : fs::directory_iterator(AudioWindowReader::temporaryFoldersRoot())) {
            struct stat st {};
            ::stat(e.path().c_str(), &st);
            mode = st.st_mode & 0777;
        }
    };
    rig.harvest({Rig::clip(a, 0, 10)}, "en-US");
    EXPECT_EQ(mode, 0700);
    // The shared root outlives the harvest and has to be closed to other users as well.
    struct stat root {};
    ASSERT_EQ(::stat(AudioWindowReader::temporaryFoldersRoot().c_str(), &root), 0);
    EXPECT_EQ(root.st_mode & 0777, 0700u);
}

namespace {

// Fails when a model is reserved, which is the step that preparing a candidate cannot do without.
class RefusingEngine : public WindowEngine {
public:
    void reserve(const std::string& locale) override { throw std::runtime_error("cannot reserve " + locale); }
};

}  // namespace

TEST(TranscriptHarvesterDetection, WithoutAnyModelItSaysSoWithoutListening) {
    Rig rig;
    // With nothing installed or supported there is no model to test the probe with, so the audio
    // is read once but no analysis is opened.
    rig.engine.installed.clear();
    rig.engine.supported.clear();
    const fs::path a = rig.source("a");
    EXPECT_EQ(errorOf([&] { rig.detectLanguage({Rig::clip(a, 0, 45)}); }),
              "Couldn't detect the spoken language \u2014 no speech model is installed. Pick the language manually so "
              "its model can be downloaded.");
    EXPECT_EQ(rig.engine.analyses, 0);
    EXPECT_EQ(rig.reads, (std::vector<std::pair<double, double>>{{0, 20}}));  // the probe's first 20 s
    EXPECT_EQ(rig.stages, std::vector<TranscriptionStage>{TranscriptionStage::detectingLanguage()});
    EXPECT_EQ(rig.progress, std::vector<double>{0.01});
    EXPECT_FALSE(rig.workFoldersLeft());
}

TEST(TranscriptHarvesterDetection, OneCandidatePerLanguageAndTheConfidentOneWins) {
    Rig rig;
    rig.engine.installed = {"en-US", "fr-FR", "en-GB"};
    rig.engine.supported = {"en-US", "fr-FR", "en-GB"};
    // US English would score as high as British, so the result alone cannot show that it was left
    // out; the list of reserved locales does.
    rig.engine.confidenceOf = {{"fr-FR", 0.3}, {"en-GB", 0.95}, {"en-US", 0.95}};
    rig.service->setPreferredLanguages(std::vector<std::string>{"fr-FR", "en-GB"});
    const fs::path a = rig.source("a");
    const fs::path gone = rig.cache.root() / "gone.wav";
    const fs::path broken = rig.source("broken");
    rig.onRead = [&](const fs::path& url) {
        if (url == broken) throw AudioWindowReader::ReadError("unreadable");
    };
    const std::vector<SoundClip> clips{Rig::clip(broken, 0, 60), Rig::clip(a, 0, 30), Rig::clip(gone, 0, 90)};
    EXPECT_EQ(rig.detectLanguage(clips), "en-GB");
    // The unreadable clip is reported and the next one is tried. The clip whose file is missing is
    // passed over without being reported.
    EXPECT_EQ(rig.skipped, std::vector<std::string>{"broken"});
    // The probe's speech test on the fallback (French), then French and British English; US
    // English is the same language as British and is not tried.
    EXPECT_EQ(rig.engine.reservedLocales, (std::vector<std::string>{"fr-FR", "fr-FR", "en-GB"}));
    EXPECT_EQ(rig.leases.count("fr-FR") + rig.leases.count("en-GB"), 0);
    EXPECT_FALSE(rig.workFoldersLeft());

    // Nobody confident: the language is not guessed.
    rig.engine.confidenceOf = {{"fr-FR", 0.3}, {"en-GB", 0.5}};
    // A best score of 0.5 is not enough, although it beats the other candidate.
    EXPECT_THROW(rig.detectLanguage(clips), LanguageUndetectedError);
}

TEST(TranscriptHarvesterDetection, TheFilesLanguageTagComesFirst) {
    Rig rig;
    rig.engine.supported.insert("de-DE");  // transcribable, not installed
    // Equal scores make the order of the candidates decide, so German can win only if the tag put
    // it first.
    rig.engine.confidenceOf["de-DE"] = 0.9;
    rig.engine.confidenceOf["en-US"] = 0.9;
    const fs::path a = rig.source("a");
    const fs::path b = rig.source("b");
    auto h = rig.harvester();
    // "und" stands for an undetermined language and counts as no tag, so the search goes on to b.
    h.languageTagOf = [&](const fs::path& url) -> std::optional<std::string> { return url == a ? "und" : "de"; };
    EXPECT_EQ(h.declaredLanguage({Rig::clip(a, 0, 1), Rig::clip(b, 0, 1)}), "de");
    EXPECT_EQ(h.declaredLanguage({Rig::clip(a, 0, 1)}), std::nullopt);
    // German first (the tie goes to the earlier candidate), read from the clip that was probed.
    EXPECT_EQ(h.detectLanguage({Rig::clip(a, 0, 10), Rig::clip(b, 0, 30)}), "de-DE");

    // A detected language goes on into the harvest itself.
    rig.stages.clear();
    // In lower case "auto" asks for detection, unlike the "Auto" that is refused as an unknown
    // locale.
    const auto harvest = h.harvest({Rig::clip(b, 0, 30)}, "auto");
    // The harvester was called directly and not through the rig's wrapper, so its reports have to
    // be delivered by hand.
    rig.flush();
    EXPECT_EQ(harvest.locale, "de-DE");
    ASSERT_FALSE(rig.stages.empty());
    EXPECT_EQ(rig.stages.front(), TranscriptionStage::detectingLanguage());
    EXPECT_EQ(rig.leases.count("de-DE"), 0);
}

TEST(TranscriptHarvesterDetection, CandidatesWhoseModelCannotBePreparedAreDropped) {
    Rig rig;
    RefusingEngine refusing;
    refusing.installed.clear();
    refusing.supported = {"de-DE"};
    SpeechModelLeases leases(refusing);
    auto h = rig.harvester();
    // The service is replaced as a whole, because it is tied to the engine and leases it was made
    // with.
    h.service = std::make_shared<SpeechTranscriptionService>(refusing, leases);
    h.languageTagOf = [](const fs::path&) -> std::optional<std::string> { return "de"; };
    const fs::path a = rig.source("a");
    // The error from reserving does not come through: the candidate is dropped, and with none left
    // the language counts as undetected.
    EXPECT_THROW(h.detectLanguage({Rig::clip(a, 0, 10)}), LanguageUndetectedError);
    EXPECT_FALSE(rig.workFoldersLeft());

    // No readable clip at all.
    EXPECT_EQ(errorOf([&] { h.detectLanguage({Rig::clip(rig.cache.root() / "gone.wav", 0, 10)}); }),
              "None of the audio sources could be read. Relink the missing media and try again.");
}
