#pragma once
// The library column beside the preview: a switch of three tabs (transitions, looks, audio)
// and the panel of the chosen tab under it. The chosen tab lives in the settings under
// "libraryColumnTab", so it survives relaunches and every open column follows a write.
#include <QWidget>

#include <string>
#include <string_view>

class QButtonGroup;
class QToolButton;
class QVBoxLayout;

namespace tavlen {

class PlayerClock;
class SettingsStore;
class VideoEditProject;

class LibraryColumn final : public QWidget {
    Q_OBJECT
public:
    enum class Tab { transitions, filters, audio };
    static constexpr const char* tabKey = "libraryColumnTab";

    // "filters" and "audio" name their tabs; any other text reads as the transitions tab.
    static Tab tab(std::string_view raw);
    static const char* rawValue(Tab tab);
    // Writes the tab into the settings and lets every column show it.
    static void storeTab(SettingsStore* settings, Tab tab);

    // `settings` (none: the tab is not kept) outlives the column.
    LibraryColumn(VideoEditProject& project, PlayerClock& clock, SettingsStore* settings, QWidget* parent = nullptr);

    Tab currentTab() const { return shown_; }
    QToolButton* segment(Tab tab) const;
    QWidget* panel() const { return panel_; }
    // The texts again in the interface language.
    void retranslate();

protected:
    void changeEvent(QEvent* event) override;

private:
    Tab storedTab() const;
    void showTab(Tab tab);
    // The column's ground for the theme in force; called again on every theme switch.
    void applyBackground();

    VideoEditProject& project_;
    PlayerClock& clock_;
    SettingsStore* settings_;
    QButtonGroup* segments_;
    QVBoxLayout* column_;
    QWidget* panel_ = nullptr;
    Tab shown_ = Tab::transitions;
};

}  // namespace tavlen
