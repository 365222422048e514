#pragma once
// The building blocks of the upscale panel that look alike: a whole-width choice button with a radio mark
// (the range options and the model rows), the mark itself, and one model row with its detail,
// size, time and price columns.
#include <QAbstractButton>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QGraphicsOpacityEffect;

namespace tavlen {

// A radio mark drawn by the style: filled when on.
class UpscaleRadioMark final : public QWidget {
public:
    explicit UpscaleRadioMark(QWidget* parent);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool on_ = false;
};

// A small indeterminate progress indicator: an arc that turns while it is shown.
class UpscaleSpinner final : public QWidget {
public:
    explicit UpscaleSpinner(int side, QWidget* parent);
    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void timerEvent(QTimerEvent*) override;

private:
    int side_;
    int angle_ = 0;
    int timer_ = 0;
};

// A whole-width button whose content is laid out by its children; they take no clicks.
class UpscaleChoiceButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit UpscaleChoiceButton(QWidget* parent);
    UpscaleRadioMark* mark() const { return mark_; }
    QSize sizeHint() const override;

protected:
    // The row both choices share: the mark, then the title above its detail (a caption),
    // stretching; what follows them is the caller's.
    QHBoxLayout* markTitleAndDetail(const QString& title, QLabel*& titleLabel, QLabel*& detailLabel);
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void childEvent(QChildEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    UpscaleRadioMark* mark_;
    bool hovered_ = false;
    // The ring shows only for focus that came from the keyboard.
    bool keyboardFocus_ = false;
};

// One "What to upscale" option: the mark, the title above its detail, the length at the end.
class UpscaleRangeOption final : public UpscaleChoiceButton {
    Q_OBJECT
public:
    UpscaleRangeOption(const QString& title, QWidget* parent);
    void show(bool current, const QString& detail, const QString& length);
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }
    QLabel* lengthLabel() const { return length_; }

private:
    QLabel* title_;
    QLabel* detail_;
    QLabel* length_;
};

// One model row: the mark, the tier's title above the detail, the output size, the time column
// (84 wide) and the price column (96 wide): a price, "—", or a small busy bar while asking.
class UpscaleModelRow final : public UpscaleChoiceButton {
    Q_OBJECT
public:
    enum class Detail { secondary, failed };
    enum class Price { busy, dash, credits };
    UpscaleModelRow(const QString& title, QWidget* parent);

    // A refused row is drawn at half opacity and takes no clicks.
    void show(bool marked, bool refused, const QString& detail, Detail detailKind, const QString& size,
              const QString& time, Price price, const QString& priceText);

    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }
    QLabel* sizeLabel() const { return size_; }
    QLabel* timeLabel() const { return time_; }
    QLabel* priceLabel() const { return price_; }
    QWidget* busy() const { return busy_; }
    bool isRefused() const { return refused_; }

private:
    QLabel* title_;
    QLabel* detail_;
    QLabel* size_;
    QLabel* time_;
    QLabel* price_;
    UpscaleSpinner* busy_;
    QGraphicsOpacityEffect* fade_;
    bool refused_ = false;
};

// Text from outside (the service's titles and messages, file names) as shown: verbatim.
QString upscaleShownText(const std::string& text);

// Caption-sized plain text, the secondary colour when asked.
QLabel* upscaleCaption(const QString& text, QWidget* parent, bool secondary = true);
// A colour for a caption: the palette's secondary text, red, or orange.
enum class UpscaleInk { secondary, red, orange, primary };
void setUpscaleInk(QLabel* label, UpscaleInk ink);

}  // namespace tavlen
