// Paths that name no regular file (a pipe nobody writes, a device, a folder, a socket, a file of
// /proc) taken down every road a file comes in by: chosen or typed in the import panel, dropped
// from another program, pasted, and dragged over the timeline. Each is answered within seconds by
// the import's own words naming the file, and nothing lands. A watchdog ends the run when a case
// hangs, so that a hang fails instead of blocking the suite.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/import/MediaFileImport.h"
#include "Tavlen/editor/shell/VideoEditStartScreen.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Ends the whole run, naming the case, when it has not finished in time: a main thread blocked
// in a read never comes back to fail the case itself.
class Watchdog {
public:
    Watchdog(std::string what, std::chrono::seconds limit)
        : what_(std::move(what)), thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (ended_.wait_for(lock, limit, [this] { return done_; })) return;
              std::fprintf(stderr, "HUNG for %lld s: %s\n", static_cast<long long>(limit.count()), what_.c_str());
              std::fflush(stderr);
              std::_Exit(1);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

constexpr std::chrono::seconds kPatience{30};

// The kernel's log as root reads it: a file of /proc that blocks its reader until the kernel
// logs something. Only root may open it.
bool kernelLogReadable() { return ::access("/proc/kmsg", R_OK) == 0; }

// One folder of things that are no regular files, each under the names of every kind of import:
// "pipe.mp4", "pipe.png", "pipe.wav", "pipe.srt", "pipe", and so on.
class SpecialFiles {
public:
    SpecialFiles() {
        for (const std::string& ext : extensions()) {
            EXPECT_EQ(::mkfifo((folder_ / ("pipe" + ext)).c_str(), 0600), 0);
            fs::create_symlink("/dev/zero", folder_ / ("zero" + ext));
            fs::create_directory(folder_ / ("folder" + ext));
            makeSocket(folder_ / ("socket" + ext));
            if (kernelLogReadable()) fs::create_symlink("/proc/kmsg", folder_ / ("kmsg" + ext));
        }
    }
    ~SpecialFiles() {
        for (int fd : sockets_) ::close(fd);
    }

    static const std::vector<std::string>& extensions() {
        static const std::vector<std::string> list{".mp4", ".png", ".wav", ".srt", ""};
        return list;
    }

    // Every path to try: the folder's entries, and the paths a person types as they are.
    std::vector<fs::path> paths() const {
        std::vector<fs::path> out;
        std::vector<std::string> kinds{"pipe", "zero", "folder", "socket"};
        if (kernelLogReadable()) kinds.push_back("kmsg");
        for (const std::string& kind : kinds)
            for (const std::string& ext : extensions()) out.push_back(folder_ / (kind + ext));
        out.emplace_back("/dev/zero");
        out.emplace_back("/dev/stdin");  // whatever the run's input is: a terminal, /dev/null, a pipe
        if (kernelLogReadable()) out.emplace_back("/proc/kmsg");
        return out;
    }
    const fs::path& folder() const { return folder_.path(); }

private:
    void makeSocket(const fs::path& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.string().size(), sizeof address.sun_path) << path;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
        ::listen(fd, 1);
        sockets_.push_back(fd);
    }

    TempFolder folder_{"orvik-special"};
    std::vector<int> sockets_;
};

std::unique_ptr<VideoEditProject> makeProject() {
    ProjectServices services;
    const fs::path ffmpeg = mediatest::ffmpegPath();
    services.videoEngine = [ffmpeg] { return std::optional<fs::path>(ffmpeg); };
    auto p = std::make_unique<VideoEditProject>(std::move(services));
    p->setVisible(false);
    p->setSettings(std::make_shared<InMemorySettingsStore>());
    return p;
}

// What a road left: nothing on the timeline and a notice that names the file.
void expectToldAndNothingLanded(const VideoEditProject& p, const fs::path& file, const std::string& what) {
    EXPECT_EQ(p.importingCount(), 0) << what;
    EXPECT_TRUE(p.state().allClips().empty()) << what;
    EXPECT_FALSE(p.state().subtitle.has_value()) << what;
    const std::string notice = p.notice().value_or("");
    EXPECT_NE(notice.find(file.filename().string()), std::string::npos) << what << ": " << notice;
}

struct Road {
    const char* name;
    std::function<void(VideoEditProject&, const fs::path&)> take;
};

const std::vector<Road>& roads() {
    static const std::vector<Road> list{
        {"chosen in an import panel", [](VideoEditProject& p, const fs::path& f) { p.importFiles({f}, false); }},
        {"chosen for the upper track", [](VideoEditProject& p, const fs::path& f) { p.importFiles({f}, true); }},
        {"dropped from another program",
         [](VideoEditProject& p, const fs::path& f) { p.importDroppedFiles({f}, 0, std::nullopt, p.documentGeneration()); }},
        {"pasted",
         [](VideoEditProject& p, const fs::path& f) {
             auto* data = new QMimeData;
             data->setUrls({QUrl::fromLocalFile(QString::fromStdString(f.string()))});
             QGuiApplication::clipboard()->setMimeData(data);
             EXPECT_TRUE(p.pasteMediaFiles()) << f;
         }},
    };
    return list;
}

}  // namespace

TEST(SpecialFileImport, EveryRoadTellsAPathThatIsNoRegularFileAndLandsNothing) {
    ensureApplication();
    SpecialFiles special;
    for (const Road& road : roads()) {
        for (const fs::path& file : special.paths()) {
            const std::string what = std::string(road.name) + ": " + file.string();
            SCOPED_TRACE(what);
            Watchdog dog(what, kPatience);
            auto p = makeProject();
            road.take(*p, file);
            ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0 && p->notice().has_value(); })) << what;
            QCoreApplication::processEvents();
            expectToldAndNothingLanded(*p, file, what);
        }
    }
}

// The words of each refusal are the import's own, by the kind of file the name says.
TEST(SpecialFileImport, TheImportsOwnWordsNameTheFile) {
    ensureApplication();
    SpecialFiles special;
    struct Case {
        std::string name;
        std::string chosen;   // chosen in a panel
        std::string dropped;  // dropped or pasted
    };
    const std::vector<Case> cases{
        {"pipe.mp4", "Could not read video information from pipe.mp4.", "Could not use pipe.mp4 as a clip."},
        {"zero.wav", "Could not read zero.wav.", "Could not use zero.wav as a clip."},
        {"socket.png", "Could not use socket.png as a clip.\nit is a socket, not a regular file.",
         "Could not use socket.png as a clip."},
        {"folder.png", "Could not use folder.png as a clip.\nit is a folder.", "Could not use folder.png as a clip."},
        {"pipe.srt", "The file “pipe.srt” couldn’t be opened.", "The file “pipe.srt” couldn’t be opened."},
        {"zero", "Could not use zero as a clip.", "Could not use zero as a clip."},
    };
    for (const Case& c : cases) {
        const fs::path file = special.folder() / c.name;
        Watchdog dog(c.name, kPatience);
        auto chosen = makeProject();
        chosen->importFiles({file}, false);
        ASSERT_TRUE(waitUntil([&] { return chosen->importingCount() == 0 && chosen->notice().has_value(); }));
        EXPECT_EQ(chosen->notice().value_or(""), c.chosen);
        auto dropped = makeProject();
        dropped->importDroppedFiles({file}, 0, std::nullopt, dropped->documentGeneration());
        ASSERT_TRUE(waitUntil([&] { return dropped->importingCount() == 0 && dropped->notice().has_value(); }));
        EXPECT_EQ(dropped->notice().value_or(""), c.dropped);
    }
}

// Dragged over the timeline: the drop's kinds and its placeholder are read while the pointer
// moves, on the main thread.
TEST(SpecialFileImport, ADragOverTheTimelineReadsNoneOfThem) {
    ensureApplication();
    SpecialFiles special;
    auto p = makeProject();
    for (const fs::path& file : special.paths()) {
        Watchdog dog("dragged: " + file.string(), kPatience);
        const std::string ext = file.extension().string();
        EXPECT_EQ(MediaFileTypes::isMovie(file), ext == ".mp4") << file << ": by its extension alone";
        bool answered = false;
        std::vector<MediaFileImport> found{MediaFileImport{}};
        p->mediaImports({file}, [&](std::vector<MediaFileImport> imports) {
            found = std::move(imports);
            answered = true;
        });
        ASSERT_TRUE(waitUntil([&] { return answered; })) << file;
        EXPECT_TRUE(found.empty()) << file << " would be placed";
    }
}

// The import panel itself, as a person uses it: they type a folder of /proc (or one holding a
// link into it) and then the file's path. Qt's dialog lists the folder's files with their types,
// which it reads from the files' first bytes on the main thread.
TEST(SpecialFileImport, ThePanelListsTheirFoldersAndTakesTheirPaths) {
    ensureApplication();
    SpecialFiles special;
    std::vector<std::pair<fs::path, fs::path>> typed;  // a folder, then a file in it
    // A folder named like a movie is entered, not chosen: the panel never hands one on.
    for (const fs::path& file : special.paths())
        if (!fs::is_directory(file)) typed.emplace_back(file.parent_path(), file);
    for (const auto& [folder, file] : typed) {
        const std::string what = "typed: " + folder.string() + " then " + file.string();
        Watchdog dog(what, kPatience);
        auto p = makeProject();
        VideoEditStartScreen start(*p);
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        int step = 0;
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            // The folder first, entered as a person presses Return on it; its listing comes in
            // over the next turns of the dialog's loop, and then the file is typed and taken.
            if (step == 0) {
                name->setText(QString::fromStdString(folder.string() + "/"));
                QMetaObject::invokeMethod(dialog, "accept");
            } else if (step == 60) {
                name->setText(QString::fromStdString(file.string()));
                QMetaObject::invokeMethod(dialog, "accept");
            } else if (step > 600) {
                ADD_FAILURE() << what << ": the dialog did not take the file";
                dialog->reject();
            }
            ++step;
        });
        timer->start();
        start.addMediaButton()->click();
        timer->stop();
        timer->deleteLater();
        ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0 && p->notice().has_value(); })) << what;
        expectToldAndNothingLanded(*p, file, what);
    }
}
