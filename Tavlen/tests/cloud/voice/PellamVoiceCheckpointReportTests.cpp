// The report the AI reads from a checkpoint, judged member by member with jq.
#include "Tavlen/tests/cloud/voice/VoiceCheckpointFixture.h"

#include <functional>

namespace tavlen {
namespace {

using namespace tavlen::testing;
using Checkpoint = PellamVoiceCheckpoint;

// Passed to the report as text and expected back unchanged; the test puts no file there.
constexpr const char* kFile = "/home/someone/Orvik/Voiceovers/Voiceover-1.recovery/voiceover-recovery.json";

// Three lines; batch 0 speaks line 0 and the start of line 1, batch 1 the rest of line 1, batch
// 2 line 2: a line voiced by two batches.
Checkpoint threeBatches(const fs::path& folder) {
    // Plan and batch states are then replaced together, since batch i of one belongs to batch i of
    // the other.
    Checkpoint checkpoint = freshCheckpoint(folder, 3);
    checkpoint.plan.batches = {planBatch({{0, "Line number 0"}, {1, "Line"}}, "key-0"),
                               planBatch({{1, "number 1"}}, "key-1"), planBatch({{2, "Line number 2"}}, "key-2")};
    checkpoint.batches.assign(3, Checkpoint::Batch{});
    return checkpoint;
}

Checkpoint::Output outputIn(const fs::path& folder, int line) {
    return {fileURL(folder / ("Line " + std::to_string(line + 1) + ".m4a")), 1.5, {}};
}

// Each row changes a three-batch checkpoint in memory and compares chosen members of its report
// with jq. Nothing is saved or loaded, so a row can set just the fields it is about.
TEST(VoiceCheckpointReport, EachMemberSaysWhatTheCheckpointHolds) {
    ORVIK_REQUIRE_TOOL("jq");
    VoiceScratch scratch;
    const fs::path folder = scratch.root() / "Voice overs";
    using Checks = std::vector<std::pair<const char*, std::string>>;
    // The outer quotes belong to the expected text because jq prints a string as JSON.
    const std::string resume = std::string(
        "\"Call add_voiceover with resume=recovery_file. Default recovery only processes existing audio / original jobs "
        "and never pays to generate. When local recovery succeeds, set generate_missing=true to generate only "
        "not_generated batches. Unknown outcomes only query original jobs; never resubmit them. Wait with get_job.\"");
    const struct {
        const char* name;
        std::function<void(Checkpoint&)> edit;
        Checks checks;
    } cases[] = {
        {"nothing submitted yet",
         [](Checkpoint&) {},
         {{"keys",
           R"(["batches","completed_line_indices","credits_charged","credits_unknown","files","inserted",)"
           R"("list_indices_are_zero_based","next_step","not_generated_batch_indices","not_generated_line_indices",)"
           R"("pending_recovery_line_indices","recovery","recovery_file","recovery_state","unknown_batch_indices"])"},
          {"[.batches[].state]", R"(["not_generated","not_generated","not_generated"])"},
          {"[.completed_line_indices, .pending_recovery_line_indices, .unknown_batch_indices, .files]", "[[],[],[],[]]"},
          {".not_generated_batch_indices, .not_generated_line_indices", "[0,1,2]\n[0,1,2]"},
          {".credits_charged, .credits_unknown, .inserted", "0\n0\nfalse"},
          {".recovery_state", R"("generation_needed")"},
          {".list_indices_are_zero_based", "true"},
          {".recovery_file", std::string("\"") + kFile + "\""},
          {".recovery",
           std::string(R"({"arguments":{"resume":")") + kFile + R"("},"generate_missing_arguments":{"generate_missing":true,"resume":")" +
               kFile + R"("},"tool":"add_voiceover"})"},
          {".next_step", resume},
          {".batches[0]",
           R"({"batch_index":0,"parts":[{"line_index":0,"text":"Line number 0"},{"line_index":1,"text":"Line"}],)"
           R"("state":"not_generated","submission_key":"key-0"})"}}},
        {"a batch sent without an answer since",
         [](Checkpoint& c) { c.batches[1].submitted = true; },
         {{".batches[1].state", R"("cloud_outcome_unknown")"},
          {".unknown_batch_indices", "[1]"},
          {".not_generated_batch_indices", "[0,2]"},
          {".not_generated_line_indices", "[0,1,2]"},
          {".recovery_state", R"("cloud_outcome_unknown")"}}},
        {"unknown wins over local processing",
         [&](Checkpoint& c) {
             c.batches[1].submitted = true;
             c.batches[2].rawFile = fileURL(folder / "batch-2");
         },
         {{".pending_recovery_line_indices", "[2]"}, {".recovery_state", R"("cloud_outcome_unknown")"}}},
        {"audio downloaded, no line files yet",
         [&](Checkpoint& c) {
             // Sent, but not unknown: the downloaded file answers the question of the outcome. The
             // report gives that file as a plain path, although the checkpoint stores a URL.
             c.batches[2].submitted = true;
             c.batches[2].serverID = "job-2";
             c.batches[2].rawFile = fileURL(folder / "batch-2");
         },
         {{".batches[2].state", R"("generated")"},
          {".batches[2].complete_batch_file", "\"" + (folder / "batch-2").string() + "\""},
          {".pending_recovery_line_indices", "[2]"},
          {".not_generated_batch_indices", "[0,1]"},
          {".recovery_state", R"("local_processing_needed")"}}},
        {"one line in both lists",
         [](Checkpoint& c) { c.batches[0].remote = JSONValue::Object{{"url", "https://cdn.example/0.mp3"}}; },
         {{".pending_recovery_line_indices", "[0,1]"},
          {".not_generated_line_indices", "[1,2]"},
          {".not_generated_batch_indices", "[1,2]"}}},
        {"a retryable batch with a line to make",
         [](Checkpoint& c) {
             // Submitted alone would make the outcome unknown. The retryable mark moves the batch
             // to not_generated, where generating it again is allowed.
             c.batches[1].submitted = true;
             c.batches[1].retryable = true;
         },
         {{".batches[1].state", R"("not_generated")"},
          {".not_generated_batch_indices", "[0,1,2]"},
          {".unknown_batch_indices", "[]"}}},
        {"every line written, a batch still to generate",
         [&](Checkpoint& c) {
             // Once all lines have files nothing is left to generate, even for batches 1 and 2,
             // which were never sent. They count as completed_locally, while batch 0 stays
             // "generated" because of its raw file.
             for (int line = 0; line < 3; ++line) c.outputs[line] = outputIn(folder, line);
             c.batches[0].rawFile = fileURL(folder / "batch-0");
         },
         {{".recovery_state", R"("ready_to_insert")"},
          {"[.batches[].state]", R"(["generated","completed_locally","completed_locally"])"},
          {".not_generated_batch_indices, .not_generated_line_indices, .pending_recovery_line_indices", "[]\n[]\n[]"},
          {".completed_line_indices", "[0,1,2]"},
          {".files",
           "[\"" + (folder / "Line 1.m4a").string() + "\",\"" + (folder / "Line 2.m4a").string() + "\",\"" +
               (folder / "Line 3.m4a").string() + "\"]"}}},
        {"lines written by a batch whose outcome is unknown",
         [&](Checkpoint& c) {
             c.outputs[2] = outputIn(folder, 2);
             c.batches[2].submitted = true;
         },
         {{".batches[2].state", R"("completed_locally")"},
          {".unknown_batch_indices", "[2]"},
          {".not_generated_batch_indices", "[0,1]"},
          {".completed_line_indices", "[2]"},
          {".recovery_state", R"("cloud_outcome_unknown")"}}},
        {"inserted",
         [](Checkpoint& c) {
             // An empty object is enough: it is the presence of applied that marks the run as
             // inserted, whatever it holds.
             c.applied = JSONValue::Object{};
             // Without applied this batch would make the state cloud_outcome_unknown; being
             // inserted outranks that.
             c.batches[1].submitted = true;
         },
         {{".inserted", "true"},
          {".recovery_state", R"("complete")"},
          {".next_step",
           R"("Already inserted. Do not add these lines again; repeating resume will not insert audio or subtitles.")"}}},
        {"an issue at the subtitle alignment",
         [](Checkpoint& c) { c.issue = Checkpoint::Issue{Checkpoint::Stage::subtitleAlignment, 2, "No words were heard."}; },
         {{".failure_stage", R"("subtitle_alignment")"},
          {".recovery_issue", R"("No words were heard.")"},
          {"has(\"failure_stage\") and has(\"recovery_issue\") and (tostring | test(\"\\\"batch\\\":2\") | not)", "true"}}},
        {"credits over every batch",
         [](Checkpoint& c) {
             // Charged adds up to 2.5 + 0.25 = 2.75 and unknown to 3 + 1 = 4. Batch 2 has both
             // kinds and counts in both sums. These fractions are exact in binary, so the printed
             // text is exact too.
             c.batches[0].charged = 2.5;
             c.batches[0].remote = JSONValue::Object{};
             c.batches[1].uncertain = 3;
             c.batches[1].submitted = true;
             c.batches[2].charged = 0.25;
             c.batches[2].uncertain = 1;
         },
         {{".credits_charged, .credits_unknown", "2.75\n4"}}},
        {"a batch with a job id, a raw file and a result",
         [&](Checkpoint& c) {
             // All the optional batch members are set at once, against batch 1, which has none and
             // must show only its four basic keys.
             c.batches[0].submitted = true;
             c.batches[0].serverID = "job-42";
             c.batches[0].rawFile = fileURL(folder / "batch-0");
             // The service's result has to come through whole, including the list nested inside
             // it.
             c.batches[0].remote = JSONValue::decode(R"({"url":"https://cdn.example/a.mp3","words":[{"w":"x"}]})");
         },
         {{".batches[0] | keys",
           R"(["batch_index","complete_batch_file","parts","pellam_job_id","remote_result","state","submission_key"])"},
          {".batches[0].pellam_job_id", R"("job-42")"},
          {".batches[0].complete_batch_file", "\"" + (folder / "batch-0").string() + "\""},
          {".batches[0].remote_result", R"({"url":"https://cdn.example/a.mp3","words":[{"w":"x"}]})"},
          {".batches[1] | keys", R"(["batch_index","parts","state","submission_key"])"}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Checkpoint checkpoint = threeBatches(folder);
        test.edit(checkpoint);
        // Copied after the edit, so the comparison below sees only what making the report might
        // change.
        const Checkpoint before = checkpoint;
        const JSONValue report = checkpoint.recoveryReport(kFile);
        EXPECT_EQ(checkpoint, before) << "the report reads only";
        for (const auto& [filter, expected] : test.checks) EXPECT_EQ(jqOf(report, filter), expected) << filter;
        // Members without a value are left out of the report rather than shown as null. Unlike the
        // saved file, no row here stores a result with a null in it.
        EXPECT_EQ(jqOf(report, "[.. | select(. == null)] | length"), "0");
        // A batch reads the same whether it is asked for alone or taken from the full report, so
        // the two cannot drift apart.
        for (std::size_t i = 0; i < checkpoint.batches.size(); ++i)
            EXPECT_EQ((*report["batches"]->arrayValue())[i], checkpoint.batchReport(i));
    }
}

}  // namespace
}  // namespace tavlen
