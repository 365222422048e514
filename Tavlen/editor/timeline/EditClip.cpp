/*
 * Holds the working rules of a clip on the timeline: how its picture fits the canvas, whether it
 * needs compositing or hides what lies below, how it is split, shifted or stripped to sound, and
 * how it is saved. The picture questions share effectiveVideoFades() and fittedPlacement(), so
 * fades are limited to the clip's length before they are judged. Saving leaves out many unset
 * values, and reading fills them with defaults. The volume curve and the source URL get stricter
 * checks of their own while a clip is read.
 */
#include "Tavlen/editor/timeline/EditClip.h"
#include "Tavlen/editor/timeline/JsonRead.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

std::string lastPathComponent(const std::string& url) {
    std::string path = url;
    // The query and fragment go first, because a slash inside them would otherwise be taken for
    // the last path separator.
    if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withoutExtension(const std::string& name) {
    auto dot = name.find_last_of('.');
    // A name that only starts with a dot, such as ".mov", stays whole instead of becoming empty.
    // Only the last extension goes: "a.tar.gz" gives "a.tar".
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The volume curve read from a file: unusable keys dropped, gains within
// -60 dB ... +6.02 dB, straight segments only, in time order.
KeyframeTrack readVolumeCurve(const json::Json& j) {
    KeyframeTrack track;
    json::requireObject(j, "a volume curve");
    const json::Json* keys = json::find(j, "keys");
    // A curve object without keys is an empty curve, not an error.
    if (!keys) return track;
    if (!keys->is_array()) throw json::DecodingError("keys", "expected an array");
    std::size_t i = 0;
    for (const auto& k : *keys) {
        // Builds the path of the faulty value from the key's place in the array and, when given,
        // the field's name, then throws, so code after a call to it can rely on the check having
        // passed.
        auto fail = [&](const std::string& what, const char* field) {
            std::string path = "keys" + json::indexKey(i);
            if (field) path += std::string(".") + field;
            throw json::DecodingError(path, what);
        };
        if (!k.is_object()) fail("expected an object for a keyframe", nullptr);
        auto number = [&](const char* key) {
            const json::Json* v = json::find(k, key);
            // A missing time or value counts as 0; one of the wrong type fails the whole read.
            if (!v) return 0.0;
            if (!v->is_number()) fail("expected a number", key);
            return v->get<double>();
        };
        const double time = number("time"), value = number("value");
        // The easing is checked for its type only. Its value is not used, since each key is stored
        // as linear below.
        if (const json::Json* e = json::find(k, "easing"); e && !e->is_string()) fail("expected a string", "easing");
        // Counted before the skip below, so that error paths keep naming the key's position in the
        // file even after an unusable key was dropped.
        ++i;
        if (!std::isfinite(time) || !std::isfinite(value)) continue;
        track.keys.push_back({time, std::clamp(value, -60.0, EditClip::maximumVolumeDecibels), KeyframeEasing::linear});
    }
    // The keys come in file order, which need not be time order.
    track.sortKeys();
    return track;
}

}  // namespace

std::string EditClip::mediaName() const {
    return withoutExtension(lastPathComponent(stillImageURL ? *stillImageURL : sourceURL));
}

void EditClip::replaceMediaURL(const std::string& oldURL, const std::string& newURL) {
    // The still image is tested first, and sourceURL is looked at only when the still did not
    // match. The upscale record is tested on its own, so one call can change two places.
    if (stillImageURL && *stillImageURL == oldURL) stillImageURL = newURL;
    else if (sourceURL == oldURL) sourceURL = newURL;
    if (upscale && upscale->originalURL == oldURL) upscale->originalURL = newURL;
}

// Fits the cropped picture inside a W by H canvas without distortion and returns its size as
// fractions of that canvas. A 1920x1080 picture on a 1080x1920 canvas gets s = min(0.5625, 1.78) =
// 0.5625, so it is 1080 by 607.5 pixels: width 1.0, height about 0.316.
ClipPlacement EditClip::fittedPlacement(double W, double H) const {
    // Written as a negated "> 0" so that a size that is not a number also takes the default
    // placement.
    if (!info || !(info->displaySize.width > 0) || !(info->displaySize.height > 0)) return {};
    double w = info->displaySize.width, h = info->displaySize.height;
    if (crop && crop->isActive()) {
        // Crop edges are fractions of the picture. The floor of one pixel keeps the divisions
        // below away from zero when the edges together remove everything.
        w = std::max(w * (1 - crop->leading - crop->trailing), 1.0);
        h = std::max(h * (1 - crop->top - crop->bottom), 1.0);
    }
    if (!(W > 0) || !(H > 0)) return {};
    // The smaller of the two ratios is the largest scale at which both sides still fit.
    const double s = std::min(W / w, H / h);
    return {0.5, 0.5, w * s / W, h * s / H};
}

FadeWindow EditClip::effectiveVideoFades() const {
    return FadeWindow{videoFadeInDuration, videoFadeOutDuration}.clamped(timelineDuration());
}

// Entrance and exit presets run for the length of the video fades, so a moving preset with a fade
// shorter than 0.001 counts as no motion. Audio clips and clips with no length on the timeline
// have none.
bool EditClip::hasMotionPreset() const {
    if (isAudioOnly || !(timelineDuration() > 0)) return false;
    const FadeWindow f = effectiveVideoFades();
    auto moving = [](ClipPresetKind k) { return isMoving(k); };
    return (f.fadeIn >= 0.001 && moving(presetAnimation.entrance)) ||
           (f.fadeOut >= 0.001 && moving(presetAnimation.exit));
}

// True when the clip cannot be shown as its plain fitted picture. Small tolerances keep rounding
// noise in rotation and opacity from counting. Motion presets need no test here: they require a
// fade of at least 0.001, which the last line already catches.
bool EditClip::needsCompositing() const {
    if (placement) return true;
    if (std::fabs(rotationDegrees) > 0.01) return true;
    if (opacity < 0.999) return true;
    if (flippedHorizontally || flippedVertically) return true;
    if (crop && crop->isActive()) return true;
    if (hasKeyframes()) return true;
    const FadeWindow f = effectiveVideoFades();
    return f.fadeIn > 0 || f.fadeOut > 0;
}

// True only when the clip hides everything below it for its whole length, so anything that could
// let the background through at some moment (opacity, rotation, keyframes, fades, motion, an alpha
// render) answers false before the box is measured.
bool EditClip::coversCanvas(double W, double H) const {
    if (opacity < 0.999) return false;
    if (std::fabs(rotationDegrees) > 0.01) return false;
    if (hasKeyframes()) return false;
    const FadeWindow f = effectiveVideoFades();
    if (f.fadeIn > 0 || f.fadeOut > 0) return false;
    if (hasMotionPreset() || hasAlphaRender()) return false;
    // Without a placement of its own the clip is measured where it would be fitted. The 1920x1080
    // picture on a 1080x1920 canvas starts at y of about 656, so it does not cover.
    ClipPlacement p = placement ? *placement : fittedPlacement(W, H);
    if (!placement) p.centerX = p.centerY = 0.5;
    const double x = W * (p.centerX - p.width / 2), y = H * (p.centerY - p.height / 2);
    // Each edge may fall short by half a pixel, so rounding in the fractions does not turn a
    // full-canvas clip into a partial one.
    return x <= 0.5 && y <= 0.5 && x + W * p.width >= W - 0.5 && y + H * p.height >= H - 0.5;
}

// Recognised by file name alone: the clip must have a still image, and its sourceURL must end in
// one of these two suffixes. Renaming such a movie changes the answer.
bool EditClip::hasAlphaRender() const {
    if (!stillImageURL) return false;
    const std::string name = lastPathComponent(sourceURL);
    return endsWith(name, "-alpha-v1.mov") || endsWith(name, "-alpha-native-v1.mov");
}

// Keyframes, volume keys and markers are held in source time, so they have to move along with the
// start of the source. Only sourceStart is held at 0 or above; the others take delta as given.
void EditClip::shiftSource(double delta) {
    if (delta == 0) return;
    sourceStart = std::max(0.0, sourceStart + delta);
    if (animation)
        for (auto* t : animation->tracks()) t->shift(delta);
    volumeCurve.shift(delta);
    for (auto& m : markers) m.sourceTime += delta;
}

FadeWindow EditClip::clampedAudioFades() const {
    return FadeWindow{fadeInDuration, fadeOutDuration}.clamped(timelineDuration());
}

// Builds the sound-only twin of this clip at the same place on the timeline. It starts from a
// default clip, so a new sound setting reaches the twin only if it is copied here as well. The
// mute flag and markers are not carried over.
EditClip EditClip::detachedAudioClip(std::optional<platform::Uuid> group) const {
    EditClip a;  // every picture setting at its default, a fresh id
    a.sourceURL = sourceURL;
    a.sourceStart = sourceStart;
    a.sourceDuration = sourceDuration;
    a.speed = speed;
    a.timelineStart = timelineStart;
    a.volume = volume;
    a.fadeInDuration = fadeInDuration;
    a.fadeOutDuration = fadeOutDuration;
    a.volumeCurve = volumeCurve;
    a.soundScene = soundScene;
    a.info = info;
    if (info) a.audioAssetDuration = info->duration;
    a.isAudioOnly = true;
    a.linkGroup = group;
    return a;
}

// Cuts the clip at timeline position t and returns head and tail, leaving this clip unchanged.
// With a start of 10, an effective speed of 2 and 8 of source, a cut at 12 gives h = 4: the head
// keeps the first 4 of source, the tail begins 4 further in, lasts 4 and sits at 12.
std::optional<std::pair<EditClip, EditClip>> EditClip::splitTail(double t) const {
    const double h = (t - timelineStart) * effectiveSpeed();
    if (!std::isfinite(t) || !std::isfinite(h) || !std::isfinite(sourceDuration)) return std::nullopt;
    // A cut on either end would leave an empty half, so it is refused, as is one outside the clip.
    if (!(h > 0 && h < sourceDuration)) return std::nullopt;

    EditClip head = *this;
    head.sourceDuration = h;
    // The transition belongs to the end of the clip, which is now the tail's end; the tail keeps
    // it through its copy.
    head.transitionAfter = ClipTransition::none;

    EditClip tail = *this;
    // The head keeps the original id, so the tail needs its own for the two to stay distinct.
    tail.id = platform::Uuid::random();
    tail.sourceStart = sourceStart + h;
    tail.sourceDuration = sourceDuration - h;
    tail.timelineStart = t;
    tail.fadeInDuration = tail.fadeOutDuration = 0;
    tail.videoFadeInDuration = tail.videoFadeOutDuration = 0;
    tail.presetAnimation = ClipPresetAnimation{};
    tail.renderHoldHead = tail.renderHoldTail = 0;
    return std::make_pair(std::move(head), std::move(tail));
}

namespace {

// An absolute URL as saved text: a scheme, a colon, and then only characters a URL may
// hold, every percent sign starting an escape of two hex digits. Letters beyond ASCII are
// let through as they stand in older files.
bool isURLText(std::string_view s) {
    auto alpha = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    auto hex = [&](unsigned char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    std::size_t colon = s.find(':');
    // A colon at the start means an empty scheme, and a scheme must begin with a letter.
    if (colon == std::string_view::npos || colon == 0 || !alpha(static_cast<unsigned char>(s[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!alpha(c) && !digit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = colon + 1; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 || alpha(c) || digit(c) || allowed.find(static_cast<char>(c)) != std::string_view::npos) continue;
        // Both hex digits must lie inside the text: "%20" passes, while "%2" at the very end falls
        // through to the refusal.
        if (c == '%' && i + 2 < s.size() && hex(static_cast<unsigned char>(s[i + 1])) &&
            hex(static_cast<unsigned char>(s[i + 2]))) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

// Names here must match those in fromJson. Optional parts, zero fades, an unset hidden flag and
// empty lists are left out, and their absence is what fromJson reads as the default.
json::Json EditClip::toJson() const {
    using json::finite;
    json::Json j = json::Json::object();
    j["id"] = id.toString();
    j["sourceURL"] = sourceURL;
    j["isAudioOnly"] = isAudioOnly;
    j["sourceStart"] = finite(sourceStart, "sourceStart");
    j["sourceDuration"] = finite(sourceDuration, "sourceDuration");
    j["speed"] = finite(speed, "speed");
    j["timelineStart"] = finite(timelineStart, "timelineStart");
    j["isMuted"] = isMuted;
    j["volume"] = finite(volume, "volume");
    // A fade that is not a number is not "> 0": it is left out and reads back as 0, its default.
    if (fadeInDuration > 0) j["fadeInDuration"] = finite(fadeInDuration, "fadeInDuration");
    if (fadeOutDuration > 0) j["fadeOutDuration"] = finite(fadeOutDuration, "fadeOutDuration");
    if (isHidden) j["isHidden"] = true;
    if (linkGroup) j["linkGroup"] = linkGroup->toString();
    j["transitionAfter"] = std::string(rawValue(transitionAfter));
    j["transitionDuration"] = finite(transitionDuration, "transitionDuration");
    if (videoFadeInDuration > 0) j["videoFadeInDuration"] = finite(videoFadeInDuration, "videoFadeInDuration");
    if (videoFadeOutDuration > 0) j["videoFadeOutDuration"] = finite(videoFadeOutDuration, "videoFadeOutDuration");
    if (placement) j["placement"] = placement->toJson();
    j["rotationDegrees"] = finite(rotationDegrees, "rotationDegrees");
    j["opacity"] = finite(opacity, "opacity");
    j["flippedHorizontally"] = flippedHorizontally;
    j["flippedVertically"] = flippedVertically;
    if (crop) j["crop"] = crop->toJson();
    if (hasKeyframes()) j["animation"] = animation->toJson();
    if (info) j["info"] = info->toJson();
    if (audioAssetDuration) j["audioAssetDuration"] = finite(*audioAssetDuration, "audioAssetDuration");
    if (stillImageURL) j["stillImageURL"] = *stillImageURL;
    if (remoteKey) j["remoteKey"] = *remoteKey;
    if (!markers.empty()) j["markers"] = json::encodeArray(markers);
    if (!presetAnimation.isNone()) j["presetAnimation"] = presetAnimation.toJson();
    if (!volumeCurve.empty()) j["volumeCurve"] = volumeCurve.toJson();
    if (soundScene) j["soundScene"] = soundScene->toJson();
    if (upscale) j["upscale"] = upscale->toJson();
    return j;
}

EditClip EditClip::fromJson(const json::Json& j) {
    using namespace json;
    requireObject(j, "a clip");
    EditClip c;
    auto url = optionalString(j, "sourceURL");
    // The source URL is the one field a clip cannot do without; the other fields have a fallback
    // or may stay unset.
    if (!url || url->empty()) throw DecodingError("sourceURL", "a clip needs its source URL");
    if (!isURLText(*url)) throw DecodingError("sourceURL", "not a valid URL");
    c.sourceURL = std::move(*url);
    c.id = uuidOrRandom(j, "id");
    c.isAudioOnly = boolOr(j, "isAudioOnly", false);
    c.sourceStart = finiteOr(j, "sourceStart", 0);
    c.sourceDuration = finiteOr(j, "sourceDuration", 0);
    c.speed = finiteOr(j, "speed", 1);
    c.timelineStart = finiteOr(j, "timelineStart", 0);
    c.isMuted = boolOr(j, "isMuted", false);
    c.volume = finiteOr(j, "volume", 1);
    c.fadeInDuration = finiteOr(j, "fadeInDuration", 0);
    c.fadeOutDuration = finiteOr(j, "fadeOutDuration", 0);
    c.linkGroup = optionalUuid(j, "linkGroup");
    c.transitionAfter = enumOr(j, "transitionAfter", ClipTransition::none);
    c.transitionDuration = finiteOr(j, "transitionDuration", 0.5);
    c.videoFadeInDuration = finiteOr(j, "videoFadeInDuration", 0);
    c.videoFadeOutDuration = finiteOr(j, "videoFadeOutDuration", 0);
    c.placement = optionalOf<ClipPlacement>(j, "placement");
    c.rotationDegrees = finiteOr(j, "rotationDegrees", 0);
    c.opacity = finiteOr(j, "opacity", 1);
    c.flippedHorizontally = boolOr(j, "flippedHorizontally", false);
    c.flippedVertically = boolOr(j, "flippedVertically", false);
    c.crop = optionalOf<ClipCrop>(j, "crop");
    c.animation = optionalOf<ClipAnimation>(j, "animation");
    c.markers = arrayOf<ClipMarker>(j, "markers");
    c.isHidden = boolOr(j, "isHidden", false);
    if (const Json* v = find(j, "volumeCurve")) c.volumeCurve = nested("volumeCurve", [&] { return readVolumeCurve(*v); });
    c.soundScene = optionalOf<SoundScene>(j, "soundScene");
    c.upscale = optionalOf<ClipUpscaleRecord>(j, "upscale");
    c.info = optionalOf<MediaInfo>(j, "info");
    c.audioAssetDuration = optionalFinite(j, "audioAssetDuration");
    c.stillImageURL = optionalString(j, "stillImageURL");
    c.remoteKey = optionalString(j, "remoteKey");

    if (find(j, "presetAnimation")) {
        c.presetAnimation = recordOr<ClipPresetAnimation>(j, "presetAnimation", {}, ClipPresetAnimation::fromJson);
    } else {
        // With no preset record, the saved fade lengths decide: a fade-in of 0.5 and no fade-out
        // gives a fade entrance and no exit. This must come after both fade lengths have been
        // read.
        c.presetAnimation.entrance = c.videoFadeInDuration > 0 ? ClipPresetKind::fade : ClipPresetKind::none;
        c.presetAnimation.exit = c.videoFadeOutDuration > 0 ? ClipPresetKind::fade : ClipPresetKind::none;
        c.presetAnimation.intensity = 0.6;
    }
    double& intensity = c.presetAnimation.intensity;
    // Applies to both branches above. The finite test comes first because std::clamp would pass a
    // NaN through unchanged.
    intensity = std::isfinite(intensity) ? std::clamp(intensity, 0.0, 1.0) : 0.6;
    return c;
}

}  // namespace tavlen
