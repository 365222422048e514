/*
 * Serves one request for a recording source at a time: present() stores the caller's callback and
 * opens the dialog, a pick is resolved to a display or window, and finish() hands back the answer.
 * The stored callback is the sole mark of a pending request, so it is taken out before it is
 * called. A pick that carries an ID is used directly, while one without is matched by size against
 * freshly read caches. The dialog is reused between requests until cancel() drops it.
 */
#include "Tavlen/editor/recording/ScreenRecordingSourcePicker.h"

#include "Tavlen/editor/recording/SourcePickerDialog.h"
#include "Tavlen/editor/recording/SourceSizeMatching.h"
#include "model/project/Localized.h"

#include <exception>
#include <utility>

namespace tavlen {

using platform::capture::CaptureContent;
using platform::capture::CaptureContentFilter;

ScreenRecordingSourcePicker::Configuration ScreenRecordingSourcePicker::configuration(
    Mode mode, const std::vector<std::uint32_t>& excludedWindowIDs) {
    Configuration c;
    c.mode = mode;
    // Window numbers are unsigned 32-bit: widened as they are, so 0xFFFFFFFF stays 4294967295.
    for (const std::uint32_t id : excludedWindowIDs) c.excludedWindowIDs.push_back(static_cast<std::int64_t>(id));
    c.allowsChangingSelectedContent = false;
    return c;
}

ScreenRecordingSourcePicker::ScreenRecordingSourcePicker(QObject* parent)
    : ScreenRecordingSourcePicker([](bool excludingCurrentProcess) { return CaptureContent::current(excludingCurrentProcess); },
                                  parent) {}

ScreenRecordingSourcePicker::ScreenRecordingSourcePicker(ContentReader reader, QObject* parent)
    : QObject(parent), reader_(std::move(reader)) {}

ScreenRecordingSourcePicker::~ScreenRecordingSourcePicker() {
    // Goes first because it disconnects the dialog, whose signals could otherwise reach finish()
    // during destruction.
    closeDialog();
    // A request must not hang on a picker that is gone: it ends as dismissed.
    if (continuation_) {
        auto handle = std::exchange(continuation_, nullptr);
        handle(PickerError::cancelled());
    }
}

SourcePickerDialog* ScreenRecordingSourcePicker::dialog() const { return dialog_.data(); }

void ScreenRecordingSourcePicker::present(Mode mode, const std::vector<std::uint32_t>& excludedWindowIDs,
                                          std::function<void(Answer)> done) {
    // An empty callback would make the request look as if none were pending, and finish() would
    // return early without dismissing the dialog.
    if (!done) done = [](Answer) {};
    // The refusal goes to the new caller's callback before the mode or dialog is touched, so the
    // first request is undisturbed.
    if (continuation_) {
        done(PickerError::failed(localized("A source picker is already open.")));
        return;
    }
    mode_ = mode;
    // The signals are connected once per dialog, not once per request; connecting again on reuse
    // would deliver each pick twice.
    if (!isObserving_ || !dialog_) {
        dialog_ = new SourcePickerDialog(reader_);
        connect(dialog_, &SourcePickerDialog::picked, this, &ScreenRecordingSourcePicker::picked);
        connect(dialog_, &SourcePickerDialog::cancelled, this, [this] { finish(PickerError::cancelled()); });
        isObserving_ = true;
    }
    // Stored before the dialog opens, because a failure to open is answered through finish(),
    // which needs a pending callback.
    continuation_ = std::move(done);
    std::string error;
    if (!dialog_->present(configuration(mode, excludedWindowIDs), &error)) finish(PickerError::failed(error));
}

void ScreenRecordingSourcePicker::finish(Answer answer) {
    if (!continuation_) return;
    // Taken and cleared before the caller runs: whatever arrives later finds nothing pending.
    auto handle = std::exchange(continuation_, nullptr);
    if (dialog_) dialog_->dismiss();
    // Runs last, so the caller may call present() from inside its callback; dismissing after this
    // point would hide the new request's dialog.
    handle(std::move(answer));
}

void ScreenRecordingSourcePicker::cancel() {
    // Leaves dialog_ null, so finish() only has to answer, and the next present() builds a new
    // dialog.
    closeDialog();
    finish(PickerError::cancelled());
}

void ScreenRecordingSourcePicker::closeDialog() {
    if (dialog_) {
        // Disconnected before it is dismissed, so a signal raised by the dismissal cannot answer
        // the request.
        dialog_->disconnect(this);
        dialog_->dismiss();
        // Later: this may run inside one of the dialog's own signals.
        dialog_->deleteLater();
        dialog_ = nullptr;
    }
    isObserving_ = false;
}

void ScreenRecordingSourcePicker::picked(const ContentPick& pick) {
    // Resolved even when nothing is pending; the answer is then dropped by finish().
    source(pick, [this, guard = QPointer<ScreenRecordingSourcePicker>(this)](SourceOutcome outcome) {
        if (!guard) return;
        if (const auto* chosen = std::get_if<ScreenRecordingSource>(&outcome))
            finish(Selection{*chosen, filterFor(*chosen)});
        else
            finish(std::get<ScreenRecordingError>(outcome));
    });
}

void ScreenRecordingSourcePicker::source(const ContentPick& pick, std::function<void(SourceOutcome)> done) {
    if (!done) return;
    const ScreenSize size = pick.contentRect.standardized().size();
    switch (pick.style) {
    case ContentPick::Style::window:
        // The first ID wins and the caches are not read: IDs 42 and 7 give window 42.
        if (!pick.includedIDs.empty()) return done(ScreenRecordingSource::window(pick.includedIDs.front()));
        refreshShareableContent();
        return done(SourceSizeMatching::windowSource(cachedWindows_, size));
    case ContentPick::Style::display:
        if (!pick.includedIDs.empty()) return done(ScreenRecordingSource::display(pick.includedIDs.front()));
        refreshShareableContent();
        return done(SourceSizeMatching::displaySource(cachedDisplays_, size));
    // Neither style is resolved to a single display or window, so both fall through to the
    // unavailable error and the caller still gets its one answer.
    case ContentPick::Style::none:
    case ContentPick::Style::application:
        break;
    }
    done(ScreenRecordingError::sourceUnavailable());
}

void ScreenRecordingSourcePicker::refreshShareableContent() {
    // Emptied before the reader is checked, so a picker without one never matches against an older
    // listing.
    cachedDisplays_.clear();
    cachedWindows_.clear();
    if (!reader_) return;
    try {
        CaptureContent content = reader_(false);
        cachedDisplays_ = std::move(content.displays);
        // Windows that are off screen are left out here, so matching by size cannot choose one.
        for (auto& w : content.windows)
            if (w.isOnScreen) cachedWindows_.push_back(std::move(w));
    } catch (const std::exception&) {
        // Not passed on: the matching that follows finds nothing.
        cachedDisplays_.clear();
        // A throw can come after the displays were stored, so both caches are emptied and never
        // hold half a reading.
        cachedWindows_.clear();
    }
}

// Only a window gets a filter, carrying its ID; for a display the empty result is a normal answer,
// not a failure.
std::optional<CaptureContentFilter> ScreenRecordingSourcePicker::filterFor(const ScreenRecordingSource& source) {
    const auto* window = source.asWindow();
    if (!window) return std::nullopt;
    CaptureContentFilter filter;
    filter.kind = CaptureContentFilter::Kind::window;
    filter.windowID = window->windowID;
    return filter;
}

}  // namespace tavlen
