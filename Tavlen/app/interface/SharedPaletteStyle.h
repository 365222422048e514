#pragma once
// The application's style: the platform's own, drawing every control with one shared palette
// object for each set of colours. The style files the pictures of its controls in Qt's pixmap
// cache under names that hold the palette's serial number; every widget given a palette of its
// own has a new one, and Qt keeps every such name for good (even after the cache is cleared):
// a few kilobytes for each window ever shown. With one palette object per set of colours the
// names repeat, and a name given again replaces the one before. It also hands out the
// toolbars' extension arrows without the image plug-in scan Qt's own loading of them starts,
// and edges every check box, radio button and text field (of one line or several) in a line that
// shows on the desktop's colours, on or off.
#include <QProxyStyle>

namespace tavlen {

class SharedPaletteStyle : public QProxyStyle {
public:
    // Wraps `base` (the platform's default style when null) and takes it over.
    explicit SharedPaletteStyle(QStyle* base = nullptr);

    // The one palette object kept for the colours of `palette` (main thread only). Kept for up
    // to kKept sets of colours; a set beyond them starts the list afresh.
    static const QPalette& shared(const QPalette& palette);
    static constexpr std::size_t kKept = 64;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    bool isFusion() const;
    static void drawCheckBoxEdge(const QStyleOption& option, QPainter& painter);
    static void drawRadioButtonEdge(const QStyleOption& option, QPainter& painter);
    static void drawFieldEdge(const QStyleOption& option, QPainter& painter);
};

}  // namespace tavlen
