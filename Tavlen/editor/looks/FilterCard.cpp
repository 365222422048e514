#include "Tavlen/editor/looks/FilterCard.h"

#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/looks/FilterDragSource.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

constexpr int kAddSize = 18;
constexpr int kAddPadding = 4;

int presetIndex(FilterPreset preset) {
    const auto* at = std::find(std::begin(kAllFilterPresets), std::end(kAllFilterPresets), preset);
    return static_cast<int>(at - std::begin(kAllFilterPresets));
}

// The round add button: a white plus on an accent circle, no frame of its own.
class FilterAddButton final : public QToolButton {
public:
    explicit FilterAddButton(QWidget* parent) : QToolButton(parent) {
        setFixedSize(kAddSize, kAddSize);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
        setObjectName(QStringLiteral("filterAddButton"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor accent = AppThemes::accentColor(AppThemeStore::shared().theme());
        if (isDown()) accent = accent.darker(120);
        p.setBrush(accent);
        p.drawEllipse(QRectF(rect()));
        // A bold plus, about the size of a 9-point glyph.
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        constexpr double arm = 3.5;
        p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
    }
};

// `image` scaled to fill `box`, the overflow cut evenly from both sides.
void paintFilled(QPainter& p, const QImage& image, const QRectF& box) {
    const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                        size.height());
    p.drawImage(target, image);
}

}  // namespace

FilterCard::FilterCard(FilterPreset preset, QWidget* parent)
    : LibraryCard(parent), preset_(preset), add_(new FilterAddButton(this)) {
    const std::string_view raw = rawValue(preset);
    setObjectName(QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
    setAccessibleName(QString::fromStdString(localized(title(preset))));
    InspectorWidgets::help(add_, "Add this filter at the playhead");
    add_->hide();
    connect(add_, &QToolButton::clicked, this, [this] {
        if (onAdd_) onAdd_();
    });
}

std::pair<QColor, QColor> FilterCard::placeholderColors(FilterPreset preset) {
    const double hue = presetIndex(preset) / 10.0;
    return {QColor::fromHsvF(static_cast<float>(hue), 0.35f, 0.55f), QColor::fromHsvF(static_cast<float>(hue), 0.25f, 0.25f)};
}

void FilterCard::setPictures(const QImage& source, const QImage& graded) {
    // Images share their pixels, so an unchanged picture compares by its key at no cost.
    if (source.cacheKey() == source_.cacheKey() && graded.cacheKey() == graded_.cacheKey()) return;
    source_ = source;
    graded_ = graded;
    update();
}

void FilterCard::hoveringChanged() { add_->setVisible(isHovering()); }

void FilterCard::placeAddButton() {
    const QRectF picture = pictureRect();
    add_->move(static_cast<int>(picture.right()) - kAddSize - kAddPadding,
               static_cast<int>(picture.bottom()) - kAddSize - kAddPadding);
}

void FilterCard::resizeEvent(QResizeEvent* event) {
    LibraryCard::resizeEvent(event);
    placeAddButton();
}

void FilterCard::paintEvent(QPaintEvent*) {
    PerfCounters::countBody("FilterCard");
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF picture = pictureRect();
    QPainterPath rounded;
    rounded.addRoundedRect(picture, kRadius, kRadius);
    p.save();
    p.setClipPath(rounded);
    p.fillRect(picture, Qt::black);
    const QImage& shown = !graded_.isNull() ? graded_ : source_;
    if (!shown.isNull()) {
        paintFilled(p, shown, picture);
    } else {
        const auto [from, to] = placeholderColors(preset_);
        QLinearGradient gradient(picture.topLeft(), picture.bottomRight());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        p.fillRect(picture, gradient);
    }
    if (showsBeforeAfter()) {
        // Before on the left, after on the right, split by a thin white line.
        const QRectF left(picture.left(), picture.top(), picture.width() / 2, picture.height());
        p.save();
        p.setClipRect(left, Qt::IntersectClip);
        paintFilled(p, source_, picture);
        p.restore();
        QColor line = Qt::white;
        line.setAlphaF(0.85f);
        p.setPen(QPen(line, 1));
        // On a pixel's centre, so the line is one sharp pixel wide rather than two faint ones.
        const double middle = std::floor(picture.center().x()) + 0.5;
        p.drawLine(QPointF(middle, picture.top()), QPointF(middle, picture.bottom()));
    }
    p.restore();
    paintFrame(p, picture, QString::fromStdString(localized(title(preset_))));
}

void FilterCard::mouseMoveEvent(QMouseEvent* event) {
    if (isDown() && movedIntoDrag(event)) {
        // A drag, not a click: the card lets go of the press and hands the look to the drag.
        setDown(false);
        FilterDragSource::drag(this, preset_);
        return;
    }
    LibraryCard::mouseMoveEvent(event);
}

}  // namespace tavlen
