// The blocking measurements of one reference file: its size, a PDF's pages, a document's MIME
// type and an image's facts. Each opens only a regular file: a pipe or a device named as a
// reference would never end a read.
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "Tavlen/media/frames/StillImageConversion.h"
#include "model/timeline/AIToolFailure.h"
#include "platform/media/StillImageReader.h"
#include "platform/system/RegularFile.h"

#include <QImageIOHandler>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMimeType>
#include <QSize>
#include <QString>
#include <QVariant>

#include <poppler-qt6.h>

#include <fstream>
#include <mutex>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen::PellamReferenceFiles {

namespace {

QString referenceFilesPath(const fs::path& file) { return QString::fromStdString(file.string()); }

// Poppler reports every flaw of a damaged file to the debug output; a document the AI named
// that is no PDF inside simply has no page count.
void referenceFilesQuietPoppler() {
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

// The container's own MIME type: the MIME database names every HEIF file image/heif, while a
// file whose major brand is HEVC-coded HEIC is image/heic.
std::string referenceFilesImageType(const fs::path& file, std::string type) {
    if (type != "image/heif") return type;
    std::ifstream in(file, std::ios::binary);
    char head[12] = {};
    if (!in.read(head, sizeof head) || std::string_view(head + 4, 4) != "ftyp") return type;
    const std::string_view brand(head + 8, 4);
    for (std::string_view heic : {"heic", "heix", "heim", "heis"})
        if (brand == heic) return "image/heic";
    return type;
}

}  // namespace

bool isRegularFile(const fs::path& file) { return !platform::RegularFile::problem(file); }

double fileBytes(const fs::path& file) {
    // The file system's own error when the attributes cannot be read (a file gone since the
    // parse among them).
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (error || !fs::exists(status))
        throw fs::filesystem_error("cannot read the attributes", file,
                                   error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
    if (!isRegularFile(file))
        throw AIToolFailure("Reference is not a regular file: " + file.filename().string() + ".");
    return static_cast<double>(fs::file_size(file));
}

std::optional<std::int64_t> pageCount(const fs::path& file) {
    if (!isRegularFile(file)) return std::nullopt;
    referenceFilesQuietPoppler();
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(referenceFilesPath(file));
    if (!document) return std::nullopt;
    return document->numPages();
}

std::optional<std::string> documentContentType(const fs::path& file) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(referenceFilesPath(file.filename()), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    return type.name().toStdString();
}

PellamReference imageReference(const Pick& pick, double bytes) {
    const std::string name = pick.file.filename().string();
    const AIToolFailure unreadable("Reference is not a readable image: " + name + ".");
    if (!isRegularFile(pick.file)) throw unreadable;
    QImageReader reader(referenceFilesPath(pick.file));
    // What the bytes hold decides, not the name: a PNG named .jpg is a PNG.
    reader.setDecideFormatFromContent(true);
    QSize size = reader.size();
    bool upright = false;
    // HEIC and HEIF have no Qt reader here: libheif decodes them, already turned upright.
    if (!size.isValid() && platform::media::isHeifStill(pick.file)) {
        size = platform::media::readStillImage(pick.file).size();
        upright = true;
    }
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) throw unreadable;

    PellamReference reference;
    reference.type = "image";
    reference.file = pick.file;
    reference.role = pick.role;
    reference.bytes = bytes;
    double width = size.width();
    double height = size.height();
    // EXIF orientations 5 to 8 turn the picture by 90 degrees: it is shown with its sides exchanged.
    if (!upright && (reader.transformation() & QImageIOHandler::TransformationRotate90)) std::swap(width, height);
    reference.width = width;
    reference.height = height;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(referenceFilesPath(pick.file), QMimeDatabase::MatchContent);
    if (type.isValid() && !type.isDefault())
        reference.contentType = referenceFilesImageType(pick.file, type.name().toStdString());
    reference.imageCount = std::max(1, reader.imageCount());
    reference.hasTransparency = StillImageClipFactory::hasTransparentPixels(pick.file);
    return reference;
}

}  // namespace tavlen::PellamReferenceFiles
