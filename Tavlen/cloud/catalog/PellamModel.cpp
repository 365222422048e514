/*
 * Turns one catalogue element into a model, reads its settings and decides whether it takes a
 * request. Decoding is lenient about the object sections, which become empty when missing or of
 * another type, while the whole element stays in the metadata. The readers fall back from a mode's
 * own entry to general settings, and refusal builds on them. Two JSON forms go out: a merged one
 * for readers, and a coded one that fromCoded reads back strictly.
 */
#include "Tavlen/cloud/catalog/PellamModel.h"

#include "platform/text/CaseMapping.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// A missing member and one that is no object look the same to the caller: both give an empty
// object.
JSONValue::Object objectOr(const JSONValue& element, std::string_view key) {
    const JSONValue* member = element[key];
    const JSONValue::Object* object = member ? member->objectValue() : nullptr;
    return object ? *object : JSONValue::Object{};
}

// The pointer leads into the given object and is valid only as long as that entry is.
const JSONValue* memberOf(const JSONValue::Object& object, std::string_view key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

std::vector<std::string> strings(const JSONValue* value) {
    std::vector<std::string> texts;
    const JSONValue::Array* array = value ? value->arrayValue() : nullptr;
    if (!array) return texts;
    for (const JSONValue& element : *array)
        if (const std::string* text = element.stringValue()) texts.push_back(*text);
    return texts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += ", ";
        text += part;
    }
    return text;
}

// A number cut to a whole number ("7" for 7.9), as the duration list is worded.
std::string wholeText(double value) {
    const double cut = std::trunc(value);
    if (!(std::fabs(cut) < 9.0e15)) return wholeText(cut < 0 ? -9.0e15 : 9.0e15);
    return std::to_string(static_cast<long long>(cut));
}

// The shortest decimal text that reads back as the same double and always shows a fraction
// (5.0, 7.5), exponents only for very large or small magnitudes.
std::string decimalText(double value) {
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is kept out of the scientific form, so it reads "0.0". The other magnitudes written in
    // fixed form lie from 1e-4 up to 1e16, which keeps the text well inside the buffer.
    const bool scientific = magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16);
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      scientific ? std::chars_format::scientific : std::chars_format::fixed);
    if (error != std::errc()) return "0.0";
    std::string text(buffer, end);
    // A whole number such as 5 comes out of to_chars as "5" and gets its ".0" here; 7.5 has its
    // point already.
    if (!scientific && text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::optional<PellamModel> PellamModel::decode(const JSONValue& element) {
    const JSONValue::Object* object = element.objectValue();
    if (!object) return std::nullopt;
    const std::string* id = element.stringMember("id");
    const std::string* kind = element.stringMember("kind");
    // Only id and kind are required; everything after this line has a fallback.
    if (!id || id->empty() || !kind || kind->empty()) return std::nullopt;
    PellamModel model;
    model.id = *id;
    model.kind = *kind;
    const std::string* title = element.stringMember("title");
    model.title = title ? *title : *id;
    model.price = objectOr(element, "price");
    model.params = objectOr(element, "params");
    model.limits = objectOr(element, "limits");
    model.defaults = objectOr(element, "defaults");
    model.inputs = objectOr(element, "inputs");
    model.metadata = *object;
    return model;
}

std::vector<std::string> PellamModel::choices(std::string_view name) const { return strings(memberOf(params, name)); }

// A mode with its own array wins even when that array is empty, and refusal then accepts any
// resolution. A mode that is unknown or has no array uses the choices in params.
std::vector<std::string> PellamModel::resolutions(std::string_view mode) const {
    if (const JSONValue* modes = memberOf(inputs, "modes"))
        if (const JSONValue* entry = (*modes)[mode])
            if (const JSONValue* resolution = (*entry)["resolution"]; resolution && resolution->isArray())
                return strings(resolution);
    return choices("resolution");
}

std::string PellamModel::operation() const {
    // Read from the metadata because decode gives "operation" no field of its own.
    const JSONValue* value = memberOf(metadata, "operation");
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : "generate";
}

std::optional<double> PellamModel::limit(std::string_view name) const {
    const JSONValue* value = memberOf(limits, name);
    return value ? value->doubleValue() : std::nullopt;
}

std::optional<JSONValue> PellamModel::referenceLimits(std::string_view mode) const {
    if (const JSONValue* modes = memberOf(inputs, "modes")) {
        // Once the inputs have "modes", an unlisted mode gives nothing; it does not fall through
        // to the general limits below.
        const JSONValue* entry = (*modes)[mode];
        return entry ? std::optional<JSONValue>(*entry) : std::nullopt;
    }
    if (const JSONValue* references = memberOf(limits, "references")) return *references;
    if (!limits.empty()) return JSONValue(limits);
    return std::nullopt;
}

JSONValue PellamModel::jsonValue() const {
    // The fields are written last and win over what was sent, so readers see decode's fallbacks:
    // the id as title when none came, and an empty object for a section of the wrong type.
    JSONValue::Object object = metadata;
    object["id"] = id;
    object["kind"] = kind;
    object["title"] = title;
    object["price"] = JSONValue(price);
    object["params"] = JSONValue(params);
    object["limits"] = JSONValue(limits);
    object["defaults"] = JSONValue(defaults);
    object["inputs"] = JSONValue(inputs);
    return JSONValue(std::move(object));
}

// The metadata stays a member of its own, unlike in jsonValue, so that fromCoded can restore it
// apart from the fields.
JSONValue PellamModel::codedValue() const {
    return JSONValue::object({{"id", id},
                              {"kind", kind},
                              {"title", title},
                              {"price", JSONValue(price)},
                              {"params", JSONValue(params)},
                              {"limits", JSONValue(limits)},
                              {"defaults", JSONValue(defaults)},
                              {"inputs", JSONValue(inputs)},
                              {"metadata", JSONValue(metadata)}});
}

std::optional<PellamModel> PellamModel::fromCoded(const JSONValue& value) {
    const std::string* id = value.stringMember("id");
    const std::string* kind = value.stringMember("kind");
    const std::string* title = value.stringMember("title");
    if (!id || !kind || !title) return std::nullopt;
    // The initializers follow the order in which the fields are declared; the six empty ones are
    // filled through the table below.
    PellamModel model{*id, *kind, *title, {}, {}, {}, {}, {}, {}};
    const std::pair<std::string_view, JSONValue::Object*> objects[] = {
        {"price", &model.price},   {"params", &model.params}, {"limits", &model.limits},
        {"defaults", &model.defaults}, {"inputs", &model.inputs}, {"metadata", &model.metadata}};
    for (const auto& [key, field] : objects) {
        const JSONValue* member = value[key];
        const JSONValue::Object* object = member ? member->objectValue() : nullptr;
        // One missing or mistyped section rejects the whole value, where decode would put in an
        // empty object.
        if (!object) return std::nullopt;
        *field = *object;
    }
    return model;
}

// The first problem found ends the check, so the order of the blocks decides which text the caller
// sees. Of the callables only `references` is used here; the `parameters` check is left to the
// caller.
std::optional<std::string> PellamModel::refusal(const PellamGenerationAsk& ask, const PellamReferencePlan& plan,
                                                const PellamModelChecks& checks) const {
    if (checks.references)
        if (auto refused = checks.references(*this, plan)) return refused;

    if (ask.resolution) {
        const std::vector<std::string> allowed = resolutions(plan.mode);
        const std::string asked = platform::text::caseFolded(*ask.resolution);
        // No listed resolutions means no restriction. Otherwise the comparison ignores letter
        // case, so "1080P" matches "1080p".
        bool found = allowed.empty();
        for (const std::string& value : allowed) found = found || platform::text::caseFolded(value) == asked;
        if (!found) return title + " accepts resolution " + joined(allowed) + " in " + plan.mode + " mode.";
    }

    const bool video = kind == "text_to_video" || kind == "image_to_video";
    if (ask.duration && video && !params.empty() && std::isfinite(*ask.duration)) {
        // The request is rounded before it is compared: 5.4 counts as 5 and 5.5 as 6.
        const double seconds = std::round(*ask.duration);
        // When "duration_values" is present it decides alone, and the "duration" range below is
        // not read. A list without numbers accepts every duration.
        if (const JSONValue* values = memberOf(params, "duration_values")) {
            std::vector<double> numbers;
            if (const JSONValue::Array* array = values->arrayValue())
                for (const JSONValue& element : *array)
                    if (auto number = element.doubleValue()) numbers.push_back(*number);
            bool listed = numbers.empty();
            for (double number : numbers) listed = listed || number == seconds;
            if (listed) return std::nullopt;
            std::vector<std::string> texts;
            for (double number : numbers) texts.push_back(wholeText(number));
            return title + " accepts duration " + joined(texts) + " seconds.";
        }
        if (const JSONValue* range = memberOf(params, "duration"))
            if (const JSONValue::Array* array = range->arrayValue()) {
                std::vector<double> numbers;
                for (const JSONValue& element : *array)
                    if (auto number = element.doubleValue()) numbers.push_back(*number);
                // Only an array with exactly two numbers is a range, and both ends are included.
                // With 4 and 15, a request for 15.4 rounds to 15 and passes, while 15.5 rounds to
                // 16 and is refused with "4.0–15.0".
                if (numbers.size() == 2 && (seconds < numbers[0] || seconds > numbers[1]))
                    return title + " accepts " + decimalText(numbers[0]) + "\u2013" + decimalText(numbers[1]) +
                           " seconds.";
            }
    }
    return std::nullopt;
}

}  // namespace tavlen
