#pragma once
// One number row of the burn-in style editor: the label and the value's readout above a
// slider that moves in whole steps from the lower end of its range. A value set from outside
// that lies between steps keeps its value until the slider moves.
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QSlider;

namespace tavlen {

class LabeledSlider : public QWidget {
    Q_OBJECT
public:
    struct Range {
        double lower = 0;
        double upper = 1;
    };
    // `label` is an interface-text key; `readout` turns the value into its readout text.
    LabeledSlider(std::string label, Range range, double step, std::function<double()> get,
                  std::function<void(double)> set, std::function<QString(double)> readout, QWidget* parent = nullptr);

    // Re-reads the value (the bound style changed).
    void refresh();
    void setLabel(std::string label);

    // Called with true when a drag of the slider starts and false when it ends.
    std::function<void(bool)> onEditingChanged;

    QSlider* slider() const { return slider_; }
    QLabel* labelText() const { return label_; }
    QLabel* readoutText() const { return readout_; }
    const std::string& labelKey() const { return labelKey_; }
    // The value the slider's position stands for.
    double sliderValue() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    std::string labelKey_;
    Range range_;
    double step_;
    std::function<double()> get_;
    std::function<void(double)> set_;
    std::function<QString(double)> format_;
    QLabel* label_ = nullptr;
    QLabel* readout_ = nullptr;
    QSlider* slider_ = nullptr;
    bool quiet_ = false;
};

}  // namespace tavlen
