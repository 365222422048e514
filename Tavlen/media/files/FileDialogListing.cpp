#include "Tavlen/media/files/FileDialogListing.h"

#include "platform/system/RegularFile.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>

namespace tavlen {

namespace {

// Qt asks it from the dialog's listing thread and from the main thread.
class SpecialFilesByName final : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }

    QIcon icon(const QFileInfo& info) const override {
        if (!readable(info)) {
            const QIcon themed = QIcon::fromTheme(byName(info).iconName());
            return themed.isNull() ? QFileIconProvider::icon(File) : themed;
        }
        return QFileIconProvider::icon(info);
    }

    QString type(const QFileInfo& info) const override {
        if (!readable(info)) {
            const QMimeType mime = byName(info);
            return mime.comment().isEmpty() ? mime.name() : mime.comment();
        }
        return QFileIconProvider::type(info);
    }

private:
    // Qt reads only what claims to be a file; folders, pipes and devices it names from their kind.
    static bool readable(const QFileInfo& info) {
        return !info.isFile() || !platform::RegularFile::problem(info.absoluteFilePath().toStdString());
    }
    static QMimeType byName(const QFileInfo& info) {
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
};

}  // namespace

void listSpecialFilesByName(QFileDialog& dialog) {
    // Never deleted: a dialog may still ask it while the application ends.
    static auto* const provider = new SpecialFilesByName;
    dialog.setIconProvider(provider);
}

}  // namespace tavlen
