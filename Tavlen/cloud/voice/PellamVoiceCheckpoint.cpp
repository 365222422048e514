/*
 * Loads, checks and saves the record of a voice-over run, and tells which batches still need
 * generating. load() bounds the file's size, decodes it and then applies isValid(); write()
 * encodes the record and replaces the file. markSubmitted() and record() change a batch's state,
 * which batchesToGenerate() and unknownBatches() then read to sort the batches without audio.
 * Those changes are in memory only, so they survive a stop only once write() has run.
 */
#include "Tavlen/cloud/voice/PellamVoiceCheckpoint.h"

#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "core/media/FileURL.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/RegularFile.h"
#include "platform/text/Elided.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

namespace tavlen {

namespace fs = std::filesystem;

namespace {
namespace checkpointfile {

// Both directions of the conversion read this table. The words are the stored form, so changing
// one makes fromRaw() return nothing for the old word.
constexpr std::array<std::pair<PellamVoiceCheckpoint::Stage, std::string_view>, 7> kStageWords{{
    {PellamVoiceCheckpoint::Stage::cloudGeneration, "cloud_generation"},
    {PellamVoiceCheckpoint::Stage::download, "download"},
    {PellamVoiceCheckpoint::Stage::checkpoint, "checkpoint"},
    {PellamVoiceCheckpoint::Stage::localSplit, "local_split"},
    {PellamVoiceCheckpoint::Stage::subtitleAlignment, "subtitle_alignment"},
    {PellamVoiceCheckpoint::Stage::fileWrite, "file_write"},
    {PellamVoiceCheckpoint::Stage::insertion, "insertion"},
}};

std::string shownFile(const fs::path& path) { return "\u201C" + platform::text::middleElided(path.string(), 160) + "\u201D"; }

// Makes every missing folder down to `folder`, each 0700 whatever the umask; folders that
// exist keep their permissions.
void createFolders(const fs::path& folder) {
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) return;
    // Parents come first, since mkdir creates one level only; the recursion stops at an existing
    // folder or at the empty parent of a relative path.
    createFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0) {
        // Something else may have created the folder since the check above; that counts as
        // success, but a non-folder of the same name does not.
        if (errno == EEXIST && fs::is_directory(folder, error)) return;
        throw platform::FileError("Could not create the folder " + shownFile(folder) + ": " + std::strerror(errno) + ".");
    }
    if (::chmod(folder.c_str(), 0700) != 0)
        throw platform::FileError("Could not make the folder " + shownFile(folder) + " private: " + std::strerror(errno) +
                                  ".");
}

}  // namespace checkpointfile
}  // namespace

std::string_view PellamVoiceCheckpoint::rawValue(Stage stage) {
    for (const auto& [value, word] : checkpointfile::kStageWords)
        if (value == stage) return word;
    return "cloud_generation";
}

std::optional<PellamVoiceCheckpoint::Stage> PellamVoiceCheckpoint::fromRaw(std::string_view word) {
    for (const auto& [value, raw] : checkpointfile::kStageWords)
        if (raw == word) return value;
    return std::nullopt;
}

// Names the file by its last path component only, while the read errors in load() quote the whole
// path.
PellamVoiceCheckpoint::CorruptFile::CorruptFile(const fs::path& file)
    : std::runtime_error("The file " + checkpointfile::shownFile(file.filename()) +
                         " could not be opened because it is not in the correct format.") {}

PellamVoiceCheckpoint PellamVoiceCheckpoint::load(const fs::path& file) {
    if (const std::optional<std::string> problem = platform::RegularFile::problem(file))
        throw platform::FileError("Could not read " + checkpointfile::shownFile(file) + ": " + *problem);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    // Checked before reading, so an oversized file is not brought into memory. The check after the
    // read covers a size that could not be determined or a file that grew in between.
    if (!error && size > maximumFileBytes)
        throw platform::FileError("Could not read " + checkpointfile::shownFile(file) +
                                  ": it is larger than a recovery file can be.");
    const std::string bytes = platform::AtomicFile::read(file);
    if (bytes.size() > maximumFileBytes)
        throw platform::FileError("Could not read " + checkpointfile::shownFile(file) +
                                  ": it is larger than a recovery file can be.");
    PellamVoiceCheckpoint checkpoint = fromStored(mcpkit::JSONValue::decode(bytes));
    // fromStored() accepts any well-formed record, so the rules between fields are applied here.
    if (!checkpoint.isValid()) throw CorruptFile(file);
    return checkpoint;
}

void PellamVoiceCheckpoint::write(const fs::path& file) const {
    checkpointfile::createFolders(file.parent_path());
    // Encoded before anything is touched: a number that is not finite leaves the old file.
    const std::string bytes = storedValue().encodedData();
    platform::AtomicFile::writeOwnerOnly(file, bytes);
}

bool PellamVoiceCheckpoint::isValid() const {
    if (version != 1) return false;
    const std::size_t lineCount = input.lines.size();
    if (lineCount < 1 || lineCount > 50) return false;
    if (plan.batches.empty()) return false;
    if (!FileURL::toPath(input.folder)) return false;
    if (input.audioTrack && *input.audioTrack < 0) return false;
    // The finite test is needed because NaN would pass both range comparisons; 0.5 and 2
    // themselves are allowed.
    if (!std::isfinite(input.speed) || input.speed < 0.5 || input.speed > 2) return false;
    // Batch states and plan batches are matched by position, so the two lists must have equal
    // length.
    if (batches.size() != plan.batches.size()) return false;
    const auto isLine = [lineCount](std::int64_t index) {
        // The sign is tested before the cast, as -1 would otherwise become a huge unsigned number.
        return index >= 0 && static_cast<std::uint64_t>(index) < lineCount;
    };
    for (const auto& [line, output] : outputs)
        if (!isLine(line) || !FileURL::toPath(output.url) || !std::isfinite(output.duration) || output.duration <= 0)
            return false;
    // Either no IDs at all or exactly one per line, with no duplicates; the set drops repeats, so
    // a smaller set reveals them.
    if (!landingIDs.empty()) {
        if (landingIDs.size() != lineCount) return false;
        if (std::set<platform::Uuid>(landingIDs.begin(), landingIDs.end()).size() != landingIDs.size()) return false;
    }
    for (const PellamVoicePlan::Batch& batch : plan.batches) {
        if (batch.speech.parts.empty()) return false;
        for (const PellamVoiceBatch::Part& part : batch.speech.parts)
            if (!isLine(part.line)) return false;
    }
    return true;
}

std::vector<std::size_t> PellamVoiceCheckpoint::batchesToGenerate() const {
    std::vector<std::size_t> indices;
    // With unknownBatches() this splits the batches without audio in two: one that was submitted
    // and is not retryable lands there, because generating it again could pay twice.
    for (std::size_t i = 0; i < batches.size(); ++i)
        if (!batches[i].hasAudio() && (!batches[i].submitted || batches[i].retryable)) indices.push_back(i);
    return indices;
}

std::vector<std::size_t> PellamVoiceCheckpoint::unknownBatches() const {
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < batches.size(); ++i)
        if (!batches[i].hasAudio() && batches[i].submitted && !batches[i].retryable) indices.push_back(i);
    return indices;
}

// Once this state is saved, a run stopped before an answer finds the batch in unknownBatches()
// rather than generating it again. The old server ID is cleared because it belongs to the earlier
// job. An index out of range throws std::out_of_range.
void PellamVoiceCheckpoint::markSubmitted(std::size_t batch) {
    Batch& state = batches.at(batch);
    state.submitted = true;
    state.retryable = false;
    state.serverID.reset();
}

void PellamVoiceCheckpoint::record(const PellamJobStatus& status, std::size_t batch) {
    Batch& state = batches.at(batch);
    state.serverID = status.jobID;
    // Storing the result makes hasAudio() true, which takes the batch out of both index lists.
    if (status.result) state.remote = mcpkit::JSONValue(status.result->metadata);
    std::optional<double> charged;
    if (status.billing) charged = PellamBilling::confirmedCharge(*status.billing);
    // The billing record's confirmed charge comes first; the plain credit count is used only when
    // billing is absent or confirms nothing.
    if (!charged) charged = status.creditsCharged;
    // A charge that is no finite amount of at least 0 confirms nothing, and would make the
    // checkpoint unwritable.
    if (!charged || !std::isfinite(*charged) || *charged < 0) return;
    // Assigned, not added, so polling a job twice with a charge of 12 leaves 12. A confirmed
    // charge, even 0, also ends the uncertainty.
    state.charged = *charged;
    state.uncertain = 0;
}

}  // namespace tavlen
