// PellamReferencePlan::make: a measured plan against one catalogue model's declared reference
// limits. The first limit broken gives its sentence; the texts are read by the AI, which then
// picks other files or another model.
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavlen {

namespace {

using mcpkit::JSONValue;

// Seconds and ratios: the shortest text that reads back as the same double, ".0" after a
// whole value.
std::string referenceCheckDecimal(double value) {
    // The shortest form of a double needs at most 24 characters, so the buffer always suffices and
    // the error code is not looked at.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    // A value of 5 is written "5" and becomes "5.0". Text with an exponent, such as "1e+30", is
    // left alone, and so are infinity and NaN, where ".0" would be nonsense.
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

// Counts, pixels and bytes: the value cut toward zero.
std::string referenceCheckWhole(double value) {
    if (!std::isfinite(value)) return referenceCheckDecimal(value);
    const double cut = std::trunc(value);
    // Casting a double beyond the 64-bit range is undefined, and the bound stays just under the
    // largest such integer, about 9.22e18. Larger values fall back to the decimal text.
    if (std::fabs(cut) < 9.2e18) return std::to_string(static_cast<std::int64_t>(cut));
    return referenceCheckDecimal(cut);
}

// Messages carry the file name alone, without its directories.
std::string referenceCheckName(const PellamReference& reference) { return reference.file.filename().string(); }

// "Report.PDF" gives "pdf". Only ASCII letters are lowered, whatever the locale, so the
// catalogue's extensions match only when written in lower case without the dot.
std::string referenceCheckExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension;
}

// The reads of one limits object, each by its form: a count, a number, a flag, an object.
struct ReferenceLimits {
    // A reference, not a copy: the JSON value has to outlive this reader.
    const JSONValue& value;

    const JSONValue* member(std::string_view key) const { return value[key]; }
    // A missing key and a value of the wrong form both give nothing, which most callers take as no
    // limit.
    std::optional<std::int64_t> count(std::string_view key) const {
        const JSONValue* found = member(key);
        return found ? found->intValue() : std::nullopt;
    }
    std::optional<double> number(std::string_view key) const {
        const JSONValue* found = member(key);
        return found ? found->doubleValue() : std::nullopt;
    }
    bool isTrue(std::string_view key) const {
        const JSONValue* found = member(key);
        return found && *found == JSONValue(true);
    }
    // Not the opposite of isTrue: a missing key answers false to both, so a rule applies only when
    // the catalogue states it outright.
    bool isFalse(std::string_view key) const {
        const JSONValue* found = member(key);
        return found && *found == JSONValue(false);
    }
    // The string entries of a list; other entries are skipped.
    std::vector<std::string> texts(std::string_view key) const {
        std::vector<std::string> out;
        if (const JSONValue* found = member(key))
            if (const JSONValue::Array* list = found->arrayValue())
                for (const JSONValue& entry : *list)
                    if (const std::string* text = entry.stringValue()) out.push_back(*text);
        return out;
    }
    const JSONValue* object(std::string_view key) const {
        const JSONValue* found = member(key);
        return found && found->isObject() ? found : nullptr;
    }
};

// Takes a null object, so a caller can pass on an optional section without testing it first.
std::optional<double> numberIn(const JSONValue* object, std::string_view key) {
    if (!object) return std::nullopt;
    const JSONValue* found = (*object)[key];
    return found ? found->doubleValue() : std::nullopt;
}

// A "_clip_seconds" key wins when present, even when it is no number (the bound is then off).
std::optional<double> clipOrPlain(const ReferenceLimits& limits, const std::string& clipKey, const std::string& plainKey) {
    if (limits.member(clipKey)) return limits.number(clipKey);
    return limits.number(plainKey);
}

// Judges one file by itself. Most keys are built from the reference's type, so a video reads
// "max_video_bytes" and "min_video_clip_seconds". A fact that was not measured skips the limits
// that depend on it.
std::optional<std::string> referenceCheckOne(const PellamReference& reference, const ReferenceLimits& limits,
                                             const std::string& title, double tolerance) {
    const std::string& type = reference.type;
    const std::string name = referenceCheckName(reference);
    if (!(reference.bytes > 0)) return std::string("Reference file is empty.");

    // Both an absent list and an unknown content type let the file through; a known type has to
    // match an entry exactly.
    if (const std::vector<std::string> types = limits.texts(type + "_mime_types"); !types.empty() && reference.contentType &&
                                                                                    std::find(types.begin(), types.end(),
                                                                                              *reference.contentType) ==
                                                                                        types.end())
        return name + " has an unsupported format for " + title + ": " + *reference.contentType + ".";

    if (type == "document") {
        const std::vector<std::string> extensions = limits.texts("document_extensions");
        // Stricter than the content types above: a model that lists no extensions refuses every
        // document.
        if (std::find(extensions.begin(), extensions.end(), referenceCheckExtension(reference.file)) == extensions.end())
            return std::string("This document format is not offered by the model.");
        // The limit is inclusive: with 20, a document of 20 pages passes and one of 21 does not.
        // An unknown page count is not held against the file.
        if (auto most = limits.count("max_document_pages"); most && reference.pages && *most < *reference.pages)
            return "The document exceeds " + std::to_string(*most) + " pages.";
    }

    if (type == "image") {
        if (limits.isFalse("transparent_images") && reference.hasTransparency)
            return title + " does not accept transparent images.";
        // Any count other than one is refused, so a picture with several frames fails, and so does
        // one where no image was counted.
        if (limits.isTrue("still_images_only") && reference.imageCount != 1)
            return std::string("This model accepts still images only.");
        // The product of the sides is compared: 4000 by 3000 is 12,000,000 pixels, which still
        // passes a limit of exactly that number.
        if (auto most = limits.number("max_image_pixels"); most && reference.width && reference.height &&
                                                            *reference.width * *reference.height > *most)
            return "Image exceeds " + referenceCheckWhole(*most) + " pixels.";
    }

    if (auto most = limits.number("max_" + type + "_bytes"); most && *most < reference.bytes)
        return name + " exceeds " + title + "'s " + type + " size limit (" + referenceCheckWhole(*most) + " bytes).";

    if (reference.duration) {
        const double seconds = *reference.duration;
        if (auto least = clipOrPlain(limits, "min_" + type + "_clip_seconds", "min_" + type + "_seconds");
            least && seconds < *least)
            return name + " must be at least " + referenceCheckDecimal(*least) + " seconds for " + title + ".";
        // The tolerance widens the upper bound only. With a limit of 10 and a tolerance of 0.5, a
        // clip of 10.5 seconds passes and 10.6 is refused, while the lower bound above is applied
        // as it stands.
        if (auto most = clipOrPlain(limits, "max_" + type + "_clip_seconds", "max_" + type + "_seconds");
            most && seconds > *most + tolerance)
            return name + " exceeds " + title + "'s " + referenceCheckDecimal(*most) + "-second reference limit.";
    }

    // The height test keeps the division below from dividing by zero.
    if (reference.width && reference.height && *reference.height > 0) {
        const double width = *reference.width;
        const double height = *reference.height;
        const double ratio = width / height;
        // The type's own key wins when present, even when it is no object (the sides are then unbounded).
        const std::string ownSides = type + "_dimensions";
        const JSONValue* sides = limits.member(ownSides) ? limits.object(ownSides) : limits.object("media_dimensions");
        if (sides) {
            // The shorter side is held to the minimum and the longer to the maximum, so turning
            // the picture changes nothing: 720 by 1280 and 1280 by 720 both test 720 and 1280.
            if (auto least = numberIn(sides, "min_side"); least && *least > std::min(width, height))
                return name + " is too small for " + title + ".";
            if (auto most = numberIn(sides, "max_side"); most && *most < std::max(width, height))
                return name + " is too large for " + title + ".";
        }
        const JSONValue* aspect = limits.object("media_aspect_ratio");
        // Bounds are inclusive unless the catalogue says otherwise, and only images can be held to
        // exclusive ones. With a minimum of 0.5, an image of 500 by 1000 passes by default and is
        // refused once the flag is true.
        bool exclusive = false;
        if (type == "image" && aspect)
            if (const JSONValue* flag = (*aspect)["image_bounds_exclusive"]; flag && flag->isBool())
                exclusive = *flag->boolValue();
        if (auto least = numberIn(aspect, "min"); least && (ratio < *least || (exclusive && ratio == *least)))
            return name + " is too tall for " + title + ".";
        if (auto most = numberIn(aspect, "max"); most && (ratio > *most || (exclusive && ratio == *most)))
            return name + " is too wide for " + title + ".";
        // These limits come on top of the shared ones above, not in their place, so a file has to
        // meet both. The exclusive flag has no effect on them.
        if (auto least = limits.number("min_" + type + "_aspect_ratio"); least && ratio < *least)
            return "Image aspect ratio is below " + referenceCheckDecimal(*least) + ".";
        if (auto most = limits.number("max_" + type + "_aspect_ratio"); most && ratio > *most)
            return "Image aspect ratio is above " + referenceCheckDecimal(*most) + ".";
        if (type == "video") {
            const JSONValue* pixels = limits.object("video_pixel_count");
            // Counts the pixels of one frame: 1280 by 720 is 921,600. Both bounds are inclusive.
            if (auto least = numberIn(pixels, "min"); least && *least > width * height)
                return "Reference video has too few pixels for " + title + ".";
            if (auto most = numberIn(pixels, "max"); most && *most < width * height)
                return "Reference video has too many pixels for " + title + ".";
        }
    }

    if (type == "video" && reference.fps) {
        const JSONValue* rates = limits.object("video_fps");
        std::optional<double> least = numberIn(rates, "min");
        // The plain key is read whenever the object gives no number, even if its "min" exists in
        // another form. That differs from the clip keys, where presence alone decides. The maximum
        // has no such second key.
        if (!least) least = limits.number("min_video_fps");
        if (least && *reference.fps < *least) return "Reference video frame rate is too low for " + title + ".";
        if (auto most = numberIn(rates, "max"); most && *most < *reference.fps)
            return "Reference video frame rate is too high for " + title + ".";
    }
    return std::nullopt;
}

}  // namespace

// Returns the refusal, or nothing when the plan fits, and leaves the plan as it was. Rules on the
// plan as a whole come first, then each file alone, then the sums of seconds and bytes, so a wrong
// mode or a missing input is reported before any detail of a file.
std::optional<std::string> PellamReferencePlan::make(const PellamModel& model, const PellamReferencePlan& plan) {
    const std::string& title = model.title;
    const std::string& mode = plan.mode;

    // A model that lists no modes accepts any mode at this step.
    if (const std::vector<std::string> modes = model.choices("mode");
        !modes.empty() && std::find(modes.begin(), modes.end(), mode) == modes.end()) {
        std::string listed;
        for (const std::string& each : modes) listed += (listed.empty() ? "" : ", ") + each;
        return title + " requires input_mode=" + listed + ".";
    }

    const std::optional<JSONValue> found = model.referenceLimits(mode);
    // Without limits for the mode there is nothing to measure against. Multimodal mode or two or
    // more files are then refused, while a smaller plan passes at once and skips every check
    // below, the required inputs included.
    if (!found) {
        if (mode == "multimodal" || plan.files.size() >= 2)
            return "This server catalog does not offer these reference inputs for " + title + ".";
        return std::nullopt;
    }
    // Refers to the value held in found, which therefore has to stay in scope to the end of the
    // function.
    const ReferenceLimits limits{*found};

    for (const auto& [name, entry] : model.inputs) {
        // The "modes" entry sits among the inputs but is not one, so no file can be asked for
        // under that name.
        if (name == "modes") continue;
        const JSONValue* required = entry["required"];
        if (!required || *required != JSONValue(true)) continue;
        // An input counts as given when some file has its name as role; the file's type is not
        // compared here.
        const bool given = std::any_of(plan.files.begin(), plan.files.end(),
                                       [&](const PellamReference& reference) { return reference.role == name; });
        if (given) continue;
        std::string shown = name;
        // Only the wording changes: "image_url" is shown as "image". The search resumes where the
        // text was cut, so each further "_url" goes too.
        for (std::size_t at = shown.find("_url"); at != std::string::npos; at = shown.find("_url", at)) shown.erase(at, 4);
        return title + " requires " + shown + " and its other listed inputs.";
    }

    if (model.kind == "lipsync" || model.operation() == "remove_background") {
        // With no files this is true, so an empty plan passes here; an input marked as required
        // was already demanded above.
        const bool listed = std::all_of(plan.files.begin(), plan.files.end(), [&](const PellamReference& reference) {
            return reference.role != "modes" && model.inputs.contains(reference.role);
        });
        if (!listed || plan.webURL) return std::string("This model accepts only its listed input files.");
    }

    // Written out because the keys do not follow one pattern from the type: "max_images" takes an
    // s and "max_audio" does not.
    static const std::pair<const char*, const char*> kCountKeys[] = {
        {"image", "max_images"}, {"video", "max_videos"}, {"audio", "max_audio"}, {"document", "max_documents"}};
    // A missing key sets no limit, while a limit of 0 shuts the type out.
    for (const auto& [type, key] : kCountKeys)
        if (auto most = limits.count(key); most && plan.count(type) > *most)
            return title + " accepts at most " + std::to_string(*most) + " " + type + " references in " + mode + " mode.";

    if (plan.webURL) {
        const std::optional<std::int64_t> pages = limits.count("max_web_urls");
        // Unlike the file counts, silence means no: a web page needs a stated allowance other than
        // 0.
        if (!pages || *pages == 0) return std::string("This model does not accept a webpage.");
        if (plan.count("document") > 0 && limits.isTrue("document_and_web_mutually_exclusive"))
            return std::string("Choose a document or webpage, not both.");
    }

    // The web page takes one place in the total, so three files and a page count as four.
    const std::int64_t files = static_cast<std::int64_t>(plan.files.size()) + (plan.webURL ? 1 : 0);
    if (auto most = limits.count("max_total_files"); most && *most < files)
        return title + " accepts at most " + std::to_string(*most) + " reference files in total.";

    // A web page alone satisfies the need for a reference.
    if (limits.isTrue("requires_reference") && plan.files.empty() && !plan.webURL)
        return mode + " mode requires a reference file.";

    // A document does not count as something visual, so audio with only a document is refused.
    if (limits.isTrue("audio_requires_visual") && plan.count("audio") > 0 && plan.count("image") == 0 &&
        plan.count("video") == 0)
        return title + " requires an image or video together with audio references.";

    // Zero when the catalogue names none. It is shared by the limit on each clip and the limit on
    // the totals.
    const double tolerance = limits.number("duration_tolerance_seconds").value_or(0);

    for (const PellamReference& reference : plan.files)
        if (auto refused = referenceCheckOne(reference, limits, title, tolerance)) return refused;

    for (const char* type : {"video", "audio"}) {
        double seconds = 0;
        for (const PellamReference& reference : plan.files)
            if (reference.type == type) seconds += reference.duration.value_or(0);
        // The tolerance is added once to the sum, not once per clip. With a limit of 15 and a
        // tolerance of 0.5, three clips of 5.2 seconds make 15.6 and are refused. Clips without a
        // measured duration add nothing.
        if (auto most = limits.number(std::string("max_total_") + type + "_seconds"); most && seconds > *most + tolerance)
            return title + " accepts at most " + referenceCheckDecimal(*most) + " seconds of " + type +
                   " references in total.";
    }

    double bytes = 0;
    double videoBytes = 0;
    for (const PellamReference& reference : plan.files) {
        bytes += reference.bytes;
        if (reference.type == "video") videoBytes += reference.bytes;
    }
    // Reaching this limit exactly is allowed; only going over it is refused.
    if (auto most = limits.number("max_total_bytes"); most && bytes > *most)
        return "The reference files exceed " + title + "'s total size limit.";
    // Here the limit itself is already too much, as the key says: with a limit of 1000, videos of
    // 999 bytes pass and 1000 are refused. Other types do not count towards this sum.
    if (auto most = limits.number("max_total_video_bytes_exclusive"); most && videoBytes >= *most)
        return "The reference videos must total less than " + referenceCheckWhole(*most) + " bytes for " + title + ".";
    return std::nullopt;
}

}  // namespace tavlen
