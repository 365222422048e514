/*
 * Turns voice-over lines into a plan: the lines are grouped into batches within the model's
 * character limit, and each batch gets a ready job request. Making a plan first settles the
 * language code and the limit, which depend on the kind of model, and refuses before any batch
 * exists if either is unusable. Each request gets its own idempotency key when the plan is made.
 * The plan can be stored as JSON and read back strictly, and reading builds no new keys.
 */
#include "Tavlen/cloud/voice/PellamVoicePlan.h"

#include "platform/system/Uuid.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Elided.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tavlen {

using mcpkit::JSONValue;

namespace voice_planning {

constexpr const char* kNoLines = "Give at least one non-empty voiceover line.";
constexpr const char* kNoLimit = "Pellam did not give a character limit for this voice's language.";
constexpr const char* kNoVoiceModel = "Pellam did not offer a voice model.";
// A language tag is a few subtags; a longer text is still quoted, cut in the middle.
constexpr std::size_t kQuotedLanguageBytes = 64;

// Random for each call, so it must be called once per request and the result kept. Making a new
// key for a job already sent would make it look like a different job.
std::string newIdempotencyKey() {
    std::string text = platform::Uuid::random().toString();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

// A whole-number limit in [1, 2^63), truncated toward zero; nothing for any other number.
std::optional<std::int64_t> wholeLimit(std::optional<double> value) {
    // The range is tested before the cast, because converting a double outside the 64-bit range is
    // undefined. 1500.7 becomes 1500, 0.9 is refused instead of becoming 0, and 2^63 itself is the
    // first value too large.
    if (!value || !std::isfinite(*value) || *value < 1 || *value >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

// Empty when the model has no table by language, when the table lacks this code, or when the entry
// is no number. The caller turns each of these into the same "no limit" problem.
std::optional<double> cloneLimit(const PellamModel& model, const std::string& code) {
    const auto byLanguage = model.limits.find("max_characters_by_language");
    if (byLanguage == model.limits.end()) return std::nullopt;
    const JSONValue* limit = byLanguage->second[code];
    return limit ? limit->doubleValue() : std::nullopt;
}

// The first two characters of the lower-cased language (all of it when shorter).
std::string presetLanguageCode(const std::string& language) {
    const std::string lower = platform::text::lowercased(language);
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(lower);
    // Boundaries are byte offsets, so the cut never splits a character. "EN-US" becomes "en-us"
    // with offsets 0 to 5, and offset 2 gives "en"; for "z" the index is held to the last
    // boundary, which gives all of it.
    return lower.substr(0, bounds[std::min<std::size_t>(2, bounds.size() - 1)]);
}

[[noreturn]] void refuse(const std::string& path, const char* problem) {
    throw PellamStoredFormError(path + ": " + problem);
}

// The path is the full name of the key and is used only in the error, so callers must pass it
// complete. The returned reference points into the object.
const JSONValue& required(const JSONValue& object, std::string_view key, const std::string& path) {
    const JSONValue* value = object[key];
    if (!value) refuse(path, "missing");
    return *value;
}

}  // namespace voice_planning

// Lower-cases the tag and turns hyphens into underscores, then tries the table and after that the
// first subtag. "en-GB" matches as "en_gb"; "de-DE" is not in the table and gives "de". A tag of
// nothing but separators gives an empty code.
std::string PellamVoicePlan::cloneLanguageCode(const std::string& tag) {
    std::string normal = platform::text::lowercased(tag);
    std::replace(normal.begin(), normal.end(), '-', '_');
    static const std::pair<const char*, const char*> table[] = {
        {"en_gb", "en_gb"}, {"en", "en_us"},    {"en_us", "en_us"}, {"zh", "cmn"},      {"zh_cn", "cmn"},
        {"zh_hans", "cmn"}, {"cmn", "cmn"},     {"fr", "fr_fr"},    {"fr_fr", "fr_fr"}, {"pt", "pt_br"},
        {"pt_br", "pt_br"}};
    for (const auto& [name, code] : table)
        if (normal == name) return code;
    const std::size_t begin = normal.find_first_not_of('_');
    if (begin == std::string::npos) return {};
    // Without a further underscore find returns npos, and the resulting huge length is cut by
    // substr at the end of the text, so a single subtag comes back whole.
    return normal.substr(begin, normal.find('_', begin) - begin);
}

// Throws Problem for input or a model it can't plan for, and otherwise returns a complete plan;
// nothing is sent from here.
PellamVoicePlan PellamVoicePlan::make(const std::vector<std::string>& lines, const PellamModel& model,
                                      const std::string& voice, const std::string& language) {
    if (lines.empty()) throw Problem(voice_planning::kNoLines);
    // One blank line refuses the whole call instead of being skipped, so line indices keep
    // matching the caller's list.
    for (const std::string& line : lines)
        if (platform::text::trimWhiteSpace(line).empty()) throw Problem(voice_planning::kNoLines);

    std::string code;
    std::optional<double> limit;
    bool packed = false;
    if (model.kind == "voice_clone") {
        code = cloneLanguageCode(language);
        const std::vector<std::string> choices = model.choices("language");
        // The mapped code is what the model must list, but the message quotes the language as the
        // caller gave it.
        if (std::find(choices.begin(), choices.end(), code) == choices.end())
            throw Problem("Pellam's cloning model does not support " +
                          platform::text::middleElided(language, voice_planning::kQuotedLanguageBytes) + ".");
        limit = voice_planning::cloneLimit(model, code);
        packed = true;
    } else if (model.kind == "voice") {
        code = voice_planning::presetLanguageCode(language);
        limit = model.limit("max_characters");
    } else {
        throw Problem(voice_planning::kNoVoiceModel);
    }
    const std::optional<std::int64_t> whole = voice_planning::wholeLimit(limit);
    if (!whole) throw Problem(voice_planning::kNoLimit);

    PellamVoicePlan plan;
    plan.model = model;
    plan.language = code;
    for (PellamVoiceBatch& speech : PellamVoiceBatch::make(lines, *whole, packed)) {
        PellamJobRequest request;
        request.kind = model.kind;
        request.model = model.id;
        // The text must be taken before speech is moved into the plan below.
        request.prompt = speech.spokenText();
        // The two kinds use different parameter names. A clone request carries only the language,
        // so the voice argument has no effect on it; a preset request needs both the voice and the
        // language code.
        if (packed) {
            request.params.emplace("language", code);
        } else {
            request.params.emplace("voice", voice);
            request.params.emplace("language_code", code);
        }
        request.idempotencyKey = voice_planning::newIdempotencyKey();
        plan.batches.push_back({std::move(speech), std::move(request)});
    }
    return plan;
}

JSONValue PellamVoicePlan::storedValue() const {
    JSONValue::Array stored;
    stored.reserve(batches.size());
    for (const Batch& batch : batches)
        stored.push_back(JSONValue::object({{"speech", batch.speech.storedValue()}, {"request", batch.request.storedValue()}}));
    return JSONValue::object({{"model", model.codedValue()}, {"language", language}, {"batches", JSONValue(std::move(stored))}});
}

// Paths start at "plan", and the checkpoint's reader puts its own prefix in front. The first
// problem throws, so a partly read plan is never returned.
PellamVoicePlan PellamVoicePlan::fromStored(const JSONValue& value) {
    if (!value.isObject()) voice_planning::refuse("plan", "not an object");
    PellamVoicePlan plan;
    const std::optional<PellamModel> model = PellamModel::fromCoded(voice_planning::required(value, "model", "plan.model"));
    if (!model) voice_planning::refuse("plan.model", "not a coded model");
    plan.model = *model;
    const std::string* language = voice_planning::required(value, "language", "plan.language").stringValue();
    if (!language) voice_planning::refuse("plan.language", "not a string");
    plan.language = *language;
    const JSONValue::Array* batches = voice_planning::required(value, "batches", "plan.batches").arrayValue();
    if (!batches) voice_planning::refuse("plan.batches", "not an array");
    plan.batches.reserve(batches->size());
    for (std::size_t i = 0; i < batches->size(); ++i) {
        const std::string path = "plan.batches[" + std::to_string(i) + "]";
        const JSONValue& batch = (*batches)[i];
        if (!batch.isObject()) voice_planning::refuse(path, "not an object");
        PellamVoiceBatch speech;
        PellamJobRequest request;
        // The nested readers name their own keys; the path says which batch they sat in.
        try {
            speech = PellamVoiceBatch::fromStored(voice_planning::required(batch, "speech", path + ".speech"));
            request = PellamJobRequest::fromStored(voice_planning::required(batch, "request", path + ".request"));
        } catch (const PellamStoredFormError& e) {
            const std::string what = e.what();
            // Errors raised by required() here already begin with the batch's path, such as
            // "plan.batches[2].request: missing", and pass unchanged. Errors from the nested
            // readers do not, so the path is added in front; without this test it would appear
            // twice.
            if (what.rfind(path, 0) == 0) throw;
            throw PellamStoredFormError(path + "." + what);
        }
        plan.batches.push_back({std::move(speech), std::move(request)});
    }
    return plan;
}

}  // namespace tavlen
