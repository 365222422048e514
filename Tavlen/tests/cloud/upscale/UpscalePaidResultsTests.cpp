// The store of paid upscale results that could not be downloaded: a result is found again only by
// the same file, range, tier and target; a later keep of the same request replaces it; a fetched
// one goes; a damaged or foreign file holds nothing and is written anew; an insecure link is
// never stored.
#include "Tavlen/cloud/upscale/UpscalePaidResults.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using tavlen::UpscalePaidResult;
using tavlen::UpscaleRequest;
namespace PaidResults = tavlen::UpscalePaidResults;

// In a folder of its own that goes with the case.
fs::path paidResultsScratchFile() {
    // Only the path is made here. A test that has not yet written to it starts from a missing
    // store, which the first keep must then create.
    return tavlen::testing::caseFolder("paid-results") / "UpscalePaidResults.json";
}

// Its file, range, tier and target match paidResultsRequest(0, 2, "topaz-starlight", p1080), so
// that request finds it. Only the job id and the link built from it change with the argument.
UpscalePaidResult paidResultsSample(std::string job = "job-1") {
    UpscalePaidResult result;
    result.originalURL = "file:///media/a.mp4";
    result.start = 0;
    result.end = 2;
    result.tierID = "topaz-starlight";
    // The stored target is a plain number, while a request carries the enum value p1080; a find
    // has to treat the two as the same.
    result.target = 1080;
    result.jobID = std::move(job);
    // Built from result.jobID because job has already been moved from.
    result.resultURL = "https://pellam.example/results/" + result.jobID;
    // A half is exact in binary, so the credits can be compared with plain equality after their
    // trip through the file.
    result.credits = 12.5;
    result.offset = 0;
    result.sentWidth = 640;
    result.sentHeight = 360;
    return result;
}

// Fills only the parts that decide a match, with the URL fixed to the sample's; everything else
// keeps its default.
UpscaleRequest paidResultsRequest(double start, double end, std::string tier, tavlen::UpscaleTarget target) {
    UpscaleRequest request;
    request.originalURL = "file:///media/a.mp4";
    request.range.start = start;
    request.range.end = end;
    request.tier.id = std::move(tier);
    request.target = target;
    return request;
}

TEST(UpscalePaidResults, AResultIsFoundByTheSameFileRangeTierAndTargetAlone) {
    const fs::path file = paidResultsScratchFile();
    ASSERT_TRUE(PaidResults::keep(paidResultsSample(), file));
    using T = tavlen::UpscaleTarget;
    struct Case {
        const char* what;
        UpscaleRequest request;
        bool found;
    } cases[] = {
        {"the same request", paidResultsRequest(0, 2, "topaz-starlight", T::p1080), true},
        {"another range", paidResultsRequest(0, 1.5, "topaz-starlight", T::p1080), false},
        {"another tier", paidResultsRequest(0, 2, "bytedance-upscaler-pro", T::p1080), false},
        {"another target", paidResultsRequest(0, 2, "topaz-starlight", T::p2160), false},
    };
    for (const Case& c : cases) {
        const auto found = PaidResults::find(c.request, file);
        EXPECT_EQ(found.has_value(), c.found) << c.what;
        // An unexpected find has already failed above, so the record is compared only where one
        // was expected. Comparing whole records also checks that the fields outside the match,
        // such as the credits and sent size, come back from the file.
        if (found && c.found) {
            EXPECT_EQ(*found, paidResultsSample()) << c.what;
        }
    }
    // The helper fixes the URL, so the case of another file changes a copy of the matching request
    // instead.
    UpscaleRequest elsewhere = cases[0].request;
    elsewhere.originalURL = "file:///media/b.mp4";
    EXPECT_FALSE(PaidResults::find(elsewhere, file)) << "another file";
}

// Replacement goes by request and forgetting goes by job id. Both samples describe one request, so
// job-2 pushes out job-1, and forgetting job-1 afterwards finds nothing to remove.
TEST(UpscalePaidResults, AKeepReplacesTheSameRequestAndAFetchedResultGoes) {
    const fs::path file = paidResultsScratchFile();
    ASSERT_TRUE(PaidResults::keep(paidResultsSample("job-1"), file));
    ASSERT_TRUE(PaidResults::keep(paidResultsSample("job-2"), file));
    ASSERT_EQ(PaidResults::all(file).size(), 1u);
    EXPECT_EQ(PaidResults::all(file).front().jobID, "job-2");
    PaidResults::forget("job-1", file);
    EXPECT_EQ(PaidResults::all(file).size(), 1u) << "another job's forget leaves it";
    PaidResults::forget("job-2", file);
    EXPECT_TRUE(PaidResults::all(file).empty());
}

TEST(UpscalePaidResults, ADamagedFileHoldsNothingAndIsWrittenAnew) {
    // In order: broken JSON, a top level that is no object, results that are no array, a job id
    // that is no string, and an entry whose link is plain http.
    const char* damaged[] = {"{", "[]", "{\"results\": 3}", "{\"results\": [{\"job_id\": 4}]}",
                             "{\"results\": [{\"original_url\": \"file:///a.mp4\", \"start\": 0, \"end\": 2, "
                             "\"tier\": \"t\", \"target\": 1080, \"job_id\": \"j\", \"credits\": 1, "
                             "\"result_url\": \"http://pellam.example/r\"}]}"};
    for (const char* text : damaged) {
        const fs::path file = paidResultsScratchFile();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the store reads it.
        std::ofstream(file) << text;
        EXPECT_TRUE(PaidResults::all(file).empty()) << text;
        ASSERT_TRUE(PaidResults::keep(paidResultsSample(), file)) << text;
        EXPECT_EQ(PaidResults::all(file).size(), 1u) << text;
    }
    const fs::path folder = paidResultsScratchFile();
    fs::create_directories(folder);
    EXPECT_TRUE(PaidResults::all(folder).empty()) << "a folder is no store";
}

TEST(UpscalePaidResults, AnInsecureLinkIsNeverStored) {
    const fs::path file = paidResultsScratchFile();
    UpscalePaidResult result = paidResultsSample();
    result.resultURL = "http://pellam.example/results/job-1";
    EXPECT_FALSE(PaidResults::keep(result, file));
    EXPECT_TRUE(PaidResults::all(file).empty());
}

TEST(UpscalePaidResults, TheOldestGoBeyondTheLimit) {
    const fs::path file = paidResultsScratchFile();
    for (std::size_t i = 0; i < PaidResults::kMostKept + 3; ++i) {
        UpscalePaidResult result = paidResultsSample("job-" + std::to_string(i));
        // Each job gets a range of its own, [i, i + 1], or each keep would replace the one before
        // and the limit would never be reached.
        result.start = static_cast<double>(i);
        result.end = static_cast<double>(i) + 1;
        ASSERT_TRUE(PaidResults::keep(result, file));
    }
    const auto kept = PaidResults::all(file);
    ASSERT_EQ(kept.size(), PaidResults::kMostKept);
    // Three more than the limit were kept, so job-0, job-1 and job-2 are gone and the oldest left,
    // job-3, stands first.
    EXPECT_EQ(kept.front().jobID, "job-3");
}

}  // namespace
