#include "Tavlen/media/ffmpeg/MediaToolchain.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/formatting/MediaText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace tavlen {

MediaToolchain& MediaToolchain::shared() {
    static auto* toolchain = new MediaToolchain([] { return FFmpegRuntime::lookup(); });
    return *toolchain;
}

MediaToolchain::MediaToolchain(LookupFunction lookup, QObject* parent) : QObject(parent), lookup_(std::move(lookup)) {}

void MediaToolchain::resolveIfNeeded() {
    if (!isResolving_ || runtime_ || resolutionTask_) return;
    resolutionTask_ = true;
    ++resolutionsStarted_;
    QPointer<MediaToolchain> self(this);
    LookupFunction lookup = lookup_;
    MediaRead::analysis().add([self, lookup] {
        FFmpegRuntime::Lookup result = lookup();
        MainThread::post([self, result] { if (self) self->finish(result); });
    });
}

namespace {

// Watches one widget for its next paint and then starts the lookup, once.
class FirstFrameWatch : public QObject {
public:
    // Owned by the toolchain, so that a widget closed before its frame still gets its lookup.
    FirstFrameWatch(MediaToolchain& toolchain, QWidget* shown, std::chrono::milliseconds latest)
        : QObject(&toolchain), toolchain_(&toolchain) {
        shown->installEventFilter(this);
        QTimer::singleShot(latest, this, [this] { start(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Queued, so that the frame is flushed to the screen before the lookup starts.
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void start() {
        if (started_) return;
        started_ = true;
        toolchain_->resolveIfNeeded();
        deleteLater();
    }
    MediaToolchain* toolchain_;
    bool started_ = false;
};

}  // namespace

void MediaToolchain::resolveAfterFirstFrame(QWidget* shown, std::chrono::milliseconds latest) {
    if (!isResolving_ || runtime_ || resolutionTask_) return;
    if (!shown) return resolveIfNeeded();
    new FirstFrameWatch(*this, shown, latest);
}

void MediaToolchain::finish(const FFmpegRuntime::Lookup& result) {
    if (const auto* found = std::get_if<FFmpegRuntime::Found>(&result)) {
        runtime_ = found->runtime;
        emit runtimeChanged();
    }
    isResolving_ = false;
    resolutionTask_ = false;
    emit isResolvingChanged();
}

void MediaToolchain::whenSettled(QObject* context, std::function<void()> then) {
    if (!runtime_) resolveIfNeeded();
    if (runtime_ || !isResolving_) return then();
    // The lookup says when it ends; the connection goes with the context, or once it has settled.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &MediaToolchain::isResolvingChanged, context ? context : this,
                          [this, connection, then = std::move(then)] {
                              if (isResolving_) return;
                              QObject::disconnect(*connection);
                              then();
                          });
}

std::optional<std::string> MediaToolchain::unavailableMessage() const {
    if (isResolving_) return std::nullopt;
    if (!runtime_) {
        return MediaText::lookUp("ffmpeg was not found. Install it with: sudo apt install ffmpeg");
    }
    if (!runtime_->hasLibass) {
        return MediaText::lookUp(
            "This ffmpeg build has no libass, so subtitles cannot be burned in. Compression still works.");
    }
    // An executable for another processor only runs here through an emulator; a wrapper
    // script ("unknown") says nothing about the program it starts.
    if (runtime_->architecture != "unknown" && runtime_->architecture != FFmpegRuntime::hostArchitecture()) {
        return MediaText::format(
            "This ffmpeg is not built for this computer's processor (%@), so it runs under emulation and "
            "encodes many times more slowly. Install Debian's own with: sudo apt install ffmpeg",
            FFmpegRuntime::hostArchitecture());
    }
    return std::nullopt;
}

}  // namespace tavlen
