#pragma once
// The form in which the user shapes the look of burned-in subtitles: presets (built-in and
// the user's own, with saving and deleting), the font and its size, weight, slant and spacing,
// the colours and the kind of background, the place on the frame and the margins. Every
// control writes into the bound style at once; the margin sliders also flash the margin
// guides of the burn-in preview.
#include "core/subtitles/BurnInStyle.h"

#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace tavlen {

class BurnInStyleSource;
class InspectorColorWell;
class LabeledSlider;
class MarginGuideFlash;
class PositionGrid;
class StylePresetStore;
class FontCatalogStore;
class FontPickerField;

struct BurnInStyleBinding {
    std::function<BurnInStyle()> get;
    std::function<void(const BurnInStyle&)> set;
};

class SubtitleStyleEditor : public QWidget {
    Q_OBJECT
public:
    SubtitleStyleEditor(BurnInStyleBinding binding, FontCatalogStore& fontCatalog, StylePresetStore& presets,
                        MarginGuideFlash& guides, QWidget* parent = nullptr);
    // Bound to a shared style; the editor follows its changes.
    SubtitleStyleEditor(BurnInStyleSource& source, FontCatalogStore& fontCatalog, StylePresetStore& presets,
                        MarginGuideFlash& guides, QWidget* parent = nullptr);

    // The preset menu's title.
    std::string currentPresetName() const;
    // The edited style becomes the preset (a built-in one keeps the current font).
    void apply(const BurnInStyle& preset);
    // Saves the style under the typed name, trimmed; an empty name saves nothing and keeps
    // the name field open.
    void commitPresetName();
    bool isNamingPreset() const { return isNamingPreset_; }
    void startNamingPreset();
    void cancelNamingPreset();
    // Re-reads the bound style and the presets.
    void refresh();

    // The controls, for the keyboard and for tests.
    QToolButton* presetMenuButton() const { return presetMenu_; }
    QMenu* presetMenu() const { return menu_; }
    QPushButton* saveAsPresetButton() const { return saveAs_; }
    QPushButton* deletePresetButton() const { return deletePreset_; }
    QLineEdit* presetNameField() const { return nameField_; }
    QPushButton* savePresetButton() const { return saveName_; }
    QPushButton* cancelPresetButton() const { return cancelName_; }
    FontPickerField* fontPicker() const { return fontPicker_; }
    QCheckBox* boldToggle() const { return bold_; }
    QCheckBox* italicToggle() const { return italic_; }
    QPushButton* outlineSegment() const { return outlineSegment_; }
    QPushButton* solidBarSegment() const { return barSegment_; }
    InspectorColorWell* textColorWell() const { return fillWell_; }
    InspectorColorWell* barColorWell() const { return barWell_; }
    InspectorColorWell* outlineColorWell() const { return outlineWell_; }
    InspectorColorWell* shadowColorWell() const { return shadowWell_; }
    PositionGrid* positionGrid() const { return grid_; }
    // The number rows by their label key ("Font size", "Side margins", …); the vertical margin
    // answers to both of its labels.
    LabeledSlider* slider(const std::string& label) const;
    QWidget* barControls() const { return barControls_; }
    QWidget* outlineControls() const { return outlineControls_; }

    // Readouts of the number rows.
    static QString wholeNumberReadout(double value);
    static QString oneDecimalReadout(double value);
    static QString multiplierReadout(double value);

protected:
    void changeEvent(QEvent* event) override;

private:
    BurnInStyle style() const;
    void change(const std::function<void(BurnInStyle&)>& edit);
    void setMargin(std::int64_t BurnInStyle::*field, double value);
    void rebuildMenu();
    void retranslate();
    QWidget* section(const char* title, QLayout* body);

    BurnInStyleBinding binding_;
    StylePresetStore& presets_;
    MarginGuideFlash& guides_;
    bool isNamingPreset_ = false;

    QToolButton* presetMenu_ = nullptr;
    QMenu* menu_ = nullptr;
    QWidget* presetActions_ = nullptr;
    QWidget* namingRow_ = nullptr;
    QPushButton* saveAs_ = nullptr;
    QPushButton* deletePreset_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QPushButton* saveName_ = nullptr;
    QPushButton* cancelName_ = nullptr;
    FontPickerField* fontPicker_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QCheckBox* italic_ = nullptr;
    QButtonGroup* background_ = nullptr;
    QPushButton* outlineSegment_ = nullptr;
    QPushButton* barSegment_ = nullptr;
    InspectorColorWell* fillWell_ = nullptr;
    InspectorColorWell* barWell_ = nullptr;
    InspectorColorWell* outlineWell_ = nullptr;
    InspectorColorWell* shadowWell_ = nullptr;
    QWidget* barControls_ = nullptr;
    QWidget* outlineControls_ = nullptr;
    PositionGrid* grid_ = nullptr;
    std::vector<LabeledSlider*> sliders_;
    LabeledSlider* verticalMargin_ = nullptr;
    // Texts that follow the interface language: each label with its English key.
    std::vector<std::pair<QLabel*, std::string>> texts_;
    std::vector<std::pair<QWidget*, std::string>> sectionTitles_;
};

}  // namespace tavlen
