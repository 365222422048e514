/*
 * Names the cached clips made from still images, looks them up and builds the ffmpeg arguments
 * that make them. An image's path, time and size become a text, the text a hex key, and the key
 * plus a variant's ending a file name, so a picture whose time or size changed gets a new name and
 * its earlier clip no longer matches. The three argument lists share one start and one loop, which
 * gives a picture's variants the same frame size and length.
 */
#include "model/project/StillImageClipFactory.h"

#include "core/media/MediaPaths.h"
#include "platform/system/Places.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>

namespace fs = std::filesystem;

namespace tavlen::StillImageClipFactory {

fs::path cacheDirectory() {
    fs::path folder = platform::Places::cacheHome("Tavlen") / "StillClips";
    fs::create_directories(folder);
    return folder;
}

// An image that can't be looked up still gets a text, ending in "|0.0|0", so the later steps need
// no error case.
std::string cacheKeyText(const fs::path& image) {
    double time = 0;
    long long size = 0;
    struct stat st {};
    if (::stat(image.c_str(), &st) == 0) {
        time = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
        size = static_cast<long long>(st.st_size);
    }
    // The shortest decimal that reads back as the same time, never in exponent form (a whole
    // second such as 1700000000 would otherwise read "1.7e+09"), always with a fraction.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, time, std::chars_format::fixed);
    // A failed conversion leaves the text empty, and the next two lines turn that into "0.0".
    std::string t(buf, ec == std::errc() ? end : buf);
    if (t.empty()) t = "0";
    if (t.find('.') == std::string::npos) t += ".0";
    return image.string() + "|" + t + "|" + std::to_string(size);
}

std::string cacheKey(const fs::path& image) {
    const std::string text = cacheKeyText(image);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // `length` comes back as 16 for MD5, though the buffer has room for the longest digest OpenSSL
    // makes.
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// The version in each ending is part of the name: raising it makes the lookup pass over clips made
// before. The alpha endings are spelled again in isAlphaMovie, so change both together.
std::string fileName(const std::string& key, Variant variant, bool nativeResolution) {
    switch (variant) {
        case Variant::plain: return key + (nativeResolution ? "-native-v1.mp4" : "-v3.mp4");
        case Variant::opaque: return key + (nativeResolution ? "-opaque-native-v1.mp4" : "-opaque-v1.mp4");
        case Variant::alpha: return key + (nativeResolution ? "-alpha-native-v1.mov" : "-alpha-v1.mov");
    }
    return key;
}

// K-alpha-v1.mov gives K-alpha-v1-matte.mp4 in the same folder.
fs::path matteURL(const fs::path& movie) {
    return movie.parent_path() / (movie.stem().string() + "-matte.mp4");
}

bool isAlphaMovie(const fs::path& file) {
    const std::string name = file.filename().string();
    auto endsWith = [&](std::string_view tail) {
        // The size test comes first because the subtraction would wrap round for a name shorter
        // than the tail.
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith("-alpha-v1.mov") || endsWith("-alpha-native-v1.mov");
}

// Gives the path without creating the folder, unlike cacheDirectory.
fs::path cachePath(const fs::path& image, bool nativeResolution) {
    return platform::Places::cacheHome("Tavlen") / "StillClips" / fileName(cacheKey(image), Variant::plain, nativeResolution);
}

std::optional<fs::path> cachedClip(const fs::path& image, bool nativeResolution, const AlphaQuestion& hasAlpha) {
    fs::path folder;
    try {
        folder = cacheDirectory();
    } catch (const std::exception&) {
        // A folder that can't be created counts as nothing cached.
        return std::nullopt;
    }
    const std::string key = cacheKey(image);
    std::vector<fs::path> candidates;
    const bool anyVariant = !hasAlpha;
    // The order matters: calling an empty std::function throws, so `anyVariant` has to settle the
    // answer first.
    const bool alpha = anyVariant || hasAlpha(image);
    if (alpha) {
        candidates = {folder / fileName(key, Variant::alpha, nativeResolution),
                      folder / fileName(key, Variant::opaque, nativeResolution)};
    }
    if (!alpha || anyVariant) candidates.push_back(folder / fileName(key, Variant::plain, nativeResolution));
    std::error_code ec;
    for (const auto& c : candidates) {
        if (!fs::exists(c, ec)) continue;
        // An alpha movie counts as finished only with its matte beside it; otherwise the opaque
        // clip is tried next.
        if (isAlphaMovie(c) && !fs::exists(matteURL(c), ec)) continue;
        return c;
    }
    return std::nullopt;
}

std::string filter(bool nativeResolution, bool alpha) {
    // Rounds each side up to an even number, which yuv420p needs: 101 x 51 becomes 102 x 52.
    std::string text = alpha ? "pad=ceil(iw/2)*2:ceil(ih/2)*2:color=black@0" : "pad=ceil(iw/2)*2:ceil(ih/2)*2";
    if (!nativeResolution) {
        // Fits the picture in 1920 x 1080 without enlarging it: 4000 x 3000 becomes 1440 x 1080.
        // Keeping the ratio can leave an odd side, so the padding still follows. The backslashes
        // stop ffmpeg from reading the commas inside min() as the end of the filter.
        text = "scale=trunc(min(iw\\," + std::to_string(1920) + ")/2)*2:trunc(min(ih\\," + std::to_string(1080) +
               ")/2)*2:force_original_aspect_ratio=decrease," + text;
    }
    if (alpha) text = "format=rgba," + text;
    return text;
}

namespace {

constexpr int kLoopCount = 119;  // 120 frames at 2 per second

std::vector<std::string> head(const fs::path& image, const std::string& vf) {
    return {"-hide_banner", "-nostdin", "-y", "-loglevel", "error", "-r", "2", "-i",
            MediaPaths::ffmpegFileArgument(image), "-vf", vf, "-frames:v", "120", "-r", "2"};
}

// Comes last in the chain, so the picture is filtered once and the finished frame is then
// repeated: 1 + 119 = 120 frames, 60 seconds.
std::string loopTail() { return "loop=loop=" + std::to_string(kLoopCount) + ":size=1:start=0"; }

}  // namespace

std::vector<std::string> opaqueArguments(const fs::path& image, const fs::path& output, bool nativeResolution) {
    auto a = head(image, filter(nativeResolution, false) + "," + loopTail());
    a.insert(a.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "stillimage", "-crf", "18", "-pix_fmt",
                       "yuv420p", "-an", MediaPaths::ffmpegFileArgument(output)});
    return a;
}

std::vector<std::string> matteArguments(const fs::path& image, const fs::path& output, bool nativeResolution) {
    // alphaextract needs a format that carries alpha and gives a grey picture, which is then
    // turned into yuv420p for x264.
    auto a = head(image, filter(nativeResolution, true) + ",format=yuva444p,alphaextract,format=yuv420p," + loopTail());
    a.insert(a.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "stillimage", "-crf", "4", "-pix_fmt",
                       "yuv420p", "-an", MediaPaths::ffmpegFileArgument(output)});
    return a;
}

std::vector<std::string> alphaArguments(const fs::path& image, const fs::path& output, bool nativeResolution) {
    // Multiplies the colours by the picture's own alpha, so the movie holds premultiplied colour.
    auto a = head(image, filter(nativeResolution, true) + ",premultiply=inplace=1," + loopTail());
    a.insert(a.end(), {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-an",
                       MediaPaths::ffmpegFileArgument(output)});
    return a;
}

}  // namespace tavlen::StillImageClipFactory
