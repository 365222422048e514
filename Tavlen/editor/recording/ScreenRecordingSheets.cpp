#include "Tavlen/editor/recording/ScreenRecordingSheets.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/recording/ScreenRecordingPartialSheet.h"
#include "Tavlen/editor/recording/ScreenRecordingRecoverySheet.h"
#include "Tavlen/editor/recording/ScreenRecordingSheetRules.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QDialog>
#include <QEvent>
#include <QMoveEvent>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace tavlen {

namespace {

// A window-modal sheet over an editor's window, hanging from the top of its content and
// following it. What the system writes (Escape, the window manager's close) does not close it: it tells the presenter, which closes it only when the
// recorder's state no longer calls for it.
class RecordingSheetDialog final : public QDialog {
public:
    RecordingSheetDialog(QWidget* window, std::function<void()> onSystemDismissal)
        : QDialog(window, Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
          onSystemDismissal_(std::move(onSystemDismissal)) {
        setWindowModality(Qt::WindowModal);
        // The window's palette and font (its theme) reach the sheet as they reach the window's children.
        setAttribute(Qt::WA_WindowPropagation);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        // A sheet goes where its window goes.
        if (window) window->installEventFilter(this);
    }

    void setContent(QWidget* content) {
        if (content_) content_->deleteLater();
        content_ = content;
        if (content_) layout()->addWidget(content_);
        adjustSize();
    }
    QWidget* content() const { return content_; }

    void reject() override {
        // Re-entered while the presenter closes the sheet: nothing more to say.
        if (closing_) return QDialog::reject();
        if (onSystemDismissal_) onSystemDismissal_();
    }
    void closeByPresenter() {
        closing_ = true;
        done(QDialog::Rejected);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        place();
    }
    void moveEvent(QMoveEvent* event) override {
        QDialog::moveEvent(event);
        // The window manager's frame is known only once it has framed the sheet: place it again
        // then, and leave it where the user drags it afterwards.
        if (frameTop() != placedWithFrame_) place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && isVisible() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            place();
        return QDialog::eventFilter(watched, event);
    }

private:
    int frameTop() const { return geometry().top() - frameGeometry().top(); }
    // As a sheet: its frame hangs from the top of the window's content, centred.
    void place() {
        QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
        if (!window || !windowHandle()) return;
        placedWithFrame_ = frameTop();
        const QRect content = window->geometry();
        windowHandle()->setPosition(content.center().x() - width() / 2, content.y() + placedWithFrame_);
    }

    std::function<void()> onSystemDismissal_;
    QPointer<QWidget> content_;
    bool closing_ = false;
    int placedWithFrame_ = 0;
};

RecordingSheetDialog* asRecordingSheet(QDialog* dialog) { return static_cast<RecordingSheetDialog*>(dialog); }

}  // namespace

ScreenRecordingSheets::ScreenRecordingSheets(VideoEditProject& project, EditorHost host,
                                             ScreenRecordingCoordinator& coordinator, QWidget& content,
                                             Services services)
    : QObject(&content),
      project_(project),
      host_(host),
      coordinator_(&coordinator),
      content_(&content),
      services_(std::move(services)) {
    if (!services_.primary) services_.primary = [] { return &OpenProjects::shared().primary(); };
    const auto follow = [this] { refresh(); };
    connect(&coordinator, &ScreenRecordingCoordinator::stateChanged, this, follow);
    connect(&coordinator, &ScreenRecordingCoordinator::pendingPartialChanged, this, follow);
    connect(&coordinator, &ScreenRecordingCoordinator::errorMessageChanged, this, follow);
    connect(&coordinator, &ScreenRecordingCoordinator::pendingRecoveryOfferChanged, this, follow);
    // A project that goes away takes its window's sheets with it.
    connect(&project, &QObject::destroyed, this, [this] {
        coordinator_.clear();
        closeSheet(setup_);
        closeSheet(partial_);
        closeSheet(recovery_);
    });
    content.installEventFilter(this);
    refresh();
}

ScreenRecordingSheets::~ScreenRecordingSheets() {
    for (QPointer<QDialog>* sheet : {&setup_, &partial_, &recovery_})
        if (*sheet) delete sheet->data();
}

ScreenRecordingSheets* ScreenRecordingSheets::attach(VideoEditView& editor, ScreenRecordingCoordinator& coordinator,
                                                     Services services) {
    return new ScreenRecordingSheets(editor.project(), editor.host(), coordinator, editor, std::move(services));
}

bool ScreenRecordingSheets::isTargetWindow() const {
    if (!coordinator_) return false;
    VideoEditProject* primary = services_.primary ? services_.primary() : nullptr;
    return ScreenRecordingSheetRules::isTargetWindow(&project_, coordinator_->targetProject(), primary);
}

ScreenRecordingPartialSheet* ScreenRecordingSheets::partialContent() const {
    return partial_ ? static_cast<ScreenRecordingPartialSheet*>(asRecordingSheet(partial_)->content()) : nullptr;
}

ScreenRecordingRecoverySheet* ScreenRecordingSheets::recoveryContent() const {
    return recovery_ ? static_cast<ScreenRecordingRecoverySheet*>(asRecordingSheet(recovery_)->content()) : nullptr;
}

void ScreenRecordingSheets::refresh() {
    PerfCounters::countBody("ScreenRecordingSheets");
    if (!coordinator_ || !content_) return;
    followTarget();
    ScreenRecordingCoordinator& recorder = *coordinator_;
    ScreenRecordingSheetRules::Situation now;
    now.state = recorder.state().kind();
    now.driver = recorder.session().driver;
    now.isTargetWindow = isTargetWindow();
    now.isMainWindow = host_ == EditorHost::mainWindow;
    now.hasPendingPartial = recorder.pendingPartial().has_value();
    now.hasPendingRecovery = recorder.pendingRecovery().has_value();
    // A sheet needs its window on screen; the window's appearance evaluates again.
    const bool onScreen = content_->isVisible();

    if (!ScreenRecordingSheetRules::showsSetup(now)) {
        closeSheet(setup_);
    } else if (!setup_ && onScreen && services_.makeSetup) {
        QDialog* sheet = makeSheet(nullptr, QString(), true);
        if (QWidget* view = services_.makeSetup(project_, sheet)) {
            asRecordingSheet(sheet)->setContent(view);
            sheet->setWindowTitle(view->windowTitle());
            setup_ = sheet;
            present(sheet);
        } else {
            delete sheet;
        }
    }

    if (!ScreenRecordingSheetRules::showsPartial(now)) {
        closeSheet(partial_);
        partialID_.reset();
    } else {
        const IdentifiedRecording item{*recorder.pendingPartial()};
        // A result for another file is another sheet; the same file's news changes it in place.
        if (partial_ && partialID_ != item.id()) closeSheet(partial_);
        const auto decide = [recorderRef = coordinator_](bool addToTimeline) {
            if (!recorderRef) return;
            QMetaObject::invokeMethod(
                recorderRef.data(),
                [recorderRef, addToTimeline] {
                    if (recorderRef) recorderRef->resolvePartial(addToTimeline, std::nullopt);
                },
                Qt::QueuedConnection);
        };
        if (partial_ && partialContent()->result() != item.result) {
            asRecordingSheet(partial_)->setContent(new ScreenRecordingPartialSheet(item.result, decide));
        } else if (!partial_ && onScreen) {
            auto* view = new ScreenRecordingPartialSheet(item.result, decide);
            partial_ = makeSheet(view, view->titleLabel()->text(), false);
            partialID_ = item.id();
            present(partial_);
        }
    }

    if (!ScreenRecordingSheetRules::showsRecovery(now)) {
        closeSheet(recovery_);
        recoveryID_.reset();
    } else {
        const PendingRecovery& item = *recorder.pendingRecovery();
        if (recovery_ && recoveryID_ != item.id()) closeSheet(recovery_);
        const auto decide = [recorderRef = coordinator_](RecoveryDecision decision) {
            if (!recorderRef) return;
            QMetaObject::invokeMethod(
                recorderRef.data(),
                [recorderRef, decision] {
                    if (!recorderRef) return;
                    ScreenRecordingLanding landing;
                    landing.commit = ScreenRecordingLanding::runAtOnce();
                    landing.reveals = true;
                    recorderRef->resolvePendingRecovery(decision, landing);
                },
                Qt::QueuedConnection);
        };
        if (recovery_ && recoveryContent()->recovery() != item) {
            asRecordingSheet(recovery_)->setContent(new ScreenRecordingRecoverySheet(item, decide));
        } else if (!recovery_ && onScreen) {
            auto* view = new ScreenRecordingRecoverySheet(item, decide);
            recovery_ = makeSheet(view, view->titleLabel()->text(), false);
            recoveryID_ = item.id();
            present(recovery_);
        }
    }
}

void ScreenRecordingSheets::retranslate() {
    if (auto* view = partialContent()) {
        view->retranslate();
        partial_->setWindowTitle(view->titleLabel()->text());
    }
    if (auto* view = recoveryContent()) {
        view->retranslate();
        recovery_->setWindowTitle(view->titleLabel()->text());
    }
}

QDialog* ScreenRecordingSheets::makeSheet(QWidget* content, const QString& title, bool cancelsSetup) {
    auto* sheet = new RecordingSheetDialog(content_->window(), [this, cancelsSetup] { systemDismissed(cancelsSetup); });
    sheet->setWindowTitle(title);
    if (content) sheet->setContent(content);
    return sheet;
}

void ScreenRecordingSheets::present(QDialog* sheet) {
    if (services_.prepareSheet) services_.prepareSheet(sheet);
    sheet->open();
}

void ScreenRecordingSheets::closeSheet(QPointer<QDialog>& sheet) {
    if (!sheet) return;
    QDialog* closing = sheet.data();
    sheet.clear();
    asRecordingSheet(closing)->closeByPresenter();
    closing->deleteLater();
}

void ScreenRecordingSheets::systemDismissed(bool cancelsSetup) {
    // Only the set-up gives way: it cancels the set-up while it is still being configured. An
    // incomplete or recovered recording stays on offer until it is decided.
    if (cancelsSetup && coordinator_) coordinator_->cancelConfiguring();
    refresh();
}

void ScreenRecordingSheets::followTarget() {
    VideoEditProject* target = coordinator_ ? coordinator_->targetProject() : nullptr;
    QObject* targetObject = target;
    if (targetObject == watchedTarget_.data()) return;
    disconnect(targetGone_);
    watchedTarget_ = targetObject;
    // With its target closed, the recording belongs to the main window: evaluate again once it is gone.
    if (targetObject)
        targetGone_ = connect(targetObject, &QObject::destroyed, this, [this] {
            QTimer::singleShot(0, this, [this] { refresh(); });
        });
}

void ScreenRecordingSheets::editorAppeared() {
    if (host_ == EditorHost::mainWindow) {
        // Once the editor is on screen: what an earlier run left behind is offered here.
        QTimer::singleShot(0, this, [this] {
            if (coordinator_) coordinator_->checkForPendingRecovery();
        });
    }
    refresh();
}

bool ScreenRecordingSheets::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_.data() && event->type() == QEvent::Show) editorAppeared();
    return QObject::eventFilter(watched, event);
}

}  // namespace tavlen
