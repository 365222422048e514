#include "Tavlen/media/frames/StillImageConversion.h"

#include "model/project/StillImageClipFactory.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/formatting/MediaText.h"
#include "platform/media/StillImageReader.h"
#include "platform/system/RegularFile.h"
#include "platform/system/Uuid.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"

#include <QImage>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace tavlen::StillImageClipFactory {

namespace {

// Keeps the end of the error output, enough for the message, and whether what it dropped
// was UTF-8: output that is not UTF-8 as a whole counts as no output.
class ErrorOutput {
public:
    void append(std::string_view chunk) {
        std::lock_guard guard(lock_);
        text_.append(chunk);
        if (text_.size() <= kKeep) return;
        // Dropped at a character's start, so the kept end decodes as it did in the whole.
        std::size_t cut = text_.size() - kKeep;
        while (cut < text_.size() && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) ++cut;
        if (!platform::text::utf8::isValid(std::string_view(text_).substr(0, cut))) droppedInvalid_ = true;
        text_.erase(0, cut);
    }
    // The kept end, or nothing when the whole output was not UTF-8.
    std::string text() const {
        std::lock_guard guard(lock_);
        return droppedInvalid_ ? std::string() : text_;
    }

private:
    static constexpr std::size_t kKeep = 16 * 1024;
    mutable std::mutex lock_;
    std::string text_;
    bool droppedInvalid_ = false;
};

// The last `count` user-perceived characters of UTF-8 text.
std::string lastCharacters(std::string_view s, std::size_t count) {
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(s);
    const std::size_t clusters = bounds.empty() ? 0 : bounds.size() - 1;
    if (clusters <= count) return std::string(s);
    return std::string(s.substr(bounds[clusters - count]));
}

void runFFmpeg(const fs::path& ffmpeg, const std::vector<std::string>& args, const std::string& imageName,
               const std::function<bool()>& isCancelled, std::chrono::milliseconds timeLimit) {
    FFmpegProcess process;
    process.setTimeLimit(timeLimit);
    if (isCancelled) process.setCancelCheck(isCancelled);
    auto output = std::make_shared<ErrorOutput>();
    process.setStandardErrorSink([output](std::string_view chunk) { output->append(chunk); });
    try {
        process.run(ffmpeg, args, std::nullopt, nullptr);
    } catch (const FFmpegProcessError& e) {
        // A run that ended badly, by its status or by a signal, is told by the image's name and
        // ffmpeg's words; a stop of ours or a failed start by the runner's own.
        if (e.kind() == FFmpegProcessError::Kind::exited || e.kind() == FFmpegProcessError::Kind::killedBySystem)
            throw ConversionError(failureMessage(imageName, output->text()));
        throw ConversionError(e.errorDescription());
    }
}

// One file: ffmpeg writes a "partial-" file in the cache folder, which is then moved into place.
void convertOne(const fs::path& ffmpeg, const fs::path& finalURL, const std::vector<std::string>& argsFor,
                const std::string& imageName, const std::function<bool()>& isCancelled,
                std::chrono::milliseconds timeLimit, const fs::path& temp) {
    std::error_code ec;
    try {
        runFFmpeg(ffmpeg, argsFor, imageName, isCancelled, timeLimit);
    } catch (...) {
        fs::remove(temp, ec);
        throw;
    }
    // Never replaces a finished file: a conversion running beside this one may have put it there.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, finalURL.c_str(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        fs::remove(temp, ec);
        if (!fs::exists(finalURL, ec)) throw ConversionError(std::string(std::strerror(err)));
    }
}

fs::path partialName(const fs::path& folder, const std::string& extension) {
    return folder / ("partial-" + platform::Uuid::random().toString() + "." + extension);
}

// What ffmpeg reads for the image: the image itself, or for a picture only libheif decodes a
// full-size PNG of it beside the partial clips (a "partial-" name), removed when the
// conversion ends.
struct DecodedCopy {
    fs::path source;
    fs::path owned;
    DecodedCopy(const fs::path& image, const fs::path& folder) : source(image) {
        if (!platform::media::isHeifStill(image)) return;
        const QImage picture = platform::media::readStillImage(image);
        if (picture.isNull()) return;  // ffmpeg then says what is wrong with the file
        const fs::path copy = partialName(folder, "png");
        if (!picture.save(QString::fromStdString(copy.string()), "PNG")) {
            std::error_code ec;
            fs::remove(copy, ec);
            throw ConversionError(MediaText::format("Could not use %@ as a clip.", image.filename().string()));
        }
        source = owned = copy;
    }
    ~DecodedCopy() {
        std::error_code ec;
        if (!owned.empty()) fs::remove(owned, ec);
    }
    DecodedCopy(const DecodedCopy&) = delete;
    DecodedCopy& operator=(const DecodedCopy&) = delete;
};

}  // namespace

std::string failureMessage(const std::string& imageName, const std::string& errorOutput) {
    std::string message = MediaText::format("Could not use %@ as a clip.", imageName);
    // Output that does not decode as UTF-8 counts as empty.
    if (!platform::text::utf8::isValid(errorOutput)) return message;
    const std::string_view trimmed = platform::text::trimWhiteSpace(errorOutput);
    if (!trimmed.empty()) message += "\n" + lastCharacters(trimmed, 300);
    return message;
}

bool hasAlphaChannel(const fs::path& image) { return platform::media::stillImageHasAlpha(image); }

std::optional<fs::path> cachedConvertedClip(const fs::path& image, bool nativeResolution) {
    return cachedClip(image, nativeResolution, &hasAlphaChannel);
}

bool hasTransparentPixels(const fs::path& image) {
    if (!hasAlphaChannel(image)) return false;
    QImage picture = platform::media::readStillImage(image, 1024);
    if (picture.isNull()) return true;
    picture = picture.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            if (row[x * 4 + 3] != 255) return true;
    }
    return false;
}

fs::path clip(const fs::path& image, const fs::path& ffmpeg, bool nativeResolution, std::function<bool()> isCancelled,
              std::chrono::milliseconds timeLimit) {
    // ffmpeg would wait on a pipe until the time limit and read a device without end; the reason
    // stands where ffmpeg's own words would.
    if (const std::optional<std::string> why = platform::RegularFile::problem(image))
        throw ConversionError(failureMessage(image.filename().string(), *why));
    if (auto cached = cachedConvertedClip(image, nativeResolution)) return *cached;
    fs::path folder;
    try {
        folder = cacheDirectory();
    } catch (const std::exception& e) {
        throw ConversionError(e.what());
    }
    const std::string key = cacheKey(image);
    const std::string imageName = image.filename().string();
    const DecodedCopy decoded(image, folder);
    const fs::path& source = decoded.source;
    const bool alpha = hasAlphaChannel(image);
    if (alpha && hasTransparentPixels(image)) {
        const fs::path movie = folder / fileName(key, Variant::alpha, nativeResolution);
        const fs::path matte = matteURL(movie);
        std::error_code ec;
        if (!fs::exists(matte, ec)) {
            const fs::path temp = partialName(folder, "mp4");
            convertOne(ffmpeg, matte, matteArguments(source, temp, nativeResolution), imageName, isCancelled, timeLimit,
                       temp);
        }
        if (!fs::exists(movie, ec)) {
            const fs::path temp = partialName(folder, "mov");
            convertOne(ffmpeg, movie, alphaArguments(source, temp, nativeResolution), imageName, isCancelled, timeLimit,
                       temp);
        }
        return movie;
    }
    const Variant variant = alpha ? Variant::opaque : Variant::plain;
    const fs::path finalURL = folder / fileName(key, variant, nativeResolution);
    const fs::path temp = partialName(folder, "mp4");
    convertOne(ffmpeg, finalURL, opaqueArguments(source, temp, nativeResolution), imageName, isCancelled, timeLimit,
               temp);
    return finalURL;
}

}  // namespace tavlen::StillImageClipFactory
