// The Settings window and its sections.
#pragma once
// The Settings window: a sidebar of five categories and the selected one's title over its form.
// General holds the interface language and the colour theme; the other categories hold the
// sections their own parts of the application supply.
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace tavlen {

class AIAccessStore;
class AIReadGrants;
class PellamCloudAccount;
class PellamSettingsSection;
class PellamSpendStore;

// The AI bridge's stores that the "Connect AI" page shows and changes; none before the bridge exists.
struct AISettingsStores {
    AIAccessStore* access = nullptr;
    AIReadGrants* grants = nullptr;
};

// The cloud account and the daily credit budget that the "Pellam" page shows and changes; none
// before the launch has made them.
struct PellamSettingsStores {
    PellamCloudAccount* account = nullptr;
    PellamSpendStore* spend = nullptr;
};

enum class SettingsCategory { general, ai, editing, cache, pellam };

namespace SettingsCategories {
inline constexpr SettingsCategory all[] = {SettingsCategory::general, SettingsCategory::ai, SettingsCategory::editing,
                                           SettingsCategory::cache, SettingsCategory::pellam};
std::string_view rawValue(SettingsCategory category);
std::optional<SettingsCategory> fromRaw(std::string_view raw);
std::string_view title(SettingsCategory category);
// The system symbol name shown beside the title in the sidebar.
std::string_view symbol(SettingsCategory category);
}  // namespace SettingsCategories

// The language choice, each language under its own name.
class AppLanguagePicker : public QWidget {
    Q_OBJECT
public:
    AppLanguagePicker(bool showsLabel, QWidget* parent = nullptr);
    QComboBox* box() const { return box_; }

private:
    void sync();
    QComboBox* box_;
    QLabel* label_ = nullptr;
};

class AppThemePicker : public QWidget {
    Q_OBJECT
public:
    explicit AppThemePicker(bool showsLabel = true, QWidget* parent = nullptr);
    QComboBox* box() const { return box_; }

private:
    void retranslate();
    QComboBox* box_;
    QLabel* label_ = nullptr;
};

class GeneralSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsSection(QWidget* parent = nullptr);
    QLabel* restartNote() const { return note_; }

private:
    void retranslate();
    QLabel* heading_;
    QLabel* languageLabel_ = nullptr;
    QLabel* themeLabel_ = nullptr;
    QLabel* note_;
};

class SettingsWindowView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindowView(QWidget* parent = nullptr, AISettingsStores ai = {}, PellamSettingsStores pellam = {});
    // Brings the application's one Settings window forward, making it when none is open. A new
    // window opens where the last one was closed (kept in the settings, while that place is on
    // a screen), else centred on `over`, the window the user works in.
    static SettingsWindowView* present(QPointer<SettingsWindowView>& window, QWidget* over, AISettingsStores ai = {},
                                       PellamSettingsStores pellam = {});
    SettingsCategory selection() const { return selection_; }
    void select(SettingsCategory category);
    QPushButton* row(SettingsCategory category) const;

protected:
    void hideEvent(QHideEvent* event) override;
    // Escape closes the window, as it closes a dialog; a field or list that uses the key keeps it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retranslate();
    void place(QWidget* over);
    SettingsCategory selection_ = SettingsCategory::general;
    std::vector<QPushButton*> rows_;
    QLabel* title_;
    QStackedWidget* detail_;
    std::vector<QLabel*> notes_;  // the categories whose sections are not built yet
    QLabel* pellamNote_ = nullptr;  // the Pellam page before the launch made the account
    PellamSettingsSection* pellamSection_ = nullptr;
};

}  // namespace tavlen
