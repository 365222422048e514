// The typed production plan: the keys it writes (judged by jq), its byte strings (judged by
// coreutils base64 and RFC 4648's vectors), its strict reading with the failing field's path,
// and equality and hashing.
#include "core/film/FilmProductionState.h"
#include "core/film/StoredFilmProduction.h"

#include "core/coding/DecodingError.h"
#include "platform/system/tests/JqJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

using tavlen::FilmProductionState;
using Json = nlohmann::ordered_json;
using Plan = FilmProductionState;
using tavlen::coding::DecodingError;
using tavlen::coding::EncodingError;
namespace fs = std::filesystem;

const char* kClip = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const char* kAudio = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";

// Every record and every optional field present once.
Plan fullPlan() {
    Plan p;
    p.revision = 7;
    p.story = "A lighthouse keeper finds a letter.";
    Plan::Shot s;
    s.film = R"({"id":"s1","actions":[{"id":"a1"}]})";
    s.render = R"({"model":"m"})";
    s.outputClipID = platform::Uuid::fromString(kClip);
    s.boundSourceFingerprint = std::string(64, 'a');
    Plan::OutputReview r;
    r.sourceTimes = {0.5, 1.25};
    r.notes = "steady";
    r.actionSamples = {Plan::ActionSamples{"a1", {0.75}, "hand opens"}};
    r.sourceFingerprint = std::string(64, 'b');
    r.previous = Plan::SeamReview{{9.5, 10.0}, "clean cut", std::string(64, 'c')};
    r.next = Plan::SeamReview{{20.0}, "match", std::string(64, 'd')};
    s.review = r;
    s.anchors = {Plan::SourceAnchor{Plan::Role::first, Plan::SourceEdge::lastUsed, "s0", "file:///tmp/a%20b.png",
                                    R"({"frame":3})", std::string(64, 'e')},
                 Plan::SourceAnchor{Plan::Role::last, Plan::SourceEdge::firstUsed, "s2", "file:///tmp/c.png", "{}",
                                    std::string(64, 'f')}};
    p.shots = {s};
    Plan::SoundCue c;
    c.id = "c1";
    c.shotIDs = {"s1", "s2"};
    c.layer = Plan::Layer::foley;
    c.purpose = "door";
    c.at = 1.5;
    c.duration = 0.25;
    c.actionID = "a1";
    c.audioClipID = platform::Uuid::fromString(kAudio);
    c.silenceReason = "none";
    c.recoveryAt = 2.0;
    c.alignment = Plan::Alignment{std::string(64, '0'), "peak at 1.51", "lands on the hand"};
    p.soundCues = {c, Plan::SoundCue{"c2", {}, Plan::Layer::silence, "hush", 3, 1, {}, {}, {}, {}, {}}};
    return p;
}

TEST(FilmProductionState, KeysWrittenJudgedByJq) {
    ORVIK_REQUIRE_TOOL("jq");
    struct Case {
        const char* what;
        std::function<Json()> written;
        const char* filter;
        const char* keys;  // jq's sorted key list
    };
    const Case cases[] = {
        {"an empty plan", [] { return Plan{}.toJson(); }, "keys", R"(["revision","shots","soundCues","story"])"},
        {"an empty plan's lists", [] { return Plan{}.toJson(); }, "[.shots, .soundCues]", "[[],[]]"},
        {"a shot without binding", [] { return Plan::Shot{"x", "y", {}, {}, {}, {}}.toJson(); }, "keys",
         R"(["anchors","film","render"])"},
        {"its anchors", [] { return Plan::Shot{"x", "y", {}, {}, {}, {}}.toJson(); }, ".anchors", "[]"},
        {"a full shot", [] { return fullPlan().shots[0].toJson(); }, "keys",
         R"(["anchors","boundSourceFingerprint","film","outputClipID","render","review"])"},
        {"a full review", [] { return fullPlan().shots[0].review->toJson(); }, "keys",
         R"(["actionSamples","next","notes","previous","sourceFingerprint","sourceTimes"])"},
        {"an anchor", [] { return fullPlan().shots[0].anchors[0].toJson(); }, "keys",
         R"(["assetURL","fingerprint","fromShotID","role","sourceEdge","sourceFrame"])"},
        {"edges and roles", [] { return fullPlan().toJson(); }, "[.shots[0].anchors[] | .sourceEdge, .role]",
         R"(["last_used","first","first_used","last"])"},
        {"a full cue", [] { return fullPlan().soundCues[0].toJson(); }, "keys",
         R"(["actionID","alignment","at","audioClipID","duration","id","layer","purpose","recoveryAt","shotIDs","silenceReason"])"},
        {"a bare cue", [] { return fullPlan().soundCues[1].toJson(); }, "keys",
         R"(["at","duration","id","layer","purpose","shotIDs"])"},
        {"a bare alignment", [] { return Plan::Alignment{"f", {}, {}}.toJson(); }, "keys", R"(["fingerprint"])"},
        {"UUIDs in upper case", [] { return fullPlan().toJson(); }, "[.shots[0].outputClipID, .soundCues[0].audioClipID]",
         R"(["0F8FAD5B-D9CB-469F-A165-70867728950E","7C9E6679-7425-40DE-944B-E07FC1F90AE7"])"},
        {"byte strings are strings, never objects", [] { return fullPlan().toJson(); },
         "[.shots[0] | .film, .render, .anchors[0].sourceFrame | type]", R"(["string","string","string"])"},
    };
    for (const auto& c : cases) EXPECT_EQ(orviktest::jqOf(c.written().dump(), c.filter), c.keys) << c.what;
}

TEST(FilmProductionState, ReadsBackEqual) {
    // Two cues under one id, as a hand-written file may hold them: the record takes them as
    // they are, and the plan's own rules refuse them where the plan is judged.
    Plan sharedCueID = fullPlan();
    sharedCueID.soundCues.push_back(sharedCueID.soundCues.front());
    for (const Plan& p : {Plan{}, fullPlan(), sharedCueID}) {
        const Json j = p.toJson();
        EXPECT_EQ(Plan::fromJson(j), p) << j.dump();
        EXPECT_EQ(Plan::fromJson(Json::parse(j.dump())).toJson(), j);
        // Through the timeline's stored form too.
        EXPECT_EQ(tavlen::StoredFilmProduction::of(p).plan(), p);
    }
}

// Runs coreutils base64 over a file; its output without the last line break.
std::string coreutilsBase64(const std::string& bytes, bool decode) {
    const fs::path file = fs::temp_directory_path() / ("orvik-b64-" + std::to_string(::getpid()));
    std::ofstream(file, std::ios::binary) << bytes;
    const std::string command = std::string("base64 ") + (decode ? "-d" : "-w0") + " '" + file.string() + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    fs::remove(file);
    return out;
}

TEST(FilmProductionState, ByteStringsJudgedByBase64AndRfc4648) {
    ORVIK_REQUIRE_TOOL("base64");
    struct Case {
        std::string bytes;
        const char* rfc;  // RFC 4648's text, where the RFC gives one
    };
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {R"({"id":"s1","note":"é ✓"})", nullptr},
        {every, nullptr},
        {std::string(1000, '\xff') + "\n\r\t", nullptr},
    };
    for (const auto& c : cases) {
        Plan p;
        p.shots = {Plan::Shot{c.bytes, c.bytes, {}, {}, {},
                              {Plan::SourceAnchor{Plan::Role::first, Plan::SourceEdge::firstUsed, "s", "file:///a.png",
                                                  c.bytes, "f"}}}};
        const Json j = p.toJson();
        const std::string film = j["shots"][0]["film"].get<std::string>();
        if (c.rfc) {
            EXPECT_EQ(film, c.rfc);
        }
        EXPECT_EQ(film, coreutilsBase64(c.bytes, false)) << c.bytes.size() << " bytes";
        EXPECT_EQ(coreutilsBase64(film, true), c.bytes);
        EXPECT_EQ(j["shots"][0]["render"], film);
        EXPECT_EQ(j["shots"][0]["anchors"][0]["sourceFrame"], film);
        EXPECT_EQ(Plan::fromJson(j), p);
    }
}

// A change to the full plan's JSON and the path and message of the refusal it brings.
struct Refusal {
    const char* pointer;  // where the change is made
    std::function<void(Json&)> change;
    const char* path;
    const char* message;
};

void removeAt(Json& j, const char* pointer) {
    Json::json_pointer p(pointer);
    j[p.parent_pointer()].erase(p.back());
}

TEST(FilmProductionState, StrictReadingNamesTheFailingField) {
    auto set = [](Json v) { return [v](Json& at) { at = v; }; };
    const Refusal cases[] = {
        {"/revision", set(1.5), "revision", "expected a whole number"},
        {"/revision", set(9223372036854775808.0), "revision", "expected a whole number"},
        {"/revision", set("7"), "revision", "expected a whole number"},
        {"/story", set(nullptr), "story", "expected a string"},
        {"/shots", set(Json::object()), "shots", "expected an array"},
        {"/shots/0", set(nullptr), "shots[0]", "expected an object"},
        {"/shots/0/film", set("not base64!"), "shots[0].film", "expected Base64 bytes"},
        {"/shots/0/render", set("Zg="), "shots[0].render", "expected Base64 bytes"},
        {"/shots/0/render", set(Json::object()), "shots[0].render", "expected a string"},
        {"/shots/0/outputClipID", set("0F8FAD5B-D9CB-469F-A165"), "shots[0].outputClipID", "not a valid UUID"},
        {"/shots/0/review/sourceTimes/1", set("1"), "shots[0].review.sourceTimes[1]", "expected a number"},
        {"/shots/0/review/actionSamples/0/notes", set(3), "shots[0].review.actionSamples[0].notes",
         "expected a string"},
        {"/shots/0/review/previous/timelineTimes", set(4), "shots[0].review.previous.timelineTimes",
         "expected an array"},
        {"/shots/0/anchors/0/sourceEdge", set("firstUsed"), "shots[0].anchors[0].sourceEdge",
         R"(expected "first_used" or "last_used", not "firstUsed")"},
        {"/shots/0/anchors/1/role", set("First"), "shots[0].anchors[1].role", R"(expected "first" or "last", not "First")"},
        {"/shots/0/anchors/1/role", set(std::string(300, 'x')), "shots[0].anchors[1].role",
         R"(expected "first" or "last", not "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…")"},
        {"/shots/0/anchors/1/assetURL", set("no scheme"), "shots[0].anchors[1].assetURL", "expected an absolute URL"},
        {"/shots/0/anchors/1/assetURL", set("file:///a b.png"), "shots[0].anchors[1].assetURL",
         "expected an absolute URL"},
        {"/shots/0/anchors/1/assetURL", set("file:///a%2.png"), "shots[0].anchors[1].assetURL",
         "expected an absolute URL"},
        {"/soundCues/0/layer", set("dialogue"), "soundCues[0].layer",
         R"(expected "music", "environment", "foley" or "silence", not "dialogue")"},
        {"/soundCues/0/layer", set(""), "soundCues[0].layer",
         R"(expected "music", "environment", "foley" or "silence", not "")"},
        {"/soundCues/1/shotIDs", set(Json::array({"s1", 2})), "soundCues[1].shotIDs[1]", "expected a string"},
        {"/soundCues/0/at", set(nullptr), "soundCues[0].at", "expected a number"},
        {"/soundCues/0/audioClipID", set(12), "soundCues[0].audioClipID", "expected a string"},
        {"/soundCues/0/alignment/measuredNote", set(false), "soundCues[0].alignment.measuredNote", "expected a string"},
    };
    for (const auto& c : cases) {
        Json j = fullPlan().toJson();
        c.change(j[Json::json_pointer(c.pointer)]);
        try {
            Plan::fromJson(j);
            ADD_FAILURE() << c.pointer << " was read";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.keyPath(), c.path) << c.pointer;
            EXPECT_EQ(e.reason(), c.message) << c.pointer;
        }
    }
}

TEST(FilmProductionState, MissingRequiredKeysFailAndOptionalOnesReadAbsent) {
    const char* required[][2] = {
        {"/revision", "revision"},
        {"/story", "story"},
        {"/shots", "shots"},
        {"/soundCues", "soundCues"},
        {"/shots/0/film", "shots[0].film"},
        {"/shots/0/render", "shots[0].render"},
        {"/shots/0/anchors", "shots[0].anchors"},
        {"/shots/0/review/sourceTimes", "shots[0].review.sourceTimes"},
        {"/shots/0/review/notes", "shots[0].review.notes"},
        {"/shots/0/review/actionSamples", "shots[0].review.actionSamples"},
        {"/shots/0/review/sourceFingerprint", "shots[0].review.sourceFingerprint"},
        {"/shots/0/review/actionSamples/0/actionID", "shots[0].review.actionSamples[0].actionID"},
        {"/shots/0/review/next/fingerprint", "shots[0].review.next.fingerprint"},
        {"/shots/0/anchors/1/fromShotID", "shots[0].anchors[1].fromShotID"},
        {"/shots/0/anchors/1/sourceFrame", "shots[0].anchors[1].sourceFrame"},
        {"/soundCues/1/layer", "soundCues[1].layer"},
        {"/soundCues/1/duration", "soundCues[1].duration"},
        {"/soundCues/0/alignment/fingerprint", "soundCues[0].alignment.fingerprint"},
    };
    for (const auto& [pointer, path] : required) {
        Json j = fullPlan().toJson();
        removeAt(j, pointer);
        try {
            Plan::fromJson(j);
            ADD_FAILURE() << pointer << " was read without it";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.keyPath(), path);
            EXPECT_EQ(e.reason(), "missing key");
        }
    }
    // Optional keys: missing or null read as absent; unknown keys are ignored.
    const char* optional[] = {"/shots/0/outputClipID", "/shots/0/boundSourceFingerprint", "/shots/0/review",
                              "/shots/0/review/previous", "/shots/0/review/next", "/soundCues/0/actionID",
                              "/soundCues/0/audioClipID", "/soundCues/0/silenceReason", "/soundCues/0/recoveryAt",
                              "/soundCues/0/alignment", "/soundCues/0/alignment/listenedNote"};
    for (const char* pointer : optional) {
        Json nulled = fullPlan().toJson();
        nulled[Json::json_pointer(pointer)] = nullptr;
        Json removed = fullPlan().toJson();
        removeAt(removed, pointer);
        removed["elsewhere"] = Json::object({{"kept", false}});
        const Plan a = Plan::fromJson(nulled);
        EXPECT_EQ(a, Plan::fromJson(removed)) << pointer;
        EXPECT_NE(a, fullPlan()) << pointer;
        // Written back without the key, and never as a null.
        removed.erase("elsewhere");
        EXPECT_EQ(a.toJson(), removed) << pointer;
    }
}

TEST(FilmProductionState, UuidsReadInEitherCaseAndWriteUpper) {
    Json j = fullPlan().toJson();
    j["shots"][0]["outputClipID"] = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const Plan p = Plan::fromJson(j);
    EXPECT_EQ(p, fullPlan());
    EXPECT_EQ(p.toJson()["shots"][0]["outputClipID"], kClip);
}

TEST(FilmProductionState, SecondsMustBeFinite) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::function<void(Plan&)> change;
        const char* path;
    };
    const Case cases[] = {
        {[](Plan& p) { p.soundCues[0].at = std::nan(""); }, "soundCues[0].at"},
        {[=](Plan& p) { p.soundCues[1].duration = -inf; }, "soundCues[1].duration"},
        {[=](Plan& p) { p.soundCues[0].recoveryAt = inf; }, "soundCues[0].recoveryAt"},
        {[=](Plan& p) { p.shots[0].review->sourceTimes[1] = inf; }, "shots[0].review.sourceTimes[1]"},
        {[=](Plan& p) { p.shots[0].review->actionSamples[0].sourceTimes[0] = inf; },
         "shots[0].review.actionSamples[0].sourceTimes[0]"},
        {[=](Plan& p) { p.shots[0].review->next->timelineTimes[0] = std::nan(""); },
         "shots[0].review.next.timelineTimes[0]"},
    };
    for (const auto& c : cases) {
        Plan p = fullPlan();
        c.change(p);
        try {
            (void)p.toJson();
            ADD_FAILURE() << c.path << " was written";
        } catch (const EncodingError& e) {
            EXPECT_EQ(e.keyPath(), c.path);
        }
    }
    // A JSON value can hold an infinity (the project reader's 1e999, say); the plan refuses it.
    Json j = fullPlan().toJson();
    j["soundCues"][0]["at"] = inf;
    try {
        Plan::fromJson(j);
        ADD_FAILURE() << "1e999 was read";
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.keyPath(), "soundCues[0].at");
        EXPECT_EQ(e.reason(), "expected a finite number");
    }
}

TEST(FilmProductionState, EqualityAndHashing) {
    using Change = std::function<void(Plan&)>;
    // Changes that keep the plan equal, and hashed alike.
    const Change same[] = {
        [](Plan&) {},
        [](Plan& p) { p.soundCues[1].at = -0.0; p.soundCues[0].recoveryAt = 2.0; },
        [](Plan& p) { p.shots[0].review->sourceTimes[0] = 0.5; },
    };
    Plan zeroAt = fullPlan();
    zeroAt.soundCues[1].at = 0.0;
    for (const auto& c : same) {
        Plan a = zeroAt, b = zeroAt;
        c(b);
        EXPECT_EQ(a, b);
        EXPECT_EQ(std::hash<Plan>{}(a), std::hash<Plan>{}(b));
    }
    Plan::SoundCue negative = zeroAt.soundCues[1], positive = zeroAt.soundCues[1];
    negative.at = -0.0;
    EXPECT_EQ(negative, positive);
    EXPECT_EQ(std::hash<Plan::SoundCue>{}(negative), std::hash<Plan::SoundCue>{}(positive));

    // Changes that make it differ.
    const Change differ[] = {
        [](Plan& p) { std::swap(p.soundCues[0], p.soundCues[1]); },
        [](Plan& p) { std::swap(p.shots[0].anchors[0], p.shots[0].anchors[1]); },
        [](Plan& p) { p.shots[0].film.back() = ']'; },
        [](Plan& p) { p.shots[0].outputClipID.reset(); },
        [](Plan& p) { p.shots[0].review->previous.reset(); },
        [](Plan& p) { p.shots[0].anchors[0].sourceEdge = Plan::SourceEdge::firstUsed; },
        [](Plan& p) { p.shots[0].anchors[0].assetURL = "file:///tmp/a%20c.png"; },
        [](Plan& p) { p.soundCues[0].layer = Plan::Layer::music; },
        [](Plan& p) { p.soundCues[0].alignment->listenedNote.reset(); },
        [](Plan& p) { p.soundCues[0].shotIDs.pop_back(); },
        [](Plan& p) { p.revision += 1; },
        [](Plan& p) { p.story += " "; },
    };
    for (std::size_t i = 0; i < std::size(differ); ++i) {
        Plan b = fullPlan();
        differ[i](b);
        EXPECT_NE(fullPlan(), b) << "change " << i;
        EXPECT_NE(std::hash<Plan>{}(fullPlan()), std::hash<Plan>{}(b)) << "change " << i;
    }
}

TEST(FilmProductionState, EnumerationStringsAreExact) {
    struct Case {
        const char* raw;
        bool role, edge, layer;
    };
    const Case cases[] = {
        {"first", true, false, false},      {"last", true, false, false},       {"first_used", false, true, false},
        {"last_used", false, true, false},  {"firstUsed", false, false, false}, {"music", false, false, true},
        {"environment", false, false, true}, {"foley", false, false, true},     {"silence", false, false, true},
        {"Music", false, false, false},     {" foley", false, false, false},    {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavlen::roleFromRaw(c.raw).has_value(), c.role) << c.raw;
        EXPECT_EQ(tavlen::sourceEdgeFromRaw(c.raw).has_value(), c.edge) << c.raw;
        EXPECT_EQ(tavlen::layerFromRaw(c.raw).has_value(), c.layer) << c.raw;
        if (auto r = tavlen::roleFromRaw(c.raw)) {
            EXPECT_EQ(tavlen::rawValue(*r), c.raw);
        }
        if (auto e = tavlen::sourceEdgeFromRaw(c.raw)) {
            EXPECT_EQ(tavlen::rawValue(*e), c.raw);
        }
        if (auto l = tavlen::layerFromRaw(c.raw)) {
            EXPECT_EQ(tavlen::rawValue(*l), c.raw);
        }
    }
}

}  // namespace
