// The plain change hooks of a cloud task item: every follower told in the order it subscribed,
// ended subscriptions silent, hooks that end or add others while being told, and subscriptions
// that outlive their item.
#include "Tavlen/cloud/tasks/CloudTaskChangeHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavlen {
namespace {

using Subscription = CloudTaskChangeHooks::Subscription;

// A follower that writes its name to the journal and then does its extra step, if any.
struct Follower {
    std::string name;
    // Borrowed, so the journal must live as long as this follower can still be told.
    std::vector<std::string>* journal;
    // Runs after the name is written, so the journal shows this follower even when the step ends
    // its own subscription.
    std::function<void()> then;

    // Static because the hooks take a plain function and a context pointer. The context is the
    // Follower given to subscribe, which must therefore stay at its address while subscribed.
    static void heard(void* context) {
        auto* self = static_cast<Follower*>(context);
        self->journal->push_back(self->name);
        if (self->then) self->then();
    }
};

// One item with its followers. Members are destroyed in reverse order, so the subscriptions end
// while the followers and hooks still exist. The followers point at this object's journal, so it
// must not be copied or moved once someone follows.
struct Followed {
    CloudTaskChangeHooks hooks;
    std::vector<std::string> journal;
    // Held by pointer so that a growing vector does not move a Follower whose address the hooks
    // were given.
    std::vector<std::unique_ptr<Follower>> followers;
    std::vector<Subscription> subscriptions;

    // The same index finds a follower and its subscription, and the returned reference survives
    // later calls.
    Follower& follow(const std::string& name) {
        followers.push_back(std::make_unique<Follower>(Follower{name, &journal, {}}));
        subscriptions.push_back(hooks.subscribe(&Follower::heard, followers.back().get()));
        return *followers.back();
    }
    std::vector<std::string> tell() {
        // Emptied first, so the result holds the names from this one change.
        journal.clear();
        hooks.notify();
        return journal;
    }
};

using Names = std::vector<std::string>;

TEST(CloudTaskChangeHooks, FollowersHearInTheOrderTheySubscribed) {
    Followed item;
    EXPECT_EQ(item.tell(), Names{}) << "nobody follows";
    item.follow("a");
    EXPECT_EQ(item.tell(), Names{"a"});
    item.follow("b");
    item.follow("c");
    EXPECT_EQ(item.tell(), (Names{"a", "b", "c"}));
    EXPECT_EQ(item.hooks.size(), 3u);
    EXPECT_FALSE(Subscription().active());
    EXPECT_TRUE(item.subscriptions[0].active());
}

TEST(CloudTaskChangeHooks, EndedSubscriptionsAreSilent) {
    struct Case {
        const char* what;
        std::vector<std::size_t> ended;
        Names heard;
    };
    const Case cases[] = {
        {"the first", {0}, {"b", "c"}},
        {"the middle one", {1}, {"a", "c"}},
        {"the last", {2}, {"a", "b"}},
        {"the first two", {0, 1}, {"c"}},
        {"all", {2, 0, 1}, {}},
    };
    for (const Case& c : cases) {
        Followed item;
        for (const char* name : {"a", "b", "c"}) item.follow(name);
        // The last row ends them as 2, 0, 1, so ending must not depend on the order of
        // subscribing.
        for (std::size_t index : c.ended) item.subscriptions[index].reset();
        EXPECT_EQ(item.tell(), c.heard) << c.what;
        EXPECT_EQ(item.hooks.size(), c.heard.size()) << c.what;
        // A follower that comes afterwards hears after those still there.
        item.follow("d");
        Names later = c.heard;
        later.push_back("d");
        EXPECT_EQ(item.tell(), later) << c.what;
    }
}

TEST(CloudTaskChangeHooks, AMovedSubscriptionEndsOnce) {
    Followed item;
    item.follow("a");
    Subscription moved = std::move(item.subscriptions[0]);
    EXPECT_FALSE(item.subscriptions[0].active());
    item.subscriptions[0].reset();
    EXPECT_EQ(item.tell(), Names{"a"}) << "the moved-from one ends nothing";
    // Assigning over an active subscription ends it, just as reset would.
    moved = Subscription();
    EXPECT_EQ(item.tell(), Names{});
}

// What a hook does to the others while it is being told takes effect at once for ended ones and
// from the next change for added ones.
TEST(CloudTaskChangeHooks, HooksThatEndOrAddOthersWhileBeingTold) {
    struct Case {
        const char* what;
        // Index of the follower whose extra step performs the act.
        std::size_t actor;
        std::function<void(Followed&)> act;
        // Names heard during the change in which the act happens, and during the one after it.
        Names first, second;
    };
    // Followers are told as a, b, c. When a ends c, c has not had its turn and stays silent at
    // once. When b ends a, a has already been told, so it is missing only from the second list.
    const Case cases[] = {
        {"the first ends a later one", 0, [](Followed& f) { f.subscriptions[2].reset(); }, {"a", "b"}, {"a", "b"}},
        {"a later one ends the first", 1, [](Followed& f) { f.subscriptions[0].reset(); }, {"a", "b", "c"}, {"b", "c"}},
        {"one ends itself", 1, [](Followed& f) { f.subscriptions[1].reset(); }, {"a", "b", "c"}, {"a", "c"}},
        {"one adds a follower", 1, [](Followed& f) { f.follow("d").then = nullptr; }, {"a", "b", "c"},
         {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        Followed item;
        // With room for eight, following "d" in the middle of a notify does not reallocate either
        // vector, so their elements stay in place while hooks are running.
        item.followers.reserve(8);
        item.subscriptions.reserve(8);
        for (const char* name : {"a", "b", "c"}) item.follow(name);
        bool done = false;
        item.followers[c.actor]->then = [&item, &c, &done] {
            // The act happens in the first change only, so the second shows its lasting effect.
            if (done) return;
            done = true;
            c.act(item);
        };
        EXPECT_EQ(item.tell(), c.first) << c.what;
        EXPECT_EQ(item.tell(), c.second) << c.what;
    }
}

TEST(CloudTaskChangeHooks, TheOnlyFollowerMayEndItselfOrAddAnother) {
    Followed item;
    item.subscriptions.reserve(4);
    item.followers.reserve(4);
    Follower& a = item.follow("a");
    // Within one notify the list gains b and loses a, its only earlier entry; b must still wait
    // for the next change.
    a.then = [&item] {
        item.follow("b");
        item.subscriptions[0].reset();
    };
    EXPECT_EQ(item.tell(), Names{"a"});
    EXPECT_EQ(item.tell(), Names{"b"});
}

TEST(CloudTaskChangeHooks, ASubscriptionMayOutliveItsItem) {
    std::vector<std::string> journal;
    Follower follower{"a", &journal, {}};
    Subscription subscription;
    {
        // The inner scope destroys the hooks first, so the later reset must do nothing rather than
        // reach into them.
        CloudTaskChangeHooks hooks;
        subscription = hooks.subscribe(&Follower::heard, &follower);
        hooks.notify();
        EXPECT_TRUE(subscription.active());
    }
    EXPECT_FALSE(subscription.active());
    subscription.reset();
    EXPECT_EQ(journal, Names{"a"});
}

}  // namespace
}  // namespace tavlen
