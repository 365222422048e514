#pragma once
// What the tooltip panel shows: the help line and, when given, the shortcut badge, on a rounded
// backing in the colours of the palette it is given (the anchor window's, so it follows the
// colour theme). A label wider than 320 points wraps and the content grows in height.
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tavlen {

class TooltipContent : public QWidget {
public:
    static constexpr int maxWidth = 320;

    TooltipContent(const QString& label, const std::optional<QString>& shortcut, const QPalette& palette,
                   QWidget* parent = nullptr);
    QSize sizeHint() const override { return fitting_; }
    QLabel* labelView() const { return label_; }
    QLabel* badgeView() const { return badge_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* label_;
    QLabel* badge_ = nullptr;
    QSize fitting_;
};

}  // namespace tavlen
