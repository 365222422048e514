#pragma once
// Whether a widget's ink keeps its tone's colour and reads on the ground it is drawn on.
#include "Tavlen/editor/workspace/AppTheme.h"

#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace tavlen::testing {

inline ::testing::AssertionResult readsInTone(const QWidget& widget, const QColor& tone,
                                              QPalette::ColorRole ink = QPalette::WindowText) {
    const QPalette palette = widget.palette();
    const QPalette::ColorRole groundRole = ink == QPalette::ButtonText ? QPalette::Button
                                           : ink == QPalette::Text     ? QPalette::Base
                                                                       : QPalette::Window;
    const QColor window = AppThemes::composite(palette.color(QPalette::Window), QColor(Qt::white));
    const QColor ground = AppThemes::composite(palette.color(groundRole), window);
    const QColor drawn = AppThemes::composite(palette.color(ink), ground);
    const double ratio = AppThemes::contrastRatio(drawn, ground);
    int hueApart = std::abs(drawn.hsvHue() - tone.hsvHue());
    hueApart = std::min(hueApart, 360 - hueApart);
    if (ratio < AppThemes::kTextContrast)
        return ::testing::AssertionFailure() << drawn.name().toStdString() << " on " << ground.name().toStdString()
                                             << " reads at " << ratio << ":1";
    // Only a coloured tone has a hue to keep; a faint grey has none.
    if (tone.hsvSaturation() >= 96 && hueApart > 12)
        return ::testing::AssertionFailure() << drawn.name().toStdString() << " is not of the tone "
                                             << tone.name().toStdString();
    return ::testing::AssertionSuccess();
}

}  // namespace tavlen::testing
