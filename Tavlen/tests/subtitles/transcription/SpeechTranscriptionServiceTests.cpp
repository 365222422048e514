/*
 * Tests the per-locale counting of speech model leases and the transcription service built on it,
 * mostly against a scripted engine whose counters show which calls got through. A lease reserves
 * its locale in the engine, and the last release gives the reservation back. The service takes its
 * lease in prepare, turns recognition results into shifted words in collect, and runs a
 * cancellable analysis in transcribe. One test uses the packaged PocketSphinx engine instead and
 * needs its en-us model.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"
#include "Tavlen/subtitles/transcription/SpeechModelLeases.h"
#include "Tavlen/subtitles/transcription/SpeechTranscriptionService.h"
#include "Tavlen/tests/subtitles/transcription/TranscriptionTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

using namespace tavlen;
using transcriptiontest::ScriptedEngine;

namespace {

// Holds the first reservation until told to finish it; later ones go through at once, as a
// reservation of a locale already being reserved does.
class SlowReservation : public ScriptedEngine {
public:
    std::promise<void> entered;
    // Must be assigned before the first reserve call, because waiting on a shared_future without a
    // shared state is undefined.
    std::shared_future<void> go;
    void reserve(const std::string& locale) override {
        ScriptedEngine::reserve(locale);
        // The base call has already counted this reservation, so 1 means the first. The check also
        // keeps the promise from being set twice, which would throw.
        if (reservations == 1) {
            entered.set_value();
            go.wait();
        }
    }
};

// An engine whose installation requests either complete at once or throw. The fail flag is copied
// when a request is made, so changing it later does not affect a request already handed out.
class Installing : public ScriptedEngine {
public:
    bool fail = false;
    struct Request : SpeechInstallation {
        // Shared with the caller: downloadAndInstall writes to the same object that progress()
        // returned, so a kept pointer shows the final fraction.
        std::shared_ptr<SpeechInstallProgress> p = std::make_shared<SpeechInstallProgress>();
        bool fail = false;
        std::shared_ptr<SpeechInstallProgress> progress() const override { return p; }
        void downloadAndInstall() override {
            if (fail) throw std::runtime_error("download failed");
            p->fractionCompleted = 1;
        }
    };
    std::unique_ptr<SpeechInstallation> installationRequest(const std::string&) override {
        auto r = std::make_unique<Request>();
        r->fail = fail;
        return r;
    }
};

}  // namespace

TEST(SpeechModelLeases, TheReservationIsTakenOnceAndGivenBackWithTheLastLease) {
    ScriptedEngine engine;
    SpeechModelLeases leases(engine);
    leases.release("en-US");  // no lease: nothing reaches the engine
    EXPECT_EQ(engine.releases, 0);
    leases.acquire("en-US");
    leases.acquire("en-US");
    // The second acquire only raises the count: two leases, one reservation.
    EXPECT_EQ(engine.reservations, 1);
    leases.release("en-US");
    EXPECT_EQ(engine.releases, 0);
    EXPECT_EQ(leases.count("en-US"), 1);
    leases.release("en-US");
    EXPECT_EQ(engine.releases, 1);
    EXPECT_EQ(leases.count("en-US"), 0);
}

TEST(SpeechModelLeases, ALeaseAskedWhileTheReservationIsPendingIsCounted) {
    // The second lease does not wait for the first reservation: it reserves too, and both are
    // counted, so the last of the two releases gives the model back.
    SlowReservation engine;
    std::promise<void> go;
    engine.go = go.get_future().share();
    SpeechModelLeases leases(engine);
    std::thread first([&] { leases.acquire("en-US"); });
    // Without this wait the second acquire might reserve first and become the one that blocks on
    // go.
    engine.entered.get_future().wait();
    auto second = std::async(std::launch::async, [&] { leases.acquire("en-US"); });
    // The time limit turns a blocked second lease into a failed expectation. The test then still
    // reaches go.set_value(), which lets both threads end.
    const bool secondReturned = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(secondReturned) << "the second lease waited for the first reservation";
    EXPECT_EQ(engine.reservations, 2);
    EXPECT_EQ(leases.count("en-US"), 1);  // the second's; the first is counted when it is done
    go.set_value();
    first.join();
    second.get();
    EXPECT_EQ(leases.count("en-US"), 2);
    leases.release("en-US");
    EXPECT_EQ(engine.releases, 0);
    leases.release("en-US");
    EXPECT_EQ(engine.releases, 1);
    EXPECT_EQ(leases.count("en-US"), 0);
}

TEST(SpeechModelLeases, TwoLeasesTakenWhileTheFirstReservationLoadsLeaveNoDecoderBehind) {
    // The packaged engine: two users start at once, both reserve, both give their lease back;
    // then no decoder of the locale stays loaded.
    PocketSphinxEngine engine;
    const auto locale = engine.supportedLocale("en-US");
    ORVIK_REQUIRE_JUDGE(locale.has_value(), "the pocketsphinx-en-us model");
    SpeechModelLeases leases(engine);
    auto first = std::async(std::launch::async, [&] { leases.acquire(*locale); });
    auto second = std::async(std::launch::async, [&] { leases.acquire(*locale); });
    // get() waits and rethrows whatever acquire threw, so the count below is read with no acquire
    // still running.
    first.get();
    second.get();
    EXPECT_EQ(leases.count(*locale), 2);
    EXPECT_TRUE(engine.holdsDecoders(*locale));
    leases.release(*locale);
    EXPECT_TRUE(engine.holdsDecoders(*locale));
    leases.release(*locale);
    EXPECT_FALSE(engine.holdsDecoders(*locale));

    // The same with the engine's calls one after the other.
    engine.reserve(*locale);
    engine.reserve(*locale);
    // One release undoes both reserves. The engine does not keep the model for a second user, so
    // the users have to be counted in SpeechModelLeases.
    engine.releaseReservation(*locale);
    EXPECT_FALSE(engine.holdsDecoders(*locale));
}

TEST(SpeechTranscriptionService, PrepareTakesALeaseOnlyWhenItSucceeds) {
    Installing engine;
    SpeechModelLeases leases(engine);
    SpeechTranscriptionService service(engine, leases);

    // Caught by hand because the message is checked as well as the type. FAIL returns from the
    // test if prepare lets the locale through.
    try {
        service.prepare("xx-YY", {});
        FAIL() << "an unsupported locale was prepared";
    } catch (const SpeechTranscriptionService::ServiceError& e) {
        EXPECT_STREQ(e.what(), "Speech transcription doesn't support \u201cxx-YY\u201d on this computer.");
    }
    EXPECT_EQ(leases.count("xx-YY"), 0);

    int progressCalls = 0;
    service.prepare("en-US", [&](auto) { ++progressCalls; });  // installed: no progress
    EXPECT_EQ(progressCalls, 0);
    EXPECT_EQ(leases.count("en-US"), 1);
    leases.release("en-US");

    engine.supported.insert("fr-FR");  // supported, not installed: installs with progress
    // Keeps the progress object alive after prepare returns; a fraction of 1.0 then shows that the
    // installation ran to its end.
    std::shared_ptr<SpeechInstallProgress> seen;
    service.prepare("fr-FR", [&](auto p) { seen = p; });
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->fractionCompleted.load(), 1.0);
    EXPECT_EQ(leases.count("fr-FR"), 1);
    leases.release("fr-FR");

    // A finished request changes only its own progress, so fr-FR still counts as not installed and
    // prepare asks for an installation again, which now throws.
    engine.fail = true;
    EXPECT_THROW(service.prepare("fr-FR", {}), std::runtime_error);
    EXPECT_EQ(leases.count("fr-FR"), 0);  // the lease taken was given back
}

TEST(SpeechTranscriptionService, FinalRunsBecomeWordsShiftedByTheOffset) {
    std::vector<TimedWord> words;
    std::vector<std::string> interim;
    const auto onVolatile = [&](const std::string& t) { interim.push_back(t); };
    // A result that is not final goes to the callback and adds nothing to words.
    SpeechTranscriptionService::collect({false, "hello wor", {}}, onVolatile, 12.5, words);
    // A final result skips the callback. Of its four runs the blank one and the one without a time
    // range are dropped. The first moves from 0.4-0.9 to 12.9-13.4 with the offset of 12.5, and
    // the last is kept although it has no confidence.
    SpeechTranscriptionService::collect({true,
                                         " hello world",
                                         {{" hello", SourceRange{0.4, 0.9}, 0.7},
                                          {"   ", SourceRange{0.9, 1.0}, 0.9},
                                          {"world", std::nullopt, 0.9},
                                          {" there", SourceRange{1.0, 1.5}, std::nullopt}}},
                                        onVolatile, 12.5, words);
    EXPECT_EQ(interim, std::vector<std::string>{"hello wor"});
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, " hello");  // the recogniser's leading space stays
    EXPECT_DOUBLE_EQ(words[0].start, 12.9);
    EXPECT_DOUBLE_EQ(words[0].end, 13.4);
    EXPECT_EQ(words[0].confidence, 0.7);
    EXPECT_FALSE(words[1].confidence);
}

TEST(SpeechTranscriptionService, CancelStopsTheRunningAnalysisAndIsHarmlessWhenIdle) {
    transcriptiontest::PrivateCache cache;
    ScriptedEngine engine;
    SpeechModelLeases leases(engine);
    SpeechTranscriptionService service(engine, leases);
    service.cancel();  // idle
    const auto file = cache.root() / "long";
    std::ofstream(file) << "x";
    // Gives the file a length of a million seconds, so fewer than ten words at the end mean that
    // the run was cut short.
    engine.secondsOf = [](const std::string&) { return 1e6; };
    std::vector<TimedWord> words;
    std::thread run([&] {
        // The callback cancels the very run that called it, so cancel must not wait for that run
        // to end.
        words = service.transcribe(file.string(), "en-US", [&](const std::string&) {
            if (!service.isTranscribing()) ADD_FAILURE() << "no active analysis while transcribing";
            service.cancel();
        }, 0);
    });
    // The thread writes words, so it must be joined before they are read.
    run.join();
    EXPECT_FALSE(service.isTranscribing());
    EXPECT_LT(words.size(), 10u);  // ended early with what was heard
    EXPECT_THROW(service.transcribe((cache.root() / "missing").string(), "en-US", {}, 0), std::runtime_error);
    EXPECT_FALSE(service.isTranscribing());
}

TEST(SpeechTranscriptionService, PreferredInstalledLocaleFollowsTheUsersLanguagesThenSortedInstalled) {
    ScriptedEngine engine;
    engine.installed = {"fr-FR", "de-DE"};
    engine.supported = {"fr-FR", "de-DE", "es-ES"};
    SpeechModelLeases leases(engine);
    SpeechTranscriptionService service(engine, leases);
    struct Case {
        std::vector<std::string> preferred;
        std::optional<std::string> expected;
    };
    // A bare language such as fr matches an installed locale of that language. The fallback takes
    // the first installed locale in sorted order, so de-DE comes before fr-FR.
    const Case cases[] = {
        {{"fr"}, "fr-FR"},
        {{"es-ES", "fr-FR"}, "fr-FR"},  // Spanish is supported but not installed
        {{"ja-JP"}, "de-DE"},           // none preferred installed: sorted installed
        {{}, "de-DE"},
    };
    for (const auto& c : cases) {
        service.setPreferredLanguages(c.preferred);
        EXPECT_EQ(service.preferredInstalledLocale(), c.expected);
    }
    // The preferred list is still empty from the last case; with nothing installed the fallback
    // finds nothing either, although three locales are supported.
    engine.installed.clear();
    EXPECT_EQ(service.preferredInstalledLocale(), std::nullopt);
}
