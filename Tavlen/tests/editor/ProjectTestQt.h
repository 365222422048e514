#pragma once
// The Qt side of the document tests: one application object for the test process, event
// loop waiting, stand-ins for the panels and the save question, and what a control's instant
// help says.
#include "Tavlen/editor/workspace/FilePanels.h"
#include "Tavlen/editor/workspace/SaveQuestion.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRectF>
#include <QThread>
#include <QWidget>

#include <deque>
#include <functional>

namespace tavlen::testing {

// The help line a control's instant tooltip shows, and its shortcut badge; empty without help.
inline InstantHelpModifier* instantHelpOf(const QWidget& control) {
    return control.findChild<InstantHelpModifier*>("InstantHelpModifier", Qt::FindDirectChildrenOnly);
}
inline QString helpLine(const QWidget& control) {
    const InstantHelpModifier* help = instantHelpOf(control);
    return help ? help->label() : QString();
}
inline std::string helpBadge(const QWidget& control) {
    const InstantHelpModifier* help = instantHelpOf(control);
    return help && help->shortcut() ? help->shortcut()->display : std::string();
}

inline void ensureApplication() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tavlen_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Pixels of a grab brighter than near-white inside `area` (widget points; the grab may have
// more pixels than points).
inline int brightPixels(const QImage& image, const QRectF& area) {
    int n = 0;
    const double s = image.devicePixelRatio();
    const QRect a = QRectF(area.topLeft() * s, area.size() * s).toAlignedRect().intersected(image.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (qGray(image.pixel(x, y)) > 235) ++n;
    return n;
}

// Runs the event loop until `done` holds; false when it still doesn't after a generous
// guard, so a broken test fails instead of hanging.
inline bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class FakePanels : public FilePanels {
public:
    std::deque<std::optional<std::filesystem::path>> openAnswers, saveAnswers;
    std::vector<OpenRequest> openRequests;
    std::vector<SaveRequest> saveRequests;
    std::optional<std::filesystem::path> chooseFileToOpen(const OpenRequest& r) override {
        openRequests.push_back(r);
        if (openAnswers.empty()) return std::nullopt;
        auto a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
    std::optional<std::filesystem::path> chooseSaveDestination(const SaveRequest& r) override {
        saveRequests.push_back(r);
        if (saveAnswers.empty()) return std::nullopt;
        auto a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }
};

class FakeQuestion : public SaveQuestion {
public:
    int answer = 2;
    int asked = 0;
    std::string lastMessage;
    int ask(const std::string& message, const std::string&, const std::vector<std::string>&) override {
        ++asked;
        lastMessage = message;
        return answer;
    }
};

}  // namespace tavlen::testing
