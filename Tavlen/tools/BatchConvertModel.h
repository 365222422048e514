#pragma once
// The batch conversion of subtitle files: the list, the target format, the output folder and
// one result line per file. A batch is converted on the main thread inside the Convert action,
// one file after another; the results appear together when it returns.
#include "core/subtitles/SubtitleFormat.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlen {

class BatchConvertModel : public QObject {
    Q_OBJECT
public:
    // A subtitle file larger than this is refused rather than read whole into memory.
    static constexpr std::uintmax_t kMaxFileBytes = 50ull * 1024 * 1024;

    // The application's one model, made on first use and owned by the application object.
    static BatchConvertModel& shared();
    explicit BatchConvertModel(QObject* parent = nullptr);

    const std::vector<std::filesystem::path>& files() const { return files_; }
    SubtitleFormat target() const { return target_; }
    void setTarget(SubtitleFormat target);
    const std::optional<std::filesystem::path>& outputDirectory() const { return outputDirectory_; }
    void setOutputDirectory(std::optional<std::filesystem::path> folder);
    // "✓ name written" or "✗ why", for files converted since they were added.
    const std::map<std::filesystem::path, std::string>& statuses() const { return statuses_; }

    // Appends a file not yet listed and drops an old status for it.
    void add(const std::filesystem::path& file);
    // Removes the files at these list positions with their statuses.
    void remove(const std::set<std::size_t>& offsets);
    // Empties the list and the statuses; the target and the folder stay.
    void clear();
    // Converts every listed file in list order before it returns; a failure never stops the
    // batch, and every file is converted again at each call.
    void convertAll();

    // One file: its result line.
    static std::string convertOne(const std::filesystem::path& file, SubtitleFormat target,
                                  const std::optional<std::filesystem::path>& outputDirectory);

signals:
    void filesChanged();
    void targetChanged();
    void outputDirectoryChanged();
    void statusesChanged();

private:
    std::vector<std::filesystem::path> files_;
    SubtitleFormat target_ = SubtitleFormat::srt;
    std::optional<std::filesystem::path> outputDirectory_;
    std::map<std::filesystem::path, std::string> statuses_;
};

}  // namespace tavlen
