// The driver's steps that look into a project and change it through the editor's own
// operations: the state record, the zoom under a point, the timeline clipboard and adding items.
#include "Tavlen/dev/smoke/SmokeDriver.h"

#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineClipboard.h"
#include "Tavlen/editor/timelineview/TimelineClipboardCommands.h"
#include "Tavlen/editor/timelineview/TimelinePointerHit.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/timelineview/TimelineZoomController.h"
#include "Tavlen/editor/toolbar/ClockPlayback.h"
#include "Tavlen/editor/toolbar/ProjectTimelineZoom.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "model/edits/TransitionEdits.h"
#include "model/rules/TimelineRowSpec.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

using Json = nlohmann::json;

// Keeps the first 8 characters of the UUID text, which is the form every id in the state record
// takes. Two ids that agree in those characters read the same, so the result is for reports, not
// for finding an item again.
std::string shortText(const platform::Uuid& id) { return id.toString().substr(0, 8); }

// The set is ordered by the full ids, so the short texts are sorted again to give a list ordered
// by what the reader sees. Ids with equal short texts each keep their entry, and the length still
// equals the selection's size.
std::vector<std::string> sortedShortIDs(const std::set<platform::Uuid>& ids) {
    std::vector<std::string> out;
    for (const auto& id : ids) out.push_back(shortText(id));
    std::sort(out.begin(), out.end());
    return out;
}

// Overlay and audio lanes carry their index, so an overlay slot with index 2 gives "overlay2". The
// main track has no number.
std::string trackName(const TrackSlot& slot) {
    switch (slot.kind) {
    case TrackSlot::Kind::main: return "main";
    case TrackSlot::Kind::overlay: return "overlay" + std::to_string(slot.index);
    case TrackSlot::Kind::audio: return "audio" + std::to_string(slot.index);
    }
    // Reached only if kind holds a value outside the three cases. There is no default label, so a
    // compiler can warn when a new kind is added without a name here.
    return "main";
}

// A missing document gives an empty array rather than null, so both cue lists in the record can be
// read the same way whether or not subtitles exist.
Json cueRecords(const std::optional<SubtitleDocumentModel>& document) {
    Json out = Json::array();
    if (!document) return out;
    for (const SubtitleCue& c : document->cues)
        out.push_back({{"id", shortText(c.id)}, {"start", SmokeText::thousandth(c.start)}, {"end", SmokeText::thousandth(c.end)}});
    return out;
}

// The point in the window's client area for a step point measured from the frame's corner.
QPointF clientPoint(QWidget* window, SmokePoint at) {
    // Goes through screen coordinates because the frame and the client area start at different
    // places. With the frame at (100, 50) and the client area at (100, 78), the step point (10,
    // 40) is (110, 90) on screen and (10, 12) in the client area. A point on the title bar comes
    // out with a negative y.
    return window->mapFromGlobal(QPointF(window->frameGeometry().topLeft()) + QPointF(at.x, at.y));
}

std::vector<TimelineRowLayout> rowLayouts(const VideoEditProject& project) {
    return TimelineRowLayout::resolve(project.timelineRows());
}

}  // namespace

// Reads the project without changing it. Times and other measured values pass through
// SmokeText::thousandth and ids through shortText, while counts, rows and layers are written as
// they are.
Json SmokeDriver::stateRecord(VideoEditProject& project) {
    const TimelineState& state = project.state();
    const EditSelection& selection = project.selection();
    Json clips = Json::array();
    for (const EditClip& clip : state.allClips()) {
        const auto where = state.location(clip.id);
        Json volume = Json::array();
        for (const Keyframe& k : clip.volumeCurve.keys)
            volume.push_back(Json::array({SmokeText::thousandth(k.time), SmokeText::thousandth(k.value)}));
        // The duration is the time taken on the timeline, not in the source: 10 s of source at
        // speed 2 is recorded as 5. The floor of 0.05 keeps a speed of zero from dividing by zero,
        // so the same clip would then read 200. A clip whose location isn't found is listed under
        // "main".
        clips.push_back({{"id", shortText(clip.id)},
                         {"track", where ? trackName(where->track) : std::string("main")},
                         {"start", SmokeText::thousandth(clip.timelineStart)},
                         {"duration", SmokeText::thousandth(clip.sourceDuration / std::max(clip.speed, 0.05))},
                         {"markers", clip.markers->size()},
                         {"transition", clip.transitionAfter == ClipTransition::none ? std::string() : std::string(rawValue(clip.transitionAfter))},
                         {"volumePoints", volume}});
    }
    Json texts = Json::array();
    for (const TextOverlay& t : state.textOverlays) {
        // A text overlay that carries a number is recorded as its prefix, widest text and suffix
        // joined, and its plain text field is then ignored.
        const std::string text = t.number ? t.number->prefix + t.number->widestText() + t.number->suffix : t.text;
        texts.push_back({{"id", shortText(t.id)}, {"text", text}, {"start", SmokeText::thousandth(t.timelineStart)},
                         {"duration", SmokeText::thousandth(t.duration)}, {"centerX", SmokeText::thousandth(t.centerX)},
                         {"centerY", SmokeText::thousandth(t.centerY)}, {"rotation", SmokeText::thousandth(t.rotationDegrees)},
                         {"fontSize", SmokeText::thousandth(t.style.fontSize)}, {"row", t.row}, {"markers", t.markers.size()}});
    }
    Json filters = Json::array();
    for (const FilterClip& f : state.filters)
        filters.push_back({{"id", shortText(f.id)}, {"start", SmokeText::thousandth(f.timelineStart)},
                           {"duration", SmokeText::thousandth(f.duration)}, {"layer", f.layer}, {"markers", f.markers.size()}});
    std::optional<SubtitleDocumentModel> subtitle;
    if (state.subtitle) subtitle = *state.subtitle;
    // The translation comes from the subtitle's companion. Without one this stays empty, and its
    // cue list becomes an empty array.
    std::optional<SubtitleDocumentModel> translation;
    if (state.subtitleCompanion) translation = state.subtitleCompanion->translation;
    // The braces make a JSON object because each inner pair starts with a string. An unselected
    // marker or transition is written as an empty string and a missing subtitle as 0 cues, so the
    // keys are present in every record.
    return Json{
        {"project", OpenProjects::shared().shortID(project)},
        {"playing", project.clock().isPlaying()},
        {"canUndo", project.canUndo()},
        {"playhead", SmokeText::thousandth(project.clock().time())},
        {"selection",
         {{"clips", sortedShortIDs(selection.clipIDs)},
          {"shapes", sortedShortIDs(selection.shapeIDs)},
          {"texts", sortedShortIDs(selection.textIDs)},
          {"cues", sortedShortIDs(selection.subtitleCueIDs)},
          {"filters", sortedShortIDs(selection.filterIDs)},
          {"marker", selection.markerRef ? shortText(selection.markerRef->markerID) : std::string()},
          {"transition", selection.transitionSeamID ? shortText(*selection.transitionSeamID) : std::string()},
          {"ruler", selection.rulerSelected}}},
        {"rulerMarkers", state.rulerMarkers.size()},
        {"clips", clips},
        {"texts", texts},
        {"filters", filters},
        {"cues", subtitle ? subtitle->cues.size() : 0},
        {"cueTimes", cueRecords(subtitle)},
        {"translationCueTimes", cueRecords(translation)}};
}

// Takes a point in the window's client coordinates and describes what the timeline has there:
// time, row, position within the row, row height, scale and scroll offset. zoom calls it before
// and after its steps with the same point, so the two texts show whether the content under the
// pointer stayed put.
std::string SmokeDriver::rowReport(QWidget* window, VideoEditProject& project, double wx, double wy) {
    TimelineScrollGeometry* geometry = TimelineScrollGeometry::registered(&project);
    // Empty both when no geometry is registered for the project and when the point is off the
    // timeline. The return below therefore also guarantees that geometry is not null where the
    // scroll offset is read.
    const auto converted = geometry ? geometry->documentPoint(window, QPointF(wx, wy)) : std::nullopt;
    if (!converted) return "（不在时间线上）";
    const double dx = converted->document.x(), dy = converted->document.y();
    const double pps = project.pixelsPerSecond();
    const TimelineRowLayout* row = nullptr;
    // row points into this vector, so the vector has to live until the text is finished.
    const auto rows = rowLayouts(project);
    for (const TimelineRowLayout& r : rows)
        if (r.minY <= dy && dy < r.maxY) {
            row = &r;
            break;
        }
    using SmokeText::number, SmokeText::thousandth;
    // Pixels divided by pixels per second: a document x of 250 at 100 pixels per second gives
    // t=2.5.
    std::string text = "t=" + number(thousandth(dx / pps));
    text += " 行=" + (row ? row->spec.id.substr(0, 14) : std::string("-"));
    const double height = row ? row->maxY - row->minY : -1.0;
    // The share of the row's height above the point: in a row from 40 to 90, y 65 gives 0.5. A
    // height of 1 or less is replaced by 1 to avoid dividing by zero, and -1 means that no row was
    // hit.
    text += " 行内=" + number(row ? thousandth((dy - row->minY) / (height > 1 ? height : 1)) : -1.0);
    text += " 行高=" + number(row ? thousandth(height) : -1.0);
    text += " pps=" + number(thousandth(pps));
    text += " 滚动=(" + number(thousandth(geometry->offset().x())) + ", " + number(thousandth(geometry->offset().y())) + ")";
    return text;
}

std::string SmokeDriver::zoom(const SmokeStep& step, VideoEditProject& project, QWidget* window) {
    const QPointF p = clientPoint(window, SmokeStep::point(step.at, "zoom.at"));
    TimelineScrollGeometry* geometry = TimelineScrollGeometry::registered(&project);
    if (!geometry || !geometry->scrollArea()) throw SmokeScriptError("zoom：时间线不在屏幕上");
    const double factor = step.factor.value_or(2.0);
    // Without a count the zoom takes 10 steps. Zero and negative counts become 1, which the root
    // below needs as a divisor.
    const std::int64_t n = step.steps ? std::max<std::int64_t>(*step.steps, 1) : 10;
    // Steps multiply, so each takes the n-th root of the whole factor: factor 8 in 3 steps gives 2
    // per step, and 2 × 2 × 2 is 8 again.
    const double f = std::pow(factor, 1.0 / static_cast<double>(n));
    const bool vertical = step.vertical.value_or(false);
    const std::string before = rowReport(window, project, p.x(), p.y());
    TimelineZoomController controller(ProjectTimelineZoom::target(project), geometry);
    const auto onTimeline = geometry->documentPoint(window, p);
    // Pairs the time under the pointer with its visible x, once before the loop, so that every
    // step is anchored to the same moment. Document x 300 at 100 pixels per second gives 3 s. It
    // stays empty for a vertical zoom or a point off the timeline, and a horizontal zoom then uses
    // playheadOrCenter.
    std::optional<TimelineZoom::HorizontalAnchor> fixedAnchor;
    if (onTimeline && !vertical)
        fixedAnchor = TimelineZoom::HorizontalAnchor::fixed(std::max(onTimeline->document.x(), 0.0) /
                                                                std::max(project.pixelsPerSecond(), 1.0),
                                                            onTimeline->visible.x());
    const auto verticalAnchor =
        vertical ? controller.verticalAnchor(onTimeline ? std::optional<QPointF>(onTimeline->visible) : std::nullopt)
                 : std::nullopt;
    for (std::int64_t i = 0; i < n; ++i) {
        // Rows take the step's factor itself, while the horizontal call takes an absolute scale.
        // That scale is read from the project again on each pass, so a step builds on whatever the
        // one before it left.
        if (vertical) controller.zoomRows(f, verticalAnchor);
        else controller.zoomHorizontally(project.pixelsPerSecond() * f,
                                         fixedAnchor.value_or(TimelineZoom::HorizontalAnchor::playheadOrCenter()));
        pause(0.016);
    }
    pause(0.3);
    const std::string after = rowReport(window, project, p.x(), p.y());
    return std::string("缩放（") + (vertical ? "纵向" : "横向") + " ×" + SmokeText::number(factor) + "，" + std::to_string(n) +
           " 拍）指针底下：" + before + " → " + after;
}

// Copy and cut return from inside the switch, and any other action goes on to paste. The board is
// a new object on each call, so a paste step can see an earlier copy only through what
// TimelineClipboard keeps outside the object.
std::string SmokeDriver::clipboard(const SmokeStep& step, VideoEditProject& project, QWidget* window) {
    TimelineClipboard board;
    switch (step.action) {
    case SmokeStep::Action::copy: {
        const bool copied = TimelineClipboardCommands::copyTimelineSelection(project, board);
        return std::string("拷贝：") + (copied ? "true" : "false") + "，选中 " + std::to_string(project.selection().itemCount()) + " 个";
    }
    case SmokeStep::Action::cut: {
        TimelineClipboardCommands::cutTimelineSelection(project, board, [&project] { project.deleteSelection(); });
        return "剪切之后选中 " + std::to_string(project.selection().itemCount()) + " 个";
    }
    default: break;
    }
    const SmokePoint at = SmokeStep::point(step.at, "paste.at");
    const QPointF p = clientPoint(window, at);
    // The click has to be recorded before the hit and the paste context are read, since both are
    // asked for afterwards to place the items.
    TimelinePointerHit::recordContextClick(window, p);
    const auto hit = TimelinePointerHit::current(project, true);
    const bool pasted = TimelineClipboardCommands::pasteTimelineItems(
        project, board, TimelineClipboardCommands::pasteContext(project, true));
    std::string where;
    if (!hit) where = "（不在轨道上 → 播放头）";
    else where = hit->row ? hit->row->id : std::string("（空白）");
    return "粘贴在 (" + SmokeText::number(at.x) + ", " + SmokeText::number(at.y) + ")：t=" +
           SmokeText::number(hit ? SmokeText::thousandth(hit->time) : -1.0) + " 行=" + where + " → " +
           (pasted ? "true" : "false") + "，选中 " + std::to_string(project.selection().itemCount()) + " 个";
}

std::string SmokeDriver::add(const SmokeStep& step, VideoEditProject& project) {
    // A missing kind becomes an empty string, which matches no branch and ends in the error that
    // lists the accepted kinds.
    const std::string kind = step.kind.value_or("");
    ClockPlayback playback(project.clock(), project);
    if (kind == "text") {
        ProjectItemCommands::addTextOverlayAtPlayhead(project, playback);
        return "加了文字，选中 " + std::to_string(project.selection().textIDs.size()) + " 条";
    }
    if (kind == "shape") {
        project.addShape(ShapeKind::rectangle);
        return "加了长方形";
    }
    if (kind == "blur") {
        project.addShape(ShapeKind::blur);
        return "加了盖一块（模糊）";
    }
    if (kind == "filter") {
        ProjectItemCommands::addFilter(project, FilterPreset::tealOrange, playback);
        return "加了滤镜 Teal & Orange";
    }
    if (kind == "transition") {
        const auto& main = project.state().mainClips;
        // The emptiness test comes first because the next line dereferences begin().
        if (main.begin() == main.end()) throw SmokeScriptError("add transition：主轨上没有段");
        // A copy rather than a reference, so the id and duration used inside mutate don't depend
        // on the clips being edited there. The clip's own transition duration is passed on
        // unchanged.
        const EditClip first = *main.begin();
        project.mutate([&first](TimelineState& s) {
            TransitionEdits::setTransition(s, ClipTransition::crossFade, first.transitionDuration, first.id, true);
        });
        return "第一段后面设了叠化";
    }
    throw SmokeScriptError("add 的 kind 要是 text / shape / blur / filter / transition");
}

}  // namespace tavlen
