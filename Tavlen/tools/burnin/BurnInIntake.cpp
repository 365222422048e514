/*
 * Sorts incoming files into videos and subtitle files and queues the videos first, so a video and
 * its subtitle file dropped together can meet in the same call. Each load into a job goes through
 * loadSubtitle, which either moves the edited document over from the stand-alone editor or starts
 * a read whose callback fills the job. The ids in loading_ mark jobs whose read is still under way
 * and keep addFiles from offering them a second file. Adding and choosing both end by resetting
 * the preview's line and asking for a new exact frame after a delay.
 */
#include "Tavlen/tools/burnin/BurnInIntake.h"

#include "Tavlen/editor/import/SubtitleFileRead.h"
#include "model/project/Localized.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/burnin/BurnInPairing.h"
#include "Tavlen/tools/burnin/StandaloneSubtitleStore.h"
#include "core/subtitles/SubtitleFormat.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace tavlen {

BurnInIntake::BurnInIntake(EncodeQueue& queue, StandaloneSubtitleStore& standalone, Hooks hooks, QObject* parent)
    : QObject(parent), queue_(queue), standalone_(standalone), hooks_(std::move(hooks)) {}

bool BurnInIntake::isSubtitleFile(const fs::path& file) {
    return SubtitleFormats::detect(file.filename().string()).has_value();
}

bool BurnInIntake::hasSubtitleLines(const EncodeItem& item) {
    return item.burnIn && item.burnIn->document && !item.burnIn->document->cues.empty();
}

bool BurnInIntake::lacksLines(const EncodeItem& item) const {
    return !hasSubtitleLines(item) && !loading_.count(item.id);
}

void BurnInIntake::addFiles(const std::vector<fs::path>& files) {
    std::vector<fs::path> videos, subtitleFiles;
    for (const fs::path& f : files) {
        // The movie test comes first, and a file that passes neither test is ignored without a
        // message.
        if (MediaFileTypes::isMovie(f)) videos.push_back(f);
        else if (isSubtitleFile(f)) subtitleFiles.push_back(f);
    }
    for (const fs::path& video : videos) {
        const auto& items = queue_.items();
        // A video whose job is still active is not queued again. A job that is no longer active
        // does not count, so the same file can be burned once more.
        const bool active = std::any_of(items.begin(), items.end(), [&](const EncodeItem& i) {
            return i.inputURL == video && i.isActive();
        });
        if (!active) queue_.enqueue({video}, BurnInRequest{});
    }
    if (!subtitleFiles.empty()) {
        std::vector<fs::path> lacking;
        // The queue is read again here, so the jobs made just above are offered to the pairing
        // together with older ones.
        for (const EncodeItem& i : queue_.items())
            if (lacksLines(i)) lacking.push_back(i.inputURL);
        const auto pairs = BurnInWorkspace::pairSubtitles(lacking, subtitleFiles);
        std::set<fs::path> paired;
        for (const auto& [video, subtitle] : pairs) {
            paired.insert(subtitle);
            // The job of that video that lacks lines, as the pairing saw it: an earlier job of the
            // same file that is done and has its lines keeps them, and the new one gets the file.
            for (const EncodeItem& i : queue_.items())
                if (i.inputURL == video && lacksLines(i)) {
                    loadSubtitle(subtitle, i.id);
                    // Leaves the loop at once: the load may have changed the queue being walked,
                    // and one job takes the file.
                    break;
                }
        }
        std::vector<fs::path> leftovers;
        for (const fs::path& s : subtitleFiles)
            if (!paired.count(s)) leftovers.push_back(s);
        // Only the first leftover finds a place; the others are dropped.
        if (!leftovers.empty()) {
            // The id is copied out of the loop, so no reference into the queue is held during the
            // load. Jobs whose read was started by the pairing above are in loading_ and are
            // passed over.
            std::optional<platform::Uuid> target;
            for (const EncodeItem& i : queue_.items())
                if (lacksLines(i) && i.isActive()) {
                    target = i.id;
                    break;
                }
            if (target) loadSubtitle(leftovers.front(), *target);
            else standalone_.open(leftovers.front());
        }
    }
    if (hooks_.resetCueIndex) hooks_.resetCueIndex();
    scheduleRefresh();
}

void BurnInIntake::chooseSubtitle(const fs::path& file, const platform::Uuid& itemID) {
    loadSubtitle(file, itemID);
    if (hooks_.resetCueIndex) hooks_.resetCueIndex();
    scheduleRefresh();
}

void BurnInIntake::loadSubtitle(const fs::path& file, const platform::Uuid& itemID) {
    const auto emptyMessage = [&] {
        queue_.setErrorMessage(localizedFormat("No subtitle lines found in %@.", file.filename().string()), itemID);
    };
    // Unsaved edits of the same file in the stand-alone editor move to the job.
    if (standalone_.url() == file && standalone_.document() && standalone_.hasUnsavedEdits()) {
        // This way needs no read and is done before returning. The request takes hold of the
        // document before the editor is closed, and the unsaved mark travels with it, so the edits
        // stay known as unsaved.
        BurnInRequest request;
        request.subtitleURL = file;
        request.document = standalone_.document();
        request.hasUnsavedEdits = true;
        const bool empty = request.document->cues.empty();
        queue_.setBurnIn(request, itemID);
        standalone_.close();
        if (empty) emptyMessage();
        return;
    }
    // Tells listeners only when reading begins from rest; a read for a second job started
    // meanwhile emits nothing here.
    const bool wasLoading = isLoading();
    loading_.insert(itemID);
    if (!wasLoading) emit isLoadingChanged();
    readSubtitleFileAsync(file, this, [this, file, itemID](SubtitleRead read) {
        loading_.erase(itemID);
        if (!read.document) {
            // A failed read does not touch the job's burn-in request, so an earlier document stays
            // in place beside the message.
            queue_.setErrorMessage(read.failure, itemID);
        } else {
            BurnInRequest request;
            request.subtitleURL = file;
            request.document = std::move(read.document);
            const bool empty = request.document->cues.empty();
            queue_.setBurnIn(request, itemID);
            // The stand-alone editor had the same file open without edits: the job has it now.
            if (standalone_.url() == file && !standalone_.hasUnsavedEdits()) standalone_.close();
            // Built afresh from the captured copies, because emptyMessage refers to the parameters
            // of a call that has returned by now.
            if (empty) queue_.setErrorMessage(localizedFormat("No subtitle lines found in %@.", file.filename().string()), itemID);
        }
        if (!isLoading()) emit isLoadingChanged();
    });
}

void BurnInIntake::scheduleRefresh() {
    QPointer<BurnInIntake> self(this);
    // Each call starts its own timer, so two additions in quick succession make two requests.
    QTimer::singleShot(refreshDelayMilliseconds, this, [self] {
        if (self && self->hooks_.requestExactFrame) self->hooks_.requestExactFrame();
    });
}

}  // namespace tavlen
