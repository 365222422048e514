/*
 * Tests how a large tool answer is reused when the next call builds the same one again, and when
 * two JSON values count as identical. Identity here is stricter than ==, as values that compare
 * equal can still be told apart. The memo tests pass answers through resultJSON() with a shared
 * AIAnswerMemo and compare objectValue(), which tells the same kept object from an equal copy. The
 * text of freshResult() is the measure of what each answer must say.
 */
#include "Tavlen/tests/ai/AILargeAnswerFixtures.h"

#include "Tavlen/ai/router/AIAnswerMemo.h"
#include "Tavlen/ai/router/AIJSONIdentity.h"
#include "Tavlen/ai/router/AIToolResult.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

TEST(AIJSONIdentity, OnlyTheSameTextIsIdentical) {
    // Used on both sides of some cases, so identity is tried on values with a common origin as
    // well as on copies built separately.
    const JSONValue shared = JSONValue::array({1, "two", JSONValue::object({{"three", 3}})});
    const JSONValue sharedObject = JSONValue::object({{"a", JSONValue::array({1, 2})}});
    struct Case {
        const char* name;
        JSONValue a, b;
        bool identical;
    };
    // Pairs that differ in one respect each, among them kind, bytes, sign of zero, length, nesting
    // and keys. The order in which members are given does not count, as the last case shows.
    const std::vector<Case> cases{
        {"nulls", JSONValue(), JSONValue(), true},
        {"null and false", JSONValue(), false, false},
        {"true and false", true, false, false},
        {"a text and a number", "1", 1, false},
        {"equal texts", "caf\xC3\xA9", "caf\xC3\xA9", true},
        // Canonically equivalent, so equal by ==, but written as other bytes.
        {"precomposed and combining", "caf\xC3\xA9", "cafe\xCC\x81", false},
        {"the Kelvin sign and K", "\xE2\x84\xAA", "K", false},
        {"a text and its prefix", "abc", "ab", false},
        {"zero and minus zero", 0.0, -0.0, false},
        {"one and the next double", 1.0, 1.0000000000000002, false},
        {"one and one", 1, 1.0, true},
        {"the same array", shared, shared, true},
        {"the same object", sharedObject, sharedObject, true},
        {"equal copies of an array", shared, JSONValue::array({1, "two", JSONValue::object({{"three", 3}})}), true},
        {"a shorter array", shared, JSONValue::array({1, "two"}), false},
        {"an array and an object", JSONValue::array({}), JSONValue::object({}), false},
        {"nested: a text deep inside differs",
         JSONValue::object({{"clips", JSONValue::array({JSONValue::object({{"name", "caf\xC3\xA9"}})})}}),
         JSONValue::object({{"clips", JSONValue::array({JSONValue::object({{"name", "cafe\xCC\x81"}})})}}), false},
        {"nested: minus zero deep inside",
         JSONValue::object({{"clips", JSONValue::array({JSONValue::object({{"start", 0.0}})})}}),
         JSONValue::object({{"clips", JSONValue::array({JSONValue::object({{"start", -0.0}})})}}), false},
        {"nested: the same shared member in fresh objects", JSONValue::object({{"report", shared}, {"project", "p1"}}),
         JSONValue::object({{"report", shared}, {"project", "p1"}}), true},
        {"keys equivalent but spelled apart", JSONValue::object({{"caf\xC3\xA9", 1}}),
         JSONValue::object({{"cafe\xCC\x81", 1}}), false},
        {"a member more", JSONValue::object({{"a", 1}}), JSONValue::object({{"a", 1}, {"b", 2}}), false},
        {"the same members", JSONValue::object({{"a", 1}, {"b", JSONValue()}}),
         JSONValue::object({{"b", JSONValue()}, {"a", 1}}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(identicalJSON(c.a, c.b), c.identical) << c.name;
        // Asked in both orders, since a comparison that walks only one side could miss the extra
        // member or the longer text of the other.
        EXPECT_EQ(identicalJSON(c.b, c.a), c.identical) << c.name;
        // Identical values are always written alike; the text is the judge.
        if (c.identical) {
            // Checked in one direction only: 0.0 and -0.0 are not identical, yet the memo test
            // below expects them to be written as the same text.
            EXPECT_EQ(c.a.encodedData(), c.b.encodedData()) << c.name;
        }
    }
    // Where == and identity part: equal values that are written apart.
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    EXPECT_EQ(JSONValue("caf\xC3\xA9"), JSONValue("cafe\xCC\x81"));
}

using testing::freshResult;
using testing::timelineAnswer;

AIToolResult::KnownText keptReport(const std::string& tag = "shot") { return testing::largeReport(tag); }

TEST(AIAnswerMemo, ARepeatedLargeAnswerIsTheKeptResultAndAChangedOneIsWrittenAfresh) {
    AIAnswerMemo memo;
    const AIToolResult::KnownText report = keptReport();
    // A report under this size would not be kept, and the checks below would then fail for a
    // reason that has nothing to do with them.
    ASSERT_GE(report.text->size(), AIAnswerMemo::minimumTextBytes);
    const JSONValue first = timelineAnswer(report).resultJSON(memo);
    EXPECT_EQ(first.encodedData(), freshResult(timelineAnswer(report)).encodedData());

    // Built again from scratch, as the next call builds it: answered with the very kept object.
    const JSONValue again = timelineAnswer(report).resultJSON(memo);
    // Compares the objects themselves, not their content; the line after it compares the text.
    EXPECT_EQ(again.objectValue(), first.objectValue());
    EXPECT_EQ(again.encodedData(), freshResult(timelineAnswer(report)).encodedData());
    // Its text is written once and kept.
    const auto text = memo.resultText(again);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, first.encodedData());
    EXPECT_EQ(memo.resultText(again), text);
    // An equal copy is not the kept result.
    EXPECT_FALSE(memo.resultText(JSONValue(JSONValue::Object(*first.objectValue()))));

    // The same report under a text of its own with the same bytes answers the same.
    AIToolResult sameBytes = timelineAnswer(report);
    // Another string object with equal bytes, so a match by address alone would not pass.
    sameBytes.knownText->text = std::make_shared<const std::string>(*report.text);
    EXPECT_EQ(sameBytes.resultJSON(memo).objectValue(), first.objectValue());

    struct Change {
        const char* name;
        AIToolResult result;
        // Some changes are written as the same text (minus zero as "0"; the report written
        // afresh instead of copied): those are still answered afresh, never assumed alike.
        bool textChanges;
    };
    // Starts from a new copy of the same answer each time, so a case differs from the kept one
    // only in what its change does.
    auto changed = [&](auto change) {
        AIToolResult r = timelineAnswer(report);
        change(r);
        return r;
    };
    std::vector<Change> changes;
    changes.push_back({"one clip moved", timelineAnswer(report, 0, 1.5), true});
    changes.push_back({"minus zero for zero", timelineAnswer(report, -0.0), false});
    changes.push_back({"an error now", changed([](AIToolResult& r) { r.isError = true; }), true});
    changes.push_back({"an image added", changed([](AIToolResult& r) { r.images.push_back("\xFF\xD8\xFF"); }), true});
    changes.push_back({"no known text", changed([](AIToolResult& r) { r.knownText.reset(); }), false});
    changes.push_back({"another report", timelineAnswer(keptReport("take")), true});
    for (Change& change : changes) {
        // Each against the first answer, kept again (a changed answer kept replaces it).
        const JSONValue kept = timelineAnswer(report).resultJSON(memo);
        // Makes sure the answer really is kept before the change is tried. Otherwise the check for
        // a different object would pass for any result.
        ASSERT_EQ(timelineAnswer(report).resultJSON(memo).objectValue(), kept.objectValue()) << change.name;
        const JSONValue answered = change.result.resultJSON(memo);
        EXPECT_NE(answered.objectValue(), kept.objectValue()) << change.name;
        const std::string text = answered.encodedData();
        // Compared inside EXPECT_TRUE, so a failure prints the name of the case and not two large
        // texts.
        EXPECT_TRUE(text == freshResult(change.result).encodedData()) << change.name;
        // A new object does not mean new text: for "minus zero for zero" the object differs while
        // the bytes equal the first answer's.
        EXPECT_EQ(text != first.encodedData(), change.textChanges) << change.name;
    }
}

// Two separate reasons not to keep: the first answer is too small, the second is large enough but
// carries an image.
TEST(AIAnswerMemo, SmallAnswersAndAnswersWithImagesAreNotKept) {
    AIAnswerMemo memo;
    const AIToolResult small = AIToolResult::ok(JSONValue::object({{"clips", JSONValue::array({1, 2, 3})}}));
    const JSONValue first = small.resultJSON(memo);
    // Equal content in a different object, which shows the answer was built a second time.
    EXPECT_NE(small.resultJSON(memo).objectValue(), first.objectValue());
    EXPECT_FALSE(memo.resultText(first));

    AIToolResult pictured = timelineAnswer(keptReport());
    pictured.images.push_back("\xFF\xD8\xFF");
    const JSONValue withImage = pictured.resultJSON(memo);
    EXPECT_NE(pictured.resultJSON(memo).objectValue(), withImage.objectValue());
    EXPECT_FALSE(memo.resultText(withImage));
    // The image is in the answer, after the text.
    ASSERT_EQ(withImage["content"]->arrayValue()->size(), 2u);
    EXPECT_EQ(*(*withImage["content"]->arrayValue())[1].stringMember("type"), "image");
}

TEST(AIAnswerMemo, ThreadsNeverGetAnotherAnswersResult) {
    // Each thread answers its own large payload again and again while the others replace the
    // kept entry: every result must be its own payload's text.
    AIAnswerMemo memo;
    constexpr int threads = 4;
    constexpr int rounds = 40;
    std::vector<AIToolResult::KnownText> reports;
    std::vector<std::string> expected;
    for (int t = 0; t < threads; ++t) {
        // A tag for each thread makes the payloads differ, so a result handed to the wrong thread
        // shows in its text.
        reports.push_back(keptReport("thread" + std::to_string(t)));
        // Filled before the threads start and only read by them, so it needs no lock.
        expected.push_back(freshResult(timelineAnswer(reports.back())).encodedData());
    }
    std::atomic<int> wrong{0};
    std::atomic<int> kept{0};
    std::vector<std::thread> workers;
    // The index is captured by value because the loop changes it while earlier threads are already
    // running.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                const JSONValue result = timelineAnswer(reports[t]).resultJSON(memo);
                if (result.encodedData() != expected[t]) ++wrong;
                // Another thread may have replaced the entry since the line above, so having no
                // kept text is no error. If there is one, it must be this thread's own.
                if (const auto text = memo.resultText(result)) {
                    ++kept;
                    if (*text != expected[t]) ++wrong;
                }
            }
        });
    // All threads must have ended before the counters are judged and the memo they share goes out
    // of scope.
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(wrong.load(), 0);
    // Without this the test would also pass if the memo never kept anything in its 160 rounds (4
    // threads of 40).
    EXPECT_GT(kept.load(), 0);
}

}  // namespace
}  // namespace tavlen
