// jq, reading the same manifest file by the manifest rules written as its own filter, judges
// which items the reader keeps and the defaults it gives them.
#include "Tavlen/tools/audiolibrary/AudioLibraryManifest.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The rules, as jq reads them: the required keys, then the title, intensity, hit, credit line and
// tag defaults.
constexpr const char* kJudgeFilter = R"JQ(
.items
| map(select((.id|type)=="string" and (.id|length)>0
    and (.url|type)=="string" and (.url|test("^https://[a-z0-9.-]+(:[0-9]+)?(/[a-z0-9._~%/-]*)?$"; "i"))
    and (.duration|type)=="number" and .duration>0
    and (.license|type)=="object" and (.license.code|type)=="string" and (.license.code|length)>0))
| map({id,
    kind: (if .kind=="music" or .kind=="sfx" then .kind else "sfx" end),
    title: (if (.title|type)=="string" then .title else .id end),
    intensity: (if (.intensity|type)=="number" and (.intensity|floor)==.intensity
                then ([[.intensity,1]|max,5]|min) else 3 end),
    hit: (if (.hit|type)=="number" and .hit>=0 and .hit<=.duration then .hit else null end),
    credit: (if (.license.text|type)=="string" then .license.text
             else ((if (.license.by|type)=="string" then .license.by else "" end) + " \u2014 " + .license.code) end),
    tags: (if (.tags|type)=="array" and all(.tags[]; type=="object")
           then [.tags[] | select((.zh|type)=="string" and (.zh|length)>0 and (.en|type)=="string" and (.en|length)>0) | .en]
           else [] end)})
)JQ";

// Runs jq as a child process and returns all it prints. Error text from jq or the shell arrives in
// the same string, so a broken filter gives output that fails to parse as JSON and can be shown in
// the test message. If the pipe can't be opened the result is empty, which doesn't parse either.
std::string judgeOutput(const fs::path& filter, const fs::path& manifest) {
    std::string out;
    // The filter is read from a file with -f, so its own quotes never meet the shell. The single
    // quotes around the paths carry spaces in the temp folder's name, and the timeout ends a jq
    // that hangs.
    const std::string command = "timeout 120 jq -c -f '" + filter.string() + "' '" + manifest.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    // The buffer has no terminator, so exactly n bytes are appended. A count of zero means end of
    // output or a read error, and both end the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Each variant changes a valid item in one way the rules care about.
const std::vector<std::function<void(json&)>>& variants() {
    // The first variant changes nothing, so pairing it with another tests that other one alone.
    // The numbers lean on the base item of the test: with a duration of 7, a hit of 7 sits on the
    // inclusive bound and 7.5 lies just past it. Each variant erases or assigns, so applying one
    // twice equals applying it once.
    static const std::vector<std::function<void(json&)>> all = {
        [](json&) {},
        [](json& j) { j.erase("id"); },
        [](json& j) { j["id"] = ""; },
        [](json& j) { j["url"] = "http://cdn.example.com/a.m4a"; },
        [](json& j) { j["url"] = "/relative/a.m4a"; },
        [](json& j) { j["url"] = "https://cdn.example.com/a file.m4a"; },
        [](json& j) { j["url"] = "HTTPS://CDN.example.com:443/a%20b.m4a"; },
        [](json& j) { j["duration"] = 0; },
        [](json& j) { j["duration"] = -2; },
        [](json& j) { j["duration"] = "5"; },
        [](json& j) { j.erase("license"); },
        [](json& j) { j["license"] = {{"code", ""}}; },
        [](json& j) { j["license"] = {{"code", "CC0"}, {"text", "Public domain"}}; },
        [](json& j) { j["license"] = {{"code", "CC-BY"}}; },
        [](json& j) { j.erase("title"); },
        [](json& j) { j["title"] = ""; },
        [](json& j) { j["intensity"] = 0; },
        [](json& j) { j["intensity"] = 11; },
        [](json& j) { j["intensity"] = 2.5; },
        [](json& j) { j["intensity"] = "4"; },
        [](json& j) { j["hit"] = 7; },
        [](json& j) { j["hit"] = 7.5; },
        [](json& j) { j["hit"] = -0.5; },
        [](json& j) { j["tags"] = json::array({{{"zh", "钢琴"}, {"en", "Piano"}}, 3}); },
        [](json& j) { j["tags"] = json::array({{{"zh", "钢琴"}, {"en", ""}}, {{"zh", "欢快"}, {"en", "Happy"}}}); },
        [](json& j) { j["tags"] = "Piano"; },
        [](json& j) { j["kind"] = "music"; },
        [](json& j) { j["kind"] = "voice"; },
    };
    return all;
}

TEST(AudioLibraryManifestJudge, JqKeepsTheSameItemsWithTheSameDefaults) {
    ORVIK_REQUIRE_TOOL("jq");
    // The random suffix keeps test runs that share a temp directory out of each other's files.
    const fs::path folder = fs::temp_directory_path() / ("alib-judge-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    // Every variant alone and every pair of them, so that rules meet each other.
    json items = json::array();
    const auto& all = variants();
    for (std::size_t a = 0; a < all.size(); ++a) {
        for (std::size_t b = a; b < all.size(); ++b) {
            // The id names the two variants, so a mismatch reported below leads straight to its
            // pair. The item has no kind of its own and therefore shows the default.
            json item{{"id", "item-" + std::to_string(a) + "-" + std::to_string(b)},
                      {"url", "https://cdn.example.com/a.m4a"},
                      {"duration", 7},
                      {"title", "Title"},
                      {"license", {{"code", "CC0-1.0"}, {"by", "Ann"}}}};
            // The order matters when both variants touch one key, because the later one wins. The
            // http url followed by the upper-case HTTPS one leaves an item that is kept, although
            // the first change alone would drop it.
            all[a](item);
            all[b](item);
            items.push_back(std::move(item));
        }
    }
    // The manifest's kind has to be "sfx", because the filter hard-codes that as its fallback and
    // never looks at the top-level kind. The reader gets this same string, so both sides judge
    // identical bytes.
    const std::string bytes = json{{"manifest_version", 1}, {"kind", "sfx"}, {"items", items}}.dump();
    platform::AtomicFile::write(folder / "manifest.json", bytes);
    platform::AtomicFile::write(folder / "rules.jq", kJudgeFilter);

    // With exceptions switched off, unreadable output becomes a discarded value that is not an
    // array, and the next check fails with the raw text. The message there runs jq a second time,
    // but only on failure.
    const json judged = json::parse(judgeOutput(folder / "rules.jq", folder / "manifest.json"), nullptr, false);
    ASSERT_TRUE(judged.is_array()) << judgeOutput(folder / "rules.jq", folder / "manifest.json");

    json ours = json::array();
    for (const AudioLibraryItem& item : AudioLibraryManifest::parse(bytes).items) {
        json tags = json::array();
        // Only the English name is collected, since that is all the filter emits for a tag.
        for (const AudioLibraryTag& tag : item.tags) tags.push_back(tag.en);
        ours.push_back({{"id", item.id},
                        {"kind", AudioLibraryItem::rawValue(item.kind)},
                        {"title", item.title},
                        {"intensity", item.intensity},
                        {"hit", item.hit ? json(*item.hit) : json(nullptr)},
                        {"credit", item.license.text},
                        {"tags", tags}});
    }
    // The two bounds stop the comparison from passing on trivial agreement, such as both sides
    // keeping nothing or everything. The 28 variants make 28 * 29 / 2 = 406 items, of which the
    // filter's rules keep 178.
    EXPECT_GT(ours.size(), 50u);
    EXPECT_LT(ours.size(), items.size());
    // Both sides keep the manifest's order, so items are compared by index. Unequal sizes must
    // stop the test here, before an index runs past the shorter list.
    ASSERT_EQ(ours.size(), judged.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // jq writes integral numbers without a fraction: compare numbers as numbers.
        EXPECT_EQ(ours[i]["id"], judged[i]["id"]);
        EXPECT_EQ(ours[i]["kind"], judged[i]["kind"]) << ours[i]["id"];
        EXPECT_EQ(ours[i]["title"], judged[i]["title"]) << ours[i]["id"];
        EXPECT_EQ(ours[i]["intensity"].get<double>(), judged[i]["intensity"].get<double>()) << ours[i]["id"];
        // Whether a hit exists is compared first, because reading a null as a double throws.
        EXPECT_EQ(ours[i]["hit"].is_null(), judged[i]["hit"].is_null()) << ours[i]["id"];
        if (!ours[i]["hit"].is_null()) {
            EXPECT_EQ(ours[i]["hit"].get<double>(), judged[i]["hit"].get<double>());
        }
        EXPECT_EQ(ours[i]["credit"], judged[i]["credit"]) << ours[i]["id"];
        EXPECT_EQ(ours[i]["tags"], judged[i]["tags"]) << ours[i]["id"];
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tavlen
