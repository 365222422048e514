#include "Tavlen/app/interface/SharedPaletteStyle.h"

#include <QStyleOption>

#include <vector>

namespace tavlen {

namespace {

// Draws with the shared palette in the caller's option and gives the option its own back
// afterwards: the option is the caller's, made for this one call.
class SharedPaletteInOption {
public:
    explicit SharedPaletteInOption(const QStyleOption* option) : option_(const_cast<QStyleOption*>(option)) {
        if (!option_) return;
        own_ = option_->palette;
        option_->palette = SharedPaletteStyle::shared(own_);
    }
    ~SharedPaletteInOption() {
        if (option_) option_->palette = own_;
    }
    SharedPaletteInOption(const SharedPaletteInOption&) = delete;
    SharedPaletteInOption& operator=(const SharedPaletteInOption&) = delete;

private:
    QStyleOption* option_;
    QPalette own_;
};

}  // namespace

SharedPaletteStyle::SharedPaletteStyle(QStyle* base) : QProxyStyle(base) {}

const QPalette& SharedPaletteStyle::shared(const QPalette& palette) {
    static std::vector<QPalette> kept;
    // Equal when every colour of every group is: the serial numbers are not compared.
    for (const QPalette& one : kept)
        if (one == palette) return one;
    if (kept.size() >= kKept) kept.clear();
    kept.push_back(palette);
    return kept.back();
}

void SharedPaletteStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                       const QWidget* widget) const {
    const SharedPaletteInOption shared(option);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SharedPaletteStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
    const SharedPaletteInOption shared(option);
    QProxyStyle::drawControl(element, option, painter, widget);
}

void SharedPaletteStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                            QPainter* painter, const QWidget* widget) const {
    const SharedPaletteInOption shared(option);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

}  // namespace tavlen
