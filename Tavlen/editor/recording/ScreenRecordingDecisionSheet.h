#pragma once
// The frame the recorder's two decision sheets share: a column at the leading edge, 18 points
// of margin, 12 between rows, a fixed width; a title with its symbol, the reason, the length and
// file rows, a note, and one row of buttons. Return presses the default button when there is one.
#include "Tavlen/editor/recording/ScreenRecordingSheetRules.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tavlen {

class ElidedLabel;

class ScreenRecordingDecisionSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 18;
    static constexpr int kRowSpacing = 12;

    // The rows as they show now; tests and the presenter read them.
    QLabel* titleLabel() const { return title_; }
    QLabel* symbolLabel() const { return symbol_; }
    QLabel* reasonLabel() const { return reason_; }
    QWidget* lengthRow() const { return lengthRow_; }
    QLabel* lengthValue() const { return lengthValue_; }
    ElidedLabel* fileValue() const { return fileValue_; }
    QLabel* noteLabel() const { return note_; }
    // The button of a choice; null when this sheet does not show it.
    QPushButton* button(ScreenRecordingSheetChoice choice) const;
    QPushButton* defaultButton() const;

    // Re-reads every interface text.
    void retranslate() { refresh(); }

protected:
    ScreenRecordingDecisionSheet(int width, const char* typeName, QWidget* parent);

    virtual ScreenRecordingSheetContent content() const = 0;
    virtual void decide(ScreenRecordingSheetChoice choice) = 0;
    // The body: counted, then every row set from `content()`.
    void refresh();

    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPushButton* makeButton(ScreenRecordingSheetChoice choice);
    void placeButtons(const ScreenRecordingSheetContent& content);
    void applyNoteColour();

    const char* typeName_;
    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* reason_ = nullptr;
    QWidget* lengthRow_ = nullptr;
    QLabel* lengthCaption_ = nullptr;
    QLabel* lengthValue_ = nullptr;
    QLabel* fileCaption_ = nullptr;
    ElidedLabel* fileValue_ = nullptr;
    QLabel* note_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QPushButton* discard_ = nullptr;
    QPushButton* keep_ = nullptr;
    QPushButton* add_ = nullptr;
    std::string symbolShown_;
};

}  // namespace tavlen
