// What the export and batch jobs report when they end: the mix's loudness and limiter note,
// and per batch the files made, the failures and the cancelled items.
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/export/AIBatchTools.h"
#include "Tavlen/ai/export/AIExportNumbers.h"
#include "Tavlen/ai/export/AIExportTools.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// Checks the JSON that ends an export or a batch job. The export tests hand mixdown levels
// straight to exportResultJSON and look at which keys appear and how the numbers are rounded. The
// batch tests use a fixture with in-memory settings: it registers a job, lets finishBatch settle
// it from a list of encode items, and reads the job's status, message and detail back. Optional
// facts are left out of the answers rather than written as zero, so many checks are for a key's
// absence.
TEST(AIExportResults, LimiterReportAndNoteAreWrittenWithoutTheLocale) {
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    ExportAudioMixdown::Levels levels;
    // The expected values follow from these: 20·log10(1.2) is 1.58, reported as 1.6 dBFS; 12000
    // frames at 48000 per second are 0.25 s; 4.24 and -14.26 round to 4.2 and -14.3.
    levels.peak = 1.2f;
    levels.limitedFrames = 12000;
    levels.maxReductionDB = 4.24;
    levels.loudnessLUFS = -14.26;
    const JSONValue result = AIExportTools::exportResultJSON("/x/cut.mp4", JSONValue(nullptr), levels);
    // The locale belongs to the whole process, so it is put back as soon as the call under test is
    // over. Otherwise the tests that follow would run with a decimal comma.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(result["audio_limited_seconds"]->doubleValue(), 0.25);
    EXPECT_EQ(result["audio_max_reduction_db"]->doubleValue(), 4.2);
    EXPECT_EQ(result["audio_loudness_lufs"]->doubleValue(), -14.3);
    EXPECT_EQ(result["audio_peak_dbfs"]->doubleValue(), 1.6);
    EXPECT_EQ(*result.stringMember("note"),
              "The mix went over -1 dBFS for 0.25 s and the limiter pushed it down by up to 4.2 dB. Lower the master "
              "fader (set_track master volume_db) by about 4.2 dB, or the loud clips, and export again for a cleaner mix.");
    // A null video stays in the answer as a JSON null, unlike the limiter keys, which disappear
    // when there is nothing to report.
    EXPECT_TRUE(result["video"]->isNull());
}

TEST(AIExportResults, QuietMixesHaveNoLimiterKeys) {
    ExportAudioMixdown::Levels silent;
    // A reduction without any limited frames set must not bring out the limiter keys or the note:
    // the frame count decides, not this value.
    silent.maxReductionDB = 3;
    const JSONValue result = AIExportTools::exportResultJSON("/x/a.m4a", JSONValue(nullptr), silent);
    // Silence is reported as a finite floor of -180 dBFS. The logarithm of zero is minus infinity,
    // which JSON cannot hold.
    EXPECT_EQ(result["audio_peak_dbfs"]->doubleValue(), -180);
    EXPECT_EQ(result["audio_limited_seconds"], nullptr);
    EXPECT_EQ(result["note"], nullptr);
    EXPECT_EQ(result["audio_loudness_lufs"], nullptr);
    // Without levels no audio key is written at all, and the answer shrinks to the path and the
    // video.
    EXPECT_EQ(AIExportTools::exportResultJSON("/x/a.mp4", JSONValue(nullptr), std::nullopt).encodedString(),
              R"({"path":"/x/a.mp4","video":null})");
}

TEST(AIExportResults, NumbersOfTheAnswers) {
    EXPECT_EQ(AIExportNumbers::fixed(0.25, 2), "0.25");
    EXPECT_EQ(AIExportNumbers::signedWhole(-42.0), "-42");
    // Positive numbers carry an explicit plus, so a growth cannot be taken for a plain amount.
    EXPECT_EQ(AIExportNumbers::signedWhole(7.4), "+7");
    // 2.25 is exact in binary, so this is a true tie. It goes away from zero on both sides;
    // rounding half to even would give 2.2 and -2.2.
    EXPECT_EQ(AIExportNumbers::rounded(2.25, 1), 2.3);
    EXPECT_EQ(AIExportNumbers::rounded(-2.25, 1), -2.3);
}

// The members are built in the order they are declared, and later ones take earlier ones: access
// needs the store, the workspace needs grants, access and confirmations, and the tools need jobs
// and the workspace. Keep that order when adding a member.
class AIBatchResults : public ::testing::Test {
protected:
    InMemorySettingsStore store;
    AIAccessStore access{store};
    AIReadGrants grants{{}, "/home/nobody"};
    AIConfirmations confirmations;
    AIWorkspace workspace{grants, access, confirmations};
    AIJobs jobs;
    AIBatchTools tools{jobs, workspace};

    // Builds a queue item with fixed paths. Without an input size, info stays unset, which is how
    // an item that was never probed looks.
    static EncodeItem item(EncodeItem::Status status, std::optional<std::int64_t> in = {},
                           std::optional<std::int64_t> out = {}, std::optional<std::string> error = {}) {
        EncodeItem i;
        i.inputURL = "/media/in.mov";
        i.outputURL = "/media/in_compressed.mp4";
        i.status = status;
        if (in) {
            i.info = MediaInfo{};
            i.info->fileBytes = *in;
        }
        i.outputBytes = out;
        i.errorMessage = error;
        return i;
    }
    // Ends a fresh compress job with the given items and flattens the outcome into JSON for the
    // table below. The missing count stands for batch items that are no longer in the list, and
    // they are reported as cancelled.
    JSONValue end(const std::vector<EncodeItem>& items, int missing = 0) {
        auto job = jobs.registerJob(AIJobs::Kind::compress, std::nullopt, {});
        tools.finishBatch(*job, items, missing, std::nullopt);
        JSONValue::Object out;
        out["status"] = std::string(AIJobs::rawValue(job->status));
        // Written only when there is one, so a job without a message compares equal to an empty
        // optional in the table.
        if (job->message) out["message"] = *job->message;
        out["detail"] = job->detail.value_or(JSONValue());
        return JSONValue(std::move(out));
    }
};

TEST_F(AIBatchResults, EndsByWhatItsItemsDid) {
    using S = EncodeItem::Status;
    struct Case {
        const char* what;
        std::vector<EncodeItem> items;
        int missing;
        std::string status;
        std::optional<std::string> message;
        std::size_t outputs;
        // An empty optional means the key must be absent. A reported zero would fail.
        std::optional<double> failed, cancelled;
    };
    // One finished item is enough for "done", whatever happened to the others. With none finished,
    // failures give "failed" with the first item's error as the message, and cancelled or missing
    // items give "cancelled". A failed item counts even when it carries no error text.
    const std::vector<Case> cases{
        {"all finished", {item(S::finished), item(S::finished), item(S::finished)}, 0, "done", {}, 3, {}, {}},
        {"one failed", {item(S::finished), item(S::failed, {}, {}, "bad")}, 0, "done", {}, 1, 1, {}},
        {"all failed", {item(S::failed, {}, {}, "first"), item(S::failed)}, 0, "failed", "first", 0, 2, {}},
        {"all cancelled", {item(S::cancelled), item(S::cancelled)}, 0, "cancelled", {}, 0, {}, 2},
        {"cleared from the page", {}, 1, "cancelled", {}, 0, {}, 1},
        {"stopped in the middle", {item(S::finished), item(S::cancelled), item(S::cancelled)}, 0, "done", {}, 1, {}, 2},
    };
    for (const Case& c : cases) {
        const JSONValue ended = end(c.items, c.missing);
        EXPECT_EQ(*ended.stringMember("status"), c.status) << c.what;
        EXPECT_EQ(ended.stringMember("message") ? std::optional(*ended.stringMember("message")) : std::nullopt, c.message)
            << c.what;
        const JSONValue& detail = *ended["detail"];
        EXPECT_EQ(detail["outputs"]->arrayValue()->size(), c.outputs) << c.what;
        // failed is a list with an entry per item, so its length is compared; cancelled below is a
        // plain number.
        EXPECT_EQ(detail["failed"] ? std::optional<double>(detail["failed"]->arrayValue()->size()) : std::nullopt, c.failed)
            << c.what;
        EXPECT_EQ(detail["cancelled"] ? detail["cancelled"]->doubleValue() : std::nullopt, c.cancelled) << c.what;
    }
}

TEST_F(AIBatchResults, SizesOfAFinishedItem) {
    // A megabyte here is 1048576 bytes. 58 of 100 is a change of -42%, and in the next case
    // 1572864 / 1048576 = 1.5 gives +50%.
    const JSONValue smaller = tools.outputResultJSON(item(EncodeItem::Status::finished, 100 * 1048576, 58 * 1048576), {});
    EXPECT_EQ(smaller["size_mb"]->doubleValue(), 58);
    EXPECT_EQ(smaller["original_mb"]->doubleValue(), 100);
    EXPECT_EQ(*smaller.stringMember("size_change"), "-42%");
    EXPECT_EQ(*tools.outputResultJSON(item(EncodeItem::Status::finished, 1048576, 1572864), {}).stringMember("size_change"),
              "+50%");
    // With no input size there is nothing to compare against, so both the original size and the
    // change are left out while the output is still reported.
    const JSONValue unprobed = tools.outputResultJSON(item(EncodeItem::Status::finished, {}, 1048576), {});
    EXPECT_EQ(unprobed["original_mb"], nullptr);
    EXPECT_EQ(unprobed["size_change"], nullptr);
    EXPECT_EQ(*unprobed.stringMember("file"), "/media/in.mov");
}

TEST_F(AIBatchResults, ProgressIsTheMeanOfTheListedItems) {
    testing::eventLoop();
    EncodeQueue queue("_compressed", false, std::nullopt);
    // An id the queue does not hold gives no value at all, which differs from a progress of zero.
    EXPECT_FALSE(AIBatchTools::batchProgress({platform::Uuid::random()}, queue));
    EncodeItem done = item(EncodeItem::Status::finished);
    EncodeItem half = item(EncodeItem::Status::waiting);
    half.progress = 0.5;
    // The ids are taken before the items are appended, so the lookup depends on the queue keeping
    // them.
    const std::vector<platform::Uuid> ids{done.id, half.id};
    queue.append(done);
    queue.append(half);
    // The finished item counts as 1 although its progress was not set here: (1 + 0.5) / 2 = 0.75.
    EXPECT_EQ(AIBatchTools::batchProgress(ids, queue), 0.75);
}

}  // namespace
}  // namespace tavlen
