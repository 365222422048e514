/*
 * Turns an ask for a cloud generation into the parameter object a model takes, then describes that
 * object in one line and names the downloaded result. The mapping fills `params` in layers: values
 * chosen by kind, catalogue defaults, the ask's own controls, then figures measured from the
 * reference files. Later layers overwrite earlier ones, so their order decides who wins. Wishes
 * found not to apply become sentences in `notes` instead of errors. The summary reads only the
 * finished `params`, so it shows what will be sent, not what was asked. Number reading and writing
 * go through locale-free helpers, which keeps the text the same on every machine.
 */
#include "Tavlen/cloud/generation/PellamGeneration.h"

#include "Tavlen/cloud/catalog/PellamDraftLimits.h"
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Spaces.h"

#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// Used when the model lists no ratios of its own. The order matters: on equal distance the earlier
// entry wins, and the first one, 21:9, is the answer for a target that is not a positive finite
// number.
const std::vector<std::string> kGenerationImageRatios{"21:9", "16:9", "3:2", "4:3", "5:4",
                                                      "1:1",  "4:5",  "3:4", "2:3", "9:16"};
const std::vector<std::string> kGenerationVideoRatios{"21:9", "16:9", "4:3", "1:1", "3:4", "9:16"};

// The pointer refers into `object`, so it lasts only as long as that entry does. A key holding
// JSON null still gives a non-null pointer; callers that care must test the value.
const JSONValue* generationMember(const JSONValue::Object& object, std::string_view key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

bool generationHas(const JSONValue::Object& object, std::string_view key) { return object.find(key) != object.end(); }

// A whole number of a text piece, read without the locale; nothing unless the whole piece reads.
std::optional<double> generationNumber(std::string_view text) {
    // `from_chars` accepts no leading plus, so one is dropped here. A second sign is then refused,
    // as is any minus, so "+16" reads as 16 while "++16" and "+-16" do not read.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left over after the number rejects the piece, so "16x" fails while "2.39" reads. The
    // finite test is needed because `from_chars` also accepts "inf" and "nan".
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "%.<digits>f" without the locale.
std::string generationFixed(double value, int digits) {
    // The largest double has 309 digits before the point, so 400 characters hold any finite value
    // with the zero to two decimals used here.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Whole seconds with the fraction dropped; any finite magnitude is written out in full.
std::string generationWholeSeconds(double seconds) {
    const double whole = std::trunc(seconds);
    // Truncating -0.4 gives negative zero, which would print as "-0"; the comparison swaps it for
    // plain zero. 7.9 prints as "7".
    return generationFixed(whole == 0 ? 0.0 : whole, 0);
}

}  // namespace

// The full stop is added here, so a reason is passed without one.
void PellamGeneration::noteIgnored(std::string_view field, std::string_view reason) {
    notes.push_back(std::string(field) + " was ignored: " + std::string(reason) + ".");
}

// Steps run in a fixed order: the kind's own values, pass-through defaults, controls, resolution
// spelling, notes, reference figures. Moving one changes which value survives when two write the
// same key.
PellamGeneration PellamGeneration::validate(Kind kind, std::string prompt, const Ask& ask,
                                            std::optional<double> sourceAspect, const PellamModel* model,
                                            std::string_view mode, const PellamReferencePlan* references,
                                            double targetAspect) {
    PellamGeneration generation{kind, std::move(prompt), {}, {}};
    JSONValue::Object& params = generation.params;
    const JSONValue::Object noDefaults;
    const JSONValue::Object& defaults = model ? model->defaults : noDefaults;
    const auto draft = [&]() -> std::optional<std::string> {
        return model ? draftResolution(*model, mode) : std::nullopt;
    };
    const auto ratioChoices = [&](const std::vector<std::string>& fallback) {
        std::vector<std::string> listed = model ? model->choices("aspect_ratio") : std::vector<std::string>{};
        return listed.empty() ? fallback : listed;
    };

    switch (kind) {
    case Kind::music:
        // Without a length no `duration` key is written, which leaves the choice open. Halves
        // round away from zero: 7.5 becomes 8.
        if (ask.duration) params["duration"] = std::round(*ask.duration);
        params["instrumental"] = ask.instrumental.value_or(true);
        if (ask.lyrics) {
            const std::string_view trimmed = platform::text::trimWhiteSpace(*ask.lyrics);
            if (!trimmed.empty()) {
                // An unset `instrumental` does not compare equal to false, so lyrics without an
                // explicit false are noted and dropped, in line with the default of true written
                // above.
                if (ask.instrumental == false) params["lyrics"] = std::string(trimmed);
                else generation.noteIgnored("lyrics", "instrumental is true; pass instrumental=false for a song with words");
            }
        }
        break;
    case Kind::soundEffect:
        // Unlike music and video, the length keeps its fraction, which is why the summary prints
        // it with one decimal.
        params["duration"] = ask.duration.value_or(5);
        params["audio_format"] = "wav";
        break;
    case Kind::lipsync:
        if (ask.resolution) params["resolution"] = *ask.resolution;
        else if (auto drafted = draft()) params["resolution"] = *drafted;
        break;
    case Kind::image:
        // Background removal takes neither shape nor resolution from this switch, but the defaults
        // and controls further down still apply to it.
        if (ask.operation == "remove_background") break;
        params["aspect_ratio"] = ask.aspectRatio ? *ask.aspectRatio
                                                 : nearestAspectRatio(ratioChoices(kGenerationImageRatios), targetAspect);
        if (model) {
            if (ask.resolution) params["resolution"] = *ask.resolution;
            else if (auto drafted = draft()) params["resolution"] = *drafted;
        }
        break;
    case Kind::imageToVideo:
    case Kind::textToVideo: {
        if (ask.smartDuration) {
            // The key is written with a null rather than left out; the summary shows "auto" when
            // it finds no number there.
            params["duration"] = nullptr;
        } else {
            std::optional<double> seconds = ask.duration;
            // The ask comes first, then the catalogue default, then 5 seconds.
            if (!seconds)
                if (const JSONValue* standard = generationMember(defaults, "duration")) seconds = standard->doubleValue();
            params["duration"] = std::round(seconds.value_or(5));
        }
        if (ask.resolution) params["resolution"] = *ask.resolution;
        else params["resolution"] = draft().value_or("768p");

        const std::vector<std::string> ratios = ratioChoices(kGenerationVideoRatios);
        const bool adaptive = std::find(ratios.begin(), ratios.end(), "adaptive") != ratios.end();
        // The shape is open to choice when there is no picture to follow, in multimodal mode, or
        // when the model lists "adaptive". Otherwise the video takes the shape of its source
        // picture.
        if (kind == Kind::textToVideo || mode == "multimodal" || adaptive) {
            const JSONValue* standard = generationMember(defaults, "aspect_ratio");
            const std::string* standardText = standard ? standard->stringValue() : nullptr;
            if (ask.aspectRatio) params["aspect_ratio"] = *ask.aspectRatio;
            else if (standardText && *standardText == "adaptive") params["aspect_ratio"] = "adaptive";
            else params["aspect_ratio"] = nearestAspectRatio(ratios, targetAspect);
        } else {
            // A 1080 by 1920 picture has an aspect of 0.5625 and gives "9:16". The target aspect
            // steps in only when the source's is unknown.
            params["aspect_ratio"] = nearestAspectRatio(ratios, sourceAspect.value_or(targetAspect));
            if (ask.aspectRatio) generation.noteIgnored("aspect_ratio", "image_to_video keeps the picture's shape");
        }

        if (mode == "multimodal" || (model && generationHas(model->params, "mode"))) params["mode"] = std::string(mode);

        if (model && generationHas(model->params, "generate_audio")) {
            std::optional<bool> sound = ask.generateAudio;
            if (!sound)
                if (const JSONValue* standard = generationMember(defaults, "generate_audio")) sound = standard->boolValue();
            params["generate_audio"] = sound.value_or(true);
        } else if (ask.generateAudio) {
            generation.noteIgnored("generate_audio", "this model has no audio toggle");
        }
        break;
    }
    }

    // Null defaults are skipped, so a catalogue entry without a value sends no key.
    for (std::string_view key : passThroughDefaultKeys)
        if (const JSONValue* value = generationMember(defaults, key); value && !value->isNull())
            params[std::string(key)] = *value;

    // Must follow the defaults, so that a switch the ask sets itself replaces the catalogue's
    // value for the same key.
    for (const auto& [key, value] : ask.controls) params[key] = value;

    if (model)
        if (const JSONValue* asked = generationMember(params, "resolution"))
            if (const std::string* text = asked->stringValue()) {
                // Matching ignores case but sends the catalogue's spelling: "1080P" becomes
                // "1080p" if that is what the model lists. A value with no match stays as written.
                // This runs after the controls so that it sees the final value.
                const std::string folded = platform::text::caseFolded(*text);
                for (const std::string& listed : model->resolutions(mode))
                    if (platform::text::caseFolded(listed) == folded) {
                        params["resolution"] = listed;
                        break;
                    }
            }

    const bool audio = kind == Kind::music || kind == Kind::soundEffect;
    if (audio && ask.aspectRatio) generation.noteIgnored("aspect_ratio", "it only applies to images and video");
    if ((audio || (kind == Kind::image && !model)) && ask.resolution)
        generation.noteIgnored("resolution", "it does not apply to this generation");
    if (kind == Kind::image && ask.duration) generation.noteIgnored("duration", "an image has no length");
    // Tests whether the field was given, not its value, so an explicit false is noted too.
    if (kind != Kind::music && ask.instrumental) generation.noteIgnored("instrumental", "it only applies to music");
    if (kind != Kind::music && ask.lyrics) generation.noteIgnored("lyrics", "it only applies to music");
    if ((audio || kind == Kind::image) && ask.generateAudio)
        generation.noteIgnored("generate_audio", "it only applies to video");

    if (references && !audio) {
        if (kind == Kind::lipsync) {
            // Gives `video_seconds` and `audio_seconds`; the summary reads the latter. With
            // several files of one type, the last one with a known length counts.
            for (const PellamReference& reference : references->files)
                if ((reference.type == "video" || reference.type == "audio") && reference.duration)
                    params[reference.type + "_seconds"] = *reference.duration;
        } else if (ask.operation != "remove_background") {
            // The named local keeps the object alive through the loop, since `objectValue` hands
            // out a pointer. The loop relies on `countParams` returning an object.
            const JSONValue counts = references->countParams();
            for (const auto& [key, value] : *counts.objectValue()) params[key] = value;
        }
    }
    return generation;
}

std::string PellamGeneration::nearestAspectRatio(const std::vector<std::string>& ratios, double target) {
    if (ratios.empty()) return "16:9";
    if (!(std::isfinite(target) && target > 0)) return ratios.front();
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        std::vector<std::string_view> pieces;
        std::string_view rest = ratios[i];
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            // Empty pieces are dropped, so "16::9" reads like "16:9".
            if (colon != 0) pieces.push_back(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
        if (pieces.size() != 2) continue;
        const auto w = generationNumber(pieces[0]);
        const auto h = generationNumber(pieces[1]);
        if (!w || !h || !(*w > 0) || !(*h > 0)) continue;
        // The logarithm makes wide and tall deviations count alike: 2:1 and 1:2 are equally far
        // from 1:1. For a target of 1.5, 4:3 lies at about 0.118 and 16:9 at about 0.170, so 4:3
        // wins.
        const double distance = std::fabs(std::log(*w / *h / target));
        // Strictly less, so the earlier of two equal ratios stays.
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return ratios[best.value_or(0)];
}

std::string PellamGeneration::summary(std::string_view label) const {
    const auto text = [&](std::string_view key) -> std::optional<std::string> {
        const JSONValue* value = generationMember(params, key);
        const std::string* found = value ? value->stringValue() : nullptr;
        return found ? std::optional<std::string>(*found) : std::nullopt;
    };
    const auto number = [&](std::string_view key) -> std::optional<double> {
        const JSONValue* value = generationMember(params, key);
        return value ? value->doubleValue() : std::nullopt;
    };
    const auto durationPart = [&]() -> std::string {
        auto seconds = number("duration");
        return seconds ? generationWholeSeconds(*seconds) + " s" : "auto";
    };

    std::vector<std::string> parts{std::string(label)};
    switch (kind) {
    case Kind::imageToVideo:
    case Kind::textToVideo:
        parts.push_back(durationPart());
        parts.push_back(text("resolution").value_or("768p"));
        break;
    case Kind::image:
        parts.push_back(text("aspect_ratio").value_or(""));
        parts.push_back(text("resolution").value_or(""));
        break;
    case Kind::music: {
        parts.push_back(durationPart());
        const JSONValue* instrumental = generationMember(params, "instrumental");
        // Only an explicit false adds the word; a missing key adds nothing.
        if (instrumental && instrumental->boolValue() == false) parts.push_back("vocals");
        break;
    }
    case Kind::soundEffect:
        parts.push_back(generationFixed(number("duration").value_or(0), 1) + " s");
        break;
    case Kind::lipsync:
        if (auto seconds = number("audio_seconds")) parts.push_back(generationFixed(*seconds, 2) + " s audio");
        parts.push_back(text("resolution").value_or(""));
        break;
    }
    std::string line;
    for (const std::string& part : parts) {
        // Settings the parameters lack arrive as empty strings and are skipped here, so no doubled
        // separators appear.
        if (part.empty()) continue;
        if (!line.empty()) line += " \u00B7 ";
        line += part;
    }
    return line;
}

std::string PellamGeneration::fileExtension(const std::optional<std::string>& contentType, std::string_view url,
                                            Kind kind) {
    static const std::pair<std::string_view, std::string_view> byType[] = {
        {"image/png", "png"},   {"image/jpeg", "jpg"},      {"image/webp", "webp"}, {"video/mp4", "mp4"},
        {"video/quicktime", "mov"}, {"video/webm", "webm"}, {"audio/mpeg", "mp3"},  {"audio/mp3", "mp3"},
        {"audio/wav", "wav"},   {"audio/x-wav", "wav"},     {"audio/wave", "wav"},  {"audio/mp4", "m4a"}};
    if (contentType) {
        std::string_view rest = *contentType;
        std::string_view piece;
        // Takes the first non-empty piece, which cuts off parameters: "Video/MP4; codecs=avc1"
        // ends up as "video/mp4". A type not in the table falls through to the URL.
        while (piece.empty() && !rest.empty()) {
            const std::size_t semicolon = rest.find(';');
            piece = rest.substr(0, semicolon);
            rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
        }
        const std::string type = platform::text::lowercased(
            platform::text::trim(piece, [](char32_t c) { return c == U' ' || c == U'\t'; }));
        for (const auto& [name, extension] : byType)
            if (type == name) return std::string(extension);
    }

    // Parsing as a URL leaves the query out, so "clip.mp4?x=1.png" is judged by "clip.mp4".
    const QString path = QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))).path();
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    // Greater than zero, so a name that merely starts with a dot, such as ".mp4", counts as having
    // no extension.
    if (dot > 0) {
        const std::string extension = last.mid(dot + 1).toLower().toStdString();
        if (extension == "jpeg") return "jpg";
        // An unlisted extension is not passed on; the kind decides instead.
        for (const char* known : {"png", "jpg", "webp", "mp4", "mov", "webm", "mp3", "wav", "m4a"})
            if (extension == known) return extension;
    }

    switch (kind) {
    case Kind::image: return "png";
    case Kind::music: return "mp3";
    case Kind::soundEffect: return "wav";
    // Covers both video kinds and lipsync.
    default: return "mp4";
    }
}

}  // namespace tavlen
