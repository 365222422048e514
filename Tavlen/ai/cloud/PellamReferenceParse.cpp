// PellamReferencePlan::parse: a generate call's reference arguments read in a fixed order, each
// path resolved to a regular file and given its type and role, the input mode decided and the
// combinations no generation takes refused. Only existence is looked at here; measuring the
// files comes later.
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "platform/text/Elided.h"

#include <QString>
#include <QUrl>

#include <algorithm>

namespace tavlen {

namespace {

using mcpkit::JSONValue;
using PellamReferenceFiles::Pick;

// A path longer than this names no file; the refusal shows it cut in the middle.
constexpr std::size_t kParseShownPathBytes = 300;
// One list of reference files holds no more than this.
constexpr std::size_t kParseMostListedFiles = 100;
// A web address the service could fetch is far shorter.
constexpr std::size_t kParseMostWebURLBytes = 8192;

const char* const kParseLipsyncRefusal =
    "lipsync requires exactly one image or video and one audio file; choose a matching model from /models.";

// The path as written, cut in the middle when long; a NUL byte shows as "\0", since a message
// ends at the first one.
std::string parseShownPath(const std::string& path) {
    // The cut comes before the escaping, so each NUL byte left in the shown part makes the result
    // one byte longer than the elided text.
    std::string shown = platform::text::middleElided(path, kParseShownPathBytes);
    // The search goes on at `at + 2` because one NUL byte became two characters. In a, NUL, b the
    // NUL at 1 is replaced and the search resumes at 3, on the b.
    for (std::size_t at = shown.find('\0'); at != std::string::npos; at = shown.find('\0', at + 2))
        shown.replace(at, 1, "\\0");
    return shown;
}

// Appends one Pick or throws, leaving `picks` as it was on a refusal. The order of the calls is
// therefore the order of the picks.
void parsePick(const std::string& path, const std::string& type, const std::string& role, std::vector<Pick>& picks,
               const PellamReferenceFiles::Resolver& resolve) {
    // A NUL byte would cut the path short at the system call, so such a path names nothing.
    const bool plain = !path.empty() && path.find('\0') == std::string::npos && path.size() < 4096;
    // The resolver runs only for a plain path. For any other, `file` stays empty and the test
    // below stops at `!plain`, so an empty path, one with a NUL byte and one of 4096 bytes or more
    // get the same refusal as a missing file.
    std::filesystem::path file;
    if (plain) file = resolve(path);
    if (!plain || !PellamReferenceFiles::isRegularFile(file))
        throw AIToolError("There is no reference file at " + parseShownPath(path) + ".");
    picks.push_back(Pick{type, file, role});
}

// Judges the text alone and sends no request, so a true result does not say that the page exists.
bool parseIsWebPage(const std::string& text) {
    if (text.size() > kParseMostWebURLBytes) return false;
    // StrictMode makes a malformed address invalid, where Qt's tolerant mode would repair it and
    // accept something other than what was written.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https") return false;
    if (url.host().isEmpty()) return false;
    // A page behind a login would hand the service the user's credentials: no user name or
    // password, in whatever spelling the authority carries them.
    if (!url.userInfo().isEmpty()) return false;
    // The raw text is searched as well because an authority that begins with a bare @ has an empty
    // userInfo and would pass the test above.
    const std::size_t start = text.find("://");
    if (start == std::string::npos) return false;
    // The authority ends at the first slash, question mark or hash, so an @ later in the path or
    // query is accepted. When none follows, find_first_of gives npos, the count stays far too
    // large and substr clamps it to the end of the text.
    const std::string authority = text.substr(start + 3, text.find_first_of("/?#", start + 3) - (start + 3));
    return authority.find('@') == std::string::npos;
}

// False for an empty list, so the negated tests below hold when there are no picks.
bool parseAny(const std::vector<Pick>& picks, const std::function<bool(const Pick&)>& test) {
    return std::any_of(picks.begin(), picks.end(), test);
}

}  // namespace

// Throws AIToolError at the first problem, so a caller gets a complete set of picks or none. Picks
// keep the order of the reads: image, last_image, video, audio, document, then the three lists. A
// path that names no file is therefore reported before any conflict of kind or mode.
PellamReferencePicks PellamReferencePlan::parse(const AIToolArguments& arguments, PellamGenerationKind kind,
                                                const PellamReferenceFiles::Resolver& resolve) {
    using Kind = PellamGenerationKind;
    const bool video = PellamGenerationKinds::isVideo(kind);

    // A missing argument is an empty optional and equals neither name. The flag changes only the
    // role that `image` gets below.
    bool removal = arguments.string("operation") == std::optional<std::string>("remove_background");
    if (!removal) removal = arguments.string("model") == std::optional<std::string>("ideogram-remove-background");

    std::vector<Pick> picks;
    if (auto image = arguments.string("image")) {
        // Tested in this order, so a removal gets image_url whatever the kind. Otherwise an image
        // generation gets reference_image, and the remaining kinds get first_frame, the role the
        // frames checks look for.
        const std::string role = removal || kind == Kind::lipsync ? "image_url"
                                 : kind == Kind::image          ? "reference_image"
                                                                : "first_frame";
        parsePick(*image, "image", role, picks, resolve);
    }
    if (auto last = arguments.string("last_image")) parsePick(*last, "image", "last_frame", picks, resolve);
    if (auto file = arguments.string("video")) parsePick(*file, "video", "video_url", picks, resolve);
    if (auto file = arguments.string("audio")) parsePick(*file, "audio", "audio_url", picks, resolve);
    if (auto file = arguments.string("document")) parsePick(*file, "document", "file_url", picks, resolve);

    std::optional<std::string> webURL = arguments.string("web_url");
    if (webURL && !parseIsWebPage(*webURL)) throw AIToolError("web_url must be a public HTTP(S) page without login.");

    for (const char* type : {"image", "video", "audio"}) {
        // Gives reference_images, reference_videos and reference_audio: audio alone takes no s.
        // The string_view makes this a comparison of the text, not of pointers. The role built
        // below has no plural, so an entry of reference_images becomes reference_image.
        const std::string key = type == std::string_view("audio") ? "reference_audio" : std::string("reference_") + type + "s";
        const JSONValue* value = arguments.member(key);
        if (!value) continue;
        const JSONValue::Array* list = value->arrayValue();
        if (!list) throw AIToolError(key + " must be a list.");
        // Checked before an entry is resolved, so a list of 101 costs no file lookups. The limit
        // holds for each list by itself, not for the three together.
        if (list->size() > kParseMostListedFiles)
            throw AIToolError(key + " holds " + std::to_string(list->size()) + " entries; at most " +
                              std::to_string(kParseMostListedFiles) + " reference files can be given in one list.");
        for (const JSONValue& entry : *list) {
            const std::string* path = entry.stringValue();
            if (!path || path->empty()) throw AIToolError(key + " must contain file paths.");
            parsePick(*path, type, std::string("reference_") + type, picks, resolve);
        }
    }

    if (kind == Kind::lipsync) {
        // audio_url comes only from the single `audio` argument, so with two picks and one of them
        // audio, the other must be the image or the video. Image and audio pass; image and video
        // have the right count but no audio and are refused, as are all three together.
        const bool fits = !webURL && picks.size() == 2 &&
                          !parseAny(picks, [](const Pick& p) {
                              return p.role != "image_url" && p.role != "video_url" && p.role != "audio_url";
                          }) &&
                          parseAny(picks, [](const Pick& p) { return p.role == "audio_url"; });
        if (!fits) throw AIToolError(kParseLipsyncRefusal);
        return PellamReferencePicks{"lipsync", std::move(picks), std::nullopt};
    }

    if (parseAny(picks, [](const Pick& p) { return p.role == "video_url" || p.role == "audio_url"; }))
        throw AIToolError("video/audio inputs require kind=lipsync; use reference arrays for multimodal video.");

    // A mode that was asked for wins over the inferred one. Without it, a text_to_video call with
    // one reference_images entry becomes multimodal, while an image_to_video call with only
    // `image` stays in frames.
    std::string mode;
    if (auto asked = arguments.choice("input_mode", {"frames", "multimodal"}))
        mode = *asked;
    else
        mode = video && (parseAny(picks, [](const Pick& p) { return p.role.starts_with("reference_"); }) ||
                         parseAny(picks, [](const Pick& p) { return p.type == "document"; }) || webURL)
                   ? "multimodal"
                   : "frames";

    if (PellamGenerationKinds::isAudio(kind) && !picks.empty())
        throw AIToolError("Reference media apply only to image and video generation.");

    if (kind == Kind::image) {
        // The role is tested besides the type because last_image also has the type image. What
        // passes is `image` and the entries of reference_images.
        if (parseAny(picks, [](const Pick& p) { return p.type != "image" || p.role == "last_frame"; }))
            throw AIToolError("Image generation takes image references only.");
        if (webURL) throw AIToolError("Image operations do not accept webpage inputs.");
        return PellamReferencePicks{"images", std::move(picks), std::nullopt};
    }

    if (mode == "multimodal") {
        // A web page alone is enough, with no picks at all. For a video kind `image` has the role
        // first_frame, so giving it beside reference_images is refused here.
        const bool fits = (!picks.empty() || webURL) && !parseAny(picks, [](const Pick& p) {
            return !p.role.starts_with("reference_") && p.role != "file_url";
        });
        if (!fits)
            throw AIToolError(
                "Multimodal mode takes reference_images/reference_videos/reference_audio. Do not mix them with "
                "image/last_image.");
        return PellamReferencePicks{"multimodal", std::move(picks), std::move(webURL)};
    }

    if (video) {
        // Without input_mode a reference role would already have chosen multimodal, so a video
        // call meets this refusal only when it asked for frames.
        if (parseAny(picks, [](const Pick& p) { return p.role.starts_with("reference_"); }))
            throw AIToolError("Reference arrays require input_mode=multimodal.");
        if (kind == Kind::textToVideo && !picks.empty()) throw AIToolError("Use image_to_video for first/last frames.");
        // This role comes only from `image`, so a last_image or a document by itself does not
        // satisfy image_to_video.
        const bool first = parseAny(picks, [](const Pick& p) { return p.role == "first_frame"; });
        if (kind == Kind::imageToVideo && !first) throw AIToolError("image is required for image_to_video in frames mode.");
        if (!first && parseAny(picks, [](const Pick& p) { return p.role == "last_frame"; }))
            throw AIToolError("last_image requires image.");
    }
    return PellamReferencePicks{"frames", std::move(picks), std::move(webURL)};
}

}  // namespace tavlen
