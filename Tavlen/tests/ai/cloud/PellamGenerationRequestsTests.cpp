// The registry that runs a paid generation at most once per idempotency key: key bounds, the
// preparing and answered states, release, scopes, the film tool's record of started answers,
// and how an identity names a project.
#include "Tavlen/ai/cloud/PellamGenerationRequests.h"

#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/cloud/tasks/AppRunID.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// Taken from the registry's own constants, so these tests check which refusal is given and do not
// pin its wording.
const std::string kBadKey(PellamGenerationRequests::badKeyText);
const std::string kPreparing(PellamGenerationRequests::preparingText);
const std::string kOtherInputs(PellamGenerationRequests::otherInputsText);

// Equal arguments build equal identities, and a change of prompt or project alone makes another
// one.
JSONValue requestsIdentity(const char* prompt, const char* project = "1A2B3C4D-1") {
    return JSONValue::object({{"kind", "image"}, {"prompt", prompt}, {"project", project}});
}

// The credits are fixed, so two answers made here differ only in their job id, which is what
// claimOutcome reports.
AIToolResult requestsStarted(const char* job) {
    return AIToolResult::ok(JSONValue::object({{"status", "started"}, {"job_id", job}, {"credits", 12}}));
}

std::string repeat(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// The refusal's text, or "bound" when the claim bound the key, or "answered" with the job id.
std::string claimOutcome(PellamGenerationRequests& registry, const std::string& key, const std::string& scope,
                         const JSONValue& identity) {
    try {
        // An empty optional means that this claim has just bound the key; a value is the answer
        // stored by an earlier update.
        const std::optional<AIToolResult> stored = registry.claim(key, scope, identity);
        if (!stored) return "bound";
        // The member is dereferenced unchecked, so a test that claims through this helper may
        // store only answers with a text job_id.
        return "answered " + *stored->payload.stringMember("job_id");
    } catch (const AIToolError& error) {
        // Every refusal of the registry has empty details: the answer is the message itself.
        EXPECT_TRUE(error.details && error.details->objectValue() && error.details->objectValue()->empty());
        return error.message();
    }
}

TEST(PellamGenerationRequests, KeyBounds) {
    struct Case {
        const char* what;
        std::string key;
        bool accepted;
    };
    const std::string astral = "\U0001F600";  // two UTF-16 units
    // The length limit is 128 UTF-16 units. 64 astral characters make 64 * 2 = 128 and pass, 65
    // make 130 and fail, and 127 letters plus one astral character make 129 and fail. Blank keys
    // are refused too, and blank includes wide, no-break and line separator characters, not just
    // ASCII spaces.
    const Case cases[] = {
        {"one character", "k", true},
        {"128 characters", repeat("a", 128), true},
        {"129 characters", repeat("a", 129), false},
        {"64 characters outside the BMP", repeat(astral, 64), true},
        {"65 characters outside the BMP", repeat(astral, 65), false},
        {"127 plus one outside the BMP", repeat("a", 127) + astral, false},
        {"128 two-byte characters", repeat("\u00e9", 128), true},
        {"empty", "", false},
        {"only spaces", "   ", false},
        {"only line breaks and tabs", "\n\t\r\n", false},
        {"only wide and no-break spaces", "\u3000\u00a0\u2028", false},
        {"a leading space", " a", true},
        {"200 spaces", repeat(" ", 200), false},
    };
    for (const Case& c : cases) {
        // A new registry per case lets the size tell whether this one claim left an entry: 1 when
        // bound, 0 when refused.
        PellamGenerationRequests registry;
        const std::string outcome = claimOutcome(registry, c.key, "", requestsIdentity("p"));
        EXPECT_EQ(outcome, c.accepted ? "bound" : kBadKey) << c.what;
        EXPECT_EQ(registry.size(), c.accepted ? 1u : 0u) << c.what << ": a refused claim changes nothing";
    }
}

// If the key were trimmed, both claims would meet under "a", and the second, with prompt "q",
// would be refused for its other inputs.
TEST(PellamGenerationRequests, TheKeyIsBoundAsGivenNotTrimmed) {
    PellamGenerationRequests registry;
    EXPECT_EQ(claimOutcome(registry, " a", "", requestsIdentity("p")), "bound");
    EXPECT_NE(registry.entry(" a", ""), nullptr);
    EXPECT_EQ(registry.entry("a", ""), nullptr);
    // "a" is another key, free for other inputs.
    EXPECT_EQ(claimOutcome(registry, "a", "", requestsIdentity("q")), "bound");
}

TEST(PellamGenerationRequests, ClaimsThroughTheLifeOfAKey) {
    // Each step: what is done to the key "k" in the empty scope, and what a claim answers then.
    enum class Step { claimSame, claimOther, update, release };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string sameOutcome;   // a claim with the first identity afterwards
        std::string otherOutcome;  // a claim with another identity afterwards
    };
    // Other inputs are refused both while the key is preparing and after it is answered. A release
    // frees only a preparing key; once an answer is stored it stays, so a repeated request gets
    // the same job instead of paying again. An update without a claim stores nothing, so the key
    // remains free for either identity.
    const Case cases[] = {
        {"free key", {}, "bound", "bound"},
        {"preparing", {Step::claimSame}, kPreparing, kOtherInputs},
        {"answered", {Step::claimSame, Step::update}, "answered generate-1", kOtherInputs},
        {"released while preparing", {Step::claimSame, Step::release}, "bound", "bound"},
        {"released after the answer", {Step::claimSame, Step::update, Step::release}, "answered generate-1",
         kOtherInputs},
        {"a refused claim of other inputs changes nothing", {Step::claimSame, Step::claimOther, Step::update},
         "answered generate-1", kOtherInputs},
        {"update of a key never claimed", {Step::update}, "bound", "bound"},
        {"release of a key never claimed", {Step::release}, "bound", "bound"},
    };
    for (const Case& c : cases) {
        // The closing claim can itself bind the key, so each identity gets its own registry with
        // the steps replayed. On a shared one the second claim of the "free key" case would find
        // the key taken by the first and answer kOtherInputs instead of "bound".
        for (bool sameFirst : {true, false}) {
            PellamGenerationRequests registry;
            for (Step step : c.steps) {
                // Outcomes of the steps are dropped on purpose; claimOutcome catches a refusal, so
                // a refused step does not end the test.
                switch (step) {
                    case Step::claimSame: claimOutcome(registry, "k", "", requestsIdentity("first")); break;
                    case Step::claimOther: claimOutcome(registry, "k", "", requestsIdentity("second")); break;
                    case Step::update: registry.update("k", "", requestsStarted("generate-1")); break;
                    case Step::release: registry.release("k", ""); break;
                }
            }
            // One claim afterwards: with the first identity, or with another.
            const JSONValue identity = requestsIdentity(sameFirst ? "first" : "second");
            EXPECT_EQ(claimOutcome(registry, "k", "", identity), sameFirst ? c.sameOutcome : c.otherOutcome)
                << c.what << (sameFirst ? ", same identity" : ", other identity");
        }
    }
}

// Key and prompt are the same in both claims, and only the project differs. The second must be
// refused, or the caller would be handed a job that belongs to another project.
TEST(PellamGenerationRequests, AnotherProjectIsAnotherIdentity) {
    PellamGenerationRequests registry;
    EXPECT_EQ(claimOutcome(registry, "k", "", requestsIdentity("p", "1A2B3C4D-1")), "bound");
    registry.update("k", "", requestsStarted("generate-1"));
    EXPECT_EQ(claimOutcome(registry, "k", "", requestsIdentity("p", "1A2B3C4D-2")), kOtherInputs);
}

TEST(PellamGenerationRequests, AStoredAnswerIsReturnedWholeAndALaterUpdateReplacesIt) {
    PellamGenerationRequests registry;
    // Binds the key first, because an update stores an answer only under a claimed key.
    registry.claim("k", "", requestsIdentity("p"));
    AIToolResult first = requestsStarted("generate-1");
    // Set so that the test also covers a member outside the payload; keeping only the JSON would
    // lose it.
    first.changedProject = true;
    registry.update("k", "", first);
    const std::optional<AIToolResult> stored = registry.claim("k", "", requestsIdentity("p"));
    // Has to be fatal, since the lines below dereference the optional.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->payload, first.payload);
    EXPECT_TRUE(stored->changedProject);
    EXPECT_FALSE(stored->isError);
    // An answered key can still be updated: the new answer replaces the old one, while the
    // identity bound by the claim stays and still matches below.
    registry.update("k", "", requestsStarted("generate-2"));
    EXPECT_EQ(claimOutcome(registry, "k", "", requestsIdentity("p")), "answered generate-2");
}

// The same key text lives once per scope, each with its own identity, state and answer. Updating
// the film entry leaves the other one preparing, and releasing that one leaves the film entry in
// place.
TEST(PellamGenerationRequests, ScopesAreIndependent) {
    PellamGenerationRequests registry;
    EXPECT_EQ(claimOutcome(registry, "k", "", requestsIdentity("generate")), "bound");
    EXPECT_EQ(claimOutcome(registry, "k", "film", requestsIdentity("film shot")), "bound");
    registry.update("k", "film", requestsStarted("generate-7"));
    EXPECT_EQ(claimOutcome(registry, "k", "", requestsIdentity("generate")), kPreparing);
    EXPECT_EQ(claimOutcome(registry, "k", "film", requestsIdentity("film shot")), "answered generate-7");
    registry.release("k", "");
    EXPECT_EQ(registry.entry("k", ""), nullptr);
    EXPECT_NE(registry.entry("k", "film"), nullptr);
    // A key of the generate tool that spells the film tool's scope is still the generate tool's.
    EXPECT_EQ(claimOutcome(registry, "film:k", "", requestsIdentity("generate")), "bound");
    // If scope and key were joined into one text such as "film:k", the claim above would have hit
    // this entry. It still answers with its own job.
    EXPECT_EQ(claimOutcome(registry, "k", "film", requestsIdentity("film shot")), "answered generate-7");
}

TEST(PellamGenerationRequests, OnlyAStartedAnswerWithAJobIsRecorded) {
    struct Case {
        const char* what;
        JSONValue payload;
        bool stored;
    };
    // An answer is recorded only if its status is exactly "started", in lower case, and its job_id
    // is a text that is not empty. A payload that is no object at all is passed over without an
    // error.
    const Case cases[] = {
        {"started with a job", JSONValue::object({{"status", "started"}, {"job_id", "generate-3"}}), true},
        {"started with an empty job id", JSONValue::object({{"status", "started"}, {"job_id", ""}}), false},
        {"started without a job id", JSONValue::object({{"status", "started"}}), false},
        {"started with a numeric job id", JSONValue::object({{"status", "started"}, {"job_id", 3}}), false},
        {"queued", JSONValue::object({{"status", "queued"}, {"job_id", "generate-3"}}), false},
        {"quoted", JSONValue::object({{"status", "quoted"}, {"job_id", "generate-3"}}), false},
        {"Started in another case", JSONValue::object({{"status", "Started"}, {"job_id", "generate-3"}}), false},
        {"not an object", JSONValue("started"), false},
    };
    for (const Case& c : cases) {
        PellamGenerationRequests registry;
        // Recording needs a bound key, so the claim comes first; the check after the loop shows
        // what happens without one.
        registry.claim("k", "film", requestsIdentity("shot"));
        registry.recordStarted("k", "film", AIToolResult::ok(c.payload));
        const PellamGenerationRequests::Entry* entry = registry.entry("k", "film");
        // Fatal because the entry is dereferenced next. It must exist in every case, as the claim
        // bound it whether or not the answer was stored.
        ASSERT_NE(entry, nullptr) << c.what;
        EXPECT_EQ(entry->result.has_value(), c.stored) << c.what;
        // An unstored answer leaves the key preparing, so the film tool's release frees it.
        registry.release("k", "film");
        // Looks the entry up again instead of using the earlier pointer, because the release may
        // have removed what it pointed to.
        EXPECT_EQ(registry.entry("k", "film") != nullptr, c.stored) << c.what;
    }
    // A key never claimed is not bound by a record either.
    PellamGenerationRequests registry;
    registry.recordStarted("free", "film", requestsStarted("generate-4"));
    EXPECT_EQ(registry.entry("free", "film"), nullptr);
}

// Equal addresses from two calls prove one common instance. The other tests here use local
// registries, so no key passes from one test to another.
TEST(PellamGenerationRequests, TheSharedRegistryIsOne) {
    EXPECT_EQ(&PellamGenerationRequests::shared(), &PellamGenerationRequests::shared());
}

TEST(PellamGenerationRequests, AProjectIsNamedByTheIdOfItsOpenedDocumentNeverByItsAddress) {
    tavlen::testing::eventLoop();
    std::optional<VideoEditProject> project;
    // The optional keeps the project in its own storage, so a later reset and emplace build the
    // next project at the very same address.
    project.emplace();
    const VideoEditProject* address = &*project;
    const std::string first = PellamGenerationRequests::projectID(*project);
    // rfind with position 0 matches only at the start, so this checks that the id begins with the
    // run's id and a dash.
    EXPECT_EQ(first.rfind(appRunID() + "-", 0), 0u) << first;

    // A document opened into the same project is another project for the registry.
    project->startNewDocumentGeneration();
    // The object has not moved or been rebuilt, so only the new document generation can account
    // for a different id.
    const std::string reopened = PellamGenerationRequests::projectID(*project);
    EXPECT_NE(reopened, first);

    // The next project made after this one closed lies at the same address, and is still another.
    project.reset();
    project.emplace();
    // Guards the premise of the test: with another address, the differing ids below would not show
    // that the address plays no part.
    ASSERT_EQ(&*project, address);
    const std::string next = PellamGenerationRequests::projectID(*project);
    EXPECT_NE(next, first);
    EXPECT_NE(next, reopened);

    // Carries the ids through to a claim: a key answered for the closed project is refused for the
    // next one at the same address, so the old job is not returned to it.
    PellamGenerationRequests registry;
    EXPECT_EQ(claimOutcome(registry, "k", "", requestsIdentity("p", first.c_str())), "bound");
    registry.update("k", "", requestsStarted("generate-1"));
    EXPECT_EQ(claimOutcome(registry, "k", "", requestsIdentity("p", next.c_str())), kOtherInputs);
}

}  // namespace
}  // namespace tavlen
