#pragma once
// One text overlay or rolling number: its words (or the number roll), font, weight and slant,
// size, alignment, box width, line height, tracking, angle and how long it shows, with the
// style and animation sections, the on-preview editor button and Delete.
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/TextSectionParts.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tavlen {

class InspectorDurationField;
class NumberRollSection;
class TextAnimationSection;
class TextFontPicker;
class TextStyleSection;

class TextOverlaySection final : public InspectorSection {
    Q_OBJECT
public:
    TextOverlaySection(const InspectorContext& context, TextOverlay overlay, QWidget* parent);
    void refresh() override;

    QLabel* titleLabel() const { return title_; }
    QToolButton* editButton() const { return edit_; }
    QPlainTextEdit* textField() const { return text_; }
    NumberRollSection* numberRoll() const { return roll_; }
    TextFontPicker* fontPicker() const { return font_; }
    QCheckBox* boldToggle() const { return bold_; }
    QCheckBox* italicToggle() const { return italic_; }
    // 0 Left, 1 Center, 2 Right.
    QToolButton* alignmentButton(int i) const { return align_[static_cast<std::size_t>(i)]; }
    // Size, Box width, Line height, Tracking, Angle.
    InspectorSliderRow* row(int i) const { return rows_[static_cast<std::size_t>(i)]; }
    TextStyleSection* style() const { return style_; }
    TextAnimationSection* animation() const { return animation_; }
    InspectorDurationField* showsFor() const { return showsFor_; }
    QLabel* placementNote() const { return note_; }
    QPushButton* deleteButton() const { return delete_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the overlay's words in the field, keeping the caret where it was.
    void fillTextField();
    // Two lines high at least, up to six, as many as the words take at the field's width.
    void fitTextField();

    TextSectionParts parts_;
    QLabel* title_ = nullptr;
    QToolButton* edit_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    NumberRollSection* roll_ = nullptr;
    TextFontPicker* font_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QCheckBox* italic_ = nullptr;
    std::array<QToolButton*, 3> align_{};
    std::array<InspectorSliderRow*, 5> rows_{};
    TextStyleSection* style_ = nullptr;
    TextAnimationSection* animation_ = nullptr;
    InspectorDurationField* showsFor_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* delete_ = nullptr;
    bool refreshing_ = false;
    // A long text waits for the field to be shown at its width.
    bool textPending_ = false;
    // What the field's height was last fitted to.
    std::string fittedText_;
    int fittedWidth_ = -1;
};

}  // namespace tavlen
