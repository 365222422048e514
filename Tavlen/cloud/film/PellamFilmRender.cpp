/*
 * Decides whether the kind, input images and parameters of one official render fit together.
 * validateRender settles the kind first, then the URLs, then the combination its mode allows, and
 * last the counts in params, which depend on the number of images found before. officialImageURL
 * judges the first frame, the last frame and, through officialReferences, each array element. A
 * refusal is a thrown PellamFilmError, so the first failure ends the check, and nothing is stored.
 */
#include "Tavlen/cloud/film/PellamFilmRender.h"

#include "Tavlen/cloud/film/PellamFilmFields.h"
#include "Tavlen/cloud/film/PellamURLParts.h"

#include "platform/text/CharacterProperties.h"
#include "platform/text/Utf8.h"

#include <optional>
#include <vector>

namespace tavlen {

namespace filmrender {
namespace {

const char* const kDurableURL =
    "Use a durable original image file_url from this account's /uploads, without credentials, queries or fragments.";

}  // namespace
}  // namespace filmrender

using filmrender::kDurableURL;
using url::parseURL;
using url::percentDecoded;

bool containsControlCharacters(std::string_view text) {
    // The callback returns nothing, so this flag gathers the answer over the text; an empty text
    // gives false.
    bool found = false;
    platform::text::utf8::forEach(text, [&](char32_t scalar, std::size_t, std::size_t, bool) {
        if (platform::text::isControlOrFormat(scalar)) found = true;
    });
    return found;
}

// False means only that no image was given. validateRender reads that as "no such frame", while
// officialReferences turns it into a refusal.
bool officialImageURL(const mcpkit::JSONValue* value, const std::string& field) {
    if (!value || value->isNull()) return false;
    const std::string* text = value->stringValue();
    if (!text) throw PellamFilmError(field, kDurableURL);
    const auto parts = parseURL(*text);
    if (!parts || parts->scheme != "https" || parts->host.empty() || parts->hasUser || parts->hasPassword ||
        parts->hasQuery || parts->hasFragment)
        throw PellamFilmError(field, kDurableURL);
    // The tests below run on the decoded path, so "%2e%2e" is caught as ".." and "%5C" as a
    // backslash. Decoding can also produce bytes that are not UTF-8, such as "%FF", hence the
    // validity test.
    const std::string path = percentDecoded(parts->path);
    if (!platform::text::utf8::isValid(path) || path.rfind("/originals/", 0) != 0 ||
        path.find("..") != std::string::npos || path.find('\\') != std::string::npos ||
        containsControlCharacters(path))
        throw PellamFilmError(field, kDurableURL);
    std::vector<std::string_view> pieces;
    std::string_view rest = path;
    // The leading slash makes the first piece empty: "/originals/u1/a.png" becomes "",
    // "originals", "u1" and "a.png". Index 2 is therefore the folder below originals, and the file
    // starts at index 3.
    for (auto slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
        pieces.push_back(rest.substr(0, slash));
        rest = rest.substr(slash + 1);
    }
    pieces.push_back(rest);
    bool namedFile = false;
    // One nonempty piece from index 3 on is enough. "/originals/u1/" has four pieces but the last
    // is empty, so it is refused, while "/originals/u1//a.png" passes.
    for (std::size_t i = 3; i < pieces.size(); ++i) namedFile = namedFile || !pieces[i].empty();
    if (pieces.size() < 4 || pieces[2].empty() || !namedFile)
        throw PellamFilmError(field, "Use an original image file_url returned by /uploads.");
    return true;
}

std::size_t officialReferences(const mcpkit::JSONValue* value, const std::string& field) {
    if (!value || value->isNull()) return 0;
    const auto* elements = value->arrayValue();
    if (!elements) throw PellamFilmError(field, "Expected an ordered image-reference array.");
    for (std::size_t i = 0; i < elements->size(); ++i) {
        // Names the element in a refusal: the second one of "inputs.references" is
        // "inputs.references[1]", and its address "inputs.references[1].url".
        const std::string path = field + "[" + std::to_string(i) + "]";
        const auto& members = requireObject((*elements)[i], {"type", "url"}, path);
        const auto type = members.find("type");
        const auto url = members.find("url");
        const bool image = type != members.end() && type->second.stringValue() && *type->second.stringValue() == "image";
        const char* const notImage = "Official no-footage references must be original images.";
        if (!image) throw PellamFilmError(path, notImage);
        // A missing or null url gives false rather than throwing, so it has to be refused here;
        // otherwise an element without a picture would be counted.
        if (!officialImageURL(url == members.end() ? nullptr : &url->second, path + ".url"))
            throw PellamFilmError(path, notImage);
    }
    return elements->size();
}

namespace film {

void validateRender(const mcpkit::JSONValue::Object& inputs, std::string_view kind,
                    const mcpkit::JSONValue::Object& params, const std::string& inputsField) {
    requireKnownMembers(inputs, {"image_url", "last_frame_url", "references"}, inputsField);
    const bool image = kind == "image";
    // Tested before the URLs, so a wrong kind is reported even when an image is bad too.
    if (!image && kind != "text_to_video" && kind != "image_to_video")
        throw PellamFilmError("kind", "Official shots accept image, text_to_video or image_to_video.");
    const bool first = officialImageURL(member(inputs, "image_url"), inputsField + ".image_url");
    const bool last = officialImageURL(member(inputs, "last_frame_url"), inputsField + ".last_frame_url");
    const std::size_t references = officialReferences(member(inputs, "references"), inputsField + ".references");

    const auto* modeValue = member(params, "mode");
    // A missing mode, or one that is not a string, counts as "frames". For the image kind the mode
    // is not looked at.
    const std::string mode = modeValue && modeValue->stringValue() ? *modeValue->stringValue() : "frames";
    std::size_t images = 0;
    if (image) {
        if (last) throw PellamFilmError(inputsField, "Image generation has no last frame.");
        // Two references and a first image make 3, the number reference_image_count must then
        // equal.
        images = references + (first ? 1 : 0);
    } else if (mode == "frames") {
        // text_to_video takes no frame at all; image_to_video needs the first and may add the
        // last. images stays 0 in this mode, so a first frame is not counted as a reference image
        // below.
        const bool fits = references == 0 && (!last || first) && (kind == "image_to_video" ? first : !first && !last);
        if (!fits)
            throw PellamFilmError(inputsField, "Use image_to_video with its first frame; last frame requires first "
                                               "and reference arrays require multimodal mode.");
    } else if (mode == "multimodal") {
        // Either video kind may use this mode; only the presence of frames and references matters.
        if (first || last || references == 0)
            throw PellamFilmError(inputsField,
                                  "Multimodal images cannot be combined with first/last frames and must not be empty.");
        images = references;
    } else {
        throw PellamFilmError("params.mode", "Use frames or multimodal for an official video shot.");
    }
    for (const char* key : {"reference_video_count", "reference_video_seconds"}) {
        const auto* value = member(params, key);
        const auto number = value ? value->doubleValue() : std::nullopt;
        // Absent, null and 0 pass. The string "0" is refused, because it yields no number.
        if (value && !value->isNull() && !(number && *number == 0))
            throw PellamFilmError(std::string("params.") + key, "Official no-footage shots cannot use video references.");
    }
    const auto* count = member(params, "reference_image_count");
    const auto number = count ? count->doubleValue() : std::nullopt;
    // Compared as doubles, so 2.5 cannot match a count; an absent or null count is accepted
    // whatever the number of images.
    if (count && !count->isNull() && !(number && *number == static_cast<double>(images)))
        throw PellamFilmError("params.reference_image_count",
                              "The count must match actual image assets, not future uploads.");
}

}  // namespace film

}  // namespace tavlen
