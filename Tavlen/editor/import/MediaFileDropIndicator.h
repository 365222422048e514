#pragma once
// Draws a file drop preview over the timeline's content: the outlined pointer row and a line
// at the pointer's time while the dragged files are probed, then one landing box per file.
// The timeline view hosts it over its content, sized to the content; it takes no pointer
// events. The guide lines of the plan are the view's to draw.

#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/import/MediaFileDropPlan.h"

#include <QWidget>

namespace tavlen {

class MediaFileDropIndicator : public QWidget {
    Q_OBJECT
public:
    explicit MediaFileDropIndicator(QWidget* parent = nullptr);

    const MediaFileDropPlan& plan() const { return plan_; }
    void setPlan(MediaFileDropPlan plan);
    void setPixelsPerSecond(double pps);
    // The width of the timeline content: the probing outline spans all of it.
    void setFullWidth(double width);
    void setTheme(AppTheme theme);

    // The same drawing into any painter on the timeline's content (the painted timeline).
    static void paintPlan(QPainter& painter, const MediaFileDropPlan& plan, double pps, double fullWidth,
                          AppTheme theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MediaFileDropPlan plan_;
    double pps_ = 0;
    double fullWidth_ = 0;
    AppTheme theme_ = AppTheme::forest;
};

}  // namespace tavlen
