// What the AI reads of a stopped voice-over: what exists, what was paid, what is unknown, and
// the ready-made call that resumes it without paying twice. Reads the checkpoint only.
#include "Tavlen/cloud/voice/PellamVoiceCheckpoint.h"

#include "core/media/FileURL.h"

#include <algorithm>
#include <set>

namespace tavlen {

using mcpkit::JSONValue;

namespace {
namespace checkpointreport {

// The argument names in this text must match those in the "recovery" object that recoveryReport
// builds, since the reader of the report is meant to use both together.
constexpr const char* kResumeStep =
    "Call add_voiceover with resume=recovery_file. Default recovery only processes existing audio / original jobs "
    "and never pays to generate. When local recovery succeeds, set generate_missing=true to generate only "
    "not_generated batches. Unknown outcomes only query original jobs; never resubmit them. Wait with get_job.";
constexpr const char* kInsertedStep =
    "Already inserted. Do not add these lines again; repeating resume will not insert audio or subtitles.";

// The plain path of a file URL; a URL of another form is shown as it is.
std::string pathOf(const std::string& url) {
    // An empty result from toPath means the URL is no local file path, so the report still shows
    // something instead of failing.
    if (const std::optional<std::filesystem::path> path = FileURL::toPath(url)) return path->string();
    return url;
}

// A set yields its indices in ascending order without duplicates; the vector form below keeps the
// order its caller gave.
JSONValue indexList(const std::set<std::int64_t>& indices) {
    JSONValue::Array elements;
    for (std::int64_t index : indices) elements.emplace_back(index);
    return elements;
}

JSONValue indexList(const std::vector<std::size_t>& indices) {
    JSONValue::Array elements;
    for (std::size_t index : indices) elements.emplace_back(index);
    return elements;
}

}  // namespace checkpointreport
}  // namespace

// State and plan are matched by position: batches[i] is the progress of plan.batches[i]. An index
// beyond batches throws std::out_of_range, while one beyond the plan gives a report with no parts
// and an empty submission key.
JSONValue PellamVoiceCheckpoint::batchReport(std::size_t batch) const {
    using namespace checkpointreport;
    const Batch& state = batches.at(batch);
    const PellamVoicePlan::Batch* planned = batch < plan.batches.size() ? &plan.batches[batch] : nullptr;
    JSONValue::Array parts;
    bool everyLineDone = true;
    if (planned)
        for (const PellamVoiceBatch::Part& part : planned->speech.parts) {
            parts.push_back(JSONValue::object({{"line_index", part.line}, {"text", part.text}}));
            if (!outputs.contains(part.line)) everyLineDone = false;
        }
    // The first match wins, so the order matters. Audio at hand comes before everything, and
    // finished lines outweigh an open submission. A batch that was submitted, is not retryable and
    // still lacks one of its two lines is "cloud_outcome_unknown"; the same batch marked retryable
    // is "not_generated".
    const char* word = state.hasAudio()                           ? "generated"
                       : everyLineDone                            ? "completed_locally"
                       : state.submitted && !state.retryable      ? "cloud_outcome_unknown"
                                                                  : "not_generated";
    JSONValue::Object members{{"batch_index", batch},
                              {"state", word},
                              {"parts", std::move(parts)},
                              {"submission_key", planned ? planned->request.idempotencyKey : std::string()}};
    if (state.serverID) members.emplace("pellam_job_id", *state.serverID);
    if (state.rawFile) members.emplace("complete_batch_file", pathOf(*state.rawFile));
    if (state.remote) members.emplace("remote_result", *state.remote);
    return members;
}

// Sorts lines into completed, pending and not generated, builds the batch entries and totals, then
// picks one overall state from them. It is const and changes nothing, so it can be called again at
// any stage.
JSONValue PellamVoiceCheckpoint::recoveryReport(const std::string& file) const {
    using namespace checkpointreport;
    const auto lineCount = static_cast<std::int64_t>(input.lines.size());
    const auto linesOf = [this](std::size_t batch) {
        std::vector<std::int64_t> lines;
        if (batch < plan.batches.size())
            for (const PellamVoiceBatch::Part& part : plan.batches[batch].speech.parts) lines.push_back(part.line);
        return lines;
    };

    // Only indices from 0 up to the number of input lines are considered. An output stored under
    // another index is ignored, and each line kept here is known to have an output, which the file
    // list below relies on.
    std::set<std::int64_t> completed;
    for (std::int64_t line = 0; line < lineCount; ++line)
        if (outputs.contains(line)) completed.insert(line);

    std::set<std::int64_t> pending;
    for (std::size_t i = 0; i < batches.size(); ++i)
        if (batches[i].hasAudio())
            for (std::int64_t line : linesOf(i))
                if (!completed.contains(line)) pending.insert(line);

    std::vector<std::size_t> notGeneratedBatches;
    std::set<std::int64_t> notGeneratedLines;
    for (std::size_t batch : batchesToGenerate()) {
        const std::vector<std::int64_t> lines = linesOf(batch);
        // A batch whose lines all have outputs needs no generation, even if batchesToGenerate
        // lists it. A partly finished batch stays listed, but only its unfinished lines join the
        // line list.
        if (std::all_of(lines.begin(), lines.end(), [&](std::int64_t line) { return outputs.contains(line); })) continue;
        notGeneratedBatches.push_back(batch);
        for (std::int64_t line : lines)
            if (!completed.contains(line)) notGeneratedLines.insert(line);
    }
    const std::vector<std::size_t> unknown = unknownBatches();

    JSONValue::Array batchEntries;
    JSONValue::Array files;
    double charged = 0, uncertain = 0;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        batchEntries.push_back(batchReport(i));
        charged += batches[i].charged;
        uncertain += batches[i].uncertain;
    }
    // Follows the same ascending order as completed_line_indices, so the file at a position
    // belongs to the line index at that position.
    for (std::int64_t line : completed) files.emplace_back(pathOf(outputs.at(line).url));

    // The order sets the priority. Once applied, nothing else counts; an unknown batch then
    // outranks finished lines, so three of three completed lines still report
    // "cloud_outcome_unknown" while one is open. Pending audio comes before generation, because it
    // can be processed without paying.
    const char* state = applied                                           ? "complete"
                        : !unknown.empty()                                ? "cloud_outcome_unknown"
                        : completed.size() == input.lines.size()          ? "ready_to_insert"
                        : !pending.empty()                                ? "local_processing_needed"
                                                                          : "generation_needed";
    // Under "recovery" are two argument sets for the same tool: the plain one resumes from what
    // exists, and the other adds generate_missing, which allows paid generation. Keeping them
    // apart makes paying a deliberate second choice.
    JSONValue::Object members{
        {"recovery_file", file},
        {"batches", std::move(batchEntries)},
        {"completed_line_indices", indexList(completed)},
        {"pending_recovery_line_indices", indexList(pending)},
        {"not_generated_line_indices", indexList(notGeneratedLines)},
        {"not_generated_batch_indices", indexList(notGeneratedBatches)},
        {"unknown_batch_indices", indexList(unknown)},
        {"list_indices_are_zero_based", true},
        {"files", std::move(files)},
        {"credits_charged", charged},
        {"credits_unknown", uncertain},
        {"inserted", applied.has_value()},
        {"recovery_state", state},
        {"recovery", JSONValue::object({{"tool", "add_voiceover"},
                                        {"arguments", JSONValue::object({{"resume", file}})},
                                        {"generate_missing_arguments",
                                         JSONValue::object({{"resume", file}, {"generate_missing", true}})}})},
        {"next_step", applied ? kInsertedStep : kResumeStep}};
    // Both keys are left out when no issue is recorded, so their presence alone tells that a stage
    // failed.
    if (issue) {
        members.emplace("failure_stage", rawValue(issue->stage));
        members.emplace("recovery_issue", issue->message);
    }
    return members;
}

}  // namespace tavlen
