#include "model/timeline/EditClip.h"
#include "model/timeline/Limit.h"
#include "core/coding/TimeLimit.h"
#include "core/media/FileURL.h"
#include "model/timeline/JsonRead.h"
#include "model/timeline/VolumeCurveSampling.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

std::string lastPathComponent(const std::string& url) {
    std::string path = url;
    if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withoutExtension(const std::string& name) {
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// A saved opacity or gain is read as it stands, past 0 to 1 or 0 to 2 too (the picture is drawn
// within 0 to 1, the sound mixed within silence to +6 dB); only one past a hundred either way,
// which no way in gives and only damage reaches, is held at that hundred.
double savedShare(double share) { return clampedIfFinite(share, -100.0, 100.0); }

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The volume curve read from a file: unusable keys dropped, gains within
// -60 dB ... +6.02 dB, straight segments only, in time order.
KeyframeTrack readVolumeCurve(const json::Json& j) {
    KeyframeTrack track;
    json::requireObject(j, "a volume curve");
    const json::Json* keys = json::find(j, "keys");
    if (!keys) return track;
    if (!keys->is_array()) throw json::DecodingError("keys", "expected an array");
    std::size_t i = 0;
    for (const auto& k : *keys) {
        auto fail = [&](const std::string& what, const char* field) {
            std::string path = "keys" + json::indexKey(i);
            if (field) path += std::string(".") + field;
            throw json::DecodingError(path, what);
        };
        if (!k.is_object()) fail("expected an object for a keyframe", nullptr);
        auto number = [&](const char* key) {
            const json::Json* v = json::find(k, key);
            if (!v) return 0.0;
            if (!v->is_number()) fail("expected a number", key);
            return v->get<double>();
        };
        const double savedTime = number("time"), value = number("value");
        const double time = TimeLimit::clamped(savedTime);
        if (const json::Json* e = json::find(k, "easing"); e && !e->is_string()) fail("expected a string", "easing");
        // Said with the key's place; the gain is kept within the curve's range below.
        const coding::ReadAdjustments::Step step("keys", i);
        coding::ReadAdjustments::note("time", savedTime, time);
        coding::ReadAdjustments::note("value", value, std::clamp(value, VolumeCurveSampling::floorDB, VolumeCurveSampling::ceilingDB));
        ++i;
        track.keys.push_back({time, value, KeyframeEasing::linear});
    }
    track.keys = VolumeCurveSampling::sanitizedPoints(std::move(track.keys));
    return track;
}

}  // namespace

// A file URL's name as the file is called: "My%20Clip.mov" reads "My Clip".
std::string EditClip::mediaName() const {
    const std::string& url = stillImageURL ? *stillImageURL : sourceURL.get();
    if (const std::optional<std::filesystem::path> path = FileURL::toPath(url)) return withoutExtension(path->filename().string());
    return withoutExtension(lastPathComponent(url));
}

void EditClip::replaceMediaURL(const std::string& oldURL, const std::string& newURL) {
    if (stillImageURL && *stillImageURL == oldURL) stillImageURL = newURL;
    else if (sourceURL == oldURL) sourceURL = newURL;
    if (upscale && upscale->originalURL == oldURL) upscale.edit().originalURL = newURL;
}

ClipPlacement EditClip::fittedPlacement(double W, double H) const {
    if (!info || !(info->displaySize.width > 0) || !(info->displaySize.height > 0)) return {};
    double w = info->displaySize.width, h = info->displaySize.height;
    if (crop && crop->isActive()) {
        w = std::max(w * (1 - crop->leading - crop->trailing), 1.0);
        h = std::max(h * (1 - crop->top - crop->bottom), 1.0);
    }
    if (!(W > 0) || !(H > 0)) return {};
    const double s = std::min(W / w, H / h);
    return {0.5, 0.5, w * s / W, h * s / H};
}

FadeWindow EditClip::effectiveVideoFades() const {
    return FadeWindow{videoFadeInDuration, videoFadeOutDuration}.clamped(timelineDuration());
}

bool EditClip::hasMotionPreset() const {
    if (isAudioOnly || !(timelineDuration() > 0)) return false;
    const FadeWindow f = effectiveVideoFades();
    auto moving = [](ClipPresetKind k) { return isMoving(k); };
    return (f.fadeIn >= 0.001 && moving(presetAnimation.entrance)) ||
           (f.fadeOut >= 0.001 && moving(presetAnimation.exit));
}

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

bool EditClip::coversCanvas(double W, double H) const {
    if (opacity < 0.999) return false;
    if (std::fabs(rotationDegrees) > 0.01) return false;
    if (hasKeyframes()) return false;
    const FadeWindow f = effectiveVideoFades();
    if (f.fadeIn > 0 || f.fadeOut > 0) return false;
    if (hasMotionPreset() || hasAlphaRender()) return false;
    ClipPlacement p = placement ? *placement : fittedPlacement(W, H);
    if (!placement) p.centerX = p.centerY = 0.5;
    const double x = W * (p.centerX - p.width / 2), y = H * (p.centerY - p.height / 2);
    return x <= 0.5 && y <= 0.5 && x + W * p.width >= W - 0.5 && y + H * p.height >= H - 0.5;
}

bool EditClip::hasAlphaRender() const {
    if (!stillImageURL) return false;
    const std::string name = lastPathComponent(sourceURL);
    return endsWith(name, "-alpha-v1.mov") || endsWith(name, "-alpha-native-v1.mov");
}

FadeWindow EditClip::clampedAudioFades() const {
    return FadeWindow{fadeInDuration, fadeOutDuration}.clamped(timelineDuration());
}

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

std::optional<std::pair<EditClip, EditClip>> EditClip::splitTail(double t) const {
    // The stored speed: a clip whose speed is 0 or negative has no media before any cut.
    const double h = (t - timelineStart) * speed;
    if (!std::isfinite(t) || !std::isfinite(h) || !std::isfinite(sourceDuration)) return std::nullopt;
    if (!(h > 0 && h < sourceDuration)) return std::nullopt;

    EditClip head = *this;
    head.sourceDuration = h;
    head.transitionAfter = ClipTransition::none;

    EditClip tail = *this;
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

// The keys read and written straight from the table. A fade of 0 s or less is read as it
// stands (every use counts it as none, and it is not written); only one past the bound,
// which only damage reaches, reads as 0. The animation, the presets and the
// volume curve have rules around them and are coded beside it; the run-time fields are
// never saved.
const auto& clipFields() {
    using C = EditClip;
    using coding::field;
    using coding::Write;
    static const auto t = coding::table(
        field("id", &C::id), field("sourceURL", &C::sourceURL).requiredKey(), field("isAudioOnly", &C::isAudioOnly),
        field("sourceStart", &C::sourceStart).clampedBy(TimeLimit::savedWithinLimit),
        field("sourceDuration", &C::sourceDuration).seconds(),
        field("speed", &C::speed, 1.0), field("timelineStart", &C::timelineStart).clampedBy(TimeLimit::savedWithinLimit),
        field("isMuted", &C::isMuted), field("volume", &C::volume, 1.0).clampedBy(savedShare),
        field("fadeInDuration", &C::fadeInDuration).writtenWhen(Write::whenPositive).clampedBy(TimeLimit::savedWithinLimit),
        field("fadeOutDuration", &C::fadeOutDuration).writtenWhen(Write::whenPositive).clampedBy(TimeLimit::savedWithinLimit),
        field("isHidden", &C::isHidden).writtenWhen(Write::whenTrue), field("linkGroup", &C::linkGroup),
        field("transitionAfter", &C::transitionAfter, ClipTransition::none),
        field("transitionDuration", &C::transitionDuration, 0.5).clampedBy(TimeLimit::savedNonNegative),
        field("videoFadeInDuration", &C::videoFadeInDuration).writtenWhen(Write::whenPositive).clampedBy(TimeLimit::savedWithinLimit),
        field("videoFadeOutDuration", &C::videoFadeOutDuration).writtenWhen(Write::whenPositive).clampedBy(TimeLimit::savedWithinLimit),
        field("placement", &C::placement), field("rotationDegrees", &C::rotationDegrees),
        field("opacity", &C::opacity, 1.0).clampedBy(savedShare), field("flippedHorizontally", &C::flippedHorizontally),
        field("flippedVertically", &C::flippedVertically), field("crop", &C::crop), field("info", &C::info),
        field("audioAssetDuration", &C::audioAssetDuration).seconds(), field("stillImageURL", &C::stillImageURL),
        field("remoteKey", &C::remoteKey), field("markers", &C::markers).writtenWhen(Write::whenNotEmpty),
        field("soundScene", &C::soundScene), field("upscale", &C::upscale));
    return t;
}

}  // namespace

json::Json EditClip::toJson() const {
    json::Json j = coding::writeRecord(*this, clipFields());
    if (hasKeyframes()) j["animation"] = animation->toJson();
    if (!presetAnimation.isNone()) j["presetAnimation"] = presetAnimation.toJson();
    if (!volumeCurve.empty()) j["volumeCurve"] = volumeCurve.toJson();
    return j;
}

EditClip EditClip::fromJson(const json::Json& j) {
    using namespace json;
    requireObject(j, "a clip");
    EditClip c;
    // A scene that cannot be read (a kind of a newer version, a damaged value) is dropped
    // and the rest of the clip still loads.
    bool sceneReadable = true;
    if (const Json* scene = find(j, "soundScene"); scene && !scene->is_null()) {
        // A trial read: what it would repair is said when the scene is read for the clip.
        const coding::ReadAdjustments trial;
        try {
            (void)SoundScene::fromJson(*scene);
        } catch (const DecodingError&) {
            sceneReadable = false;
        }
    }
    // Likewise an upscale record that cannot be read: the clip keeps playing its file.
    bool upscaleReadable = true;
    if (const Json* upscale = find(j, "upscale"); upscale && !upscale->is_null()) {
        const coding::ReadAdjustments trial;
        try {
            (void)ClipUpscaleRecord::fromJson(*upscale);
        } catch (const DecodingError&) {
            upscaleReadable = false;
        }
    }
    if (sceneReadable && upscaleReadable) {
        coding::readFields(j, c, clipFields(), FieldReader{});
    } else {
        Json readable = j;
        if (!sceneReadable) readable.erase("soundScene");
        if (!upscaleReadable) readable.erase("upscale");
        coding::readFields(readable, c, clipFields(), FieldReader{});
    }
    if (c.sourceURL.empty()) throw DecodingError("sourceURL", "a clip needs its source URL");
    if (!FileURL::isURLText(c.sourceURL.get())) throw DecodingError("sourceURL", "not a valid URL");
    if (!find(j, "id")) c.id = platform::Uuid::random();
    coding::repairFields(c, clipFields());
    c.animation = optionalOf<ClipAnimation>(j, "animation");
    if (const Json* v = find(j, "volumeCurve")) c.volumeCurve = nested("volumeCurve", [&] { return readVolumeCurve(*v); });

    if (find(j, "presetAnimation")) {
        c.presetAnimation = recordOr<ClipPresetAnimation>(j, "presetAnimation", {}, ClipPresetAnimation::fromJson);
    } else {
        c.presetAnimation.entrance = c.videoFadeInDuration > 0 ? ClipPresetKind::fade : ClipPresetKind::none;
        c.presetAnimation.exit = c.videoFadeOutDuration > 0 ? ClipPresetKind::fade : ClipPresetKind::none;
        c.presetAnimation.intensity = 0.6;
    }
    double& intensity = c.presetAnimation.intensity;
    intensity = std::isfinite(intensity) ? std::clamp(intensity, 0.0, 1.0) : 0.6;
    return c;
}

}  // namespace tavlen
