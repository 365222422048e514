/*
 * Turns away a call whose list argument is longer than its tool takes. A constant table ties each
 * tool to the key of its list, the highest count and a function that words the refusal; refusal
 * finds the tool's row and measures the list without reading its entries. The words must stay the
 * same as those of the tool bodies, which keep their own check.
 */
#include "Tavlen/ai/router/AIEntryCounts.h"

#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/ai/export/AIBatchTools.h"
#include "Tavlen/ai/perception/LookFilesMode.h"

#include <cstddef>
#include <string_view>

namespace tavlen::AIEntryCounts {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

namespace {

// One row of the table. The key views a string literal, so it stays valid for the whole run; the
// words function gets the row's own key and bound, so the number in a refusal can't drift from the
// one tested.
struct Bound {
    MCPToolName tool;
    std::string_view key;
    std::size_t most;
    // The words of the body's own refusal.
    std::string (*words)(std::string_view key, std::size_t most);
};

// Names the key because several tools with different list names share these words; the other
// wordings ignore it and leave that parameter unnamed.
std::string batchWords(std::string_view key, std::size_t most) {
    return std::string(key) + " accepts at most " + std::to_string(most) + " entries per batch.";
}
std::string clipWords(std::string_view, std::size_t most) {
    return "Add at most " + std::to_string(most) + " clips per call.";
}
std::string lineWords(std::string_view, std::size_t most) {
    return "lines is required: give 1\u2013" + std::to_string(most) + " voiceover lines.";
}
std::string burnWords(std::string_view, std::size_t most) {
    return "Burn at most " + std::to_string(most) + " videos per call.";
}
std::string fileWords(std::string_view, std::size_t most) {
    return "At most " + std::to_string(most) + " files per call.";
}
std::string lookWords(std::string_view, std::size_t most) {
    return "Look at most " + std::to_string(most) + " files per call, then call again for the rest.";
}

// add_clips and add_voiceover keep their bounds in their own sources; the numbers are theirs.
constexpr std::size_t kMostAddedClips = 200;
// Raising a bound in the tool's own source has no effect on routed calls until this number
// follows.
constexpr std::size_t kMostVoiceoverLines = 50;

constexpr Bound kBounds[] = {
    {MCPToolName::editClips, "clips", AIBatchEdit::mostEntries, batchWords},
    {MCPToolName::setTexts, "texts", AIBatchEdit::mostEntries, batchWords},
    {MCPToolName::setShapes, "shapes", AIBatchEdit::mostEntries, batchWords},
    {MCPToolName::syncVoiceover, "paragraphs", AIBatchEdit::mostEntries, batchWords},
    {MCPToolName::addClips, "clips", kMostAddedClips, clipWords},
    {MCPToolName::addVoiceover, "lines", kMostVoiceoverLines, lineWords},
    {MCPToolName::burnSubtitles, "items", AIBatchTools::mostVideos, burnWords},
    {MCPToolName::compressVideos, "files", AIBatchTools::mostVideos, fileWords},
    {MCPToolName::convertSubtitles, "files", AIBatchTools::mostSubtitleFiles, fileWords},
    {MCPToolName::look, "files", LookFilesMode::mostFiles, lookWords},
};

}  // namespace

// A list exactly at its bound passes: 200 clips go through, 201 give "Add at most 200 clips per
// call." A missing key or a value that is not an array gives nothing here. The loop goes on after
// a row that passes, so a tool may have more than one row.
std::optional<std::string> refusal(MCPToolName tool, const JSONValue& arguments) {
    for (const Bound& bound : kBounds) {
        if (bound.tool != tool) continue;
        const JSONValue* member = arguments[bound.key];
        const JSONValue::Array* list = member ? member->arrayValue() : nullptr;
        if (list && list->size() > bound.most) return bound.words(bound.key, bound.most);
    }
    return std::nullopt;
}

}  // namespace tavlen::AIEntryCounts
