// The manifest, item, tag and licence rules of the audio library's reader.
#include "Tavlen/tools/audiolibrary/AudioLibraryManifest.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <cstdlib>
#include <string>

namespace tavlen {
namespace {

using Kind = AudioLibraryItem::Kind;
using ParseError = AudioLibraryManifest::ParseError;
using nlohmann::json;

// Carries the required keys and a licence holder but no optional item key, so each default shows
// through. The duration of 12.5 is also the upper bound that the hit cases further down rely on.
json validItem(const std::string& id = "a") {
    return json{{"id", id},
                {"url", "https://cdn.example.com/a.m4a"},
                {"duration", 12.5},
                {"license", {{"code", "CC0-1.0"}, {"by", "Someone"}}}};
}

// Turns the reader's exception into a value, so a table can list accepted and refused input side
// by side. Nothing is returned when the parse succeeds. An exception of another type is not caught
// and fails the test that called.
std::optional<ParseError> errorOf(const std::string& bytes) {
    try {
        AudioLibraryManifest::parse(bytes);
    } catch (const ParseError& e) {
        return e;
    }
    return std::nullopt;
}

TEST(AudioLibraryManifestRead, WholeManifestsAreRefusedWithTheRightError) {
    // Text that isn't JSON and a list without usable items share this one message, so the cases
    // must also be told apart by their error case.
    const std::string damaged = "The audio library list is damaged.";
    const std::string items = R"("items":[])";
    struct Case {
        const char* name;
        std::string bytes;
        // An empty error means the manifest has to be accepted. The found version is compared only
        // for unsupportedVersion and stays 0 in the other rows.
        std::optional<ParseError::Case> error;
        std::int64_t found = 0;
    };
    // The version is judged before the items: version 2 without items, or with items set to 5,
    // reports the version. 2.0 counts as 2, while text and 1.5 count as no version and pass.
    // 9007199254740993 is 2^53 + 1, which a double can't hold, so a detour through double would
    // report a number ending in 992. A single entry that isn't an object refuses the whole list.
    const Case cases[] = {
        {"not JSON", "{items: nope", ParseError::Case::notJSON},
        {"empty bytes", "", ParseError::Case::notJSON},
        {"top-level array", "[]", ParseError::Case::notJSON},
        {"top-level string", R"("items")", ParseError::Case::notJSON},
        {"version 2", R"({"manifest_version":2,)" + items + "}", ParseError::Case::unsupportedVersion, 2},
        {"version 2 written 2.0", R"({"manifest_version":2.0,)" + items + "}", ParseError::Case::unsupportedVersion, 2},
        {"version 2 without items", R"({"manifest_version":2})", ParseError::Case::unsupportedVersion, 2},
        {"huge version", R"({"manifest_version":9007199254740993,"items":5})", ParseError::Case::unsupportedVersion,
         9007199254740993},
        {"version 1", R"({"manifest_version":1,)" + items + "}", std::nullopt},
        {"version 0", R"({"manifest_version":0,)" + items + "}", std::nullopt},
        {"version missing", "{" + items + "}", std::nullopt},
        {"version as text", R"({"manifest_version":"2",)" + items + "}", std::nullopt},
        {"version not integral", R"({"manifest_version":1.5,)" + items + "}", std::nullopt},
        {"negative version", R"({"manifest_version":-3,)" + items + "}", std::nullopt},
        {"items missing", R"({"manifest_version":1})", ParseError::Case::missingItems},
        {"items an object", R"({"items":{}})", ParseError::Case::missingItems},
        {"items holding a number", R"({"items":[{"id":"x"},3]})", ParseError::Case::missingItems},
        {"items holding null", R"({"items":[null]})", ParseError::Case::missingItems},
        {"nesting too deep", "{\"items\":[{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}]}",
         ParseError::Case::notJSON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = errorOf(c.bytes);
        // This must hold before the expected error is dereferenced below. Once both sides agree,
        // an accepted manifest has nothing more to compare.
        ASSERT_EQ(error.has_value(), c.error.has_value());
        if (!error) continue;
        EXPECT_EQ(error->which(), *c.error);
        if (*c.error == ParseError::Case::unsupportedVersion) {
            // Equality covers both numbers, the version found and the highest one supported, which
            // is 1 here.
            EXPECT_EQ(*error, ParseError::unsupportedVersion(c.found, 1));
            EXPECT_EQ(std::string(error->what()),
                      "This audio library needs a newer version of the app (list format v" + std::to_string(c.found) +
                          ", this app reads up to v1).");
        } else {
            EXPECT_EQ(std::string(error->what()), damaged);
        }
    }
}

TEST(AudioLibraryManifestRead, ABodyOverTheSizeCapIsDamaged) {
    // The body is well-formed JSON with an empty item list, so only its length can get it refused.
    // The padding alone fills the cap, and the 21 bytes around it push the body over.
    std::string body = R"({"items":[],"pad":")";
    body.append(AudioLibraryManifest::maxBytes, 'x');
    body += "\"}";
    const auto error = errorOf(body);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->which(), ParseError::Case::notJSON);
}

TEST(AudioLibraryManifestRead, ParseErrorsCompareByCaseAndVersions) {
    EXPECT_EQ(ParseError::unsupportedVersion(2, 1), ParseError::unsupportedVersion(2, 1));
    EXPECT_FALSE(ParseError::unsupportedVersion(2, 1) == ParseError::unsupportedVersion(3, 1));
    EXPECT_FALSE(ParseError::notJSON() == ParseError::missingItems());
    // The two errors are unequal although their texts match, so code that needs the cause has to
    // ask for the case and not compare messages.
    EXPECT_EQ(std::string(ParseError::notJSON().what()), ParseError::missingItems().what());
}

TEST(AudioLibraryManifestRead, TopLevelFieldsAndItemOrder) {
    // One invalid item stands between valid ones, and the id "b" appears twice. This shows that
    // skipping leaves the order of the rest alone and that ids are not made unique.
    json items = json::array({validItem("b"), json{{"id", ""}}, validItem("a"), validItem("b")});
    struct Case {
        const char* name;
        json top;
        Kind kind;
        std::int64_t version;
    };
    // The kind is matched exactly, so "SFX" and a number both fall back to music, as a missing
    // kind does. A missing version reads as 0, and an unknown top-level key is ignored.
    const Case cases[] = {
        {"no kind", json{{"manifest_version", 1}}, Kind::music, 1},
        {"sfx", json{{"kind", "sfx"}}, Kind::sfx, 0},
        {"SFX is not sfx", json{{"kind", "SFX"}}, Kind::music, 0},
        {"kind as number", json{{"kind", 1}}, Kind::music, 0},
        {"music", json{{"kind", "music"}, {"extra", {1, 2}}}, Kind::music, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json top = c.top;
        top["items"] = items;
        const AudioLibraryManifest m = AudioLibraryManifest::parse(top.dump());
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.version, c.version);
        ASSERT_EQ(m.items.size(), 3u);  // the item with an empty id is skipped; duplicates stay
        EXPECT_EQ(m.items[0].id, "b");
        EXPECT_EQ(m.items[1].id, "a");
        EXPECT_EQ(m.items[2].id, "b");
        // None of the kept items names a kind, so each one has to take over the manifest's.
        for (const AudioLibraryItem& item : m.items) EXPECT_EQ(item.kind, c.kind);
    }
    EXPECT_TRUE(AudioLibraryManifest::parse(R"({"items":[]})").items.empty());
    // An object that breaks the item rules is only skipped, and the list still loads, empty in
    // this case. That differs from an entry that is no object at all, which refuses the whole
    // list.
    EXPECT_TRUE(AudioLibraryManifest::parse(R"({"items":[{"id":"x"}]})").items.empty());
}

TEST(AudioLibraryManifestRead, GenerationTimeTakesInternetDatesOnly) {
    using namespace std::chrono;
    // Builds the expected moment in UTC. The cast brings the sum to the system clock's own
    // resolution, the type that the optional in the table holds.
    const auto at = [](int y, unsigned mo, unsigned d, int h, int mi, int s) {
        return time_point_cast<system_clock::duration>(sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) +
                                                       seconds(s));
    };
    struct Case {
        const char* text;
        std::optional<system_clock::time_point> when;
    };
    // The offset is subtracted to reach UTC: 12:30:05+02:00 becomes 10:30:05, and 00:30:05-01:30
    // becomes 02:00:05. Fractions of a second, a missing offset, a space for the T and an offset
    // without its colon are all refused. So are dates that don't exist, such as 29 February in
    // 2025, which is no leap year.
    const Case cases[] = {
        {"2025-03-01T12:30:05Z", at(2025, 3, 1, 12, 30, 5)},
        {"2025-03-01T12:30:05+02:00", at(2025, 3, 1, 10, 30, 5)},
        {"2025-03-01T00:30:05-01:30", at(2025, 3, 1, 2, 0, 5)},
        {"2024-02-29T00:00:00Z", at(2024, 2, 29, 0, 0, 0)},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2025-03-01T12:30:05.250Z", std::nullopt},
        {"2025-03-01T12:30:05", std::nullopt},
        {"2025-03-01 12:30:05Z", std::nullopt},
        {"2025-03-01", std::nullopt},
        {"2025-13-01T12:30:05Z", std::nullopt},
        {"2025-03-01T24:00:00Z", std::nullopt},
        {"2025-03-01T12:30:05+0200", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        json top{{"items", json::array()}, {"generated_at", c.text}};
        // An unreadable time leaves the field empty and does not refuse the manifest. If the parse
        // threw instead, the test would fail here.
        EXPECT_EQ(AudioLibraryManifest::parse(top.dump()).generatedAt, c.when);
    }
    EXPECT_FALSE(AudioLibraryManifest::parse(R"({"items":[],"generated_at":20250301})").generatedAt);
}

// One item read with `change` applied to a valid one; nothing when it is skipped.
std::optional<AudioLibraryItem> itemWith(const std::function<void(json&)>& change, Kind defaultKind = Kind::music) {
    json item = validItem();
    change(item);
    // This goes straight to the item reader, so the manifest's own checks and the step through
    // JSON text play no part in these tests.
    return AudioLibraryItem::parse(item, defaultKind);
}

TEST(AudioLibraryItemRead, RequiredKeysSkipTheItem) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        bool kept;
    };
    // Each row changes a single key of a valid item, so a skipped item points to one rule. The url
    // has to be absolute https with a host and without credentials, while the case of the scheme,
    // a port, a query and a fragment don't matter. The escape in "a%2.m4a" is broken because a
    // percent sign needs two hex digits. The duration may be an integer but must be above zero.
    const Case cases[] = {
        {"valid", [](json&) {}, true},
        {"no id", [](json& j) { j.erase("id"); }, false},
        {"empty id", [](json& j) { j["id"] = ""; }, false},
        {"numeric id", [](json& j) { j["id"] = 7; }, false},
        {"id over the bound", [](json& j) { j["id"] = std::string(kAudioLibraryMaxIdBytes + 1, 'i'); }, false},
        {"no url", [](json& j) { j.erase("url"); }, false},
        {"url with a space", [](json& j) { j["url"] = "https://cdn.example.com/a b.m4a"; }, false},
        {"relative url", [](json& j) { j["url"] = "/Audio/a.m4a"; }, false},
        {"url without host", [](json& j) { j["url"] = "https:///a.m4a"; }, false},
        {"plain http url", [](json& j) { j["url"] = "http://cdn.example.com/a.m4a"; }, false},
        {"file url", [](json& j) { j["url"] = "file:///etc/passwd"; }, false},
        {"url with a password", [](json& j) { j["url"] = "https://u:p@cdn.example.com/a.m4a"; }, false},
        {"url with a broken escape", [](json& j) { j["url"] = "https://cdn.example.com/a%2.m4a"; }, false},
        {"upper-case scheme, port and query", [](json& j) { j["url"] = "HTTPS://cdn.example.com:8443/a%20b.m4a?x=1#t"; },
         true},
        {"zero duration", [](json& j) { j["duration"] = 0; }, false},
        {"negative duration", [](json& j) { j["duration"] = -1.5; }, false},
        {"duration as text", [](json& j) { j["duration"] = "12"; }, false},
        {"integer duration", [](json& j) { j["duration"] = 3; }, true},
        {"no license", [](json& j) { j.erase("license"); }, false},
        {"license a string", [](json& j) { j["license"] = "CC0"; }, false},
        {"license without code", [](json& j) { j["license"] = {{"by", "x"}}; }, false},
        {"license with empty code", [](json& j) { j["license"] = {{"code", ""}}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itemWith(c.change).has_value(), c.kept);
    }
    // A value that is not an object gives an empty result and no exception when it is passed to
    // the item reader directly.
    EXPECT_FALSE(AudioLibraryItem::parse(json::array(), Kind::music));
}

TEST(AudioLibraryItemRead, ANumberBeyondTheDoubleRangeDamagesTheList) {
    // The JSON reader refuses such a literal, so no infinite duration, loudness or hit can form.
    const auto error = errorOf(R"({"items":[{"id":"a","url":"https://h/a","duration":1e400,"license":{"code":"X"}}]})");
    ASSERT_TRUE(error);
    // The whole list is refused here, not just the item that holds the number, because the failure
    // comes while the text is parsed and before items are looked at.
    EXPECT_EQ(error->which(), ParseError::Case::notJSON);
}

TEST(AudioLibraryItemRead, OptionalKeysTakeTheirDefaults) {
    const auto plain = itemWith([](json&) {});
    ASSERT_TRUE(plain);
    // A missing title takes the item's id, which is "a" in the valid item.
    EXPECT_EQ(plain->title, "a");
    EXPECT_EQ(plain->artist, "");
    EXPECT_EQ(plain->album, "");
    EXPECT_EQ(plain->size, 0);
    EXPECT_FALSE(plain->cover);
    EXPECT_FALSE(plain->loudness);
    EXPECT_FALSE(plain->peakLimited);
    EXPECT_FALSE(plain->hasVocals);
    EXPECT_EQ(plain->intensity, 3);
    EXPECT_TRUE(plain->tags.empty());
    EXPECT_FALSE(plain->titleZh);
    EXPECT_FALSE(plain->hit);
    EXPECT_FALSE(plain->sha256);
    // Without a digest in the list, the cache item made from this one has none either.
    EXPECT_FALSE(AudioLibraryCacheItem::of(*plain).sha256);
    EXPECT_EQ(plain->url, "https://cdn.example.com/a.m4a");
    EXPECT_DOUBLE_EQ(plain->duration, 12.5);

    const auto full = itemWith([](json& j) {
        // The update replaces or adds top-level keys and leaves the required ones of the valid
        // item in place. The size of 123456789012 doesn't fit in 32 bits, so it shows that large
        // files keep their exact size. The unknown key must not cost the item its place.
        j.update(json{{"kind", "sfx"}, {"title", ""}, {"artist", "Ar"}, {"album", "Al"}, {"size", 123456789012},
                      {"cover", "https://cdn.example.com/c.jpg"}, {"loudness", -14}, {"peak_limited", true},
                      {"has_vocals", true}, {"title_zh", "标题"}, {"hit", 2.5}, {"sha256", std::string(64, 'A')},
                      {"unknown", {{"x", 1}}}});
    });
    ASSERT_TRUE(full);
    EXPECT_EQ(full->kind, Kind::sfx);
    EXPECT_EQ(full->title, "");  // a present empty title stays empty
    EXPECT_EQ(full->artist, "Ar");
    EXPECT_EQ(full->album, "Al");
    EXPECT_EQ(full->size, 123456789012);
    EXPECT_EQ(full->cover, "https://cdn.example.com/c.jpg");
    // The list gives the integer -14, and the reader has to accept it as a floating-point
    // loudness.
    EXPECT_EQ(full->loudness, -14.0);
    EXPECT_TRUE(full->peakLimited);
    EXPECT_TRUE(full->hasVocals);
    EXPECT_EQ(full->titleZh, "标题");
    EXPECT_EQ(full->hit, 2.5);
    // The download is checked by the list's digest.
    EXPECT_EQ(AudioLibraryCacheItem::of(*full).sha256, std::string(64, 'A'));
}

TEST(AudioLibraryItemRead, WrongTypesCountAsMissing) {
    const auto item = itemWith([](json& j) {
        // Every key here is optional, so a wrong type costs only the value and never the item.
        // There is no conversion between types: "9" is no size, 1 is not true and "-14" is no
        // loudness. Contrast this with the required keys, where a wrong type skips the item.
        j.update(json{{"title", 5}, {"artist", true}, {"size", "9"}, {"cover", "not a url"}, {"loudness", "-14"},
                      {"peak_limited", 1}, {"has_vocals", "yes"}, {"title_zh", 3}, {"kind", 2}});
    }, Kind::sfx);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "a");
    EXPECT_EQ(item->artist, "");
    EXPECT_EQ(item->size, 0);
    EXPECT_FALSE(item->cover);
    EXPECT_FALSE(item->loudness);
    EXPECT_FALSE(item->peakLimited);
    EXPECT_FALSE(item->hasVocals);
    EXPECT_FALSE(item->titleZh);
    // The numeric kind falls back to the default handed in. That default is sfx here because music
    // is what the helper would pass by itself, and a reader that ignored its argument could then
    // go unnoticed.
    EXPECT_EQ(item->kind, Kind::sfx);
    // A cover is downloaded like the file: plain http is no cover.
    EXPECT_FALSE(itemWith([](json& j) { j["cover"] = "http://cdn.example.com/c.jpg"; })->cover);
}

TEST(AudioLibraryItemRead, KindFallsBackToTheManifests) {
    struct Case {
        json kind;
        Kind defaultKind, expected;
    };
    // A null in the first column means that the key is left out, not that a JSON null is written.
    // Matching is exact, so "Music" takes the default sfx, and the unknown "voice" takes the
    // default without dropping the item.
    const Case cases[] = {
        {nullptr, Kind::sfx, Kind::sfx},      {"music", Kind::sfx, Kind::music}, {"sfx", Kind::music, Kind::sfx},
        {"Music", Kind::sfx, Kind::sfx},      {"voice", Kind::music, Kind::music},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.dump());
        const auto item = itemWith([&](json& j) {
            if (!c.kind.is_null()) j["kind"] = c.kind;
        }, c.defaultKind);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->kind, c.expected);
    }
    EXPECT_EQ(AudioLibraryItem::rawValue(Kind::music), "music");
    EXPECT_EQ(AudioLibraryItem::rawValue(Kind::sfx), "sfx");
    EXPECT_EQ(AudioLibraryItem::fromRaw("sfx"), Kind::sfx);
    // An unknown name gives an empty result, so the choice of a fallback is left to the caller.
    EXPECT_FALSE(AudioLibraryItem::fromRaw("effects"));
}

TEST(AudioLibraryItemRead, IntensityIsClampedAndHitKeptWithinTheDuration) {
    struct IntensityCase {
        json value;
        std::int64_t expected;
    };
    // Whole numbers are clamped to the range 1 to 5, so -4 becomes 1 and 9 becomes 5. Anything
    // that isn't a whole number gives the default 3, which covers 2.5, "4", true and a missing
    // key. 2.0 counts as the whole number 2.
    const IntensityCase intensities[] = {{0, 1}, {-4, 1}, {1, 1}, {4, 4}, {5, 5}, {6, 5}, {9, 5}, {nullptr, 3},
                                         {"4", 3}, {2.5, 3}, {2.0, 2}, {true, 3}};
    for (const IntensityCase& c : intensities) {
        SCOPED_TRACE(c.value.dump());
        const auto item = itemWith([&](json& j) {
            if (!c.value.is_null()) j["intensity"] = c.value;
        });
        EXPECT_EQ(item->intensity, c.expected);
    }
    struct HitCase {
        json value;
        std::optional<double> expected;
    };
    // A hit is never clamped. Outside 0 to the duration it is dropped, because a moved hit would
    // mark the wrong moment in the sound. Both ends belong to the range: with a duration of 12.5,
    // a hit of 12.5 stays and 12.6 goes.
    const HitCase hits[] = {{0, 0.0}, {12.5, 12.5}, {3.25, 3.25}, {-0.01, std::nullopt}, {12.6, std::nullopt},
                            {"3", std::nullopt}};
    for (const HitCase& c : hits) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(itemWith([&](json& j) { j["hit"] = c.value; })->hit, c.expected);
    }
}

TEST(AudioLibraryTagRead, TagsAreDroppedOneByOneOrAllForANonObject) {
    struct Case {
        const char* name;
        json tags;
        std::vector<AudioLibraryTag> expected;
    };
    // There are two levels of strictness. An object with a missing or empty name loses only
    // itself, so its neighbour survives. One entry that isn't an object, or a value that isn't an
    // array, empties the whole tag list. The group is optional, and a missing one or one of the
    // wrong type becomes an empty string.
    const Case cases[] = {
        {"two good", json::array({{{"zh", "欢快"}, {"en", "Happy"}, {"group", "mood"}}, {{"zh", "钢琴"}, {"en", "Piano"}}}),
         {{"欢快", "Happy", "mood"}, {"钢琴", "Piano", ""}}},
        {"empty en dropped", json::array({{{"zh", "欢快"}, {"en", ""}}, {{"zh", "钢琴"}, {"en", "Piano"}}}),
         {{"钢琴", "Piano", ""}}},
        {"missing zh dropped", json::array({{{"en", "Happy"}}, {{"zh", "钢琴"}, {"en", "Piano"}, {"group", 3}}}),
         {{"钢琴", "Piano", ""}}},
        {"one non-object", json::array({{{"zh", "钢琴"}, {"en", "Piano"}}, "Piano"}), {}},
        {"not an array", json{{"zh", "钢琴"}, {"en", "Piano"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The item is dereferenced without a check, which holds because bad tags never cause an
        // item to be skipped.
        EXPECT_EQ(itemWith([&](json& j) { j["tags"] = c.tags; })->tags, c.expected);
    }
}

TEST(AudioLibraryLicenseRead, CreditLineAndSource) {
    struct Case {
        const char* name;
        json license;
        std::optional<AudioLibraryLicense> expected;
    };
    const Case cases[] = {
        {"full", {{"code", "CC-BY-4.0"}, {"by", "Ann"}, {"src", "https://example.org/w"}, {"text", "Music by Ann"}},
         AudioLibraryLicense{"CC-BY-4.0", "Ann", "https://example.org/w", "Music by Ann"}},
        {"no text", {{"code", "CC-BY-4.0"}, {"by", "Ann"}},
         AudioLibraryLicense{"CC-BY-4.0", "Ann", std::nullopt, "Ann \u2014 CC-BY-4.0"}},
        {"no text, no by", {{"code", "OWNED"}}, AudioLibraryLicense{"OWNED", "", std::nullopt, " \u2014 OWNED"}},
        {"empty text stays", {{"code", "OWNED"}, {"text", ""}}, AudioLibraryLicense{"OWNED", "", std::nullopt, ""}},
        {"http source is a link", {{"code", "CC0"}, {"src", "http://example.org/w"}},
         AudioLibraryLicense{"CC0", "", "http://example.org/w", " \u2014 CC0"}},
        {"source no URL", {{"code", "CC0"}, {"src", "javascript:alert(1)"}},
         AudioLibraryLicense{"CC0", "", std::nullopt, " \u2014 CC0"}},
        {"code a number", {{"code", 0}}, std::nullopt},
        {"empty code", {{"code", ""}, {"by", "Ann"}}, std::nullopt},
        {"not an object", json::array({"CC0"}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AudioLibraryLicense::parse(&c.license), c.expected);
    }
    // The reader takes a pointer, and a null one gives no licence, just like a value of the wrong
    // type.
    EXPECT_FALSE(AudioLibraryLicense::parse(nullptr));
}

TEST(AudioLibraryManifestRead, NumbersAndMessagesIgnoreTheProcessLocale) {
    // Qt sets the process locale from the environment; a German one writes "12,5".
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The call returns null and changes nothing when the locale is not installed. The checks then
    // still run, but under the locale already set, and the last line of the test decides whether
    // that is enough.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    json top{{"items", json::array({validItem()})}};
    top["items"][0]["loudness"] = -14.25;
    top["items"][0]["hit"] = 1.5;
    const AudioLibraryManifest m = AudioLibraryManifest::parse(top.dump());
    // Five digits are needed here, since German grouping could turn 12000 into "12.000" in the
    // message.
    const auto error = errorOf(R"({"manifest_version":12000})");
    // The locale is restored before the first ASSERT. A failed ASSERT returns from the test at
    // once and would otherwise leave the German locale set for the tests that follow in this
    // process.
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_EQ(m.items.size(), 1u);
    EXPECT_DOUBLE_EQ(m.items[0].duration, 12.5);
    EXPECT_EQ(m.items[0].loudness, -14.25);
    EXPECT_EQ(m.items[0].hit, 1.5);
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()),
              "This audio library needs a newer version of the app (list format v12000, this app reads up to v1).");
    // A missing locale fails the test only where the CI variable is set. On other machines it
    // passes without having tried the German format.
    if (!german && std::getenv("CI")) FAIL() << "the de_DE.UTF-8 locale is not installed (locales-all)";
}

TEST(AudioLibraryItemRead, EqualItemsHashAlike) {
    const auto a = itemWith([](json& j) { j["tags"] = json::array({{{"zh", "钢琴"}, {"en", "Piano"}}}); });
    auto b = a;
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(std::hash<AudioLibraryItem>{}(*a), std::hash<AudioLibraryItem>{}(*b));
    // Changing the group of one nested tag is the smallest difference tried here. It shows that
    // equality and the hash both reach into the tags and take in the group, not just the names.
    b->tags[0].group = "instrument";
    EXPECT_NE(*a, *b);
    // Unequal items may share a hash in general, so this checks one fixed pair and promises
    // nothing about others. If the hash function changes and this line fails, look for a field
    // left out before suspecting a collision.
    EXPECT_NE(std::hash<AudioLibraryItem>{}(*a), std::hash<AudioLibraryItem>{}(*b));
}

}  // namespace
}  // namespace tavlen
