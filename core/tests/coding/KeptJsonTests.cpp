// A kept JSON value shares its storage between copies: every way of writing to one copy must
// leave the others as they were, equal values must compare equal whether shared or not, and a
// moved-from value must still read as an empty object.
#include "core/coding/KeptJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using tavlen::coding::KeptJson;
using Json = KeptJson::Json;

Json keptSample() {
    return Json::parse(R"({"z": 1, "a": [1, 2.5, "three"], "nested": {"k": null, "b": true}})");
}

Json keptSampleWith(const std::string& key, const Json& member) {
    Json j = keptSample();
    j[key] = member;
    return j;
}

struct KeptWrite {
    const char* name;
    std::function<void(KeptJson&)> write;
    Json after;  // what the written copy then holds
};

std::vector<KeptWrite> keptWrites() {
    Json replaced = Json::array({7});
    Json added = keptSample();
    added["new"] = "x";
    Json changed = keptSample();
    changed["z"] = 2;
    Json nested = keptSample();
    nested["a"].push_back(4);
    Json erased = keptSample();
    erased.erase("nested");
    Json deep = keptSample();
    deep["nested"]["k"] = "set";
    return {
        {"value() assigned whole", [](KeptJson& k) { k.value() = Json::array({7}); }, replaced},
        {"value() list grown", [](KeptJson& k) { k.value()["a"].push_back(4); }, nested},
        {"value() key erased", [](KeptJson& k) { k.value().erase("nested"); }, erased},
        {"operator[] new key", [](KeptJson& k) { k["new"] = "x"; }, added},
        {"operator[] existing key", [](KeptJson& k) { k["z"] = 2; }, changed},
        {"operator[] nested member", [](KeptJson& k) { k["nested"]["k"] = "set"; }, deep},
        {"operator[] only read", [](KeptJson& k) { (void)k["z"]; }, keptSample()},
    };
}

TEST(KeptJson, WritingOneCopyLeavesEveryOtherAsItWas) {
    const Json before = keptSample();
    for (const KeptWrite& c : keptWrites()) {
        SCOPED_TRACE(c.name);
        // A copy written to: the original keeps its value.
        {
            const KeptJson original(before);
            KeptJson copy = original;
            c.write(copy);
            EXPECT_EQ(original.value(), before);
            EXPECT_EQ(original.value().dump(), before.dump());
            EXPECT_EQ(copy.value(), c.after);
        }
        // The original written to: a copy made by assignment keeps the old value.
        {
            KeptJson original(before);
            KeptJson copy = KeptJson::null();
            copy = original;
            c.write(original);
            EXPECT_EQ(copy.value(), before);
            EXPECT_EQ(original.value(), c.after);
        }
        // Of three sharing one value, the written one alone changes.
        {
            KeptJson a(before);
            const KeptJson b = a;
            const KeptJson d = b;
            c.write(a);
            EXPECT_EQ(b.value(), before);
            EXPECT_EQ(d.value(), before);
            EXPECT_EQ(a.value(), c.after);
        }
    }
}

TEST(KeptJson, CopiesShareUntilOneIsWritten) {
    KeptJson a(keptSample());
    const KeptJson b = a;
    EXPECT_EQ(&std::as_const(a).value(), &b.value());
    a["z"] = 5;
    EXPECT_NE(&std::as_const(a).value(), &b.value());
    // The sole owner writes in place: no copy of its own value.
    const Json* own = &std::as_const(a).value();
    a["z"] = 6;
    EXPECT_EQ(&std::as_const(a).value(), own);
    EXPECT_EQ(b.value()["z"], 1);
}

TEST(KeptJson, EqualityComparesValuesSharedOrNot) {
    struct EqualityCase {
        const char* name;
        KeptJson a;
        KeptJson b;
        bool equal;
    };
    const KeptJson shared(keptSample());
    KeptJson movedA(keptSample());
    KeptJson movedB(keptSample());
    KeptJson takerA(std::move(movedA));
    KeptJson takerB(std::move(movedB));
    const std::vector<EqualityCase> cases = {
        {"the same shared value", shared, shared, true},
        {"equal values read apart", KeptJson(keptSample()), KeptJson(keptSample()), true},
        {"equal nulls", KeptJson::null(), KeptJson::null(), true},
        {"equal empty lists", KeptJson::array(), KeptJson::array(), true},
        {"one member differs", KeptJson(keptSample()), KeptJson(keptSampleWith("z", 2)), false},
        {"null against empty object", KeptJson::null(), KeptJson(), false},
        {"empty list against empty object", KeptJson::array(), KeptJson(), false},
        {"moved-from against empty object", movedA, KeptJson(), true},
        {"two moved-from values", movedA, movedB, true},
        {"moved-from against a value", movedA, shared, false},
    };
    for (const EqualityCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        if (c.equal) {
            EXPECT_EQ(std::hash<KeptJson>{}(c.a), std::hash<KeptJson>{}(c.b));
        }
    }
}

TEST(KeptJson, MovedFromReadsAsAnEmptyObject) {
    const Json empty = Json::object();
    KeptJson constructed(keptSample());
    const KeptJson taker(std::move(constructed));
    KeptJson assigned(keptSample());
    KeptJson target;
    target = std::move(assigned);
    EXPECT_EQ(taker.value(), keptSample());
    EXPECT_EQ(target.value(), keptSample());
    for (KeptJson* moved : {&constructed, &assigned}) {
        EXPECT_EQ(std::as_const(*moved).value(), empty);
        EXPECT_EQ(static_cast<const Json&>(*moved), empty);
        const KeptJson copy = *moved;
        EXPECT_EQ(copy.value(), empty);
        EXPECT_EQ(moved->value(), empty);  // writable again, as an empty object
        (*moved)["k"] = 1;
        EXPECT_EQ(std::as_const(*moved).value(), (Json{{"k", 1}}));
        EXPECT_EQ(copy.value(), empty);
    }
    // A value moved onto itself keeps it.
    KeptJson self(keptSample());
    KeptJson& alias = self;
    self = std::move(alias);
    EXPECT_EQ(self.value(), keptSample());
}

TEST(KeptJson, CopiesReadOnOtherThreadsWhileOneIsWritten) {
    const Json before = keptSample();
    const std::string text = before.dump();
    KeptJson original(before);
    std::vector<std::thread> readers;
    std::vector<int> mismatches(4, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        readers.emplace_back([copy = KeptJson(original), &mismatches, t, &text] {
            for (int i = 0; i < 2000; ++i) {
                const KeptJson again = copy;
                if (again.value().dump() != text) ++mismatches[t];
            }
        });
    }
    for (int i = 0; i < 2000; ++i) original["z"] = i;
    for (std::thread& reader : readers) reader.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
    EXPECT_EQ(std::as_const(original).value()["z"], 1999);
}

}  // namespace
