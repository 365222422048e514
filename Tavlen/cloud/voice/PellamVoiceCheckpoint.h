#pragma once
// The durable record of one cloud voice-over run, kept in "voiceover-recovery.json": what was
// asked, the plan with every job request, what each batch cost and produced, the finished line
// files and whether the insertion happened. A run saves it after every change, so a stopped run
// resumes without paying twice or inserting twice. A plain value without a lock: the run keeps
// it on the main thread and loads and saves it on "Tavlen.MediaRead.voice".
#include "Tavlen/cloud/voice/PellamVoicePlan.h"
#include "Tavlen/cloud/voice/PellamVoiceSplit.h"
#include "core/tracks/TimedWord.h"
#include "mcp-kit/JSONValue.h"
#include "platform/system/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct PellamJobStatus;

struct PellamVoiceCheckpoint {
    // The steps of a run, stored by their wire words.
    enum class Stage { cloudGeneration, download, checkpoint, localSplit, subtitleAlignment, fileWrite, insertion };
    static std::string_view rawValue(Stage stage);
    static std::optional<Stage> fromRaw(std::string_view word);

    struct Line {
        std::string text;
        std::optional<double> start;  // seconds on the timeline
        bool operator==(const Line&) const = default;
    };

    // The voice-over request as the AI tool accepted it; a resume takes everything from here.
    struct Input {
        std::vector<Line> lines;
        std::string language;
        std::string voice;
        std::optional<std::string> note;
        double speed = 1;
        std::optional<std::string> cloneURL;  // a URL's absolute form
        std::optional<double> cloneStart;
        std::optional<double> cloneSeconds;
        std::optional<std::int64_t> audioTrack;
        bool subtitles = false;
        std::optional<std::int64_t> maxLines;
        std::string folder;  // file URL of the folder that receives the voice files
        double playhead = 0;
        bool operator==(const Input&) const = default;
    };

    struct Analysis {
        std::vector<TimedWord> words;  // seconds in the batch audio
        std::vector<PellamVoiceSplit::Slice> slices;
        bool operator==(const Analysis&) const = default;
    };

    // The state of one plan batch.
    struct Batch {
        bool submitted = false;  // sent, or about to be sent
        std::optional<std::string> serverID;
        std::optional<mcpkit::JSONValue> remote;  // the finished job's result metadata
        std::optional<std::string> rawFile;       // file URL of the downloaded batch audio
        std::optional<Analysis> analysis;
        double charged = 0;
        double uncertain = 0;  // credits that may have been charged without an outcome
        bool retryable = false;
        bool operator==(const Batch&) const = default;

        bool hasAudio() const { return remote.has_value() || rawFile.has_value(); }
    };

    struct Output {
        std::string url;  // file URL of the line's voice file
        double duration = 0;
        std::vector<TimedWord> words;  // seconds in that file
        bool operator==(const Output&) const = default;
    };

    struct Issue {
        Stage stage = Stage::cloudGeneration;
        std::optional<std::int64_t> batch;
        std::string message;
        bool operator==(const Issue&) const = default;
    };

    // A file that decodes but breaks a validity rule: the platform's corrupt-file read error,
    // which says nothing more.
    class CorruptFile : public std::runtime_error {
    public:
        static constexpr int code = 259;
        explicit CorruptFile(const std::filesystem::path& file);
    };

    // A checkpoint naming a place a resume would write to or send to that is not the AI's; its
    // message says which, quoting the place elided.
    class PlaceRefusal : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    static constexpr const char* fileName = "voiceover-recovery.json";
    // Far above what 50 lines with their analyses and results take; a larger file was not
    // written here and is not read.
    static constexpr std::uintmax_t maximumFileBytes = 16u << 20;

    std::int64_t version = 1;
    platform::Uuid id;
    Input input;
    std::optional<std::string> projectPath;
    std::string projectToken;
    PellamVoicePlan plan;
    std::vector<Batch> batches;  // one per plan batch, same order
    std::map<std::int64_t, Output> outputs;  // by line index
    std::optional<std::string> referenceURL;
    std::vector<platform::Uuid> landingIDs;
    std::optional<mcpkit::JSONValue> applied;  // present exactly when the voice-over was inserted
    std::optional<Issue> issue;

    bool operator==(const PellamVoiceCheckpoint&) const = default;

    // Reads the file strictly: the file system's error (platform::FileError), a decoding error
    // (PellamStoredFormError naming the key path) or CorruptFile, with nothing repaired.
    static PellamVoiceCheckpoint load(const std::filesystem::path& file);
    // Creates missing folders 0700 and writes the file atomically, 0600 from its creation on;
    // throws platform::FileError, or mcpkit::JSONError for a number that is not finite. A
    // failed write leaves the previous file whole.
    void write(const std::filesystem::path& file) const;

    // The saved form: compact, sorted keys, slashes as they are, absent fields left out.
    mcpkit::JSONValue storedValue() const;
    // Decoding only, without the validity rules; throws PellamStoredFormError.
    static PellamVoiceCheckpoint fromStored(const mcpkit::JSONValue& value);
    // Whether every validity rule holds.
    bool isValid() const;

    // Before a resume writes or sends anything: the voice-over folder lies in one of
    // `ownedFolders` (the folders the AI opened or owns), every batch file and line file lies in
    // that folder or beside `file`, and the reference is an https address. Links are resolved
    // on both sides. The clone source is not looked at: it is read only after read access.
    // Throws PlaceRefusal.
    void checkPlaces(const std::filesystem::path& file, const std::vector<std::filesystem::path>& ownedFolders) const;

    // Ascending batch indices: no audio, and never submitted or retryable.
    std::vector<std::size_t> batchesToGenerate() const;
    // Ascending batch indices: no audio, submitted and not retryable.
    std::vector<std::size_t> unknownBatches() const;

    // Before the batch's request is sent: submitted, not retryable, no server id.
    void markSubmitted(std::size_t batch);
    // A polled status of the batch's job: its id, its result metadata when it carries one, and
    // the charge it confirms (leaving the credits as they were when it confirms none).
    void record(const PellamJobStatus& status, std::size_t batch);

    // The report the AI reads: what exists, what was paid, what is unknown and how to resume.
    mcpkit::JSONValue recoveryReport(const std::string& file) const;
    mcpkit::JSONValue batchReport(std::size_t batch) const;
};

}  // namespace tavlen
