#include "Tavlen/editor/workspace/QtFilePanels.h"

#include "Tavlen/editor/project/Localized.h"

#include <QFileDialog>
#include <QStringList>

namespace tavlen {

static QString filterFor(const std::vector<std::string>& extensions) {
    if (extensions.empty()) return QString();
    QStringList globs;
    for (const std::string& e : extensions) globs << QStringLiteral("*.") + QString::fromStdString(e);
    return QString::fromStdString(localized("Orvik Project")) + QStringLiteral(" (") + globs.join(' ') +
           QStringLiteral(")");
}

std::optional<std::filesystem::path> QtFilePanels::chooseFileToOpen(const OpenRequest& request) {
    QFileDialog dialog(parent_);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.message.empty()) dialog.setWindowTitle(QString::fromStdString(request.message));
    if (!request.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    dialog.setDirectory(QString::fromStdString(request.startFolder.string()));
    if (QString filter = filterFor(request.extensions); !filter.isEmpty()) dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

std::vector<std::filesystem::path> QtFilePanels::chooseFilesToOpen(const OpenRequest& request, bool allowsMultiple) {
    QFileDialog dialog(parent_);
    dialog.setFileMode(allowsMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.message.empty()) dialog.setWindowTitle(QString::fromStdString(request.message));
    if (!request.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    dialog.setDirectory(QString::fromStdString(request.startFolder.string()));
    if (QString filter = filterFor(request.extensions); !filter.isEmpty()) dialog.setNameFilter(filter);
    std::vector<std::filesystem::path> chosen;
    if (dialog.exec() != QDialog::Accepted) return chosen;
    for (const QString& f : dialog.selectedFiles()) chosen.emplace_back(f.toStdString());
    return chosen;
}

std::optional<std::filesystem::path> QtFilePanels::chooseSaveDestination(const SaveRequest& request) {
    QFileDialog dialog(parent_);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!request.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    dialog.setDirectory(QString::fromStdString(request.startFolder.string()));
    dialog.selectFile(QString::fromStdString(request.proposedName));
    if (QString filter = filterFor(request.extensions); !filter.isEmpty()) dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

}  // namespace tavlen
