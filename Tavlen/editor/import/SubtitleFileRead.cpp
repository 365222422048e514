#include "Tavlen/editor/import/SubtitleFileRead.h"

#include "Tavlen/editor/import/MediaImportRules.h"
#include "model/project/Localized.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "core/subtitles/SubtitleFormat.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/TextDecoding.h"
#include "platform/system/RegularFile.h"

#include <QObject>
#include <QPointer>

#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

OperationQueue& subtitleReadQueue() {
    static OperationQueue queue("Tavlen.SubtitleRead", 1);
    return queue;
}

}  // namespace

// A file that is larger (or grows past the limit while it is read) is refused, and so is
// anything but a regular file, which could block the read (a pipe, a device).
SubtitleRead readSubtitleFile(const fs::path& file) {
    const std::string name = file.filename().string();
    const auto cannotOpen = [&] { return SubtitleRead{std::nullopt, localizedFormat("The file “%@” couldn’t be opened.", name)}; };
    const auto tooLarge = [&] { return SubtitleRead{std::nullopt, localizedFormat("%@ is too large to be a subtitle file.", name)}; };
    std::error_code ec;
    if (platform::RegularFile::problem(file)) return cannotOpen();
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return cannotOpen();
    if (size > MediaImportRules::kMaxSubtitleFileBytes) return tooLarge();
    std::ifstream in(file, std::ios::binary);
    if (!in) return cannotOpen();
    std::string bytes(static_cast<std::size_t>(MediaImportRules::kMaxSubtitleFileBytes) + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return cannotOpen();
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > MediaImportRules::kMaxSubtitleFileBytes) return tooLarge();
    std::optional<std::string> decoded = TextDecoding::decode(std::move(bytes));
    if (!decoded)
        return {std::nullopt,
                localizedFormat(
                    "The file “%@” couldn’t be opened because the text encoding of its contents can’t be determined.",
                    name)};
    const SubtitleFormat format = SubtitleFormats::detect(name).value_or(SubtitleFormat::text);
    return {SubtitleParser::parse(*decoded, format, name), {}};
}

void readSubtitleFileAsync(const fs::path& file, QObject* context, std::function<void(SubtitleRead)> done) {
    QPointer<QObject> guard(context);
    subtitleReadQueue().add([file, guard, done = std::move(done)]() mutable {
        auto result = std::make_shared<SubtitleRead>(readSubtitleFile(file));
        MainThread::post([guard, result, done = std::move(done)] {
            if (guard) done(std::move(*result));
        });
    });
}

}  // namespace tavlen
