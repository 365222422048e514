#pragma once
// The source picker: lets the user choose one display or one window to record and turns the
// choice into a recording source. It serves one request at a time and answers every request
// exactly once; whatever its dialog says after that is dropped.
#include "Tavlen/editor/recording/ScreenRecordingContentPick.h"
#include "Tavlen/editor/recording/ScreenRecordingPickerError.h"
#include "core/recording/ScreenRecordingError.h"
#include "core/recording/ScreenRecordingSource.h"
#include "platform/capture/CaptureContent.h"
#include "platform/capture/CaptureStream.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace tavlen {

class SourcePickerDialog;

class ScreenRecordingSourcePicker : public QObject {
    Q_OBJECT

public:
    enum class Mode { display, window };

    struct Selection {
        ScreenRecordingSource source;
        // None for a display: the coordinator builds the display's filter that leaves the control
        // panel out. The window itself for a window.
        std::optional<platform::capture::CaptureContentFilter> filter;
        friend bool operator==(const Selection&, const Selection&) = default;
    };
    using PickerError = ScreenRecordingPickerError;
    using Answer = std::variant<Selection, PickerError, ScreenRecordingError>;
    using ContentPick = ScreenRecordingContentPick;
    using SourceOutcome = std::variant<ScreenRecordingSource, ScreenRecordingError>;

    // What one request shows: a single display or a single window, without the excluded windows
    // (their numbers widened, never sign-extended); the choice cannot be changed afterwards.
    struct Configuration {
        Mode mode = Mode::display;
        std::vector<std::int64_t> excludedWindowIDs;
        bool allowsChangingSelectedContent = false;
        friend bool operator==(const Configuration&, const Configuration&) = default;
    };
    static Configuration configuration(Mode mode, const std::vector<std::uint32_t>& excludedWindowIDs);

    // Reads the displays and windows of the session; throws (CaptureError) when it cannot.
    using ContentReader = std::function<platform::capture::CaptureContent(bool excludingCurrentProcess)>;

    explicit ScreenRecordingSourcePicker(QObject* parent = nullptr);
    explicit ScreenRecordingSourcePicker(ContentReader reader, QObject* parent = nullptr);
    ~ScreenRecordingSourcePicker() override;

    // Opens the dialog in `mode`; `done` is called exactly once, on the main thread. While a
    // request is pending, a second one is refused at once and the first goes on.
    void present(Mode mode, const std::vector<std::uint32_t>& excludedWindowIDs, std::function<void(Answer)> done);
    // Answers the pending request and hides the dialog; nothing when none is pending.
    void finish(Answer answer);
    // Closes the dialog and stops listening to it; a pending request is answered `cancelled`.
    void cancel();
    bool isPending() const { return static_cast<bool>(continuation_); }

    // The source a pick stands for: the display or window it names, else the one cached source
    // of its size (after a fresh read of the content).
    void source(const ContentPick& pick, std::function<void(SourceOutcome)> done);
    // Reads the current displays and on-screen windows into the caches; empties both on failure.
    void refreshShareableContent();

    // The filter a chosen source is recorded through.
    static std::optional<platform::capture::CaptureContentFilter> filterFor(const ScreenRecordingSource& source);

    Mode mode() const { return mode_; }
    bool isObserving() const { return isObserving_; }
    const std::vector<platform::capture::CaptureDisplay>& cachedDisplays() const { return cachedDisplays_; }
    const std::vector<platform::capture::CaptureWindow>& cachedWindows() const { return cachedWindows_; }
    // The dialog while the picker listens to it (shown only while a request is pending).
    SourcePickerDialog* dialog() const;

private:
    void picked(const ContentPick& pick);
    void closeDialog();

    std::function<void(Answer)> continuation_;
    Mode mode_ = Mode::display;
    bool isObserving_ = false;
    std::vector<platform::capture::CaptureDisplay> cachedDisplays_;
    std::vector<platform::capture::CaptureWindow> cachedWindows_;
    ContentReader reader_;
    QPointer<SourcePickerDialog> dialog_;
};

}  // namespace tavlen
