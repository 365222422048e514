/*
 * Looks for ffmpeg in the background and turns the outcome into state and user messages.
 * resolveIfNeeded() queues the lookup on the analysis queue, and finish() stores the result back
 * on this object's thread and signals the change. The message functions only read that state, so
 * they have nothing to report about ffmpeg until finish() has run.
 */
#include "Tavlen/media/MediaToolchain.h"

#include "Tavlen/media/MediaRead.h"
#include "Tavlen/media/MediaText.h"
#include "Tavlen/media/Quarantine.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace tavlen {

MediaToolchain& MediaToolchain::shared() {
    // Never deleted, so no destructor runs at process exit. The thread that calls first becomes
    // the object's thread, and it needs a running Qt event loop for finish() to be delivered.
    static auto* toolchain = new MediaToolchain([] { return FFmpegRuntime::lookup(); });
    return *toolchain;
}

MediaToolchain::MediaToolchain(LookupFunction lookup, QObject* parent) : QObject(parent), lookup_(std::move(lookup)) {}

void MediaToolchain::resolveIfNeeded() {
    // resolutionTask_ stops a second lookup while one is under way. Once finish() has cleared
    // isResolving_, calls do nothing, even if no ffmpeg was found.
    if (!isResolving_ || runtime_ || resolutionTask_) return;
    resolutionTask_ = true;
    ++resolutionsStarted_;
    QPointer<MediaToolchain> self(this);
    // The job works on its own copy of the function, so it reads no member from the background
    // thread.
    LookupFunction lookup = lookup_;
    MediaRead::analysis().add([self, lookup] {
        FFmpegRuntime::Lookup result = lookup();
        QObject* target = self ? static_cast<QObject*>(self.data()) : nullptr;
        if (!target) return;
        QMetaObject::invokeMethod(
            target, [self, result] { if (self) self->finish(result); }, Qt::QueuedConnection);
    });
}

// Each value is stored before its signal goes out. A slot on runtimeChanged still sees
// isResolving_ set and gets no unavailable message; isResolvingChanged comes last, when all the
// state is settled.
void MediaToolchain::finish(const FFmpegRuntime::Lookup& result) {
    if (const auto* found = std::get_if<FFmpegRuntime::Found>(&result)) {
        runtime_ = found->runtime;
        emit runtimeChanged();
    } else if (const auto* blocked = std::get_if<FFmpegRuntime::BlockedByQuarantine>(&result)) {
        quarantinedBundlePath_ = blocked->bundlePath;
        emit quarantinedBundlePathChanged();
    }
    isResolving_ = false;
    resolutionTask_ = false;
    emit isResolvingChanged();
}

std::optional<std::string> MediaToolchain::quarantineRepairCommand() const {
    if (!quarantinedBundlePath_) return std::nullopt;
    return tavlen::quarantineRepairCommand(*quarantinedBundlePath_);
}

// The order of the checks decides which message wins. A blocked bundle also leaves runtime_ empty,
// so it must be tested first or it would be reported as ffmpeg not found. A missing libass
// likewise hides the architecture message.
std::optional<std::string> MediaToolchain::unavailableMessage() const {
    if (isResolving_) return std::nullopt;
    if (quarantinedBundlePath_) {
        // The repair command has a value here because it depends on the same
        // quarantinedBundlePath_ just tested.
        return MediaText::format(
            "macOS blocked this app because it was downloaded from the internet. Open System Settings \xE2\x86\x92 "
            "Privacy & Security, click \xE2\x80\x9COpen Anyway\xE2\x80\x9D for Orvik, then open Orvik again. If "
            "compression still fails immediately, paste this line into Terminal instead:\n%@",
            *quarantineRepairCommand());
    }
    if (!runtime_) {
        return MediaText::lookUp(
            "ffmpeg was not found. Rebuild the app with scripts/build-app.sh, or install it with: brew install ffmpeg");
    }
    if (!runtime_->hasLibass) {
        return MediaText::lookUp(
            "This ffmpeg build has no libass, so subtitles cannot be burned in. Compression still works.");
    }
    // No translation layer exists here: only an executable for another processor is a problem.
    if (runtime_->architecture != FFmpegRuntime::hostArchitecture()) {
        return MediaText::lookUp(
            "This ffmpeg is not a native arm64 build, so it runs under Rosetta translation and encodes roughly "
            "twice as slowly.");
    }
    return std::nullopt;
}

}  // namespace tavlen
