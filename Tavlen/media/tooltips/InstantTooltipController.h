#pragma once
// The one tooltip panel of the application. Controls that carry an instant help (InstantHelp.h)
// call show() as the pointer enters them and hide() as it leaves; a click, key press or scroll
// anywhere in the application, a change of the focused window and the application losing the
// front hide it too. It appears at once, with no delay.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace tavlen {

// One per control: where the control is, empty once it is gone.
struct TooltipAnchorBox {
    QPointer<QWidget> view;
    // The part of `view` the tooltip hangs under, in its coordinates, for a control that is
    // drawn inside a larger view (a frame on the preview); the whole view when empty.
    std::optional<QRect> rect;
};

class InstantTooltipController : public QObject {
    Q_OBJECT

public:
    // Made on first use, on the main thread.
    static InstantTooltipController& shared();
    InstantTooltipController();
    ~InstantTooltipController() override;

    // `shortcut` is the badge text, shown verbatim. Does nothing without an anchor on screen, or
    // when the content measures 1 point or less either way.
    void show(const QString& label, const std::optional<QString>& shortcut, const std::shared_ptr<TooltipAnchorBox>& anchor);
    void hide();

    bool isShowing() const;
    std::shared_ptr<TooltipAnchorBox> owner() const { return owner_.lock(); }
    // The panel, made by the first show and kept; null before.
    QWidget* panel() const { return panel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchInteractions(bool on);

    QWidget* panel_ = nullptr;
    std::weak_ptr<TooltipAnchorBox> owner_;
    bool interactionMonitor_ = false;
    QMetaObject::Connection resignKeyObserver_;
    QMetaObject::Connection deactivateObserver_;
};

}  // namespace tavlen
