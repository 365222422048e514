/*
 * Keeps a short list of paid jobs in one JSON file, which is read whole and, for a change, written
 * whole again. keep() and forget() hold the lock from the read to the write, so two threads cannot
 * undo each other's change. Entries are checked field by field on reading, and one that fails is
 * skipped, so the next write drops it from the file as well. The helpers that read and write take
 * no lock themselves: their callers must hold it.
 */
#include "Tavlen/cloud/upscale/UpscalePaidResults.h"

#include "mcp-kit/JSONValue.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/Bundle.h"
#include "platform/system/Places.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>

namespace tavlen {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

namespace {

// A stored file bigger than this is not read: 64 entries of bounded text stay far below it.
constexpr std::uintmax_t kPaidResultsMostBytes = 1 << 20;
// Counted in bytes; a text of exactly this size still passes.
constexpr std::size_t kPaidResultTextMost = 8192;

// The mutex is not recursive, so a function holding it must not call all(), find(), keep() or
// forget(). It orders the threads of this process only.
std::mutex& paidResultsLock() {
    static std::mutex lock;
    return lock;
}

// Range ends are compared with a tolerance of a microsecond: 12 and 12.0000004 are the same, 12
// and 12.00001 are not.
bool paidResultSameSeconds(double a, double b) { return std::fabs(a - b) <= 1e-6; }

// An empty or overlong text counts as missing, so callers have a single case to handle.
std::optional<std::string> paidResultText(const JSONValue& entry, std::string_view key) {
    const std::string* text = entry.stringMember(key);
    if (!text || text->empty() || text->size() > kPaidResultTextMost) return std::nullopt;
    return *text;
}

// Non-finite numbers and those beyond 1e12 in either direction count as missing.
std::optional<double> paidResultNumber(const JSONValue& entry, std::string_view key) {
    const JSONValue* value = entry[key];
    const std::optional<double> number = value ? value->doubleValue() : std::nullopt;
    if (!number || !std::isfinite(*number) || std::fabs(*number) > 1e12) return std::nullopt;
    return number;
}

// One missing or unusable required field rejects the whole entry, since a record without its job
// or its exact request could not be matched and fetched.
std::optional<UpscalePaidResult> paidResultFrom(const JSONValue& entry) {
    UpscalePaidResult result;
    const auto url = paidResultText(entry, "original_url");
    const auto tier = paidResultText(entry, "tier");
    const auto job = paidResultText(entry, "job_id");
    // No link yet: the job was still running at the service when it was kept.
    const auto link = paidResultText(entry, "result_url").value_or("");
    const auto start = paidResultNumber(entry, "start");
    const auto end = paidResultNumber(entry, "end");
    const auto target = paidResultNumber(entry, "target");
    const auto credits = paidResultNumber(entry, "credits");
    if (!url || !tier || !job || !start || !end || !target || !credits) return std::nullopt;
    // rfind with position 0 looks only at the start, so this is a prefix test; an empty link
    // passes as a job still running.
    if ((!link.empty() && link.rfind("https://", 0) != 0) || *credits < 0) return std::nullopt;
    result.originalURL = *url;
    result.tierID = *tier;
    result.jobID = *job;
    result.resultURL = link;
    result.start = *start;
    result.end = *end;
    result.target = static_cast<int>(*target);
    result.credits = *credits;
    // These three are optional: a missing, unusable or negative value becomes 0 (an offset of -0.5
    // gives 0) and the entry stays.
    result.offset = std::max(0.0, paidResultNumber(entry, "offset").value_or(0));
    result.sentWidth = std::max(0.0, paidResultNumber(entry, "sent_width").value_or(0));
    result.sentHeight = std::max(0.0, paidResultNumber(entry, "sent_height").value_or(0));
    return result;
}

// The member names must stay the same as those paidResultFrom() reads, or entries already stored
// are dropped at the next read. An empty link is written too and reads back as empty.
JSONValue paidResultJSON(const UpscalePaidResult& result) {
    return JSONValue::object({{"original_url", result.originalURL},
                              {"start", result.start},
                              {"end", result.end},
                              {"tier", result.tierID},
                              {"target", result.target},
                              {"job_id", result.jobID},
                              {"result_url", result.resultURL},
                              {"credits", result.credits},
                              {"offset", result.offset},
                              {"sent_width", result.sentWidth},
                              {"sent_height", result.sentHeight}});
}

std::vector<UpscalePaidResult> readPaidResults(const fs::path& file) {
    std::vector<UpscalePaidResult> results;
    std::error_code error;
    // A missing file stops at the first test. If the size cannot be read, file_size gives the
    // largest value and sets error, so that also ends with an empty list.
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > kPaidResultsMostBytes || error)
        return results;
    try {
        const JSONValue stored = JSONValue::decode(platform::AtomicFile::read(file));
        const JSONValue* entries = stored["results"];
        if (!entries || !entries->arrayValue()) return results;
        // Only entries that read well count towards the limit; once it is reached, the later ones
        // are ignored.
        for (const JSONValue& entry : *entries->arrayValue())
            if (auto result = paidResultFrom(entry); result && results.size() < UpscalePaidResults::kMostKept)
                results.push_back(std::move(*result));
    } catch (const std::exception&) {
        results.clear();  // a damaged file holds nothing; the next keep writes it anew
    }
    return results;
}

bool writePaidResults(const fs::path& file, const std::vector<UpscalePaidResult>& results) {
    JSONValue::Array entries;
    for (const UpscalePaidResult& result : results) entries.push_back(paidResultJSON(result));
    try {
        std::error_code made;
        fs::create_directories(file.parent_path(), made);
        // An empty list is stored as no file at all, which readPaidResults() takes as empty again.
        if (results.empty()) {
            fs::remove(file, made);
            return true;
        }
        platform::AtomicFile::writeOwnerOnly(file, JSONValue::object({{"results", JSONValue(std::move(entries))}})
                                                       .encodedData());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// The link plays no part, so a match may have an empty resultURL and the caller has to check for
// that.
bool UpscalePaidResult::matches(const UpscaleRequest& request) const {
    return originalURL == request.originalURL && tierID == request.tier.id && target == rawValue(request.target) &&
           paidResultSameSeconds(start, request.range.start) && paidResultSameSeconds(end, request.range.end);
}

namespace UpscalePaidResults {

fs::path defaultFile() {
    return platform::Places::dataHome(platform::Bundle::kIdentifier) / "UpscalePaidResults.json";
}

std::vector<UpscalePaidResult> all(const fs::path& file) {
    std::lock_guard<std::mutex> hold(paidResultsLock());
    return readPaidResults(file);
}

std::optional<UpscalePaidResult> find(const UpscaleRequest& request, const fs::path& file) {
    std::lock_guard<std::mutex> hold(paidResultsLock());
    // Returned as a copy, because the list read here ends with the loop.
    for (const UpscalePaidResult& result : readPaidResults(file))
        if (result.matches(request)) return result;
    return std::nullopt;
}

bool keep(const UpscalePaidResult& result, const fs::path& file) {
    // Checked before the lock is taken, so a refused result leaves the file as it was. The limits
    // are those of the reader: an entry beyond them would be written now and dropped at the next
    // read.
    if ((!result.resultURL.empty() && result.resultURL.rfind("https://", 0) != 0) ||
        result.resultURL.size() > kPaidResultTextMost ||
        result.originalURL.size() > kPaidResultTextMost || result.jobID.empty() ||
        result.jobID.size() > kPaidResultTextMost)
        return false;
    std::lock_guard<std::mutex> hold(paidResultsLock());
    std::vector<UpscalePaidResult> results = readPaidResults(file);
    // An entry goes for either of two reasons: it is the same job, as when a record kept without a
    // link comes again with one, or it is another job for the same request, which the newer one
    // replaces.
    std::erase_if(results, [&](const UpscalePaidResult& stored) {
        return stored.jobID == result.jobID ||
               (stored.originalURL == result.originalURL && stored.tierID == result.tierID &&
                stored.target == result.target && paidResultSameSeconds(stored.start, result.start) &&
                paidResultSameSeconds(stored.end, result.end));
    });
    results.push_back(result);
    // New entries go to the end, so the front holds the oldest: with 65 entries, end minus 64 is
    // the second one, and just the first is erased.
    if (results.size() > kMostKept) results.erase(results.begin(), results.end() - kMostKept);
    return writePaidResults(file, results);
}

void forget(const std::string& jobID, const fs::path& file) {
    std::lock_guard<std::mutex> hold(paidResultsLock());
    std::vector<UpscalePaidResult> results = readPaidResults(file);
    // The file is written only if something was erased; an unknown job leaves it untouched.
    if (std::erase_if(results, [&](const UpscalePaidResult& stored) { return stored.jobID == jobID; }) > 0)
        writePaidResults(file, results);
}

}  // namespace UpscalePaidResults
}  // namespace tavlen
