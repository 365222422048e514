#pragma once
// What a person reads in the main window, found where it lies on the screen: every text, symbol
// and control of the window's widgets (a field by its edge), and what the timeline paints (the
// ruler's times, the names on clip and title blocks, the edges of subtitle cue bars, the track
// headers' icons), each named by the view it belongs to and held to the contrast it needs: a
// control that is off to line contrast only. The screen is taken from the X server by ImageMagick's
// import, and each reading is measured on those pixels, ink against ground.
#include "Tavlen/editor/blocks/ClipBlock.h"
#include "Tavlen/editor/blocks/OverlayItemBlock.h"
#include "Tavlen/editor/blocks/SubtitleCueBlock.h"
#include "Tavlen/editor/shell/VideoEditStartScreen.h"
#include "Tavlen/editor/timelineview/TimelineCanvasArea.h"
#include "Tavlen/editor/timelineview/TimelineEmptyState.h"
#include "Tavlen/editor/timelineview/TimelineHeaderRow.h"
#include "Tavlen/editor/timelineview/TimelineRuler.h"
#include "Tavlen/editor/timelineview/VideoEditTimelineView.h"
#include "Tavlen/editor/transitions/TransitionCard.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/widgets/InkOnGround.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/rules/ClipBlockRules.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QScrollBar>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tavlen::testing {

// One thing a person reads: a text, a symbol or a control, where it lies on the screen.
struct Reading {
    std::string view;
    std::string what;
    QRect onScreen;
    double least = AppThemes::kTextContrast;  // the contrast it needs
    // The widget read, when it is one; a disabled one is read to be fainter than enabled.
    const QWidget* widget = nullptr;
};

// A control that is off is exempt from text contrast yet must stay legible: it needs what a
// line needs, and it must be plainly fainter than the same control on.
inline constexpr double kFainterWhenOff = 1.25;

// The views the readings are named by: a widget belongs to the first of itself and its parents
// whose object name or class is listed.
inline std::string viewOf(const QWidget& widget) {
    static const std::pair<const char*, const char*> views[] = {
        {"subtitleListHeader", "subtitle list header"},
        {"subtitleListEmptyState", "subtitle list, empty"},
        {"tavlen::VideoEditSubtitleLookRow", "subtitle look row"},
        {"tavlen::VideoEditSubtitleCueRow", "subtitle lines"},
        {"tavlen::VideoEditInspectorView", "inspector"},
        {"startScreen", "preview, empty"},
        {"timelineEmptyState", "timeline, empty"},
        {"tavlen::TimelineHeaderColumn", "track headers"},
        {"tavlen::TimelineToolbar", "timeline toolbar"},
        {"tavlen::TransportBar", "transport"},
        {"tavlen::VideoEditWorkbenchToolbar", "window toolbar"},
        {"settingsSidebar", "settings sidebar"},
        {"compressSettingsPane", "compress settings"},
        {"burnInFileListHeader", "burn-in file list"},
        {"SubtitleStyleEditor", "burn-in style"},
        {"tavlen::BurnInPreviewArea", "burn-in preview"},
    };
    for (const QWidget* w = &widget; w; w = w->parentWidget())
        for (const auto& [key, name] : views)
            if (w->objectName() == QLatin1String(key) || w->inherits(key)) return name;
    return "window";
}

inline std::string describe(const QWidget& w) {
    std::string name = w.metaObject()->className();
    if (!w.objectName().isEmpty()) name += " " + w.objectName().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(&w)) name += " \"" + label->text().left(40).toStdString() + "\"";
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w)) {
        if (!button->text().isEmpty()) name += " \"" + button->text().left(40).toStdString() + "\"";
        if (!button->accessibleName().isEmpty()) name += " [" + button->accessibleName().toStdString() + "]";
        if (button->isCheckable()) name += button->isChecked() ? " (on)" : " (off)";
    }
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(&w)) name += " \"" + edit->toPlainText().left(40).toStdString() + "\"";
    if (const auto* edit = qobject_cast<const QLineEdit*>(&w)) name += " \"" + edit->text().left(40).toStdString() + "\"";
    return name;
}

inline bool shownWhole(const QWidget& w) {
    if (!w.isVisible() || w.width() < 6 || w.height() < 6) return false;
    // Not scrolled out of sight or covered by its window's edge.
    const QRect inWindow(w.mapTo(w.window(), QPoint(0, 0)), w.size());
    return w.window()->rect().contains(inWindow) && !w.visibleRegion().isEmpty();
}

inline QRect onScreen(const QWidget& w, const QRect& local) { return QRect(w.mapToGlobal(local.topLeft()), local.size()); }

// What the window's widgets show to be read: symbols (icon-only and drawn buttons, symbol
// pictures), texts (labels, fields, text views, the empty timeline's invitation, the names of
// transition cards, dimmed ones too), the edges of fields and text boxes and the boxes of check
// boxes, on or off.
inline std::vector<Reading> widgetReadings(QWidget& window) {
    std::vector<Reading> out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!shownWhole(*w)) continue;
        const std::size_t first = out.size();
        // Every reading of w names it; an off control needs line contrast (and to look off).
        const auto nameTheWidget = qScopeGuard([&] {
            for (std::size_t i = first; i < out.size(); ++i) {
                out[i].widget = w;
                if (!w->isEnabled()) out[i].least = std::min(out[i].least, AppThemes::kLineContrast);
            }
        });
        const QRect screen = onScreen(*w, w->rect());
        // The inside of the control: its frame and focus ring are not what is read.
        const QRect inside = screen.adjusted(2, 2, -2, -2);
        const std::string view = viewOf(*w);
        if (auto* card = qobject_cast<TransitionCard*>(w); card && !card->isPickable()) {
            // A kind the seam cannot take (no seam at all: one clip, or none): the card is faded
            // as a control that is off, and its name must still read as one.
            const int picture = w->width() * 9 / 16;
            out.push_back({"transition cards, dimmed", describe(*w),
                           QRect(screen.x(), screen.y() + picture + 1, screen.width(), screen.height() - picture - 1),
                           AppThemes::kLineContrast});
        } else if (w->inherits("tavlen::LibraryCard")) {
            // A library card's name, drawn under its 16:9 picture.
            const int picture = w->width() * 9 / 16;
            out.push_back({view, describe(*w) + " " + w->accessibleName().toStdString(),
                           QRect(screen.x(), screen.y() + picture + 1, screen.width(), screen.height() - picture - 1)});
        } else if (auto* empty = qobject_cast<TimelineEmptyState*>(w)) {
            // Inside the dashed frame: the film symbol and the invitation.
            out.push_back({view, describe(*w) + " film", onScreen(*w, empty->iconRect().toAlignedRect().adjusted(-2, -2, 2, 2))});
            out.push_back({view, describe(*w) + " \"" + empty->text().toStdString() + "\"",
                           onScreen(*w, empty->textRect().toAlignedRect().adjusted(0, 4, 0, -4))});
        } else if (w->inherits("tavlen::InspectorColorWell")) {
            // A colour well shows the colour chosen, which may be the panel's own: its edge must
            // show on the ground around it. Bands across the top and the left edge, mostly ground.
            out.push_back({view, describe(*w) + " edge, top", QRect(screen.left() + 4, screen.top() - 2, screen.width() - 8, 6)});
            out.push_back({view, describe(*w) + " edge, left", QRect(screen.left() - 2, screen.top() + 4, 6, screen.height() - 8)});
        } else if (auto* card = qobject_cast<RecentProjectCard*>(w)) {
            // A recent project's symbol, its name and, under it, its date and folder.
            out.push_back({view, describe(*w) + " symbol", onScreen(*w, card->iconRect().toAlignedRect().adjusted(-2, -2, 2, 2))});
            out.push_back({view, describe(*w) + " name", onScreen(*w, card->nameRect().toAlignedRect())});
            out.push_back({view, describe(*w) + " date and folder", onScreen(*w, card->captionRect().toAlignedRect())});
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            // The box or disc itself, with a little of the ground around it: on or off, it must show.
            auto* button = static_cast<QAbstractButton*>(w);
            QStyleOptionButton option;
            option.initFrom(button);
            const bool radio = qobject_cast<QRadioButton*>(w);
            const QRect indicator = button->style()->subElementRect(
                radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
            out.push_back({view, describe(*w) + (radio ? " disc" : " box"), onScreen(*w, indicator.adjusted(-3, -3, 3, 3))});
        } else if (auto* row = qobject_cast<QPushButton*>(w); row && view == "settings sidebar" && !row->icon().isNull()) {
            // A sidebar row's symbol, left of its title, on its own: the title alone would pass.
            QStyleOptionButton option;
            option.initFrom(row);
            option.text = row->text();
            option.icon = row->icon();
            option.iconSize = row->iconSize();
            const QRect contents = row->style()->subElementRect(QStyle::SE_PushButtonContents, &option, row);
            const QRect symbol(contents.left(), contents.center().y() - row->iconSize().height() / 2, row->iconSize().width(),
                               row->iconSize().height());
            out.push_back({view, describe(*w) + " symbol", onScreen(*w, symbol.adjusted(-1, -1, 1, 1))});
            out.push_back({view, describe(*w), inside});
        } else if (qobject_cast<QAbstractButton*>(w)) {
            // A symbol (a theme icon, or one the button draws itself, as the track headers'
            // eyes) or a text on the button's face.
            out.push_back({view, describe(*w), inside});
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->pixmap().isNull()) {
                out.push_back({view, describe(*w) + " symbol", inside});
            } else if (!label->text().trimmed().isEmpty()) {
                out.push_back({view, describe(*w), inside});
            }
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
            if (!edit->toPlainText().isEmpty())
                out.push_back({view, describe(*w), onScreen(*edit->viewport(), edit->viewport()->rect()).adjusted(1, 1, -1, -1)});
        } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
            if (!field->text().isEmpty()) out.push_back({view, describe(*w), inside});
        }
        // A field shows itself by its edge alone: a band across its top, mostly the ground
        // around it, must show the line at line contrast.
        const auto* field = qobject_cast<QLineEdit*>(w);
        const bool framedField = field && field->hasFrame() && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) &&
                                 !qobject_cast<QComboBox*>(w->parentWidget());
        const auto* spin = qobject_cast<QAbstractSpinBox*>(w);
        // A text box of several lines (a title's text, a cue's) the same: where to type shows by its edge.
        const auto* box = qobject_cast<const QFrame*>(w);
        const bool framedBox = box && (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)) &&
                               box->frameShape() != QFrame::NoFrame;
        if (framedField || framedBox || (spin && spin->hasFrame()))
            out.push_back({view, describe(*w) + " edge", QRect(screen.left() + 4, screen.top() - 3, screen.width() - 8, 4),
                           AppThemes::kLineContrast});
    }
    return out;
}

// What the timeline paints to be read: the ruler's times, the names on clip and title blocks
// and the track headers' icons. The playhead's line (a mark, not a text) is left out.
inline std::vector<Reading> timelineReadings(VideoEditTimelineView& timeline) {
    std::vector<Reading> out;
    if (timeline.showsEmptyState()) return out;
    TimelineCanvasArea& area = *timeline.scrollArea();
    QWidget& viewport = *area.viewport();
    const QPointF offset = area.offset();
    const double pps = timeline.project().pixelsPerSecond();
    const int playhead = viewport.mapToGlobal(QPoint(static_cast<int>(timeline.clock().time() * pps - offset.x()), 0)).x();
    const QRect shown = onScreen(viewport, viewport.rect());
    auto add = [&](const char* view, const std::string& what, const QRectF& content) {
        const QRect local = content.translated(-offset).toAlignedRect();
        QRect r = onScreen(viewport, local).intersected(shown);
        // The part right of the playhead's line and cap.
        if (r.left() <= playhead + 8 && r.right() >= playhead - 8) r.setLeft(playhead + 9);
        if (r.width() > 4 && r.height() > 4) out.push_back({view, what, r});
    };
    for (const TimelineCanvasArea::Entry& e : area.items(area.visibleContent())) {
        const TimelineCanvasItem* item = e.item.get();
        const QRectF f = item->frame();
        if (dynamic_cast<const TimelineRulerItem*>(item)) {
            add("ruler", "time labels", f);
        } else if (dynamic_cast<const ClipBlock*>(item)) {
            add("clip blocks", "clip name", QRectF(f.left() + 3, f.top() + 2, std::min(f.width() - 6, 90.0), ClipBlockRules::labelHeight - 3));
        } else if (const auto* block = dynamic_cast<const OverlayItemBlock*>(item);
                   block && block->model().kind == ItemBlockRules::ItemKind::text) {
            add("title blocks", "title \"" + block->model().label.toStdString() + "\"", f.adjusted(3, 1, -3, -1));
        }
    }
    for (TimelineHeaderRow* header : timeline.findChildren<TimelineHeaderRow*>())
        if (shownWhole(*header))
            out.push_back({"track headers", "track icon of " + header->row().id,
                           onScreen(*header, header->iconRect().toAlignedRect().adjusted(-1, -1, 1, 1))});
    return out;
}

// The screen as the X server shows it, taken by ImageMagick's import.
inline QImage screenPicture(const std::filesystem::path& file) {
    const char* display = std::getenv("DISPLAY");
    const mediatest::ToolResult grab =
        mediatest::runTool({"import", "-display", display ? display : ":0", "-window", "root", file.string()}, true);
    EXPECT_EQ(grab.exitCode, 0) << grab.out;
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
}

// A reading as measured on the screen: the colour most of its pixels have and its strongest ink.
struct Measured {
    Reading reading;
    QColor ground;
    double contrast = 1;
    QRect area;
};

inline std::vector<Measured> measured(const QImage& screen, const std::vector<Reading>& readings) {
    std::vector<Measured> out;
    for (const Reading& r : readings) {
        const QRect area = r.onScreen.intersected(screen.rect());
        if (area.isEmpty()) continue;
        const QColor ground = mostCommonColour(screen, area);
        out.push_back({r, ground, strongestInk(screen, area, ground), area});
    }
    return out;
}

}  // namespace tavlen::testing
