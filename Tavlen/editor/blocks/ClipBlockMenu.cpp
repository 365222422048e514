// The clip block's context menu: each entry acts on the block's own clip through the
// project; entries that need the clip selected select it alone first.
#include "Tavlen/editor/blocks/ClipBlock.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "model/rules/ClipMenuRules.h"
#include "Tavlen/editor/timelineview/TimelineClipboard.h"
#include "Tavlen/editor/timelineview/TimelineClipboardCommands.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/editor/workspace/FileReveal.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "core/media/FileURL.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>

#include <filesystem>

namespace tavlen {

namespace {

using Entry = ClipMenuRules::Entry;

// The still if its file exists, else the source if its file exists.
std::optional<std::filesystem::path> existingFile(const EditClip& clip) {
    // The error_code overload does not throw: a path that can't be examined counts as missing, as
    // does a URL that gives no path.
    auto exists = [](std::string_view url) -> std::optional<std::filesystem::path> {
        std::optional<std::filesystem::path> path = FileURL::toPath(url);
        std::error_code ec;
        if (path && std::filesystem::exists(*path, ec)) return path;
        return std::nullopt;
    };
    if (clip.stillImageURL)
        if (auto still = exists(*clip.stillImageURL)) return still;
    return exists(clip.sourceURL);
}

// Fixed, untranslated names for the actions, so they can be found whatever language the titles are
// shown in.
const char* objectName(Entry e) {
    switch (e) {
    case Entry::cut: return "cut";
    case Entry::copy: return "copy";
    case Entry::paste: return "paste";
    case Entry::splitAtPlayhead: return "splitAtPlayhead";
    case Entry::toggleHidden: return "toggleHidden";
    case Entry::addMarker: return "addMarker";
    case Entry::removeVolumeCurve: return "removeVolumeCurve";
    case Entry::detachAudio: return "detachAudio";
    case Entry::moveToUpperTrack: return "moveToUpperTrack";
    case Entry::moveToMainTrack: return "moveToMainTrack";
    case Entry::upscale: return "upscale";
    case Entry::compareWithOriginal: return "compareWithOriginal";
    case Entry::revertToOriginal: return "revertToOriginal";
    case Entry::upscaleAgain: return "upscaleAgain";
    case Entry::showInFolder: return "showInFolder";
    case Entry::deleteClip: return "delete";
    case Entry::divider: return "";
    }
    // Reached only by a value outside the enumeration, since each entry returns above.
    return "";
}

// Paste ignores `id` and leaves before the selection is touched; it beeps when nothing could be
// pasted. Cut is a copy followed by a delete of the same selection.
void runClipboardCommand(VideoEditProject& project, const platform::Uuid& id, TimelineClipboardCommand command) {
    TimelineClipboard clipboard;
    if (command == TimelineClipboardCommand::paste) {
        const TimelineClipboardCommands::PasteContext context = TimelineClipboardCommands::pasteContext(project, true);
        if (!TimelineClipboardCommands::pasteTimelineItems(project, clipboard, context)) QApplication::beep();
        return;
    }
    // A clip of the selection copies the whole selection; another is selected alone first.
    const TimelineItemRef item{TimelineItemRef::Kind::clip, id};
    if (!TimelineClipboardCommands::isSelected(project, item)) TimelineClipboardCommands::selectOnly(project, item);
    const bool copied = TimelineClipboardCommands::copyTimelineSelection(project, clipboard);
    // The delete depends on the copy having succeeded, so a failed copy leaves the clips in place.
    if (command == TimelineClipboardCommand::cut && copied) project.deleteSelection();
}

}  // namespace

// Builds one action per item that the rules list for this clip. The switch picks a closure for the
// entry, and a single connection at the end of the loop runs it behind the project guard. The
// file, the playhead and the enabled states are read once, while the menu is built, and don't
// follow later changes.
std::unique_ptr<QMenu> ClipBlock::makeContextMenu(QWidget* parent) {
    auto menu = std::make_unique<QMenu>(parent);
    menu->setObjectName("clipBlockMenu");
    VideoEditProject* project = &host_.project();
    const platform::Uuid id = clip_.id;
    const EditClip clip = clip_;
    const std::optional<std::filesystem::path> file = existingFile(clip_);
    const double playhead = project->clock().time();
    // The actions may run after the rows were rebuilt: they hold the project and the clip's
    // id, never the block.
    QPointer<VideoEditProject> guard(project);
    // Split, hide and delete work on the project's selection, so the clip has to become that
    // selection first. This differs from cut and copy, which keep a selection the clip belongs to:
    // with A, B and C selected, cut on A takes all three, while delete on A takes A alone.
    auto selectAlone = [project, id] { project->selectClips({id}); };

    for (const ClipMenuRules::Item& item : ClipMenuRules::items(clip_, slot_, playhead, file.has_value())) {
        // A divider has no title, name or closure, so it skips the rest of the loop.
        if (item.entry == Entry::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(localized(item.title)));
        action->setObjectName(objectName(item.entry));
        action->setEnabled(item.enabled);
        // Stays empty for an entry without a command; the connection below tests for that before
        // calling it.
        std::function<void()> run;
        switch (item.entry) {
        case Entry::cut: run = [project, id] { runClipboardCommand(*project, id, TimelineClipboardCommand::cut); }; break;
        case Entry::copy: run = [project, id] { runClipboardCommand(*project, id, TimelineClipboardCommand::copy); }; break;
        case Entry::paste:
            run = [project, id] { runClipboardCommand(*project, id, TimelineClipboardCommand::paste); };
            break;
        case Entry::splitAtPlayhead:
            run = [project, selectAlone] {
                selectAlone();
                project->splitAtPlayhead();
            };
            break;
        case Entry::toggleHidden:
            run = [project, selectAlone] {
                selectAlone();
                project->toggleHiddenSelection();
            };
            break;
        case Entry::addMarker:
            // The marker goes to the time at which the menu was built, even if playback has moved
            // on since; the split above passes no time and leaves the position to the project.
            run = [project, id, playhead] { ProjectItemCommands::addMarker(*project, MarkerOwner::clip(id), playhead); };
            break;
        case Entry::removeVolumeCurve:
            run = [project, id] { ProjectClipCommands::clearVolumeCurve(*project, id); };
            break;
        case Entry::detachAudio: run = [project, id] { ProjectClipCommands::detachAudio(*project, id); }; break;
        // Both entries make the same call, which is given only the id: the direction is not passed
        // on.
        case Entry::moveToUpperTrack:
        case Entry::moveToMainTrack: run = [project, id] { project->switchClipTrack(id); }; break;
        // These only tell the shared upscale activity which clip its panel is for; the project is
        // not called from here.
        case Entry::upscale:
        case Entry::upscaleAgain: run = [id] { UpscaleActivity::shared().setPanel(UpscalePanelTarget{id}); }; break;
        case Entry::compareWithOriginal:
            run = [id] {
                UpscaleActivity::shared().setCompare(UpscaleCompareTarget{UpscaleCompareTarget::Kind::clip, id});
            };
            break;
        case Entry::revertToOriginal:
            run = [project, id] {
                // The original where it was or beside the project; the upscaled file stays on disk.
                if (!ProjectClipCommands::revertUpscale(*project, id))
                    project->setNotice(localized("The original file could not be found."));
            };
            break;
        // The path is copied out while the menu is built, not when the action runs. `file` must
        // therefore hold a value whenever the rules list this entry, even a disabled one, which is
        // why they are told whether a file was found.
        case Entry::showInFolder: run = [path = *file] { FileReveal::showInFolder(path); }; break;
        case Entry::deleteClip:
            run = [project, selectAlone] {
                selectAlone();
                project->deleteSelection();
            };
            break;
        case Entry::divider: break;
        }
        // The closures hold a plain project pointer, so `guard`, which turns null when the project
        // is destroyed, must be tested before any of them runs. With the menu as context, the
        // connection ends when the menu does.
        QObject::connect(action, &QAction::triggered, menu.get(), [guard, run] {
            if (guard && run) run();
        });
    }
    return menu;
}

}  // namespace tavlen
