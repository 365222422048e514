#include "Tavlen/ai/perception/PictureDiagnosis.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/TrackDecodability.h"

namespace tavlen {

namespace {

constexpr const char* kCopyAdvice =
    "compress_videos makes an H.264 copy Orvik can read; use that copy instead (add_clips, look).";

}  // namespace

std::string fourCharacterText(std::uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>((code >> shift) & 0xFF);
        if (c > 0x7F) return "?";
        text.push_back(static_cast<char>(c));
    }
    return std::string(trimSpacesAndTabs(text));
}

PictureDiagnosis probePictureTrack(const std::filesystem::path& file) {
    PictureDiagnosis diagnosis;
    diagnosis.exists = tavlen::exists(file);
    if (!diagnosis.exists) return diagnosis;
    const platform::media::AssetFacts facts = platform::media::loadAsset(file);
    if (facts.videoTracks.empty()) return diagnosis;
    if (const auto subtype = facts.videoTracks.front().mediaSubtype) diagnosis.codec = fourCharacterText(*subtype);
    try {
        diagnosis.decodable = platform::media::firstVideoTrackDecodable(file);
    } catch (const platform::media::MediaReadError&) {
        // Unknown: the codec found so far still tells something.
    }
    return diagnosis;
}

PictureDiagnosis pictureDiagnosis(const std::filesystem::path& file) {
    try {
        return probePictureTrack(file);
    } catch (const platform::media::MediaReadError&) {
        PictureDiagnosis diagnosis;
        diagnosis.exists = true;
        return diagnosis;
    }
}

std::string unreadablePictureMessage(const std::string& name, const PictureDiagnosis& diagnosis) {
    if (!diagnosis.exists) return name + " is not there any more (moved or deleted?).";
    const std::string start = "Orvik could not read pictures from " + name;
    if (diagnosis.decodable != false)
        return start + ": the file opens but no picture could be decoded from it (it may be damaged or still being "
                       "written).";
    std::string text = start + ": the video decoders on this computer cannot decode its video";
    if (diagnosis.codec) text += " ('" + *diagnosis.codec + "')";
    return text + ". " + kCopyAdvice;
}

std::optional<std::string> unreadablePictureMessage(const std::filesystem::path& file) {
    const PictureDiagnosis diagnosis = pictureDiagnosis(file);
    if (diagnosis.exists && diagnosis.decodable != false) return std::nullopt;
    return unreadablePictureMessage(file.filename().string(), diagnosis);
}

}  // namespace tavlen
