/*
 * Builds voice checkpoints for tests and lets an outside program read what was written from them.
 * A test makes a VoiceScratch, fills a checkpoint with freshCheckpoint or fullCheckpoint, both of
 * which get their plan from planBatch and voiceModel, and then asks jq about the saved file or
 * about a value in memory. editedJSON returns altered copies of a saved value, so a test can
 * damage one member and leave the rest as it was. The helpers share no state: each scratch folder
 * is its own directory and lasts as long as its object.
 */
#pragma once
// What the recovery record's tests share: a private scratch folder, a checkpoint with every
// field in use, small edits of its saved form, and jq as the judge of the written text.
#include "Tavlen/cloud/voice/PellamVoiceCheckpoint.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

namespace tavlen::testing {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

// Owns one temporary directory and removes it with all its contents when the object goes, so paths
// taken from root() must not be used after that.
class VoiceScratch {
public:
    VoiceScratch() {
        // mkdtemp needs the six X at the end and overwrites them in place, which is why the
        // pattern is a modifiable string.
        std::string pattern = (fs::temp_directory_path() / "orvik-voice-checkpoint-XXXXXX").string();
        // If no directory could be made, root_ stays empty, and the destructor then removes
        // nothing.
        if (::mkdtemp(pattern.data())) root_ = fs::canonical(pattern);
    }
    ~VoiceScratch() {
        // The error_code form does not report a failed removal by throwing; an exception leaving a
        // destructor would end the whole test program.
        std::error_code error;
        if (!root_.empty()) fs::remove_all(root_, error);
    }
    // A copy would hold the same path, and the first of the two to be destroyed would delete the
    // folder under the other.
    VoiceScratch(const VoiceScratch&) = delete;
    VoiceScratch& operator=(const VoiceScratch&) = delete;

    // Links resolved, as the place check compares them.
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

// The shell's output of a command, trailing line feeds cut.
inline std::string commandOutput(const std::string& command) {
    // The command's exit status is dropped, and a pipe that cannot be opened gives an empty
    // string, so callers can judge by the text alone.
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, read);
        ::pclose(pipe);
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting opened again: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// jq's compact answer to `filter` about the file (`options` such as "-r").
inline std::string jq(const fs::path& file, const std::string& filter, const std::string& options = "-c") {
    // Error output is merged in, so a filter or parse error appears in the failed comparison
    // instead of as an empty answer. The options go in unquoted and may hold several flags.
    return commandOutput("jq " + options + " " + shellQuoted(filter) + " " + shellQuoted(file.string()) + " 2>&1");
}

// jq's answer about a JSON value written to a scratch file.
inline std::string jqOf(const JSONValue& value, const std::string& filter, const std::string& options = "-c") {
    VoiceScratch scratch;
    const fs::path file = scratch.root() / "value.json";
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before jq opens the file. The folder goes when the function returns, after the answer was
    // read.
    std::ofstream(file) << value.encodedData();
    return jq(file, filter, options);
}

inline std::string fileText(const fs::path& file) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty text.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held and closes it within the statement, so it can be read back at once.
inline void writeText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

inline std::string fileURL(const fs::path& path) { return FileURL::fromPath(path); }

inline PellamModel voiceModel() {
    PellamModel model;
    model.id = "voice";
    model.kind = "voice";
    model.title = "Voice";
    model.limits = JSONValue::Object{{"max_chars", 500}};
    model.metadata = JSONValue::Object{{"id", "voice"}, {"kind", "voice"}};
    return model;
}

inline PellamVoicePlan::Batch planBatch(std::vector<PellamVoiceBatch::Part> parts, const std::string& key) {
    PellamJobRequest request;
    request.kind = "voice";
    request.model = "voice";
    std::string prompt;
    // The prompt is the parts' texts joined by line feeds, with none at either end: "Hello there."
    // and "A long line," become two lines. This loop must come before the parts are moved into the
    // result.
    for (const PellamVoiceBatch::Part& part : parts) prompt += (prompt.empty() ? "" : "\n") + part.text;
    request.prompt = prompt;
    request.params = JSONValue::Object{{"voice", "nova"}, {"language", "en"}};
    request.idempotencyKey = key;
    return {PellamVoiceBatch{std::move(parts)}, std::move(request)};
}

// A fresh checkpoint of `lines` lines, one line per batch, every batch as a run starts it.
inline PellamVoiceCheckpoint freshCheckpoint(const fs::path& folder, int lines = 3) {
    PellamVoiceCheckpoint checkpoint;
    checkpoint.id = platform::Uuid::random();
    for (int i = 0; i < lines; ++i) checkpoint.input.lines.push_back({"Line number " + std::to_string(i), std::nullopt});
    checkpoint.input.language = "en-GB";
    checkpoint.input.voice = "nova";
    checkpoint.input.speed = 1;
    checkpoint.input.subtitles = true;
    checkpoint.input.folder = fileURL(folder);
    checkpoint.input.playhead = 12.5;
    checkpoint.projectToken = "0A1B2C3D-4";
    checkpoint.plan.model = voiceModel();
    checkpoint.plan.language = "en_gb";
    for (int i = 0; i < lines; ++i)
        checkpoint.plan.batches.push_back(planBatch({{i, checkpoint.input.lines[static_cast<std::size_t>(i)].text}},
                                                    "key-" + std::to_string(i)));
    // The run's batches match the plan's by index, so both lists need the same length; the new
    // entries are default ones, with nothing submitted.
    checkpoint.batches.resize(checkpoint.plan.batches.size());
    return checkpoint;
}

// Every optional field present, in a folder whose name needs escapes ("Voice overs/é%").
inline PellamVoiceCheckpoint fullCheckpoint(const fs::path& folder, const fs::path& recoveryFolder) {
    // The ids are random on each call, so a test must keep the checkpoint it saved and compare
    // with that one, not with a second one made here.
    PellamVoiceCheckpoint checkpoint;
    checkpoint.id = platform::Uuid::random();
    checkpoint.input.lines = {{"Hello there.", 1.5}, {"A long line, spoken in two parts.", std::nullopt}, {"Bye.", 9}};
    checkpoint.input.language = "en-GB";
    checkpoint.input.voice = "clone:abc";
    checkpoint.input.note = "a cloned voice";
    checkpoint.input.speed = 1.25;
    checkpoint.input.cloneURL = fileURL(folder / "reference source.mov");
    checkpoint.input.cloneStart = 3.25;
    checkpoint.input.cloneSeconds = 8;
    checkpoint.input.audioTrack = 2;
    checkpoint.input.subtitles = true;
    checkpoint.input.maxLines = 2;
    checkpoint.input.folder = fileURL(folder);
    // 0.1 has no exact binary form, so this value only survives saving if enough digits are
    // written.
    checkpoint.input.playhead = 0.1;
    checkpoint.projectPath = "/home/someone/Projects/My film.orvik";
    checkpoint.projectToken = "0A1B2C3D-17";
    checkpoint.plan.model = voiceModel();
    checkpoint.plan.model.kind = "voice_clone";
    checkpoint.plan.language = "en_gb";
    checkpoint.plan.batches = {planBatch({{0, "Hello there."}, {1, "A long line,"}}, "3f2a7f0e-1c4b-4a57-9d6e-0b1f2e3d4c5a"),
                               planBatch({{1, "spoken in two parts."}, {2, "Bye."}}, "8d0c6b5a-2e4f-4b3a-8c1d-9e8f7a6b5c4d")};
    // The two batches stand at different points: the first has its server id, raw file, analysis
    // and charge, the second is submitted with an uncertain count and nothing else. Both kinds of
    // record are thus saved side by side.
    PellamVoiceCheckpoint::Batch first;
    first.submitted = true;
    first.serverID = "job-1";
    first.remote = JSONValue::decode(R"({"url":"https://cdn.example/a/b.wav","words":null,"duration":2.5})");
    first.rawFile = fileURL(recoveryFolder / "batch-0");
    first.analysis = PellamVoiceCheckpoint::Analysis{
        {TimedWord{"Hello", 0, 0.4, 0.9}, TimedWord{"there.", 0.4, 0.9, std::nullopt}},
        {PellamVoiceSplit::Slice{{0, "Hello there."}, 0, 1.0}, PellamVoiceSplit::Slice{{1, "A long line,"}, 1.0, 2.5}}};
    first.charged = 2.5;
    PellamVoiceCheckpoint::Batch second;
    second.submitted = true;
    second.uncertain = 3;
    checkpoint.batches = {first, second};
    checkpoint.outputs[0] = {fileURL(folder / "Line 1.m4a"), 1.0, {TimedWord{"Hello", 0, 0.4, std::nullopt}}};
    checkpoint.referenceURL = "https://files.pellam.app/uploads/ref/1.wav";
    checkpoint.landingIDs = {platform::Uuid::random(), platform::Uuid::random(), platform::Uuid::random()};
    checkpoint.applied = JSONValue::decode(R"({"clips":["A","B"],"lane":2})");
    checkpoint.issue = PellamVoiceCheckpoint::Issue{PellamVoiceCheckpoint::Stage::subtitleAlignment, 1, "no words"};
    return checkpoint;
}

// One step into a saved value: an object's key or an array's index.
using JSONStep = std::variant<std::string, std::size_t>;

// The value with the member at `path` replaced (or added), or removed when `replacement` is none.
inline JSONValue editedJSON(const JSONValue& value, const std::vector<JSONStep>& path,
                            const std::optional<JSONValue>& replacement, std::size_t depth = 0) {
    // The end of the path: the replacement itself is returned, or a default value if there is
    // none.
    if (depth == path.size()) return replacement.value_or(JSONValue());
    const bool last = depth + 1 == path.size();
    if (const std::string* key = std::get_if<std::string>(&path[depth])) {
        // Works on a copy, so the value passed in stays as it was. Anything that is not an object
        // is treated as an empty one, which lets a path create the levels it passes through.
        JSONValue::Object members = value.objectValue() ? *value.objectValue() : JSONValue::Object{};
        if (last && !replacement) {
            members.erase(*key);
        } else {
            const JSONValue* inner = value[*key];
            members[*key] = editedJSON(inner ? *inner : JSONValue(), path, replacement, depth + 1);
        }
        return members;
    }
    const std::size_t index = std::get<std::size_t>(path[depth]);
    JSONValue::Array elements = value.arrayValue() ? *value.arrayValue() : JSONValue::Array{};
    // An index past the end grows the array: writing index 4 of a two-element array leaves default
    // values at 2 and 3.
    if (index >= elements.size()) elements.resize(index + 1);
    if (last && !replacement)
        elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(index));
    else
        elements[index] = editedJSON(elements[index], path, replacement, depth + 1);
    return elements;
}

}  // namespace tavlen::testing
