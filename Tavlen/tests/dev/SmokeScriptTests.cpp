// The smoke script as the driver reads it: whole-script decoding (a bad step fails everything),
// the point rule, the modifier words, the default record names and the report's members.
#include "Tavlen/dev/smoke/SmokeReport.h"
#include "Tavlen/dev/smoke/SmokeStep.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace tavlen;

namespace {

// Returns the description of the script error, or an empty text when the script decodes. An empty
// text contains none of the words the callers search for, so a script that is wrongly accepted
// fails their check. Other exception types are not caught and fail the test by themselves.
std::string failureOf(const std::string& script) {
    try {
        SmokeStep::decodeScript(script);
    } catch (const SmokeScriptError& e) {
        return e.description();
    }
    return "";
}

}  // namespace

TEST(SmokeScript, DecodesEveryFieldWithItsType) {
    // The steps are checked by index below, so the order of these lines is part of the test; a new
    // step belongs at the end, with the count raised.
    const auto steps = SmokeStep::decodeScript(R"([
        {"action": "wait"},
        {"action": "wait", "seconds": null, "comment": "ignored"},
        {"action": "click", "at": [10, 20.5], "count": 2, "flags": ["cmd", "shift"], "project": "p2"},
        {"action": "key", "code": 65535, "chars": "z"},
        {"action": "open", "path": "/tmp/demo.orvik"},
        {"action": "menu", "path": ["File", "Open Recent"]},
        {"action": "toggles", "magnet": true, "snapping": false},
        {"action": "drag", "from": [1, 2], "to": [3, 4], "steps": 3.0, "hold": 0.25},
        {"action": "zoom", "at": [0, 0], "factor": 2, "vertical": true},
        {"action": "snapshot", "name": "main", "target": "sheet"},
        {"action": "settle", "quiet": 0.5, "timeout": 10}
    ])");
    ASSERT_EQ(steps.size(), 11u);
    // A bare "wait" equals a default-built step, so wait is the default action and the other
    // fields start out unset.
    EXPECT_EQ(steps[0], SmokeStep{});
    EXPECT_EQ(steps[1], SmokeStep{}) << "null reads as absent, unknown keys are ignored";
    EXPECT_EQ(steps[2].action, SmokeStep::Action::click);
    // Whole numbers and fractions may be mixed in a position: 10 is written without a fraction and
    // still reads as a double.
    EXPECT_EQ(steps[2].at, (std::vector<double>{10, 20.5}));
    EXPECT_EQ(steps[2].count, 2);
    EXPECT_EQ(steps[2].project, "p2");
    // 65535 is the largest value of an unsigned 16-bit number and is accepted; the table of bad
    // steps refuses 70000 and -1.
    EXPECT_EQ(steps[3].code, 65535);
    EXPECT_EQ(steps[3].chars, "z");
    // The same "path" key has two shapes: a text gives file(), a list gives titles(). The ASSERT
    // lines come first because the next line dereferences the result.
    ASSERT_TRUE(steps[4].path);
    ASSERT_TRUE(steps[4].path->file());
    EXPECT_EQ(*steps[4].path->file(), "/tmp/demo.orvik");
    ASSERT_TRUE(steps[5].path && steps[5].path->titles());
    EXPECT_EQ(*steps[5].path->titles(), (std::vector<std::string>{"File", "Open Recent"}));
    EXPECT_EQ(steps[6].magnet, true);
    EXPECT_EQ(steps[6].snapping, false);
    // The script names magnet and snapping but not linkage. A toggle that is left out has to stay
    // unset, or a step would switch things it never mentioned.
    EXPECT_FALSE(steps[6].linkage);
    EXPECT_EQ(steps[7].steps, 3) << "a whole number written with a fraction of zero";
    EXPECT_EQ(steps[7].hold, 0.25);
    EXPECT_EQ(steps[8].vertical, true);
    EXPECT_EQ(steps[9].target, "sheet");
    EXPECT_EQ(steps[10].quiet, 0.5);
    EXPECT_TRUE(SmokeStep::decodeScript("[]").empty());
}

// A list is as long as the script writes it: repeated flag words are harmless, a menu path goes as
// deep as it is written, and a position of many numbers is the step's own point error.
TEST(SmokeScript, ListsAreTakenAtTheirLength) {
    // Each value is created as an empty array explicitly, because a default json value is null.
    // The loop then writes "shift" at even and "cmd" at odd positions, fifty of each.
    nlohmann::json flags = nlohmann::json::array(), titles = nlohmann::json::array(), at = nlohmann::json::array();
    for (int i = 0; i < 100; ++i) {
        flags.push_back(i % 2 ? "cmd" : "shift");
        titles.push_back("Menu " + std::to_string(i));
        at.push_back(i);
    }
    // A braced list of pairs that each start with a text becomes a JSON object, which is how each
    // step is built here. The outer list is made with json::array, and dump() turns it into text
    // so that the script goes through the same decoder as a file's content.
    const auto steps = SmokeStep::decodeScript(nlohmann::json::array({{{"action", "key"}, {"flags", flags}},
                                                                      {{"action", "menu"}, {"path", titles}},
                                                                      {{"action", "click"}, {"at", at}}})
                                                   .dump());
    ASSERT_EQ(steps.size(), 3u);
    // The words are collected into four on/off values, so fifty repeats of a word give the same
    // result as one.
    const SmokeModifiers held = SmokeStep::modifierFlags(steps[0].flags);
    EXPECT_TRUE(held.command && held.shift && !held.option && !held.control);
    ASSERT_TRUE(steps[1].path && steps[1].path->titles());
    EXPECT_EQ(steps[1].path->titles()->size(), 100u);
    // Decoding keeps all hundred numbers. The rule of exactly two is applied by point(), which is
    // given the field's name for its message, so the error belongs to the step that uses the
    // position.
    EXPECT_EQ(steps[2].at->size(), 100u);
    EXPECT_THROW(SmokeStep::point(steps[2].at, "click.at"), SmokeScriptError);
}

TEST(SmokeScript, EveryActionNameRoundTripsAndNoOther) {
    // Walks the enum by number, which relies on its values running from 0 to kActionCount - 1
    // without gaps. A new action needs its name in both directions and a higher count, or it is
    // not covered here.
    for (int i = 0; i < SmokeStep::kActionCount; ++i) {
        const auto action = static_cast<SmokeStep::Action>(i);
        EXPECT_EQ(SmokeStep::fromRaw(SmokeStep::rawValue(action)), action) << i;
    }
    // Names have to match exactly: another case, a trailing space or an empty text finds no
    // action.
    for (const char* other : {"Wait", "sleep", "", "quit ", "perfreset"}) EXPECT_FALSE(SmokeStep::fromRaw(other)) << other;
}

TEST(SmokeScript, ABadStepFailsTheWholeScript) {
    struct Case {
        const char* script;
        const char* mentions;  // part of the description
    };
    // Each row gives a script and a piece of text that the error has to contain, usually the field
    // or the offending value, so that a script's writer can find the mistake. Steps are counted
    // from one in the messages: in the row with a bare 5, the bad entry has index 1 and is
    // reported as step 2.
    const std::vector<Case> cases = {
        {R"({"action": "wait"})", "数组"},
        {R"("wait")", "数组"},
        {R"([{"action": "wait"}, {"action": "sleep"}])", "sleep"},
        {R"([{"action": "Wait"}])", "Wait"},
        {R"([{"seconds": 1}])", "action"},
        {R"([{"action": null}])", "action"},
        {R"([{"action": "key", "code": 70000}])", "70000"},
        {R"([{"action": "key", "code": -1}])", "code"},
        {R"([{"action": "key", "code": 1.5}])", "code"},
        {R"([{"action": "click", "count": "2"}])", "count"},
        {R"([{"action": "click", "flags": 3}])", "flags"},
        {R"([{"action": "click", "flags": ["cmd", 3]}])", "flags"},
        {R"([{"action": "click", "at": "1,2"}])", "at"},
        {R"([{"action": "toggles", "magnet": 1}])", "magnet"},
        {R"([{"action": "menu", "path": 7}])", "path"},
        {R"([{"action": "menu", "path": ["File", 2]}])", "path"},
        {R"([{"action": "wait"}, 5])", "第 2 步"},
        {"[{\"action\": \"wait\"", "JSON"},
    };
    for (const Case& c : cases) {
        const std::string failure = failureOf(c.script);
        EXPECT_NE(failure.find(c.mentions), std::string::npos) << c.script << " → " << failure;
    }
    // Nothing but white space is no JSON, however long.
    EXPECT_NE(failureOf(std::string(5 * 1024 * 1024, ' ')).find("JSON"), std::string::npos);
}

// A script decodes as a whole with a standard JSON reader: no size of the file, of a text or of
// a list is refused.
TEST(SmokeScript, LongTextsListsAndScriptsDecodeWhole) {
    // The text, the list and the file as a whole are each made long, so a limit on any one of them
    // would show up here.
    const std::string chars(5000, 'z');
    nlohmann::json flags = nlohmann::json::array();
    // These words name no modifier, and the step still decodes with all hundred of them. Decoding
    // does not check the words; modifierFlags later ignores those it does not know.
    for (int i = 0; i < 100; ++i) flags.push_back("f" + std::to_string(i));
    // The five-megabyte text sits under a key that the decoder ignores, yet the reader still has
    // to get through it to reach the end of the script.
    nlohmann::json script = nlohmann::json::array(
        {{{"action", "key"}, {"chars", chars}},
         {{"action", "toggles"}, {"flags", flags}},
         {{"action", "wait"}, {"comment", std::string(5 * 1024 * 1024, 'c')}}});
    const auto steps = SmokeStep::decodeScript(script.dump());
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].chars, chars);
    ASSERT_TRUE(steps[1].flags);
    EXPECT_EQ(steps[1].flags->size(), 100u);
}

TEST(SmokeScript, APositionIsExactlyTwoNumbers) {
    // Negative numbers and fractions are valid coordinates; only the number of entries is checked
    // here.
    EXPECT_EQ(SmokeStep::point(std::vector<double>{3, -4.5}, "click.at"), (SmokePoint{3, -4.5}));
    // A missing position, an empty one, one number and three numbers: the values on both sides of
    // two, and no value at all.
    const std::vector<std::optional<std::vector<double>>> bad = {
        std::nullopt, std::vector<double>{}, std::vector<double>{1}, std::vector<double>{1, 2, 3}};
    for (const auto& value : bad)
        for (const char* name : {"click.at", "drag.from", "drag.to", "scroll.at", "hit.at", "zoom.at", "paste.at"}) {
            try {
                // When point() returns normally, the next line reports a failure. When it throws,
                // that line is skipped and the handler compares the whole message, which has to
                // begin with the name passed in.
                SmokeStep::point(value, name);
                ADD_FAILURE() << name << " took " << (value ? value->size() : 0) << " numbers";
            } catch (const SmokeScriptError& e) {
                EXPECT_EQ(e.description(), std::string(name) + " 要写成 [x, y]");
            }
        }
}

TEST(SmokeScript, ModifierWordsAreExact) {
    struct Case {
        std::optional<std::vector<std::string>> words;
        SmokeModifiers expected;
    };
    // The four values in braces are command, shift, option and control, in that order. "alt" and
    // "option" set the same one, as do "ctrl" and "control". Unknown words and other spellings
    // such as "Cmd" are skipped without an error, so a script with a misspelled modifier still
    // runs, but without that key held.
    const std::vector<Case> cases = {
        {std::nullopt, {}},
        {std::vector<std::string>{}, {}},
        {std::vector<std::string>{"command", "Cmd", "SHIFT", "meta"}, {}},
        {std::vector<std::string>{"cmd", "shift"}, {true, true, false, false}},
        {std::vector<std::string>{"alt"}, {false, false, true, false}},
        {std::vector<std::string>{"option", "alt", "option"}, {false, false, true, false}},
        {std::vector<std::string>{"ctrl"}, {false, false, false, true}},
        {std::vector<std::string>{"control", "cmd"}, {true, false, false, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(SmokeStep::modifierFlags(c.words), c.expected);
}

TEST(SmokeReportText, NumbersAndListsAsTheLogWritesThem) {
    struct Case {
        double value;
        const char* text;
    };
    // A whole number keeps a ".0", so 100 is written as "100.0", while a value written with an
    // exponent gets no such ending.
    for (const Case& c : std::vector<Case>{{100, "100.0"}, {-1, "-1.0"}, {0, "0.0"}, {2.5, "2.5"}, {0.1, "0.1"}, {1e20, "1e+20"}})
        EXPECT_EQ(SmokeText::number(c.value), c.text);
    // The value is rounded to three decimals: 1.23456 is 1234.56 thousandths, which rounds to 1235
    // and gives 1.235. For -0.0005 it is -0.5 thousandths, which goes to -1.
    EXPECT_EQ(SmokeText::thousandth(1.23456), 1.235);
    EXPECT_EQ(SmokeText::thousandth(-0.0005), -0.001) << "half away from zero";
    // Rounding to the nearest even number would give 2 and -2 here, so these two lines fix the
    // rule for halves.
    EXPECT_EQ(SmokeText::rounded(2.5), 3);
    EXPECT_EQ(SmokeText::rounded(-2.5), -3);
    EXPECT_EQ(SmokeText::list({}), "[]");
    EXPECT_EQ(SmokeText::list({"p1", "p2"}), "[\"p1\", \"p2\"]");
}

TEST(SmokeReportText, UnlabelledRecordsCountTheRecordsSoFar) {
    // The number is the count of existing records plus one. It is not a search for a free name,
    // which has the effect shown below.
    EXPECT_EQ(SmokeReport::defaultName("perf", 0), "perf1");
    EXPECT_EQ(SmokeReport::defaultName("perf", 1), "perf2");
    // One record so far, labelled perf2: the next unlabelled one is perf2 again and replaces it.
    SmokeReport report;
    report.perf["perf2"] = {{"a", 1}};
    // The size is read as an argument, before the subscript can insert anything, so it is 1 and
    // the name is "perf2". The assignment then replaces the whole record: key "a" is gone and only
    // "b" remains.
    report.perf[SmokeReport::defaultName("perf", report.perf.size())] = {{"b", 2}};
    EXPECT_EQ(report.perf.size(), 1u);
    EXPECT_EQ(report.perf.at("perf2").count("b"), 1u);
    EXPECT_EQ(SmokeReport::defaultName("state", 2), "state3");
}

TEST(SmokeReportText, PerfRecordsMergeCountersChangesAndStallsSinceTheBaseline) {
    using namespace std::chrono;
    const auto base = system_clock::now();
    // The baseline itself is included. The stall one second before it is dropped, although its 5
    // seconds would be the longest; the one exactly at the baseline and the later one count, which
    // makes two.
    const std::vector<SmokeStall> stalls = {{base - seconds(1), 5.0, "old", {}},
                                            {base, 0.0805, "at", {}},
                                            {base + seconds(1), 0.0714, "later", {}}};
    const auto record = SmokeReport::perfRecord({{"event:clock.tick", 4}, {"event:project.changed.state", 9}},
                                                {{"state", 2}, {"selection", 1}}, stalls, base);
    // Each change is stored under "event:project.changed." plus its name and takes the place of a
    // counter with the same key, so state is 2, neither 9 nor 11. The longest counted stall is
    // 0.0805 seconds, or 80.5 milliseconds, which rounds to 81.
    const SmokeReport::PerfRecord expected = {{"event:clock.tick", 4},
                                              {"event:project.changed.state", 2},
                                              {"event:project.changed.selection", 1},
                                              {"stall:count", 2},
                                              {"stall:maxMs", 81}};
    EXPECT_EQ(record, expected);
    // The two stall entries are written even when nothing happened, so a reader of the report can
    // rely on finding them.
    EXPECT_EQ(SmokeReport::perfRecord({}, {}, {}, base), (SmokeReport::PerfRecord{{"stall:count", 0}, {"stall:maxMs", 0}}));
}

TEST(SmokeReportText, TheReportHoldsItsMembersWithSortedKeys) {
    SmokeReport report;
    report.log = {"窗口号 7"};
    report.perf["perf1"] = {{"z", 1}, {"a", 2}};
    report.cpuMs["perf1"] = 12.5;
    report.wallMs["perf1"] = 99.4;
    report.state["state1"] = {{"project", "p1"}};
    // Twenty frames are more than the report keeps; the check below expects twelve.
    std::vector<std::string> stack(20, "frame");
    report.stalls.push_back({std::chrono::system_clock::now(), 0.1234, "section=videoEdit", stack});
    const auto plain = nlohmann::json::parse(report.text());
    std::vector<std::string> keys;
    for (const auto& [key, value] : plain.items()) keys.push_back(key);
    // The parsed object keeps its keys sorted by itself, so this compares which members exist, not
    // their order in the text. There is no "error" member as long as no error is set.
    EXPECT_EQ(keys, (std::vector<std::string>{"audioEngine", "cpuMs", "log", "optimizedMedia", "perf", "stalls", "state",
                                              "wallMs"}));
    // Nothing was assigned to these two groups above, so the expected values are the report's
    // defaults.
    EXPECT_EQ(plain["audioEngine"], (nlohmann::json{{"enabled", true}, {"underrunFrames", 0}, {"videoDriftCorrections", 0}}));
    EXPECT_EQ(plain["optimizedMedia"], (nlohmann::json{{"mode", ""}, {"pending", 0}}));
    // Times are written as whole milliseconds: 12.5 becomes 13 and 99.4 becomes 99. A stall is
    // held in seconds, so 0.1234 is first turned into 123.4 and then written as 123.
    EXPECT_EQ(plain["cpuMs"]["perf1"], 13);
    EXPECT_EQ(plain["wallMs"]["perf1"], 99);
    EXPECT_EQ(plain["stalls"][0]["ms"], 123);
    EXPECT_EQ(plain["stalls"][0]["stack"].size(), 12u);
    EXPECT_EQ(plain["stalls"][0]["at"].get<std::string>().size(), 12u) << "HH:mm:ss.SSS";
    // The order is checked in the raw text, because parsing would sort the keys anyway. "z" was
    // put in before "a", and the quotes in the search keep it from matching longer names.
    EXPECT_LT(report.text().find("\"a\""), report.text().find("\"z\""));
    report.error = "坏了";
    EXPECT_EQ(nlohmann::json::parse(report.text())["error"], "坏了");
}
