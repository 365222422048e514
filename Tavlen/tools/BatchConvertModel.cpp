#include "Tavlen/tools/BatchConvertModel.h"

#include "Tavlen/editor/controller/TaskRunner.h"
#include "Tavlen/media/formatting/MediaText.h"
#include "core/subtitles/SubtitleConverter.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace fs = std::filesystem;

namespace tavlen {

BatchConvertModel& BatchConvertModel::shared() {
    static QPointer<BatchConvertModel> model;
    if (!model) model = new BatchConvertModel(QCoreApplication::instance());
    return *model;
}

BatchConvertModel::BatchConvertModel(QObject* parent)
    : QObject(parent), worker_(makeSerialTaskRunner("Tavlen.BatchConvert")) {}

BatchConvertModel::~BatchConvertModel() {
    if (cancelled_) cancelled_->store(true);
    worker_.reset();
}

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

void BatchConvertModel::setConverting(bool on) {
    if (isConverting_ == on) return;
    isConverting_ = on;
    emit isConvertingChanged();
}

void BatchConvertModel::add(const fs::path& file) {
    if (std::find(files_.begin(), files_.end(), file) != files_.end()) return;
    files_.push_back(file);
    emit filesChanged();
    if (statuses_.erase(file) > 0) emit statusesChanged();
}

void BatchConvertModel::remove(const std::set<std::size_t>& offsets) {
    bool any = false;
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) {
        if (*it >= files_.size()) continue;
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
    if (!ec && size > kMaxFileBytes) return "✗ " + MediaText::lookUp("The file is larger than 50 MB.");
    try {
        return "✓ " + SubtitleConverter::convertFile(file, target, outputDirectory).filename().string();
    } catch (const std::exception& e) {
        return "✗ " + std::string(e.what());
    }
}

void BatchConvertModel::convertAll() {
    if (isConverting_ || files_.empty()) return;
    setConverting(true);
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    worker_->run([this, files = files_, target = target_, folder = outputDirectory_, cancelled = cancelled_] {
        for (const auto& file : files) {
            if (cancelled->load()) break;
            std::string status = convertOne(file, target, folder);
            // Queued to the model's thread; dropped when the model is gone.
            QMetaObject::invokeMethod(this, [this, file, status = std::move(status)] {
                // A file taken off the list meanwhile keeps no status.
                if (std::find(files_.begin(), files_.end(), file) == files_.end()) return;
                statuses_[file] = status;
                emit statusesChanged();
            }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(this, [this] { setConverting(false); }, Qt::QueuedConnection);
    });
}

void BatchConvertModel::cancel() {
    if (cancelled_) cancelled_->store(true);
}

}  // namespace tavlen
