/*
 * Keeps a list of subtitle files and turns each into a target format, one result line per file.
 * The list, the target and the folder change through setters that signal only real changes, and
 * convertAll() reads all three when it is called. convertOne() holds no state and reports a
 * failure as text, so the batch loop needs no error handling of its own.
 */
#include "Tavlen/tools/BatchConvertModel.h"

#include "Tavlen/media/formatting/MediaText.h"
#include "core/subtitles/SubtitleConverter.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace fs = std::filesystem;

namespace tavlen {

BatchConvertModel& BatchConvertModel::shared() {
    static QPointer<BatchConvertModel> model;
    // The pointer clears itself when the application object deletes the model, so it cannot
    // dangle.
    if (!model) model = new BatchConvertModel(QCoreApplication::instance());
    return *model;
}

BatchConvertModel::BatchConvertModel(QObject* parent) : QObject(parent) {}

void BatchConvertModel::setTarget(SubtitleFormat target) {
    if (target_ == target) return;
    target_ = target;
    emit targetChanged();
}

void BatchConvertModel::setOutputDirectory(std::optional<fs::path> folder) {
    if (outputDirectory_ == folder) return;
    outputDirectory_ = std::move(folder);
    emit outputDirectoryChanged();
}

void BatchConvertModel::add(const fs::path& file) {
    // Paths are compared as written: "a.srt" and "./a.srt" are two entries.
    if (std::find(files_.begin(), files_.end(), file) != files_.end()) return;
    files_.push_back(file);
    emit filesChanged();
    if (statuses_.erase(file) > 0) emit statusesChanged();
}

void BatchConvertModel::remove(const std::set<std::size_t>& offsets) {
    bool any = false;
    // Walks from the highest position down, because erasing shifts what follows: with {1, 3},
    // erasing 1 first would move the file at 3 to 2.
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) {
        if (*it >= files_.size()) continue;
        // The path is the status key, so it is used before the next line erases it.
        statuses_.erase(files_[*it]);
        files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(*it));
        any = true;
    }
    if (!any) return;
    emit filesChanged();
    emit statusesChanged();
}

void BatchConvertModel::clear() {
    files_.clear();
    statuses_.clear();
    emit filesChanged();
    emit statusesChanged();
}

std::string BatchConvertModel::convertOne(const fs::path& file, SubtitleFormat target,
                                          const std::optional<fs::path>& outputDirectory) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // Exactly 52428800 bytes still pass. A size that cannot be read is not refused here; the
    // conversion itself then reports what is wrong.
    if (!ec && size > kMaxFileBytes) return "✗ " + MediaText::lookUp("The file is larger than 50 MB.");
    try {
        return "✓ " + SubtitleConverter::convertFile(file, target, outputDirectory).filename().string();
    } catch (const std::exception& e) {
        return "✗ " + std::string(e.what());
    }
}

void BatchConvertModel::convertAll() {
    // A copy taken as the action starts, walked in list order.
    const std::vector<fs::path> files = files_;
    // An empty list returns without a signal.
    if (files.empty()) return;
    for (const auto& file : files) statuses_[file] = convertOne(file, target_, outputDirectory_);
    emit statusesChanged();
}

}  // namespace tavlen
