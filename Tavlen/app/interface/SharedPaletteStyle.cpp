#include "Tavlen/app/interface/SharedPaletteStyle.h"

#include "Tavlen/editor/workspace/AppTheme.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStyleOption>
#include <QTextEdit>

#include <algorithm>
#include <initializer_list>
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
        // The kept palette is equal in colours only: the group the control is drawn in (a
        // disabled one's fainter ink, an inactive window's) is the caller's.
        option_->palette.setCurrentColorGroup(own_.currentColorGroup());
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

// A control's edge, at `on` contrast on the window and on the base while the control is on. The
// edge of a control that is off is the same line moved towards the window, plainly fainter, yet
// still showing at line contrast.
QColor controlEdgeOf(const QStyleOption& option, double on) {
    const bool enabled = option.state & QStyle::State_Enabled;
    const QColor edge = AppThemes::controlEdge(option.palette, enabled ? QPalette::Current : QPalette::Active, on);
    if (enabled) return edge;
    const QColor window = AppThemes::windowGround(option.palette);
    const double least = std::max(AppThemes::kLineContrast + 0.3, AppThemes::contrastRatio(edge, window) / 1.45);
    return AppThemes::disabledInk(edge, window, least);
}

// The pictures the Fusion style makes its toolbar extension arrows of, each file at its own size.
QIcon extensionArrow(const char* stem, std::initializer_list<int> sizes) {
    QIcon icon;
    for (int size : sizes) {
        QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                                .arg(QLatin1String(stem))
                                .arg(size),
                            "png");
        // Even with the format named, a reader that may detect formats asks every image
        // plug-in first whether it reads the file.
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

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
    if (!option || !painter || !isFusion()) return;
    if (element == PE_IndicatorCheckBox) drawCheckBoxEdge(*option, *painter);
    if (element == PE_IndicatorRadioButton) drawRadioButtonEdge(*option, *painter);
    if (element == PE_FrameLineEdit) drawFieldEdge(*option, *painter);
    // A text box of several lines is framed as a panel, in Fusion's faint outline: edged as a
    // one-line field is, so that a person sees where to type.
    if (element == PE_Frame && (qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)))
        drawFieldEdge(*option, *painter);
}

bool SharedPaletteStyle::isFusion() const {
    return baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

void SharedPaletteStyle::drawCheckBoxEdge(const QStyleOption& option, QPainter& painter) {
    // Fusion edges the box in the window's colour a little darkened: on a dark desktop that is
    // the colour of the box itself, and an unchecked box vanishes. The same line, in the shade
    // that reads on the window and on the box.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(0.5, 0.5);
    painter.setPen(QPen(controlEdgeOf(option, AppThemes::kTextContrast), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

void SharedPaletteStyle::drawRadioButtonEdge(const QStyleOption& option, QPainter& painter) {
    // The same for a radio button's disc, on Fusion's own circle: unselected, it is the base's
    // colour on the window with a darker window's edge, which on a dark desktop is no edge.
    const QRect r = option.rect;
    const QPointF centre = QPointF(r.center()) + QPointF(1, 1);
    const double radius = (r.width() + (r.width() + 1) % 2) / 2.0 - 1;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(controlEdgeOf(option, AppThemes::kSmallTextContrast), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

void SharedPaletteStyle::drawFieldEdge(const QStyleOption& option, QPainter& painter) {
    // A text or number field shows only its edge: Fusion's (the window a little darkened) is
    // near the window's own colour. The same rounded line in the shade a check box's edge has,
    // on the window and on the field's base; a focused field keeps its accent ring, readable.
    const bool focused = option.state & QStyle::State_HasFocus;
    const QColor edge =
        focused ? AppThemes::readableInk(option.palette.color(QPalette::Highlight), AppThemes::windowGround(option.palette),
                                         AppThemes::kLineContrast)
                : controlEdgeOf(option, AppThemes::kTextContrast);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(0.5, 0.5);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(option.rect.adjusted(0, 0, -1, -1)), 2, 2);
    painter.restore();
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
    // A spin box is a number field with arrows: Fusion frames it as it frames a field.
    if (control == CC_SpinBox && option && painter && isFusion()) {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (spin && spin->frame) drawFieldEdge(*option, *painter);
    }
}

QIcon SharedPaletteStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    // Every toolbar and menu bar makes its extension arrow when it is made, visible or not.
    // Fusion reads it through a reader that loads each installed image plug-in (a dozen
    // libraries and theirs) to ask it about the file; the same files read as the PNG pictures
    // they are give the same icon without them.
    const bool fusion = isFusion();
    QIcon arrow;
    if (fusion && icon == SP_ToolBarHorizontalExtensionButton) {
        const bool rtl = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        arrow = extensionArrow(rtl ? "toolbar-ext-h-rtl" : "toolbar-ext-h", {8, 16, 32});
    } else if (fusion && icon == SP_ToolBarVerticalExtensionButton) {
        arrow = extensionArrow("toolbar-ext-v", {5, 10, 20});
    }
    // A Qt that keeps those pictures elsewhere still gets its own arrow.
    return arrow.isNull() ? QProxyStyle::standardIcon(icon, option, widget) : arrow;
}

}  // namespace tavlen
