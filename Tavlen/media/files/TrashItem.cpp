#include "Tavlen/media/files/TrashItem.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

namespace fs = std::filesystem;

namespace tavlen {

// Qt establishes the Trash of the user's data folder only when that folder exists, and where it
// cannot, it moves the item into the current folder instead and reports success: so the folder
// is made first, and an item that still lands elsewhere is moved back.
std::optional<std::string> moveToTrash(const fs::path& source, std::optional<fs::path>& inTrash) {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty()) QDir().mkpath(dataHome);
    QFile item(QString::fromStdString(source.string()));
    if (!item.moveToTrash()) return item.errorString().toStdString();
    const fs::path landed(item.fileName().toStdString());
    if (landed.is_absolute()) {
        inTrash = landed;
        return std::nullopt;
    }
    std::error_code error;
    fs::rename(fs::absolute(landed, error), source, error);
    return "the Trash folder could not be made in " + dataHome.toStdString();
}

}  // namespace tavlen
