#pragma once
// Gives a control an instant tooltip: the help line (and shortcut badge) shows the moment the
// pointer enters the control and goes when it leaves. The label is asked for at every show, so
// a label built from an interface text follows a change of the language. A shortcut with a key
// binds that key, in the control's window, to the control (a button is clicked).
#include "Tavlen/media/tooltips/HelpShortcut.h"
#include "Tavlen/media/tooltips/InstantTooltipController.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QShortcut;
class QWidget;

namespace tavlen {

class InstantHelpModifier : public QObject {
    Q_OBJECT

public:
    InstantHelpModifier(QWidget* control, std::function<QString()> label, std::optional<HelpShortcut> shortcut);
    ~InstantHelpModifier() override;

    void setLabel(std::function<QString()> label) { label_ = std::move(label); }
    void setShortcut(std::optional<HelpShortcut> shortcut);
    const std::optional<HelpShortcut>& shortcut() const { return shortcut_; }
    QString label() const { return label_ ? label_() : QString(); }
    const std::shared_ptr<TooltipAnchorBox>& anchor() const { return anchor_; }
    // The bound key, when the shortcut has one.
    QShortcut* keyBinding() const { return binding_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QString()> label_;
    std::optional<HelpShortcut> shortcut_;
    std::shared_ptr<TooltipAnchorBox> anchor_ = std::make_shared<TooltipAnchorBox>();
    QShortcut* binding_ = nullptr;
};

// Adds (or, called again, changes) the control's instant help. `label` is asked at every show.
InstantHelpModifier* instantHelp(QWidget* control, std::function<QString()> label,
                                 std::optional<HelpShortcut> shortcut = std::nullopt);
// The help line is the interface text of `englishKey`, looked up in the language at each show.
InstantHelpModifier* instantHelp(QWidget* control, std::string englishKey,
                                 std::optional<HelpShortcut> shortcut = std::nullopt);

}  // namespace tavlen
