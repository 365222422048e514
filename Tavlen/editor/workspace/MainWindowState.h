#pragma once
// The main window's selected tool and the lists through which files reach the compress and
// burn-in tools. They sit below the tools and the AI, which read and write them; the shell's
// main window follows them. One process-wide instance each, main thread only.
#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavlen {

enum class ToolSection { videoEdit, compress, burnIn, batchConvert };

std::string_view rawValue(ToolSection section);
std::optional<ToolSection> toolSectionFromRaw(std::string_view raw);

class MainWindowState : public QObject {
    Q_OBJECT

public:
    static MainWindowState& shared();
    // The first section comes from the launch argument "mainWindowSection" (`arguments` are the
    // command line); anything else starts on the editor.
    static ToolSection sectionFromArguments(const std::vector<std::string>& arguments);

    ToolSection section() const { return section_; }
    void setSection(ToolSection section);

signals:
    void sectionChanged();

private:
    MainWindowState();
    ToolSection section_ = ToolSection::videoEdit;
};

// How code outside any view (the AI side) opens the main window or brings it forward. The main
// window fills it when it appears; empty until then.
struct MainWindowAccess {
    static std::function<void()>& openWindowAction();
};

class CompressHandoff : public QObject {
    Q_OBJECT

public:
    static CompressHandoff& shared();
    const std::vector<std::filesystem::path>& pendingVideos() const { return pendingVideos_; }
    // Appends: files handed over before the tool took the earlier ones are kept.
    void append(const std::vector<std::filesystem::path>& videos);
    std::vector<std::filesystem::path> takeAll();

signals:
    void pendingVideosChanged();

private:
    std::vector<std::filesystem::path> pendingVideos_;
};

class BurnInHandoff : public QObject {
    Q_OBJECT

public:
    static BurnInHandoff& shared();
    const std::vector<std::filesystem::path>& pendingVideos() const { return pendingVideos_; }
    const std::vector<std::filesystem::path>& pendingSubtitles() const { return pendingSubtitles_; }
    void append(const std::vector<std::filesystem::path>& videos, const std::vector<std::filesystem::path>& subtitles);
    std::pair<std::vector<std::filesystem::path>, std::vector<std::filesystem::path>> takeAll();

signals:
    void pendingVideosChanged();
    void pendingSubtitlesChanged();

private:
    std::vector<std::filesystem::path> pendingVideos_;
    std::vector<std::filesystem::path> pendingSubtitles_;
};

}  // namespace tavlen
