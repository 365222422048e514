/*
 * Asks the user for files to open or a place to save, and hands back paths; no file is read or
 * written here. Each public method builds its own dialog on the stack, fills it from the request,
 * blocks in exec() until the user answers, then converts the selection. Empty texts in a request
 * leave the dialog's own title and button label in place. The methods share nothing but the parent
 * widget.
 */
#include "Tavlen/editor/workspace/QtFilePanels.h"

#include "Tavlen/media/files/FileDialogListing.h"
#include "model/project/Localized.h"

#include <QFileDialog>
#include <QStringList>

namespace tavlen {

namespace {

// "<name> (*.a *.b)" (the patterns alone without a name), then "All Files (*)" when asked for; none without extensions.
QStringList filtersFor(const std::vector<std::string>& extensions, const std::string& name, bool allFiles) {
    // Without extensions the "All Files" entry is left out too, even when asked for: setUp then
    // sets no filters and the dialog restricts nothing.
    if (extensions.empty()) return {};
    QStringList globs;
    // Extensions come without their dot: "mp4" and "mov" with the name "Video" give "Video (*.mp4
    // *.mov)".
    for (const std::string& e : extensions) globs << QStringLiteral("*.") + QString::fromStdString(e);
    const QString patterns = globs.join(' ');
    QStringList filters{name.empty() ? patterns
                                     : QString::fromStdString(name) + QStringLiteral(" (") + patterns + QStringLiteral(")")};
    if (allFiles) filters << QString::fromStdString(localized("All Files")) + QStringLiteral(" (*)");
    return filters;
}

void setUp(QFileDialog& dialog, const std::filesystem::path& folder, const QStringList& filters) {
    listSpecialFilesByName(dialog);
    dialog.setDirectory(QString::fromStdString(folder.string()));
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
}

}  // namespace

std::optional<std::filesystem::path> QtFilePanels::chooseFileToOpen(const OpenRequest& request) {
    QFileDialog dialog(parent_);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.message.empty()) dialog.setWindowTitle(QString::fromStdString(request.message));
    if (!request.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    setUp(dialog, request.startFolder, filtersFor(request.extensions, request.filterName, request.offersAllFiles));
    // Cancelling and accepting with nothing selected both end as nullopt, so front() below always
    // has an element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

std::vector<std::filesystem::path> QtFilePanels::chooseFilesToOpen(const OpenRequest& request, bool allowsMultiple) {
    QFileDialog dialog(parent_);
    // The mode alone enforces the single choice; the result is a vector either way.
    dialog.setFileMode(allowsMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.message.empty()) dialog.setWindowTitle(QString::fromStdString(request.message));
    if (!request.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    setUp(dialog, request.startFolder, filtersFor(request.extensions, request.filterName, request.offersAllFiles));
    std::vector<std::filesystem::path> chosen;
    // A cancel is an empty vector here, not an optional, so callers test for emptiness.
    if (dialog.exec() != QDialog::Accepted) return chosen;
    for (const QString& f : dialog.selectedFiles()) chosen.emplace_back(f.toStdString());
    return chosen;
}

std::optional<std::filesystem::path> QtFilePanels::chooseSaveDestination(const SaveRequest& request) {
    QFileDialog dialog(parent_);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    listSpecialFilesByName(dialog);
    if (!request.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    // The folder goes in before the name, so the bare proposed name refers to that folder.
    dialog.setDirectory(QString::fromStdString(request.startFolder.string()));
    dialog.selectFile(QString::fromStdString(request.proposedName));
    // Saving passes false, so "All Files" is not offered next to the request's own types.
    if (QStringList filters = filtersFor(request.extensions, request.filterName, false); !filters.isEmpty())
        dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

}  // namespace tavlen
