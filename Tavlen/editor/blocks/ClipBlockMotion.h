#pragma once
// Where the clip blocks are drawn while their clips settle. When an edit changes a clip's start
// (a ripple, an undo, a nudge, the neighbours of a drop), its block glides there from where it
// was drawn with a short ease-out; the clip being trimmed or carried by a running drag takes
// its new start at once. Only the drawing glides: hit tests, trims and drops read the clip's
// own start, so a click during the glide lands where the clip now is.

#include "platform/system/Uuid.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <unordered_map>

namespace tavlen {

struct TimelineState;

class ClipBlockMotion : public QObject {
    Q_OBJECT
public:
    static constexpr double kSeconds = 0.12;
    static constexpr int kFrameMilliseconds = 16;

    // Seconds on a steady clock; the default reads the machine's steady clock.
    using Clock = std::function<double()>;
    explicit ClipBlockMotion(QObject* parent = nullptr);
    void setClock(Clock now);

    // Takes the starts of every clip of `state`. A clip already known whose start changed
    // glides to it, unless `atOnce` says it is being trimmed or dragged; new clips and a null
    // `atOnce` (the first look at a document) take their starts as they are.
    void follow(const TimelineState& state, const std::function<bool(const platform::Uuid&)>& atOnce);
    // Forgets every clip (another document is shown).
    void clear();

    // The start, in timeline seconds, at which the block of clip `id` is drawn now, for the
    // clip's own start `start`.
    double shownStart(const platform::Uuid& id, double start) const;
    // The largest distance, in seconds, between a drawn start and its clip's own start.
    double largestLag() const;
    bool isRunning() const;
    // Whether the repaint ticker runs: only while a glide does.
    bool isTicking() const { return ticker_.isActive(); }
    // One frame of the ticker: announces `moved`, and stops the ticker once every glide ended
    // (so the last frame shows the blocks in place).
    void tick();

    // The ease-out curve (the cubic Bézier through (0, 0), (0, 0), (0.58, 1), (1, 1)): the
    // share of the way covered after `progress` (0 … 1) of the time.
    static double eased(double progress);

signals:
    void moved();

private:
    struct Glide {
        double from = 0;
        double to = 0;
        double began = 0;
    };
    static double steadySeconds();
    double now() const { return now_(); }
    double shownAt(const Glide& g, double t) const;

    Clock now_;
    std::unordered_map<platform::Uuid, double> starts_;
    std::unordered_map<platform::Uuid, Glide> glides_;
    QTimer ticker_;
};

}  // namespace tavlen
