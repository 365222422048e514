/*
 * Gets the text of an old Word file from whichever converter program is installed. legacyWord()
 * tries antiword and then catdoc, and convert() runs one of them, collecting its output under a
 * size and a time limit. Each failure becomes a ReadError, so the second program still gets its
 * turn.
 */
#include "Tavlen/ai/files/DocumentText.h"

#include "Tavlen/media/ffmpeg/FFmpegProcess.h"

#include <QStandardPaths>
#include <QString>

#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace tavlen::DocumentText {

namespace fs = std::filesystem;

namespace {

struct Converter {
    const char* name;
    std::vector<std::string> arguments;  // the file's path goes last
};

// One converter run: its standard output, bounded; an error when it fails or takes too long.
std::string convert(const fs::path& executable, std::vector<std::string> arguments) {
    // The sink and the cancel check share this state with the function, and the mutex covers them
    // running on different threads.
    auto output = std::make_shared<std::string>();
    auto lock = std::make_shared<std::mutex>();
    auto overflow = std::make_shared<bool>(false);
    FFmpegProcess process;
    process.setTimeLimit(std::chrono::duration_cast<std::chrono::milliseconds>(mostTime));
    process.setStandardOutputSink([output, lock, overflow](std::string_view chunk) {
        std::lock_guard guard(*lock);
        // A chunk that would pass the limit is dropped whole and raises the flag, which the cancel
        // check reads to stop the process.
        if (output->size() + chunk.size() > mostBytes) *overflow = true;
        else output->append(chunk);
    });
    process.setCancelCheck([lock, overflow] {
        std::lock_guard guard(*lock);
        return *overflow;
    });
    try {
        process.run(executable, arguments, std::nullopt, {});
    } catch (const FFmpegProcessError& error) {
        // Tested before the kind of error, because a run stopped for its size also ends in a
        // process error and would otherwise be reported as a failed conversion.
        if (*overflow) throw ReadError("its text is larger than Orvik reads at once");
        if (error.kind() == FFmpegProcessError::Kind::timedOut)
            throw ReadError("converting it took longer than " + std::to_string(mostTime.count()) + " seconds");
        throw ReadError(executable.filename().string() + " could not convert it (" + error.errorDescription() + ")");
    }
    return std::move(*output);
}

}  // namespace

std::string legacyWord(const fs::path& file) {
    const std::vector<Converter> converters{{"antiword", {"-m", "UTF-8.txt", "-w", "0"}},
                                            {"catdoc", {"-d", "utf-8", "-w"}}};
    std::optional<ReadError> firstFailure;
    for (const Converter& converter : converters) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(converter.name));
        // A converter that is not installed is passed over and leaves no failure behind, which is
        // how the last line knows that neither was found.
        if (found.isEmpty()) continue;
        std::vector<std::string> arguments = converter.arguments;
        arguments.push_back(file.string());
        try {
            return convert(found.toStdString(), std::move(arguments));
        } catch (const ReadError& error) {
            // The first reason is kept, so when both programs fail the caller hears antiword's.
            // Each run has its own limit of 60 seconds, so two can take 120.
            if (!firstFailure) firstFailure = error;
        }
    }
    if (firstFailure) throw *firstFailure;
    throw ReadError("reading Word 97–2003 files needs antiword or catdoc, and neither is installed");
}

}  // namespace tavlen::DocumentText
