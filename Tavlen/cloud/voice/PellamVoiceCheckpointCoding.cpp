// The saved form of the checkpoint: every field under its own name, absent optionals left out,
// read strictly (every required key, the right JSON type, no defaults filled in).
#include "Tavlen/cloud/voice/PellamVoiceCheckpoint.h"

#include "Tavlen/cloud/api/PellamLink.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"

#include <charconv>

namespace tavlen {

using mcpkit::JSONValue;

namespace {
namespace checkpointcoding {

// Each reading error in this namespace ends here, so a message carries the full key path, as in
// "checkpoint.batches[2].charged: not a number". Because it never returns, a caller can
// dereference a value straight after its check.
[[noreturn]] void fail(const std::string& path, std::string_view problem) {
    throw PellamStoredFormError(path + ": " + std::string(problem));
}

// One object being read, with the key path that names it in errors.
class Reader {
public:
    // The reader keeps a reference to the value, so the JSON must outlive it. Checking for an
    // object here means that the lookups below work on an object and need no check of their own.
    Reader(const JSONValue& value, std::string path) : value_(value), path_(std::move(path)) {
        // The path has already been moved into the member, so the message must use path_ and not
        // the parameter.
        if (!value_.isObject()) fail(path_, "not an object");
    }

    const std::string& path() const { return path_; }
    std::string pathOf(std::string_view key) const { return path_ + "." + std::string(key); }

    // Presence is the only thing checked here. A key holding an explicit null is handed back like
    // another value and left to the caller's type check, whereas optional() below turns it into
    // "nothing there".
    const JSONValue& required(std::string_view key) const {
        const JSONValue* member = value_[key];
        if (!member) fail(pathOf(key), "missing");
        return *member;
    }
    // An absent key and a null read alike: nothing there.
    const JSONValue* optional(std::string_view key) const {
        const JSONValue* member = value_[key];
        return member && !member->isNull() ? member : nullptr;
    }

    std::string string(std::string_view key) const { return stringOf(required(key), pathOf(key)); }
    double number(std::string_view key) const { return numberOf(required(key), pathOf(key)); }
    std::int64_t integer(std::string_view key) const { return integerOf(required(key), pathOf(key)); }
    // Reads the flag in two stages, so an absent key reports "missing" and a value of another type
    // reports "not a boolean"; neither falls back to false.
    bool boolean(std::string_view key) const {
        const std::optional<bool> flag = required(key).boolValue();
        if (!flag) fail(pathOf(key), "not a boolean");
        return *flag;
    }
    std::string url(std::string_view key) const { return urlOf(required(key), pathOf(key)); }
    // The returned array lives inside the JSON being read and is not a copy the caller owns. It
    // stays usable only as long as that document does.
    const JSONValue::Array& array(std::string_view key) const {
        const JSONValue::Array* elements = required(key).arrayValue();
        if (!elements) fail(pathOf(key), "not an array");
        return *elements;
    }

    // Optional covers absence only. A key that is present with a value of the wrong type still
    // throws, here and in the three readers below, so a damaged field is not mistaken for one that
    // was left out.
    std::optional<std::string> optionalString(std::string_view key) const {
        if (const JSONValue* member = optional(key)) return stringOf(*member, pathOf(key));
        return std::nullopt;
    }
    std::optional<double> optionalNumber(std::string_view key) const {
        if (const JSONValue* member = optional(key)) return numberOf(*member, pathOf(key));
        return std::nullopt;
    }
    std::optional<std::int64_t> optionalInteger(std::string_view key) const {
        if (const JSONValue* member = optional(key)) return integerOf(*member, pathOf(key));
        return std::nullopt;
    }
    std::optional<std::string> optionalURL(std::string_view key) const {
        if (const JSONValue* member = optional(key)) return urlOf(*member, pathOf(key));
        return std::nullopt;
    }

    // The static readers take a value and its path instead of a key, so they also serve array
    // elements, which have no key and are named by index.
    static std::string stringOf(const JSONValue& value, const std::string& path) {
        const std::string* text = value.stringValue();
        if (!text) fail(path, "not a string");
        return *text;
    }
    static double numberOf(const JSONValue& value, const std::string& path) {
        const std::optional<double> number = value.doubleValue();
        if (!number) fail(path, "not a number");
        return *number;
    }
    // Two checks give two messages: text in place of a number is "not a number", while a number
    // that has no std::int64_t form according to intValue is "not an integer". Nothing is rounded
    // here.
    static std::int64_t integerOf(const JSONValue& value, const std::string& path) {
        if (!value.isNumber()) fail(path, "not a number");
        const std::optional<std::int64_t> whole = value.intValue();
        if (!whole) fail(path, "not an integer");
        return *whole;
    }
    // A URL with a scheme, as its absolute form was written.
    static std::string urlOf(const JSONValue& value, const std::string& path) {
        // The text is returned exactly as stored; the link reading only decides whether it is
        // accepted. Saving the checkpoint again therefore writes the same characters.
        std::string text = stringOf(value, path);
        if (PellamLink::read(text) == PellamLink::Reading::none) fail(path, "not a URL");
        return text;
    }
    // A value that is not text fails in stringOf, and text that does not parse fails here, both
    // under the same path.
    static platform::Uuid uuidOf(const JSONValue& value, const std::string& path) {
        const std::optional<platform::Uuid> id = platform::Uuid::fromString(stringOf(value, path));
        if (!id) fail(path, "not a UUID");
        return *id;
    }

private:
    // Not owned; see the constructor for how long it must live.
    const JSONValue& value_;
    std::string path_;
};

// Gives an array element its place in the path: "checkpoint.batches" with index 2 becomes
// "checkpoint.batches[2]".
std::string indexed(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

// Counterpart of wordOf. A word without a confidence gets no such key, which the reader turns back
// into an empty optional, so "unknown" stays distinct from a confidence of 0.
JSONValue wordValue(const TimedWord& word) {
    JSONValue::Object members{{"text", word.text}, {"start", word.start}, {"end", word.end}};
    if (word.confidence) members.emplace("confidence", *word.confidence);
    return members;
}

TimedWord wordOf(const JSONValue& value, const std::string& path) {
    const Reader reader(value, path);
    // Braced initializers are evaluated left to right, so with several bad fields the error names
    // the first in this order. The order must also match the member order of TimedWord.
    return TimedWord{reader.string("text"), reader.number("start"), reader.number("end"),
                     reader.optionalNumber("confidence")};
}

JSONValue wordsValue(const std::vector<TimedWord>& words) {
    JSONValue::Array elements;
    elements.reserve(words.size());
    for (const TimedWord& word : words) elements.push_back(wordValue(word));
    return elements;
}

// Reads a required array of words under the key; an empty array is accepted and gives an empty
// list. One bad word fails the whole read, with a path such as
// "checkpoint.outputs.3.words[0].start".
std::vector<TimedWord> wordsOf(const Reader& reader, std::string_view key) {
    const JSONValue::Array& elements = reader.array(key);
    std::vector<TimedWord> words;
    words.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) words.push_back(wordOf(elements[i], indexed(reader.pathOf(key), i)));
    return words;
}

// A key of "outputs": a decimal integer, sign allowed, nothing else.
std::int64_t lineKey(const std::string& key, const std::string& path) {
    std::string_view digits = key;
    // std::from_chars accepts a leading minus but not a plus, so the plus is removed first: "+5"
    // gives 5 and "-2" gives -2.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // The three tests cover a key with no digits, a number that is malformed or too large for 64
    // bits, and text left over after the number. With "12a" parsing stops at the "a", so end falls
    // short of the last character and the key is refused.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
        fail(path + "." + key, "the key is not a decimal integer");
    return index;
}

// Counterpart of inputOf, under the same key names. The first object holds the fields that inputOf
// requires; the optional ones are added below only when set, so that reading gives empty optionals
// again.
JSONValue inputValue(const PellamVoiceCheckpoint::Input& input) {
    JSONValue::Array lines;
    for (const PellamVoiceCheckpoint::Line& line : input.lines) {
        JSONValue::Object members{{"text", line.text}};
        if (line.start) members.emplace("start", *line.start);
        lines.emplace_back(std::move(members));
    }
    JSONValue::Object members{{"lines", std::move(lines)}, {"language", input.language}, {"voice", input.voice},
                              {"speed", input.speed},      {"subtitles", input.subtitles}, {"folder", input.folder},
                              {"playhead", input.playhead}};
    if (input.note) members.emplace("note", *input.note);
    if (input.cloneURL) members.emplace("cloneURL", *input.cloneURL);
    if (input.cloneStart) members.emplace("cloneStart", *input.cloneStart);
    if (input.cloneSeconds) members.emplace("cloneSeconds", *input.cloneSeconds);
    if (input.audioTrack) members.emplace("audioTrack", *input.audioTrack);
    if (input.maxLines) members.emplace("maxLines", *input.maxLines);
    return members;
}

// Reads the fields one after another and throws at the first bad one, so no partly filled input is
// returned. Numbers are checked for type only, not for range.
PellamVoiceCheckpoint::Input inputOf(const JSONValue& value, const std::string& path) {
    const Reader reader(value, path);
    PellamVoiceCheckpoint::Input input;
    const JSONValue::Array& lines = reader.array("lines");
    input.lines.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line gets its own reader, so an error names the exact one, for example
        // "checkpoint.input.lines[4].text: missing".
        const Reader line(lines[i], indexed(reader.pathOf("lines"), i));
        input.lines.push_back({line.string("text"), line.optionalNumber("start")});
    }
    input.language = reader.string("language");
    input.voice = reader.string("voice");
    input.note = reader.optionalString("note");
    input.speed = reader.number("speed");
    input.cloneURL = reader.optionalURL("cloneURL");
    input.cloneStart = reader.optionalNumber("cloneStart");
    input.cloneSeconds = reader.optionalNumber("cloneSeconds");
    input.audioTrack = reader.optionalInteger("audioTrack");
    input.subtitles = reader.boolean("subtitles");
    input.maxLines = reader.optionalInteger("maxLines");
    // The folder is held as a URL, not a plain path, so text without a scheme is refused here.
    // Whether the place may be used is a separate question, answered by checkPlaces.
    input.folder = reader.url("folder");
    input.playhead = reader.number("playhead");
    return input;
}

JSONValue batchValue(const PellamVoiceCheckpoint::Batch& batch) {
    JSONValue::Object members{{"submitted", batch.submitted},
                              {"charged", batch.charged},
                              {"uncertain", batch.uncertain},
                              {"retryable", batch.retryable}};
    if (batch.serverID) members.emplace("serverID", *batch.serverID);
    if (batch.remote) members.emplace("remote", *batch.remote);
    if (batch.rawFile) members.emplace("rawFile", *batch.rawFile);
    // An analysis that found nothing is stored as two empty arrays, while no analysis at all
    // leaves the key out. The two cases therefore stay apart when the checkpoint is read back.
    if (batch.analysis) {
        JSONValue::Array slices;
        for (const PellamVoiceSplit::Slice& slice : batch.analysis->slices) slices.push_back(slice.storedValue());
        members.emplace("analysis",
                        JSONValue::object({{"words", wordsValue(batch.analysis->words)}, {"slices", std::move(slices)}}));
    }
    return members;
}

PellamVoiceCheckpoint::Batch batchOf(const JSONValue& value, const std::string& path) {
    const Reader reader(value, path);
    PellamVoiceCheckpoint::Batch batch;
    batch.submitted = reader.boolean("submitted");
    batch.serverID = reader.optionalString("serverID");
    // The remote result is kept as whatever JSON was stored, with no check of its shape. A stored
    // null counts as absent, so it leaves the field empty.
    if (const JSONValue* remote = reader.optional("remote")) batch.remote = *remote;
    batch.rawFile = reader.optionalURL("rawFile");
    if (const JSONValue* analysis = reader.optional("analysis")) {
        const Reader parts(*analysis, reader.pathOf("analysis"));
        // Filled as a local and moved in at the end, so the batch gets an analysis only after both
        // its words and its slices were read. Once the key is present, both arrays are required.
        PellamVoiceCheckpoint::Analysis read;
        read.words = wordsOf(parts, "words");
        const JSONValue::Array& slices = parts.array("slices");
        for (std::size_t i = 0; i < slices.size(); ++i)
            read.slices.push_back(PellamVoiceSplit::Slice::fromStored(slices[i], indexed(parts.pathOf("slices"), i)));
        batch.analysis = std::move(read);
    }
    batch.charged = reader.number("charged");
    batch.uncertain = reader.number("uncertain");
    batch.retryable = reader.boolean("retryable");
    return batch;
}

}  // namespace checkpointcoding
}  // namespace

// Must stay in step with fromStored: a required key missing here makes the saved file unreadable,
// and an optional one missing from either side is silently lost between save and resume.
JSONValue PellamVoiceCheckpoint::storedValue() const {
    using namespace checkpointcoding;
    JSONValue::Array batchValues;
    batchValues.reserve(batches.size());
    for (const Batch& batch : batches) batchValues.push_back(batchValue(batch));
    JSONValue::Object outputValues;
    for (const auto& [line, output] : outputs)
        outputValues.emplace(std::to_string(line),
                             JSONValue::object({{"url", output.url},
                                                {"duration", output.duration},
                                                {"words", wordsValue(output.words)}}));
    JSONValue::Array landings;
    for (const platform::Uuid& landing : landingIDs) landings.emplace_back(landing.toString());
    JSONValue::Object members{{"version", version},
                              {"id", id.toString()},
                              {"input", inputValue(input)},
                              {"projectToken", projectToken},
                              {"plan", plan.storedValue()},
                              {"batches", std::move(batchValues)},
                              {"outputs", std::move(outputValues)},
                              {"landingIDs", std::move(landings)}};
    if (projectPath) members.emplace("projectPath", *projectPath);
    if (referenceURL) members.emplace("referenceURL", *referenceURL);
    if (applied) members.emplace("applied", *applied);
    // The stage is saved as its raw word, which fromRaw must recognise on reading. Changing a
    // stage's word therefore makes checkpoints that hold the old word unreadable.
    if (issue) {
        JSONValue::Object issueMembers{{"stage", rawValue(issue->stage)}, {"message", issue->message}};
        if (issue->batch) issueMembers.emplace("batch", *issue->batch);
        members.emplace("issue", std::move(issueMembers));
    }
    return members;
}

// Throws PellamStoredFormError at the first problem and returns a checkpoint only when all of it
// was read. Only types and form are checked here; checkPlaces judges the folders and files it
// names.
PellamVoiceCheckpoint PellamVoiceCheckpoint::fromStored(const JSONValue& value) {
    using namespace checkpointcoding;
    const Reader reader(value, "checkpoint");
    PellamVoiceCheckpoint checkpoint;
    checkpoint.version = reader.integer("version");
    checkpoint.id = Reader::uuidOf(reader.required("id"), reader.pathOf("id"));
    checkpoint.input = inputOf(reader.required("input"), reader.pathOf("input"));
    checkpoint.projectPath = reader.optionalString("projectPath");
    checkpoint.projectToken = reader.string("projectToken");
    const JSONValue& plan = reader.required("plan");
    // The plan's reader knows only its own part and begins its paths with "plan". Rethrowing adds
    // where that part sits, so a missing language reads "checkpoint.plan: plan.language: missing".
    try {
        checkpoint.plan = PellamVoicePlan::fromStored(plan);
    } catch (const PellamStoredFormError& error) {
        throw PellamStoredFormError(reader.pathOf("plan") + ": " + error.what());
    }
    const JSONValue::Array& batches = reader.array("batches");
    checkpoint.batches.reserve(batches.size());
    for (std::size_t i = 0; i < batches.size(); ++i)
        checkpoint.batches.push_back(batchOf(batches[i], indexed(reader.pathOf("batches"), i)));
    // The keys of this object are line numbers and not fixed names, so it is walked as a map
    // instead of being read through a Reader.
    const JSONValue::Object* outputs = reader.required("outputs").objectValue();
    if (!outputs) fail(reader.pathOf("outputs"), "not an object");
    for (const auto& [key, output] : *outputs) {
        const std::string path = reader.pathOf("outputs") + "." + key;
        // The key is parsed before the fields, so a bad line number is reported ahead of problems
        // inside its entry.
        const std::int64_t line = lineKey(key, reader.pathOf("outputs"));
        const Reader fields(output, path);
        // Different spellings of one number, such as "5" and "05", land on the same line, and the
        // entry visited last replaces the earlier one.
        checkpoint.outputs[line] = Output{fields.url("url"), fields.number("duration"), wordsOf(fields, "words")};
    }
    checkpoint.referenceURL = reader.optionalURL("referenceURL");
    const JSONValue::Array& landings = reader.array("landingIDs");
    for (std::size_t i = 0; i < landings.size(); ++i)
        checkpoint.landingIDs.push_back(Reader::uuidOf(landings[i], indexed(reader.pathOf("landingIDs"), i)));
    if (const JSONValue* applied = reader.optional("applied")) checkpoint.applied = *applied;
    if (const JSONValue* issue = reader.optional("issue")) {
        const Reader fields(*issue, reader.pathOf("issue"));
        const std::string word = fields.string("stage");
        // A word that names no known stage fails the whole read; no stage is put in its place.
        const std::optional<Stage> stage = fromRaw(word);
        if (!stage) fail(fields.pathOf("stage"), "not a stage of a run");
        checkpoint.issue = Issue{*stage, fields.optionalInteger("batch"), fields.string("message")};
    }
    return checkpoint;
}

}  // namespace tavlen
