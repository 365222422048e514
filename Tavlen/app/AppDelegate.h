#pragma once
// The application's launch sequence, the files handed over to it, the quit decision, the
// termination, and Copy, Cut and Paste that no focused view took. It keeps no state of its own
// beyond the bridge it started; every decision reads the shared objects.
#include <QObject>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavlen {

class AIBridgeService;
class SettingsStore;
class OpenProjects;
class VideoEditProject;

class AppDelegate : public QObject {
    Q_OBJECT

public:
    enum class QuitReply { terminateNow, cancel, terminateLater };

    explicit AppDelegate(OpenProjects& registry, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Bridge server, then the watchdog (unless TAVLEN_STALL_LOG is "0").
    void didFinishLaunching();
    void willTerminate();
    // The first project file of the list opens; without one, movies and subtitles go to the
    // burn-in tool, movies alone to the compress tool; other files are ignored.
    void openFiles(const std::vector<std::filesystem::path>& files);
    // Beside the primary while an AI client works on it, else into the primary.
    void openProjectFile(const std::filesystem::path& file);
    QuitReply quitDecision();
    // "section=<tool> playing=<bool>"
    std::string stallContext() const;

    // The key project window's project, else the primary.
    VideoEditProject& commandTarget();
    bool routesEditCommands();
    void performCopy();
    void performCut();
    void performPaste();

    static bool isProjectFile(const std::filesystem::path& file);

private:
    OpenProjects& registry_;
    std::unique_ptr<SettingsStore> aiSettings_;  // what AI tools read and write of the settings
    std::unique_ptr<AIBridgeService> bridge_;
    bool watchdogStarted_ = false;
};

}  // namespace tavlen
