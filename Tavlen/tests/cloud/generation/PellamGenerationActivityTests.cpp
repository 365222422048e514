// The status of one cloud media item and the shared list of running generations that the cloud
// task list watches: identity, notifications only on real changes, phases, cancel, removal.
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace tavlen {
namespace {

using Clock = PellamMediaStatus::Clock;

CloudTaskOwner activityOwner() { return {7, "1A2B3C4D-7", "p1", "Holiday"}; }

std::shared_ptr<PellamMediaStatus> activityStatus(const char* title = "Heron at dawn") {
    return std::make_shared<PellamMediaStatus>("Video", title, true, activityOwner(), CloudTaskMediaKind::video,
                                               "Veo Fast");
}

const Clock::time_point kStart = Clock::from_time_t(1766000000);

TEST(PellamMediaStatus, StartsWithItsFixedFactsAndNothingInWork) {
    const auto status = activityStatus();
    EXPECT_FALSE(status->id().isNil());
    EXPECT_NE(status->id(), activityStatus()->id()) << "every status has an id of its own";
    EXPECT_EQ(status->kindLabel(), "Video");
    EXPECT_EQ(status->title(), "Heron at dawn");
    EXPECT_TRUE(status->uploads());
    EXPECT_EQ(status->owner(), activityOwner());
    EXPECT_EQ(status->mediaKind(), CloudTaskMediaKind::video);
    EXPECT_EQ(status->modelTitle(), "Veo Fast");
    EXPECT_FALSE(status->aiJobID());
    EXPECT_FALSE(status->credits());
    EXPECT_FALSE(status->progress());
    EXPECT_FALSE(status->waitingForRefund());
    EXPECT_FALSE(status->issue());
}

TEST(PellamMediaStatus, ObserversHearOnlyOfRealChanges) {
    struct Case {
        const char* what;
        std::function<void(PellamMediaStatus&)> set;
        const char* signal;
        int notified;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"new model title", [](auto& s) { s.setModelTitle("Veo Pro"); }, SIGNAL(modelTitleChanged()), 1},
        {"same model title", [](auto& s) { s.setModelTitle("Veo Fast"); }, SIGNAL(modelTitleChanged()), 0},
        {"credits", [](auto& s) { s.setCredits(12.5); }, SIGNAL(creditsChanged()), 1},
        {"credits twice", [](auto& s) { s.setCredits(12.5), s.setCredits(12.5); }, SIGNAL(creditsChanged()), 1},
        {"credits cleared when none", [](auto& s) { s.setCredits(std::nullopt); }, SIGNAL(creditsChanged()), 0},
        {"credits that are not a number, twice",
         [nan](auto& s) { s.setCredits(nan), s.setCredits(nan); }, SIGNAL(creditsChanged()), 0},
        {"waiting for a refund", [](auto& s) { s.setWaitingForRefund(true); }, SIGNAL(waitingForRefundChanged()), 1},
        {"not waiting, as before", [](auto& s) { s.setWaitingForRefund(false); }, SIGNAL(waitingForRefundChanged()), 0},
        {"an issue", [](auto& s) { s.setIssue("The download failed."); }, SIGNAL(issueChanged()), 1},
        {"the same issue twice",
         [](auto& s) { s.setIssue("The download failed."), s.setIssue("The download failed."); },
         SIGNAL(issueChanged()), 1},
        {"no issue, as before", [](auto& s) { s.setIssue(std::nullopt); }, SIGNAL(issueChanged()), 0},
        {"a first phase", [](auto& s) { s.setPhase(CloudJobPhase::uploading(0.1), 60, kStart); },
         SIGNAL(progressChanged()), 1},
        {"the AI job id (not observed)", [](auto& s) { s.setAIJobID("generate-1"); }, SIGNAL(changed()), 0},
    };
    for (const Case& c : cases) {
        const auto status = activityStatus();
        QSignalSpy own(status.get(), c.signal);
        QSignalSpy any(status.get(), SIGNAL(changed()));
        c.set(*status);
        EXPECT_EQ(own.count(), c.notified) << c.what;
        EXPECT_EQ(any.count(), c.notified) << c.what;
    }
    // A price that is not a number is no price.
    const auto status = activityStatus();
    status->setCredits(12);
    status->setCredits(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(status->credits());
}

TEST(PellamMediaStatus, PhasesMoveTheProgress) {
    const auto status = activityStatus();
    QSignalSpy spy(status.get(), SIGNAL(progressChanged()));
    using std::chrono::seconds;

    status->setPhase(CloudJobPhase::uploading(0.25), 90, kStart);
    ASSERT_TRUE(status->progress());
    EXPECT_EQ(status->progress()->phase, CloudJobPhase::uploading(0.25));
    EXPECT_EQ(status->progress()->phaseStarted, kStart);
    EXPECT_EQ(status->progress()->typicalSeconds, 90);

    // A new fraction of the same phase keeps the phase's start.
    status->setPhase(CloudJobPhase::uploading(0.5), std::nullopt, kStart + seconds(3));
    EXPECT_EQ(status->progress()->phase, CloudJobPhase::uploading(0.5));
    EXPECT_EQ(status->progress()->phaseStarted, kStart);

    // The same report again tells nobody.
    status->setPhase(CloudJobPhase::uploading(0.5), std::nullopt, kStart + seconds(4));
    EXPECT_EQ(spy.count(), 2);

    // Another phase starts its own clock; the first typical duration stays.
    status->setPhase(CloudJobPhase::queued(3), 300, kStart + seconds(10));
    EXPECT_EQ(status->progress()->phase, CloudJobPhase::queued(3));
    EXPECT_EQ(status->progress()->phaseStarted, kStart + seconds(10));
    EXPECT_EQ(status->progress()->typicalSeconds, 90);
    EXPECT_EQ(spy.count(), 3);

    // A fraction that is not a number is an unknown fraction, and tells nobody twice.
    status->setPhase(CloudJobPhase::downloading(std::nan("")), std::nullopt, kStart + seconds(20));
    status->setPhase(CloudJobPhase::downloading(std::nan("")), std::nullopt, kStart + seconds(21));
    EXPECT_EQ(status->progress()->phase, CloudJobPhase::downloading());
    EXPECT_EQ(spy.count(), 4);

    // A first phase with a typical duration that is not a number has none.
    const auto other = activityStatus();
    other->setPhase(CloudJobPhase::processing(), std::nan(""), kStart);
    EXPECT_FALSE(other->progress()->typicalSeconds);
}

// An item sends its progress signals only while somebody listens: whoever connects, however,
// hears every change from then on, also after others came and went. (Named-signal connections,
// as QSignalSpy makes them, are heard by the tests above.)
TEST(PellamMediaStatus, EveryWayOfListeningHearsEveryChange) {
    using std::chrono::seconds;
    struct Case {
        const char* what;
        std::function<QMetaObject::Connection(PellamMediaStatus&, QObject&, int&)> listen;
    };
    const Case cases[] = {
        {"a function on progressChanged",
         [](PellamMediaStatus& s, QObject& r, int& heard) {
             return QObject::connect(&s, &PellamMediaStatus::progressChanged, &r, [&heard] { ++heard; });
         }},
        {"a function on changed",
         [](PellamMediaStatus& s, QObject& r, int& heard) {
             return QObject::connect(&s, &PellamMediaStatus::changed, &r, [&heard] { ++heard; });
         }},
    };
    for (const Case& c : cases) {
        const auto status = activityStatus();
        int step = 0;
        const auto report = [&] {
            ++step;
            status->setPhase(CloudJobPhase::uploading(step / 100.0), std::nullopt, kStart + seconds(step));
        };
        report();  // nobody listens yet
        int first = 0;
        auto receiver = std::make_unique<QObject>();
        QMetaObject::Connection connection = c.listen(*status, *receiver, first);
        report();
        report();
        EXPECT_EQ(first, 2) << c.what;
        QObject::disconnect(connection);
        report();
        EXPECT_EQ(first, 2) << c.what << ": disconnected";

        // Two at once; one leaves by the end of its receiver, the other by a disconnection of
        // everything it had, which does not name the signal.
        int second = 0, third = 0;
        auto other = std::make_unique<QObject>();
        c.listen(*status, *receiver, second);
        c.listen(*status, *other, third);
        report();
        receiver.reset();
        report();
        EXPECT_EQ(second, 1) << c.what;
        EXPECT_EQ(third, 2) << c.what;
        QObject::disconnect(status.get(), nullptr, other.get(), nullptr);
        report();
        EXPECT_EQ(third, 2) << c.what;

        // A newcomer after all that hears again.
        int fourth = 0;
        c.listen(*status, *other, fourth);
        report();
        EXPECT_EQ(fourth, 1) << c.what;
    }
}

TEST(PellamMediaStatus, CancelDoesNothingUntilTheOwnerSetsIt) {
    const auto status = activityStatus();
    EXPECT_NO_THROW(status->cancel());
    int cancelled = 0;
    status->setOnCancel([&] { ++cancelled; });
    status->cancel();
    EXPECT_EQ(cancelled, 1);
    // An action may replace itself while it runs.
    status->setOnCancel([&, raw = status.get()] {
        ++cancelled;
        raw->setOnCancel({});
    });
    status->cancel();
    status->cancel();
    EXPECT_EQ(cancelled, 2);
}

TEST(PellamGenerationActivity, TheFirstUseGivesAnEmptyList) {
    PellamGenerationActivity& shared = PellamGenerationActivity::shared();
    EXPECT_EQ(&shared, &PellamGenerationActivity::shared());
    EXPECT_TRUE(shared.runs().empty());
}

TEST(PellamGenerationActivity, TheSameStatusIsListedOnceAndTold) {
    PellamGenerationActivity activity;
    QSignalSpy spy(&activity, SIGNAL(runsChanged()));
    const auto status = activityStatus();
    EXPECT_TRUE(activity.add(status));
    EXPECT_FALSE(activity.add(status));
    EXPECT_FALSE(activity.add(nullptr));
    ASSERT_EQ(activity.runs().size(), 1u);
    EXPECT_EQ(activity.runs()[0], status);
    EXPECT_EQ(spy.count(), 1);
}

TEST(PellamGenerationActivity, TwoStatusesAlikeAreBothKeptInTheirOrder) {
    PellamGenerationActivity activity;
    QSignalSpy spy(&activity, SIGNAL(runsChanged()));
    const auto first = activityStatus("Heron");
    const auto second = activityStatus("Heron");
    activity.add(first);
    activity.add(second);
    ASSERT_EQ(activity.runs().size(), 2u);
    EXPECT_EQ(activity.runs()[0], first);
    EXPECT_EQ(activity.runs()[1], second);
    EXPECT_EQ(spy.count(), 2);
    // Removal is by identity too: the first leaves, its twin stays.
    EXPECT_TRUE(activity.remove(first.get()));
    ASSERT_EQ(activity.runs().size(), 1u);
    EXPECT_EQ(activity.runs()[0], second);
}

TEST(PellamGenerationActivity, ARunThatEndsLeavesUnlessItShowsAnIssue) {
    PellamGenerationActivity activity;
    QSignalSpy spy(&activity, SIGNAL(runsChanged()));
    const auto fine = activityStatus("fine");
    const auto failed = activityStatus("failed");
    activity.add(fine);
    activity.add(failed);
    failed->setIssue("Pellam could not make the video; nothing was charged.");

    EXPECT_TRUE(activity.ended(fine.get()));
    EXPECT_FALSE(activity.ended(failed.get()));
    ASSERT_EQ(activity.runs().size(), 1u);
    EXPECT_EQ(activity.runs()[0], failed);
    // The user dismisses it in the task list.
    EXPECT_TRUE(activity.remove(failed.get()));
    EXPECT_TRUE(activity.runs().empty());
    // Removing what is not listed tells nobody.
    EXPECT_FALSE(activity.remove(failed.get()));
    EXPECT_FALSE(activity.remove(nullptr));
    EXPECT_EQ(spy.count(), 4);
}

TEST(PellamGenerationActivity, TheListKeepsAStatusAliveWhileListed) {
    PellamGenerationActivity activity;
    std::weak_ptr<PellamMediaStatus> watched;
    {
        const auto status = activityStatus();
        watched = status;
        activity.add(status);
    }
    ASSERT_FALSE(watched.expired()) << "the run let go; the list still shows it";
    // A listener of the removal still finds the status it was told about.
    bool seen = false;
    QObject::connect(&activity, &PellamGenerationActivity::runsChanged, [&] { seen = !watched.expired(); });
    PellamMediaStatus* const listed = watched.lock().get();
    activity.remove(listed);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace tavlen
