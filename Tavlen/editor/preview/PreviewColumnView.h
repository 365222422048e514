#pragma once
// The editor's middle column, top to bottom: the missing-media bar while media are missing,
// the start screen of a new project or else the preview stage, and the transport bar, which
// keeps its height. The bar and start screen come from the shell; the column shows them.
#include <QWidget>

class QFrame;
class QStackedWidget;
class QVBoxLayout;

namespace tavlen {

class PreviewView;
class TransportBar;
class VideoEditProject;

class PreviewColumnView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewColumnView(VideoEditProject& project, QWidget* parent = nullptr);

    // A new, untitled, empty project with no import running.
    static bool showsStartScreen(const VideoEditProject& project);

    void setMissingMediaBar(QWidget* bar);
    void setStartScreen(QWidget* screen);

    PreviewView& previewView() const { return *preview_; }
    TransportBar& transportBar() const { return *transport_; }
    // Whether the start screen is what the column shows now.
    bool isShowingStartScreen() const;

private:
    void follow();

    VideoEditProject& project_;
    QVBoxLayout* column_ = nullptr;
    QWidget* missingBar_ = nullptr;
    QFrame* missingDivider_ = nullptr;
    QStackedWidget* middle_ = nullptr;
    QWidget* startScreen_ = nullptr;
    PreviewView* preview_ = nullptr;
    TransportBar* transport_ = nullptr;
};

}  // namespace tavlen
