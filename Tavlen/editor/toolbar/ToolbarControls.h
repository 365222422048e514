#pragma once
// The two icon controls the editor's toolbars are made of: `ToolbarIcon`, a one-shot button
// that can show a spinner while its work runs, and `ToolbarToggle`, an on/off switch drawn
// highlighted in the theme's tint while on. Both are 20 x 18 point icons with the instant help of
// their help text and shortcut badge; a shortcut that carries a key also binds that key.
#include "Tavlen/media/tooltips/HelpShortcut.h"

#include <QToolButton>

#include <functional>
#include <optional>
#include <string>

class QTimer;

namespace tavlen {

class ToolbarIcon : public QToolButton {
    Q_OBJECT
public:
    // `help` is the English interface text; it is looked up in the interface language.
    ToolbarIcon(std::string icon, std::string help, std::optional<HelpShortcut> shortcut,
                std::function<void()> action, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    // While busy the icon gives way to a spinner; the button stays enabled and keeps its action.
    void setBusy(bool busy);
    const std::string& iconName() const { return icon_; }
    const std::string& help() const { return help_; }
    void retranslate();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::string icon_;
    std::string help_;
    std::optional<HelpShortcut> shortcut_;
    bool busy_ = false;
    int spin_ = 0;
    QTimer* spinner_ = nullptr;
};

class ToolbarToggle : public QToolButton {
    Q_OBJECT
public:
    // `isOn` reads the bound value, `setOn` writes it; call refresh() when the value changes.
    ToolbarToggle(std::string icon, std::string help, std::optional<HelpShortcut> shortcut,
                  std::function<bool()> isOn, std::function<void(bool)> setOn, QWidget* parent = nullptr);

    // The "magnet" icon is drawn from the program's own magnet shape, never a theme icon.
    bool drawsMagnet() const { return icon_ == "magnet"; }
    const std::string& help() const { return help_; }
    void refresh();
    void retranslate();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::string icon_;
    std::string help_;
    std::optional<HelpShortcut> shortcut_;
    std::function<bool()> isOn_;
    std::function<void(bool)> setOn_;
};

}  // namespace tavlen
