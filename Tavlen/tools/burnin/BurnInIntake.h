#pragma once
// How videos and subtitle files get into the Burn In tool: new videos are queued on the
// burn-in queue, subtitle files are paired with the jobs that still lack subtitle lines by
// their names and loaded into them (read off the main thread), and a file that finds no job
// opens in the stand-alone editor; of the files that find no job only the first does, the
// others are dropped. Main thread only.
#include "platform/system/Uuid.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tavlen {

class EncodeQueue;
class StandaloneSubtitleStore;
struct EncodeItem;

class BurnInIntake : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The preview's selected line goes back to the first one.
        std::function<void()> resetCueIndex;
        // The tool's exact-frame request, 400 ms after files were added.
        std::function<void()> requestExactFrame;
    };

    BurnInIntake(EncodeQueue& queue, StandaloneSubtitleStore& standalone, Hooks hooks, QObject* parent = nullptr);

    static bool isSubtitleFile(const std::filesystem::path& file);
    // The job has a subtitle document with at least one line.
    static bool hasSubtitleLines(const EncodeItem& item);

    // The one entry for new files: panels, drops and the application's hand-off.
    void addFiles(const std::vector<std::filesystem::path>& files);
    // A row's own choice: the file goes to that job whatever its name.
    void chooseSubtitle(const std::filesystem::path& file, const platform::Uuid& itemID);
    // Gives the job the file's document (or the stand-alone editor's edited one).
    void loadSubtitle(const std::filesystem::path& file, const platform::Uuid& itemID);

    // Subtitle reads under way.
    bool isLoading() const { return !loading_.empty(); }

    static constexpr int refreshDelayMilliseconds = 400;

signals:
    void isLoadingChanged();

private:
    void scheduleRefresh();
    // Items without subtitle lines and with no load under way.
    bool lacksLines(const EncodeItem& item) const;

    EncodeQueue& queue_;
    StandaloneSubtitleStore& standalone_;
    Hooks hooks_;
    std::unordered_set<platform::Uuid> loading_;
};

}  // namespace tavlen
