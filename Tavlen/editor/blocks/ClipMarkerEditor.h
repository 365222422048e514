#pragma once
// The editor of one marker, a popup under the pin's hit square with its arrow pointing up at
// it (over the square, pointing down, when the screen has no room below): six colour swatches, the note and "Delete Marker". A swatch recolours at once; the note
// is committed on Return and again when the popup closes (an unchanged note is no step). A
// click elsewhere or Escape closes it. It takes the palette and font of the timeline's window,
// so it follows the colour theme and the interface language.

#include "model/timeline/ClipMarker.h"
#include "model/timeline/MarkerRef.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPlainTextEdit>

#include <array>

class QPainterPath;
class QPushButton;

namespace tavlen {

class TimelineViewHost;

// A round swatch of one marker colour; the marker's current colour has a stronger border.
class MarkerColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    MarkerColorSwatch(MarkerColor color, QWidget* parent);
    MarkerColor color() const { return color_; }
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MarkerColor color_;
    bool current_ = false;
};

// The note field: Return submits, Shift+Return breaks the line; it grows from one to four lines.
class MarkerNoteField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MarkerNoteField(QWidget* parent);

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitHeight();
};

class ClipMarkerEditor : public QFrame {
    Q_OBJECT
public:
    static constexpr int kArrowHeight = 8;
    static constexpr int kArrowWidth = 16;

    // Shown at once under `anchor` (the pin's hit square on the screen). The host outlives it:
    // the popup is a child window of the host's widget.
    ClipMarkerEditor(TimelineViewHost& host, MarkerRef ref, const ClipMarker& marker, QRect anchor);

    // Where a popup of `size` goes for the hit square `anchor` (global) on `screen`: its
    // top-left, the arrow's x within it, and whether it hangs over the square.
    struct Placement {
        QPoint at;
        int arrowX = 0;
        bool above = false;
        friend bool operator==(const Placement&, const Placement&) = default;
    };
    static Placement placement(const QRect& anchor, const QSize& size, const QRect& screen);
    bool isAbove() const { return above_; }

    const MarkerRef& ref() const { return ref_; }
    MarkerColorSwatch* swatch(MarkerColor color) const;
    MarkerNoteField* noteField() const { return note_; }
    QPushButton* deleteButton() const { return delete_; }
    // The note as typed.
    std::string draft() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void hideEvent(QHideEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The "trash" symbol in the button's red ink, again whenever the palette changes.
    void tintDeleteSymbol();
    void commitDraft();
    void chooseColor(MarkerColor color);
    void deleteMarker();
    void refreshSwatches();
    void place();
    void position();
    QPainterPath outline() const;

    TimelineViewHost& host_;
    MarkerRef ref_;
    QRect anchor_;
    int arrowX_ = 0;
    bool above_ = false;
    std::array<MarkerColorSwatch*, 6> swatches_{};
    MarkerNoteField* note_ = nullptr;
    QPushButton* delete_ = nullptr;
    bool closing_ = false;
};

}  // namespace tavlen
