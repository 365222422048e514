// Translation jobs, the Apertium sessions and the translation service over a project.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/subtitles/translation/ApertiumTranslationSession.h"
#include "Tavlen/subtitles/translation/SubtitleTranslationService.h"
#include "Tavlen/subtitles/translation/TranslationHostView.h"
#include "Tavlen/subtitles/translation/TranslationJobCoordinator.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "model/tests/timeline/CueFixture.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "core/subtitles/SubtitlePunctuation.h"
#include "platform/text/Spaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace tavlen::testing {
namespace {

using Coordinator = TranslationJobCoordinator;

// A session that upper-cases its texts, records the size of every batch, and can hold a batch
// until the test lets it go.
class FakeSession : public TranslationSession {
public:
    // Guards batches, which is appended to from whichever thread runs the translation.
    std::mutex lock;
    std::vector<std::size_t> batches;
    // The test sets hold to stop a batch, and the session sets holding to say that it is inside
    // one. Waiting for holding before acting makes sure the action falls between the request and
    // its answer. They are atomic because the two sides run on different threads.
    std::atomic<bool> hold{false}, holding{false}, cancelled{false};
    // When set, it may rewrite the finished answers, to give a test missing ids or overlong texts.
    std::function<void(std::vector<TranslationResponse>&)> alter;

    void prepareTranslation() override {}
    // Records the batch before it waits, so a batch that is cancelled midway is counted too. Each
    // answer carries the identifier of its request, by which the coordinator finds the cue again.
    std::vector<TranslationResponse> translations(const std::vector<TranslationRequest>& requests) override {
        {
            std::lock_guard g(lock);
            batches.push_back(requests.size());
        }
        holding = true;
        while (hold && !cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        holding = false;
        std::vector<TranslationResponse> out;
        for (const auto& r : requests) {
            std::string t = r.sourceText;
            // toupper() is undefined for negative values other than EOF, hence the cast to
            // unsigned char.
            for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out.push_back({t, r.clientIdentifier});
        }
        if (alter) alter(out);
        return out;
    }
    // Frees a held batch, which then still returns its answers; dropping them is left to the
    // coordinator. The flag isn't reset, so a cancelled session can't hold a batch again.
    void cancel() override { cancelled = true; }
};

// The done flag tells a job that hasn't ended from one that ended without translations and without
// an error.
struct JobResult {
    bool done = false;
    Coordinator::Translations translations;
    std::exception_ptr error;
};

// An exception_ptr can't be asked for its type, so the error is thrown again and caught. Types
// derived from E count as well; no error and any other type give false.
template <typename E>
bool isError(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Each cue gets a random id and the text "line N", which the fake session turns into "LINE N".
std::vector<Coordinator::CueRequest> cues(int n) {
    std::vector<Coordinator::CueRequest> out;
    for (int i = 0; i < n; ++i) out.push_back({platform::Uuid::random(), "line " + std::to_string(i)});
    return out;
}

class TranslationJobs : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    // The completion writes through a reference, so the JobResult has to live until the job has
    // ended.
    Coordinator::Completion into(JobResult& r) {
        return [&r](Coordinator::Translations t, std::exception_ptr e) {
            r.done = true;
            r.translations = std::move(t);
            r.error = e;
        };
    }

    Coordinator coordinator;
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
};

// 33 is the smallest number that needs a second batch: 32 cues and then 1. The last cue is looked
// up by its id to show that results of both batches are merged.
TEST_F(TranslationJobs, CutsCuesIntoBatchesOf32AndReportsEachBatch) {
    std::vector<Coordinator::Phase> phases;
    QObject::connect(&coordinator, &Coordinator::phaseChanged, [&] { phases.push_back(coordinator.phase()); });
    // The host hands a session to the job that the coordinator announces. Tests without a host
    // take the pending job and call run() themselves.
    TranslationHostView host(coordinator, nullptr, [&](const TranslationConfiguration&) { return session; });
    const auto requests = cues(33);
    JobResult r;
    coordinator.translate(requests, std::string("en"), "es", 7, into(r));
    ASSERT_TRUE(waitUntil([&] { return r.done; }));
    ASSERT_FALSE(r.error);
    EXPECT_EQ(session->batches, (std::vector<std::size_t>{32, 1}));
    ASSERT_EQ(r.translations.size(), 33u);
    EXPECT_EQ(r.translations.at(requests[32].cueID), "LINE 32");
    // Progress counts finished cues, not batches: 0 at the start, 32 after the first batch, 33
    // after the second, then idle.
    EXPECT_EQ(phases, (std::vector<Coordinator::Phase>{Coordinator::Phase::running(0, 33), Coordinator::Phase::running(32, 33),
                                                       Coordinator::Phase::running(33, 33), Coordinator::Phase::idle()}));
    // The number passed in as the job's owner can still be read after the job has ended.
    EXPECT_EQ(coordinator.ownerGeneration(), 7u);
    EXPECT_FALSE(coordinator.pendingJob());
}

TEST_F(TranslationJobs, EmptyListsAndSecondJobs) {
    JobResult empty;
    // With nothing to translate the completion runs inside translate() itself, so no wait is
    // needed and no session is asked for.
    coordinator.translate({}, std::nullopt, "es", std::nullopt, into(empty));
    EXPECT_TRUE(empty.done);
    EXPECT_TRUE(empty.translations.empty());
    EXPECT_EQ(coordinator.phase(), Coordinator::Phase::idle());

    JobResult first, second, emptyWhileBusy;
    // No host is attached, so this job stays pending and keeps the coordinator busy while the next
    // two arrive.
    coordinator.translate(cues(2), std::nullopt, "es", std::nullopt, into(first));
    coordinator.translate(cues(2), std::nullopt, "es", std::nullopt, into(second));
    // Being busy is checked before the empty list, so this call is refused where the same one
    // succeeded above.
    coordinator.translate({}, std::nullopt, "es", std::nullopt, into(emptyWhileBusy));
    ASSERT_TRUE(second.done && emptyWhileBusy.done);
    for (const JobResult* refused : {&second, &emptyWhileBusy}) {
        ASSERT_TRUE(isError<Coordinator::HostError>(refused->error));
        EXPECT_EQ(Coordinator::message(refused->error), "Another translation is still running.");
    }
    EXPECT_FALSE(first.done);
    EXPECT_EQ(coordinator.phase(), Coordinator::Phase::running(0, 2));
    ASSERT_TRUE(coordinator.pendingJob());
    // The refused calls must not have touched the first job, which is still there to be run and
    // ends with both its cues.
    coordinator.run(*coordinator.pendingJob(), session);
    ASSERT_TRUE(waitUntil([&] { return first.done; }));
    EXPECT_EQ(first.translations.size(), 2u);
}

TEST_F(TranslationJobs, CancelBeforeTheSessionStartsEndsAtOnceAndLateActionsDoNothing) {
    JobResult r;
    coordinator.translate(cues(3), std::nullopt, "es", std::nullopt, into(r));
    // Copied, because cancel() clears the pending job and the late run() below needs it.
    const Coordinator::PendingJob job = *coordinator.pendingJob();
    coordinator.cancel();
    ASSERT_TRUE(r.done);
    EXPECT_TRUE(isError<TranslationCancelledError>(r.error));
    EXPECT_EQ(coordinator.phase(), Coordinator::Phase::idle());
    EXPECT_FALSE(coordinator.pendingJob());
    // A job that was cancelled before it ran must not come alive again. The fake session would
    // show it by a recorded batch.
    coordinator.run(job, session);
    QCoreApplication::processEvents();
    EXPECT_TRUE(session->batches.empty());
}

TEST_F(TranslationJobs, CancelDuringABatchDropsItsAnswers) {
    session->hold = true;
    JobResult r;
    // 40 cues would make batches of 32 and 8. Cancelling during the first must leave the recorded
    // number at 1.
    coordinator.translate(cues(40), std::nullopt, "es", std::nullopt, into(r));
    coordinator.run(*coordinator.pendingJob(), session);
    ASSERT_TRUE(waitUntil([&] { return session->holding.load(); }));
    coordinator.cancel();
    // Here the end is waited for, since a batch is already under way, unlike the cancel before the
    // start, which ends the job at once.
    ASSERT_TRUE(waitUntil([&] { return r.done; }));
    EXPECT_TRUE(isError<TranslationCancelledError>(r.error));
    EXPECT_TRUE(r.translations.empty());
    EXPECT_EQ(coordinator.phase(), Coordinator::Phase::idle());
    EXPECT_EQ(session->batches.size(), 1u);
}

// Answers are matched by identifier, not by place. The first loses its id and the second gets one
// that is no UUID, so only the third cue receives its text, and those two don't spoil it.
TEST_F(TranslationJobs, ResponsesWithoutAUsableIdAreLeftOutAndSecondActionsIgnored) {
    session->alter = [](std::vector<TranslationResponse>& out) {
        out[0].clientIdentifier.reset();
        out[1].clientIdentifier = "not an id";
    };
    const auto requests = cues(3);
    JobResult r;
    coordinator.translate(requests, std::nullopt, "es", std::nullopt, into(r));
    const auto job = *coordinator.pendingJob();
    coordinator.run(job, session);
    // The job is already taken by the first run(), so this one must not send a second batch.
    coordinator.run(job, session);
    ASSERT_TRUE(waitUntil([&] { return r.done; }));
    EXPECT_EQ(session->batches.size(), 1u);
    ASSERT_EQ(r.translations.size(), 1u);
    EXPECT_EQ(r.translations.at(requests[2].cueID), "LINE 2");
}

TEST_F(TranslationJobs, AJobWithoutASessionFailsAtTheStartLimit) {
    // Shortens the limit for the test. Nobody calls run(), so the time is up after 50 ms and the
    // job fails on its own.
    coordinator.setStartTimeout(std::chrono::milliseconds(50));
    JobResult r;
    coordinator.translate(cues(1), std::nullopt, "es", std::nullopt, into(r));
    ASSERT_TRUE(waitUntil([&] { return r.done; }));
    const std::string text = "Translation didn’t start. Close the panel and try again.";
    EXPECT_EQ(Coordinator::message(r.error), text);
    // A failure leaves its message in the phase, where a cancelled job goes back to idle.
    EXPECT_EQ(coordinator.phase(), Coordinator::Phase::failed(text));
}

// The wording comes from the kind of the error, so the detail "x" must not appear in it. An
// exception with an empty text gets the general sentence.
TEST_F(TranslationJobs, EngineErrorsGiveTheirWordingUnlessCancelled) {
    struct Case {
        TranslationError::Kind kind;
        std::string text;
    };
    for (const Case& c : {Case{TranslationError::Kind::notInstalled,
                               "The translation model isn't installed. Try again and approve the model download when it appears."},
                          Case{TranslationError::Kind::unsupportedTargetLanguage,
                               "Translation between these two languages isn't supported on this computer."},
                          Case{TranslationError::Kind::unableToIdentifyLanguage,
                               "Couldn't identify the subtitle language, so it can't be translated automatically."}})
        EXPECT_EQ(Coordinator::message(std::make_exception_ptr(TranslationError(c.kind, "x"))), c.text);
    EXPECT_EQ(Coordinator::message(std::make_exception_ptr(std::runtime_error(""))), "Translation failed for an unknown reason.");
}

// ---- Apertium ------------------------------------------------------------------------------

std::string cliTranslation(const std::string& line) {
    // A file of its own: other cases ask the command line at the same time.
    const std::string file = ::testing::TempDir() + "/apertium-line-" + platform::Uuid::random().toString() + ".txt";
    // The line goes through a file, so that its quotes, dollar signs and backslashes don't meet
    // the shell; only the file's name does. Binary mode keeps the bytes as they are.
    std::ofstream(file, std::ios::binary) << line;
    std::string out;
    // With -u apertium leaves out its marks on words it doesn't know. If the pipe can't be opened
    // the result is empty.
    if (FILE* p = ::popen(("apertium -u eng-spa < '" + file + "'").c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    std::remove(file.c_str());
    // White space around the output is trimmed, including the newline that ends it.
    return std::string(platform::text::trimWhiteSpace(out));
}

// Several lines hold characters with a meaning in Apertium's stream format, such as ^ $ / [ ] < >
// and the backslash, which have to come back as text. The order matters: "The big" and "dog runs."
// stand next to each other so that a sentence running across the line break would show.
const std::vector<std::string> kJudgedLines = {
    "Hello, world!",
    "The big",  // no end mark: must not join the next line
    "dog runs.",
    "The dog <i>runs</i> fast.",
    "I have [two] cats & a {dog} — really?",
    "First line\n\nthird line after an empty one",
    "Price: $5 @ 10:30 / 50% off \\ ok ^_^",
    "It's \"quoted\"... isn't it?",
    "¿Dónde está la biblioteca?",
    "A tilde ~ here, two  spaces\tand a tab",
};

// Compares the session's long-lived pipeline with the command line run afresh for each text. The
// texts must come back the same whichever lines share a batch.
TEST(ApertiumSession, BatchesGiveTheCommandLinesTextLineByLine) {
    ORVIK_REQUIRE_TOOL("apertium");
    ORVIK_REQUIRE_JUDGE(ApertiumPairs::find(ApertiumPairs::installed(), "en", "es").has_value(), "the pair eng-spa");
    ApertiumTranslationSession session(TranslationConfiguration{std::string("en"), "es", 1});
    session.prepareTranslation();
    EXPECT_EQ(session.mode(), "eng-spa");
    // Each line is translated in a process of its own, so nothing from a neighbouring line can
    // influence the expected text.
    std::vector<std::string> expected;
    for (const std::string& line : kJudgedLines) expected.push_back(cliTranslation(line));
    // Batches through the one pipeline, each of which must not see the texts before it: one
    // whose plain white space we deformat ourselves, one that needs apertium-destxt's rules.
    auto plainSpacing = [](const std::string& l) { return l.find("\n\n") == std::string::npos && l.find('~') == std::string::npos; };
    // The first and third rounds leave out the line with an empty line inside and the one with a
    // tilde, so they send 8 lines and the blank one. The round between sends all 10 and the blank.
    // Going back again shows that neither kind of batch leaves something behind for the next.
    for (bool all : {false, true, false}) {
        std::vector<TranslationRequest> requests;
        std::vector<std::size_t> lines;
        for (std::size_t i = 0; i < kJudgedLines.size(); ++i) {
            if (!all && !plainSpacing(kJudgedLines[i])) continue;
            // The index serves as the identifier, so an answer can be traced to its line although
            // the rounds skip some.
            requests.push_back({kJudgedLines[i], std::to_string(i)});
            lines.push_back(i);
        }
        // A text of spaces alone still gets its answer, in its place and empty, so the number of
        // answers matches the requests.
        requests.push_back({"   ", "blank"});
        const auto responses = session.translations(requests);
        ASSERT_EQ(responses.size(), requests.size());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(responses[k].clientIdentifier, std::to_string(lines[k]));
            EXPECT_EQ(responses[k].targetText, expected[lines[k]]) << kJudgedLines[lines[k]];
        }
        EXPECT_EQ(responses.back().targetText, "");
    }
}

// Rests on the pairs installed on the machine: English to Spanish has to be there, Spanish to
// Catalan and anything from German must not.
TEST(ApertiumSession, FindsPairsOnDiskAndRefusesOthers) {
    ORVIK_REQUIRE_TOOL("apertium");
    const LanguageAvailability availability;
    EXPECT_EQ(availability.status("en", "es"), LanguageAvailability::Status::installed);
    // Region codes don't count when a pair is sought, so en-US to es-MX is served by the pair for
    // en and es.
    EXPECT_EQ(availability.status("en-US", "es-MX"), LanguageAvailability::Status::installed);
    EXPECT_EQ(availability.status("es", "ca"), LanguageAvailability::Status::unsupported);
    EXPECT_EQ(availability.status("de", "es"), LanguageAvailability::Status::unsupported);
    ApertiumTranslationSession german(TranslationConfiguration{std::string("de"), "es", 1});
    try {
        german.prepareTranslation();
        // Reached only if nothing was thrown. FAIL() records the failure and returns, so it can't
        // be mistaken for the expected error.
        FAIL() << "no German pair is installed";
    } catch (const TranslationError& e) {
        EXPECT_EQ(e.kind(), TranslationError::Kind::unsupportedLanguagePairing);
    }
    // Several pairs lead into Spanish, so the language of the text stays unknown.
    ApertiumTranslationSession unknown(TranslationConfiguration{std::nullopt, "es", 1});
    try {
        unknown.prepareTranslation();
        FAIL() << "the source language can't be told";
    } catch (const TranslationError& e) {
        EXPECT_EQ(e.kind(), TranslationError::Kind::unableToIdentifyLanguage);
    }
}

// ---- The service over a project ------------------------------------------------------------

class TranslationServiceOverProject : public ::testing::Test {
protected:
    // The service is given a fixed list with the one pair en to es, so its checks don't depend on
    // what the machine has installed. Jobs go to the coordinator, and a test that expects one to
    // run attaches a host.
    void SetUp() override {
        ensureApplication();
        project = quietProject(nullptr);
        service = std::make_unique<SubtitleTranslationService>(
            coordinator, [] { return LanguageAvailability({{"eng-spa", "en", "es"}}); });
    }
    // Cue i runs from i to i + 0.9 seconds, so cues don't overlap. Only the subtitle document of
    // the current state is replaced; a companion from an earlier translation is passed on with the
    // rest. The history is emptied so that later steps are the test's own.
    void lines(const std::vector<std::string>& texts) {
        TimelineState s = project->state();
        std::vector<SubtitleCue> list;
        for (std::size_t i = 0; i < texts.size(); ++i) list.push_back(cueAt(double(i), double(i) + 0.9, texts[i]));
        SubtitleDocumentModel document(list);
        document.reindex();
        s.subtitle = document;
        project->setState(std::move(s));
        project->removeAllUndoActions();
    }
    // Starts a job over all cues and waits for its outcome. whileRunning is called once the job
    // has been started, and is skipped if the outcome came within the call, as it does for a
    // refused request. A test that holds the session has to release or cancel it in there, or the
    // wait runs out.
    SubtitleTranslationService::Outcome translate(std::optional<std::string> source, std::string target,
                                                  const std::function<void()>& whileRunning = {}) {
        std::optional<SubtitleTranslationService::Outcome> outcome;
        service->translate(*project, SubtitleRetranslation::Scope::all, std::move(source), std::move(target),
                           [&](SubtitleTranslationService::Outcome o) { outcome = o; });
        if (whileRunning && !outcome) whileRunning();
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(SubtitleTranslationService::Outcome{});
    }
    // Gives an empty list both for a project without a companion and for a companion without a
    // translation.
    std::vector<std::string> translatedTexts() const {
        std::vector<std::string> out;
        if (const auto& c = project->state().subtitleCompanion; c && c->translation)
            for (const SubtitleCue& cue : c->translation->cues) out.push_back(cue.text);
        return out;
    }

    Coordinator coordinator;
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    std::unique_ptr<VideoEditProject> project;
    // Built on the coordinator and declared after it, so it is destroyed first.
    std::unique_ptr<SubtitleTranslationService> service;
};

// Each request is answered before a job is started: no subtitles, a target equal to the source,
// and a pair that isn't available. So no host is attached, and neither the coordinator nor the
// history may show a trace.
TEST_F(TranslationServiceOverProject, ChecksThatNeedNoEngine) {
    using Kind = SubtitleTranslationService::Outcome::Kind;
    EXPECT_EQ(translate(std::string("en"), "es").kind, Kind::nothingToTranslate);
    lines({"Hello."});
    // Source and target are compared by language without the region, so American to British
    // English counts as the same.
    const auto same = translate(std::string("en-US"), "en-GB");
    EXPECT_EQ(same.kind, Kind::failed);
    EXPECT_EQ(same.message, "The subtitles are already in " + SubtitleTranslationService::displayName("en-GB") +
                                " — nothing to translate.");
    EXPECT_EQ(service->lastError(), same.message);
    const auto pair = translate(std::string("es"), "ca");
    EXPECT_EQ(pair.kind, Kind::failed);
    EXPECT_EQ(pair.message, "Translation from " + SubtitleTranslationService::displayName("es") + " to " +
                                SubtitleTranslationService::displayName("ca") + " isn't supported on this computer.");
    EXPECT_FALSE(coordinator.isBusy());
    EXPECT_FALSE(project->canUndo());
}

TEST_F(TranslationServiceOverProject, AnEditedCueKeepsItsTextAndGetsNoTranslation) {
    TranslationHostView host(coordinator, nullptr, [&](const TranslationConfiguration&) { return session; });
    lines({"one", "two", "three"});
    session->hold = true;
    // Copied by value, because the edit below changes the cues this would otherwise refer to.
    const platform::Uuid edited = project->state().subtitle->cues[1].id;
    const auto outcome = translate(std::string("en"), "es", [&] {
        // Waits until the request is out and its answer is held back, so the edit comes after the
        // old text was sent.
        ASSERT_TRUE(waitUntil([&] { return session->holding.load(); }));
        project->editSubtitles([&](SubtitleDocumentModel& d, SubtitleCompanion&) {
            for (SubtitleCue& c : d.cues)
                if (c.id == edited) c.text = "two, typed anew";
        });
        session->hold = false;
    });
    EXPECT_EQ(outcome.kind, SubtitleTranslationService::Outcome::Kind::translated);
    // Three cues were sent but two are stored: the answer for "two" belongs to a text that is no
    // longer there.
    EXPECT_EQ(outcome.count, 2);
    EXPECT_EQ(project->state().subtitle->cues[1].text, "two, typed anew");
    EXPECT_EQ(translatedTexts(), (std::vector<std::string>{"ONE", "THREE"}));
    EXPECT_EQ(project->state().subtitleCompanion->targetLanguage, "es");
    EXPECT_EQ(project->state().subtitleCompanion->sourceLanguage, "en");
    // The edit and the translation are one step each: one undo takes the whole translation.
    project->undo();
    // The undo took the translation and left the typed text, so the two are separate steps in the
    // history.
    EXPECT_TRUE(translatedTexts().empty());
    EXPECT_EQ(project->state().subtitle->cues[1].text, "two, typed anew");
}

// A translation that comes back longer than a project keeps in a line lands held to its first
// 10,000 characters, and the outcome and the window say so; a short one lands as it came.
TEST_F(TranslationServiceOverProject, ATranslationLongerThanALineKeepsIsHeldAndSaid) {
    TranslationHostView host(coordinator, nullptr, [&](const TranslationConfiguration&) { return session; });
    lines({std::string(6'000, 'a'), "short"});
    // Doubles every answer: 6,000 letters become 12,000 and are cut to 10,000, while "short"
    // becomes ten letters and fits. Both count as translated, and the message gives the number of
    // shortened ones, 1.
    session->alter = [](std::vector<TranslationResponse>& out) {
        for (TranslationResponse& r : out) r.targetText += r.targetText;
    };
    const auto outcome = translate(std::string("en"), "es");
    ASSERT_EQ(outcome.kind, SubtitleTranslationService::Outcome::Kind::translated) << outcome.message;
    EXPECT_EQ(outcome.count, 2);
    EXPECT_EQ(translatedTexts(), (std::vector<std::string>{std::string(10'000, 'A'), "SHORTSHORT"}));
    const std::string said = "Translated lines past the 10,000 characters a text may hold keep their first 10,000 (1 of them).";
    EXPECT_EQ(outcome.message, said);
    EXPECT_EQ(project->notice(), std::optional(said));
}

TEST_F(TranslationServiceOverProject, TheRecordedLanguagesAreTheOnesPassedIn) {
    TranslationHostView host(coordinator, nullptr, [&](const TranslationConfiguration&) { return session; });
    // Replaces the fixture's service, because half of the cases need a pair for Portuguese as
    // well.
    service = std::make_unique<SubtitleTranslationService>(
        coordinator, [] { return LanguageAvailability({{"eng-spa", "en", "es"}, {"eng-por", "en", "pt"}}); });
    struct Case {
        const char* source;
        const char* target;
    };
    const Case cases[] = {
        {"en", "es-Latn-ES"}, {"en", "es"}, {"en-US", "pt-BR"}, {"en-Latn-US", "pt-Latn-BR"}};
    // Script and region play no part in finding the pair, so "pt-Latn-BR" uses the one for pt, but
    // the companion has to record the tag exactly as passed. The cases share one project, so each
    // must also overwrite the languages recorded by the one before.
    for (const Case& c : cases) {
        lines({"one", "two"});
        const auto outcome = translate(std::string(c.source), c.target);
        ASSERT_EQ(outcome.kind, SubtitleTranslationService::Outcome::Kind::translated) << c.target << outcome.message;
        EXPECT_EQ(project->state().subtitleCompanion->targetLanguage, c.target);
        EXPECT_EQ(project->state().subtitleCompanion->sourceLanguage, c.source);
    }
}

TEST_F(TranslationServiceOverProject, CancelledOrSupersededJobsChangeNothing) {
    using Kind = SubtitleTranslationService::Outcome::Kind;
    TranslationHostView host(coordinator, nullptr, [&](const TranslationConfiguration&) { return session; });
    lines({"one", "two"});
    // The whole state is kept, so the comparison covers everything a cancelled job might have
    // touched, not just the translated texts.
    const TimelineState before = project->state();
    session->hold = true;
    const auto cancelled = translate(std::string("en"), "es", [&] {
        ASSERT_TRUE(waitUntil([&] { return session->holding.load(); }));
        coordinator.cancel();
    });
    EXPECT_EQ(cancelled.kind, Kind::cancelled);
    // Cancelling is the user's choice and not a failure, so no error is left to show.
    EXPECT_FALSE(service->lastError());
    EXPECT_TRUE(project->state() == before);

    // The first session stays marked as cancelled and would let the next batch pass without
    // holding. The host's factory reads this member for each job, so it picks up the new one.
    session = std::make_shared<FakeSession>();
    session->hold = true;
    // A new document in the project cancels the job that belongs to the old one.
    const auto replaced = translate(std::string("en"), "es", [&] {
        ASSERT_TRUE(waitUntil([&] { return session->holding.load(); }));
        project->startNewDocumentGeneration();
        // Lets the held batch finish; its answers belong to the old document and must not reach
        // the new one.
        session->hold = false;
    });
    EXPECT_EQ(replaced.kind, Kind::cancelled);
    EXPECT_TRUE(translatedTexts().empty());
    EXPECT_FALSE(project->canUndo());
}

TEST_F(TranslationServiceOverProject, TranslatesThroughApertium) {
    ORVIK_REQUIRE_TOOL("apertium");
    // Without a factory of the test's own the host provides real Apertium sessions.
    TranslationHostView host(coordinator);
    lines({"Hello, world!", "The dog runs fast."});
    const auto outcome = translate(std::string("en"), "es");
    ASSERT_EQ(outcome.kind, SubtitleTranslationService::Outcome::Kind::translated) << outcome.message;
    // The translated track keeps texts as the companion writes them, without end marks.
    EXPECT_EQ(translatedTexts(), (std::vector<std::string>{SubtitlePunctuation::strip(cliTranslation("Hello, world!")),
                                                           SubtitlePunctuation::strip(cliTranslation("The dog runs fast."))}));
}

TEST(TranslationTargets, ListedFromTheInstalledPairs) {
    ensureApplication();
    Coordinator coordinator;
    SubtitleTranslationService service(coordinator, [] {
        // Two pairs begin with English, and two lead into Spanish. The first matters for a known
        // source, the second for an unknown one.
        return LanguageAvailability({{"eng-cat", "en", "ca"}, {"eng-spa", "en", "es"}, {"fr-es", "fr", "es"}, {"spa-ita", "es", "it"}});
    });
    auto languages = [](const std::vector<SubtitleTranslationService::TargetLanguage>& list) {
        std::vector<std::string> out;
        for (const auto& t : list) out.push_back(t.language);
        return out;
    };
    const auto fromEnglish = service.targetLanguages(std::string("en-US"));
    // Sorted here because the service's own order may follow the preferred languages of whoever
    // runs the test; this one is about which languages are listed.
    auto sorted = languages(fromEnglish);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"ca", "es"}));
    for (const auto& t : fromEnglish) {
        EXPECT_EQ(t.status, LanguageAvailability::Status::installed);
        EXPECT_TRUE(t.statusIsKnown);
    }
    // Without a source every pair's target is offered. Spanish is reached from English and from
    // French but must be listed once, and the status can't be known until the source is.
    const auto anySource = service.targetLanguages(std::nullopt);
    sorted = languages(anySource);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"ca", "es", "it"}));
    for (const auto& t : anySource) EXPECT_FALSE(t.statusIsKnown);
}

TEST(TranslationTargets, RanksAndOrder) {
    // Ranks go by language without the region, and the first mention counts: fr-CA gives fr the
    // rank 0, en gets 1, and fr-FR adds nothing.
    const auto ranks = SubtitleTranslationService::preferredLanguageRanks({"fr-CA", "en", "fr-FR"});
    EXPECT_EQ(ranks, (SubtitleTranslationService::Ranks{{"fr", 0}, {"en", 1}}));
    EXPECT_EQ(SubtitleTranslationService::rank("de", ranks), SubtitleTranslationService::unrankedLanguage);
    using T = SubtitleTranslationService::TargetLanguage;
    const auto installed = LanguageAvailability::Status::installed, supported = LanguageAvailability::Status::supported;
    // Status outweighs rank: German has no rank here and still comes before French because it is
    // installed. The next two have equal status, so the rank decides, with unranked languages
    // last.
    EXPECT_TRUE(SubtitleTranslationService::precedes(T{"de", installed, true}, T{"fr", supported, true}, ranks));
    EXPECT_TRUE(SubtitleTranslationService::precedes(T{"fr", supported, true}, T{"en", supported, true}, ranks));
    EXPECT_TRUE(SubtitleTranslationService::precedes(T{"en", supported, true}, T{"de", supported, true}, ranks));
    // The id is the full tag with script and region, so the bare "es" becomes "es-Latn-ES".
    EXPECT_EQ(T{"es"}.id(), "es-Latn-ES");
}

}  // namespace
}  // namespace tavlen::testing
