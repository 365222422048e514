// The links' index of which translation cues name each original cue: after any mix of writes,
// mutable access, copies and loads it answers as a walk over every link would.
#include "core/tests/tracks/TrackTestSupport.h"
#include "core/tracks/TranslationLinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tavlen {
namespace {

using namespace track_test;
using platform::Uuid;

// What a walk over every link gives.
std::vector<Uuid> walked(const TranslationLinks& links, const Uuid& source) {
    std::vector<Uuid> out;
    // Looks each link up with find, not a count, so a link that lists the source twice still adds
    // its id once, which is what the index has to match.
    for (const auto& [id, l] : links)
        if (std::find(l.sourceIDs.begin(), l.sourceIDs.end(), source) != l.sourceIDs.end()) out.push_back(id);
    // Map order is unspecified, so both helpers sort; only then can two equal sets of ids compare
    // as equal vectors.
    std::sort(out.begin(), out.end());
    return out;
}

// Takes a copy of the index's answer before sorting it, so the index itself is left as it was.
std::vector<Uuid> asked(TranslationLinks& links, const Uuid& source) {
    std::vector<Uuid> out = links.naming(source);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(TranslationLinks, NamesTheLinksOfAnOriginalCueThroughEachKindOfWrite) {
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    const Uuid t1 = Uuid::random(), t2 = Uuid::random(), t3 = Uuid::random();
    TranslationLinks links;
    links.emplace(t1, link({a}));
    links.emplace(t2, link({a, b}));
    links.emplace(t3, link({b, b}));  // one source listed twice is named once
    EXPECT_EQ(asked(links, a), walked(links, a));
    EXPECT_EQ(asked(links, b), walked(links, b));
    // The two are t2 and t3: t3 lists b twice but must count once.
    EXPECT_EQ(asked(links, b).size(), 2u);
    EXPECT_TRUE(links.naming(c).empty());

    // A refused emplace must leave the index alone too, so c stays unnamed after it.
    EXPECT_FALSE(links.emplace(t1, link({c})).second) << "an existing link stays";
    EXPECT_TRUE(links.naming(c).empty());
    // Replacing t1's link has to take t1 away from a as well as add it to c, which leaves a with
    // t2 alone.
    links.insert_or_assign(t1, link({c}));
    EXPECT_TRUE(links.naming(a) == std::vector<Uuid>{t2});
    EXPECT_TRUE(links.naming(c) == std::vector<Uuid>{t1});
    // t2 went from {a, b} to {c}, so a loses its last link and c is now named by both t1 and t2.
    EXPECT_TRUE(links.update(t2, [&](TranslationLink& l) { l.sourceIDs = {c}; }));
    EXPECT_TRUE(links.naming(a).empty());
    EXPECT_EQ(asked(links, c), walked(links, c));
    // An id without a link makes update return false.
    EXPECT_FALSE(links.update(Uuid::random(), [](TranslationLink&) {}));
    links.erase(t1);
    EXPECT_TRUE(links.naming(c) == std::vector<Uuid>{t2});
    // The same removal as above, but through an iterator instead of a key.
    links.erase(links.find(t2));
    EXPECT_TRUE(links.naming(c).empty());

    // A change through mutable access is seen too.
    links[t3].sourceIDs = {a};
    // t3 is the only link left, and both of its old entries for b must be gone.
    EXPECT_TRUE(links.naming(a) == std::vector<Uuid>{t3});
    EXPECT_TRUE(links.naming(b).empty());
    links.at(t3).sourceIDs.push_back(c);
    EXPECT_TRUE(links.naming(c) == std::vector<Uuid>{t3});
    for (auto& [id, l] : links) l.sourceIDs = {b};
    EXPECT_TRUE(links.naming(b) == std::vector<Uuid>{t3});
    // The count of 1 is t3, the one link that remained.
    EXPECT_EQ(erase_if(links, [](const auto&) { return true; }), 1u);
    EXPECT_TRUE(links.naming(b).empty());

    // Assigning a whole map replaces every link, and the index must answer for the new ones.
    links = TranslationLinks::Map{{t1, link({a})}, {t2, link({a})}};
    EXPECT_EQ(asked(links, a), walked(links, a));
    links.clear();
    EXPECT_TRUE(links.naming(a).empty());
}

TEST(TranslationLinks, ManyWritesCopiesAndComparisonsAgreeWithAWalk) {
    // The fixed seed repeats the same sequence of choices on each run, though the ids themselves
    // differ.
    std::mt19937 random(7);
    // Small pools make ids come up again and again, so writes often hit links that already exist.
    std::vector<Uuid> sources(40), translations(300);
    for (auto& id : sources) id = Uuid::random();
    for (auto& id : translations) id = Uuid::random();
    auto any = [&](const std::vector<Uuid>& from) { return from[random() % from.size()]; };
    auto someSources = [&] {
        std::vector<Uuid> ids;
        // One to three sources, drawn independently, so a list may hold the same one twice.
        for (unsigned n = random() % 3 + 1; n > 0; --n) ids.push_back(any(sources));
        return ids;
    };
    TranslationLinks links;
    for (int step = 0; step < 4000; ++step) {
        const Uuid t = any(translations);
        switch (random() % 8) {
            case 0:
            case 1: links.emplace(t, link(someSources())); break;
            case 2: links.insert_or_assign(t, link(someSources())); break;
            case 3: links.erase(t); break;
            case 4: links.update(t, [&](TranslationLink& l) { l.sourceIDs = someSources(); }); break;
            // Changes a link without touching its sources; the answers must stay the same.
            case 5: links.update(t, [](TranslationLink& l) { l.textEdited = !l.textEdited; }); break;
            case 6:
                // Runs in about one step of 80, so mutable access is mixed in only now and then.
                if (random() % 10 == 0) links[t].sourceIDs = someSources();
                break;
            case 7: {
                // Later steps carry on with links that went through a copy and a move, so an index
                // lost or left stale there would show up.
                TranslationLinks copy = links;
                EXPECT_EQ(copy, links);
                links = std::move(copy);
                break;
            }
        }
        // The walk visits every link, so only one source is checked every 50 steps; the assert
        // stops at the first mismatch and names the step.
        if (step % 50 == 0) {
            const Uuid s = any(sources);
            ASSERT_EQ(asked(links, s), walked(links, s)) << "step " << step;
        }
    }
    for (const Uuid& s : sources) EXPECT_EQ(asked(links, s), walked(links, s));
}

}  // namespace
}  // namespace tavlen
