// The evidence PNGs a plan names, from the AI's argument and from stored anchors: only
// absolute standardized paths count, and a plan over the limits names none.
#include "Tavlen/ai/film/AIFilmEvidenceFiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavlen;
using mcpkit::JSONValue;
using Files = std::set<std::filesystem::path>;

namespace {

// An anchor object of the AI's argument whose evidence names `file` (a JSON value).
JSONValue evidenceFilesAnchor(const JSONValue& file) {
    // The parameter is a JSON value and not a string, so that a row can put a number where the
    // path belongs.
    return JSONValue::object({{"role", "first"},
                              {"source_frame", JSONValue::object({{"image", JSONValue::object({{"file", file}})}})}});
}

// Shots are raw JSON values, which lets a row pass one whose anchors member is not a list.
JSONValue evidenceFilesPlan(std::initializer_list<JSONValue> shots) {
    return JSONValue::object({{"story", "Story."}, {"shots", JSONValue(JSONValue::Array(shots))}});
}

JSONValue evidenceFilesShot(std::initializer_list<JSONValue> anchors) {
    return JSONValue::object({{"anchors", JSONValue(JSONValue::Array(anchors))}});
}

// Stored evidence text naming `file`, with other members the reading ignores.
std::string evidenceFilesFrame(const std::string& file) {
    return JSONValue::object({{"version", 1},
                              {"image", JSONValue::object({{"file", file}, {"file_identity", "ignored"}})}})
        .encodedData();
}

// Sets nothing but the evidence text of each anchor. An empty list gives a shot without anchors.
FilmProductionState::Shot evidenceFilesStoredShot(std::initializer_list<std::string> frames) {
    FilmProductionState::Shot shot;
    for (const std::string& frame : frames) {
        FilmProductionState::SourceAnchor anchor;
        anchor.sourceFrame = frame;
        shot.anchors.push_back(anchor);
    }
    return shot;
}

// The evidence text naming `file`, padded with blanks to exactly `bytes` bytes.
std::string evidenceFilesPadded(const std::string& file, std::size_t bytes) {
    // The count of bytes must be at least the length of the unpadded text, since the unsigned
    // subtraction would otherwise wrap to a huge number. Trailing blanks are valid JSON
    // whitespace, so the padded text still parses and its length alone decides the outcome.
    std::string text = evidenceFilesFrame(file);
    text.append(bytes - text.size(), ' ');
    return text;
}

}  // namespace

// Each row compares the whole set, so an empty expectation means that nothing at all was gathered.
// Paths that are not in standard form are dropped rather than repaired: /work/f/../a.png does not
// come back as /work/a.png. The overlong path is a slash plus 4096 letters, 4097 bytes, one past
// the limit. Malformed anchors give no path and raise no error, and a shot with a wrong anchors
// member does not stop the next shot from being read.
TEST(AIFilmEvidenceFiles, AuthoredPlanNamesOnlyStandardizedAbsolutePaths) {
    struct {
        const char* what;
        JSONValue production;
        Files expected;
    } const cases[] = {
        {"absolute standardized", evidenceFilesPlan({evidenceFilesShot({evidenceFilesAnchor("/work/f/a.png")})}),
         {"/work/f/a.png"}},
        {"relative", evidenceFilesPlan({evidenceFilesShot({evidenceFilesAnchor("f/a.png")})}), {}},
        {"dot segments", evidenceFilesPlan({evidenceFilesShot({evidenceFilesAnchor("/work/f/../a.png")})}), {}},
        {"doubled slash", evidenceFilesPlan({evidenceFilesShot({evidenceFilesAnchor("/work//a.png")})}), {}},
        {"a file URL", evidenceFilesPlan({evidenceFilesShot({evidenceFilesAnchor("file:///work/a.png")})}), {}},
        {"a number", evidenceFilesPlan({evidenceFilesShot({evidenceFilesAnchor(7)})}), {}},
        {"path past 4096 bytes",
         evidenceFilesPlan({evidenceFilesShot({evidenceFilesAnchor("/" + std::string(4096, 'a'))})}), {}},
        {"no source_frame",
         evidenceFilesPlan({evidenceFilesShot({JSONValue::object({{"role", "first"}})})}), {}},
        {"image not an object",
         evidenceFilesPlan({evidenceFilesShot({JSONValue::object({{"source_frame", JSONValue::object(
                                                                      {{"image", "/work/a.png"}})}})})}),
         {}},
        {"anchors of every shot, repeats once",
         evidenceFilesPlan({evidenceFilesShot({evidenceFilesAnchor("/work/a.png"), evidenceFilesAnchor("/work/b.png")}),
                            evidenceFilesShot({evidenceFilesAnchor("/work/a.png")}),
                            evidenceFilesShot({evidenceFilesAnchor("/work/c.png")})}),
         {"/work/a.png", "/work/b.png", "/work/c.png"}},
        {"a shot whose anchors are no list is skipped",
         evidenceFilesPlan({JSONValue::object({{"anchors", evidenceFilesAnchor("/work/x.png")}}),
                            evidenceFilesShot({evidenceFilesAnchor("/work/y.png")})}),
         {"/work/y.png"}},
        {"shots not a list", JSONValue::object({{"shots", evidenceFilesShot({evidenceFilesAnchor("/work/a.png")})}}),
         {}},
        {"not an object", JSONValue("plan"), {}},
        {"null", JSONValue(), {}},
    };
    // A failed row does not end the loop; its label tells which one it was.
    for (const auto& c : cases) EXPECT_EQ(AIFilmProductionCapture::sourceFiles(c.production), c.expected) << c.what;
}

// Two kinds of refusal are told apart. Breaking a count limit, with three anchors in a shot or 101
// shots, empties the whole result, even when an earlier shot names a good file. A single bad
// evidence text, being too long, damaged or with a relative path, costs just its own anchor, and
// b.png beside it is still found.
TEST(AIFilmEvidenceFiles, StoredShotsNameTheirAnchorsImages) {
    const std::string a = evidenceFilesFrame("/work/a.png");
    const std::string b = evidenceFilesFrame("/work/b.png");
    // All hundred shots name the same file, so the expected set holds one path.
    const std::vector<FilmProductionState::Shot> hundred(100, evidenceFilesStoredShot({a}));
    // One shot names a file and the other 100 have no anchors. The same first shot would yield
    // a.png in a shorter list, so the empty result comes from the number of shots.
    std::vector<FilmProductionState::Shot> hundredOne(101, evidenceFilesStoredShot({}));
    hundredOne.front() = evidenceFilesStoredShot({a});
    struct {
        const char* what;
        std::vector<FilmProductionState::Shot> shots;
        Files expected;
    } const cases[] = {
        {"two shots", {evidenceFilesStoredShot({a, b}), evidenceFilesStoredShot({a})}, {"/work/a.png", "/work/b.png"}},
        {"no anchors", {evidenceFilesStoredShot({})}, {}},
        {"a shot of three anchors spoils all",
         {evidenceFilesStoredShot({b}), evidenceFilesStoredShot({a, a, a})}, {}},
        {"100 shots", hundred, {"/work/a.png"}},
        {"101 shots name nothing", hundredOne, {}},
        {"32768 bytes of evidence are read", {evidenceFilesStoredShot({evidenceFilesPadded("/work/a.png", 32768)})},
         {"/work/a.png"}},
        {"32769 bytes are skipped", {evidenceFilesStoredShot({evidenceFilesPadded("/work/a.png", 32769), b})},
         {"/work/b.png"}},
        {"damaged text is skipped", {evidenceFilesStoredShot({"{\"image\":", b})}, {"/work/b.png"}},
        {"relative path is skipped", {evidenceFilesStoredShot({evidenceFilesFrame("work/a.png"), b})}, {"/work/b.png"}},
        {"file not a string",
         {evidenceFilesStoredShot({JSONValue::object({{"image", JSONValue::object({{"file", 1}})}}).encodedData()})},
         {}},
        {"evidence not an object", {evidenceFilesStoredShot({"[\"/work/a.png\"]"})}, {}},
        {"no image", {evidenceFilesStoredShot({"{}"})}, {}},
    };
    // Passes the vector of stored shots, which selects another overload of sourceFiles than the
    // JSON argument above.
    for (const auto& c : cases) EXPECT_EQ(AIFilmProductionCapture::sourceFiles(c.shots), c.expected) << c.what;
}
