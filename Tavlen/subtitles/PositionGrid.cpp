#include "Tavlen/subtitles/PositionGrid.h"

#include "model/project/Localized.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tavlen {

namespace {

// One cell: a rounded face, accent-filled when chosen, faintly filled otherwise.
class PositionCell : public QAbstractButton {
public:
    explicit PositionCell(QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setFixedHeight(22);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {56, 22}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF face = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath path;
        path.addRoundedRect(face, 4, 4);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.08f);
        p.fillPath(path, isChecked() ? palette().color(QPalette::Highlight) : fill);
        QColor edge = palette().color(QPalette::Mid);
        p.setPen(QPen(edge, 0.5));
        p.drawPath(path);
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            p.drawRoundedRect(face.adjusted(1, 1, -1, -1), 3, 3);
        }
    }
};

}  // namespace

PositionGrid::Rows PositionGrid::standardRows() {
    using P = SubtitlePosition;
    return {{P::topLeft, P::topCenter, P::topRight},
            {P::middleLeft, P::middleCenter, P::middleRight},
            {P::bottomLeft, P::bottomCenter, P::bottomRight}};
}

std::string PositionGrid::title(SubtitlePosition position) {
    switch (position) {
        case SubtitlePosition::topLeft: return "Top left";
        case SubtitlePosition::topCenter: return "Top centre";
        case SubtitlePosition::topRight: return "Top right";
        case SubtitlePosition::middleLeft: return "Middle left";
        case SubtitlePosition::middleCenter: return "Centre";
        case SubtitlePosition::middleRight: return "Middle right";
        case SubtitlePosition::bottomLeft: return "Bottom left";
        case SubtitlePosition::bottomCenter: return "Bottom centre";
        case SubtitlePosition::bottomRight: return "Bottom right";
    }
    return "Centre";
}

PositionGrid::PositionGrid(std::function<SubtitlePosition()> get, std::function<void(SubtitlePosition)> set, Rows rows,
                           QWidget* parent)
    : QWidget(parent), get_(std::move(get)), set_(std::move(set)) {
    setObjectName("PositionGrid");
    setMaximumWidth(180);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(4);
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        for (SubtitlePosition position : row) {
            auto* cell = new PositionCell(this);
            cell->setObjectName(QString::fromStdString(title(position)));
            cell->setAccessibleName(QString::fromStdString(localized(title(position))));
            instantHelp(cell, title(position));
            connect(cell, &QAbstractButton::clicked, this, [this, position] {
                if (set_) set_(position);
                refresh();
            });
            line->addWidget(cell, 1);
            cells_.emplace_back(position, cell);
        }
        column->addLayout(line);
    }
    refresh();
}

QAbstractButton* PositionGrid::cell(SubtitlePosition position) const {
    for (const auto& [p, button] : cells_)
        if (p == position) return button;
    return nullptr;
}

void PositionGrid::refresh() {
    PerfCounters::countBody("PositionGrid");
    const SubtitlePosition chosen = get_ ? get_() : SubtitlePosition::bottomCenter;
    for (const auto& [p, button] : cells_) button->setChecked(p == chosen);
}

}  // namespace tavlen
