/*
 * Captures what a freeze was asked for, tells whether a clip still fits it, and writes the PNG
 * still under a name that is free in the chosen folder.
 */
#include "Tavlen/editor/freeze/FreezeFrameRun.h"

#include "model/edits/FreezeEdits.h"
#include "model/project/Localized.h"
#include "platform/system/Places.h"
#include "platform/text/ControlCharacters.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cmath>

namespace fs = std::filesystem;

namespace tavlen {

bool FreezeRequest::matches(const EditClip& clip) const {
    // The limit itself is outside: 2.0004 is near 2.0, 2.0006 is not. Track, cut time and
    // generation are not compared here, so the caller checks them.
    auto near = [](double a, double b) { return std::fabs(a - b) < 0.0005; };
    return clip.sourceURL == sourceURL && near(clip.sourceStart, sourceStart) &&
           near(clip.sourceDuration, sourceDuration) && near(clip.speed, speed) &&
           near(clip.timelineStart, timelineStart);
}

fs::path FreezeRequest::stillFolder(const std::optional<fs::path>& documentURL) {
    // A bare file name has no parent path and so falls through to Downloads.
    if (documentURL && documentURL->has_parent_path()) return documentURL->parent_path();
    return platform::Places::downloads();
}

fs::path FreezeRequest::saveStill(const QImage& image, std::string_view stem, double cutTime, const fs::path& folder) {
    // The clip's own name may hold a control character; the still's never does.
    const std::string base = platform::text::withoutControlCharacters(FreezeEdits::stillStem(stem)) + "-freeze-" +
                             FreezeEdits::freezeTimeLabel(cutTime);
    // A path ending in a slash has an empty file name, so "/a/b/" takes "b" from its parent path.
    const std::string folderName = folder.filename().empty() ? folder.parent_path().filename().string()
                                                             : folder.filename().string();
    auto failure = [&] { return FreezeFrameError(localizedFormat("Could not save the freeze frame to %@.", folderName)); };
    if (image.isNull()) throw failure();
    // The file is made new, so a still that appears meanwhile is never written over.
    QFile file;
    // Every taken name is passed over: the folder holds finitely many, so a free one comes.
    for (long long n = 1;; ++n) {
        const fs::path candidate = folder / (base + (n == 1 ? "" : "-" + std::to_string(n)) + ".png");
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link counts as a taken name.
        if (fs::symlink_status(candidate, ec).type() != fs::file_type::not_found) continue;
        file.setFileName(QString::fromStdString(candidate.string()));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
        // If the name exists now, another file took it since the check and the next number is
        // tried. Otherwise opening failed for another reason, which a new number would not cure.
        if (!fs::exists(fs::symlink_status(candidate, ec))) throw failure();
    }
    QImageWriter writer(&file, "png");
    const bool written = writer.write(image) && file.flush();
    file.close();
    // The error is read after close, so a failure while closing counts too; the partial file is
    // removed before the throw.
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        throw failure();
    }
    return fs::path(file.fileName().toStdString());
}

}  // namespace tavlen
