#include "Tavlen/cloud/generation/PellamGenerationFrame.h"

#include "platform/system/RegularFile.h"

#include <QImageIOHandler>
#include <QImageReader>
#include <QString>


namespace tavlen {

std::optional<double> PellamGenerationFrame::aspectRatio(const std::filesystem::path& file) {
    // A pipe or a device would block the reader or never end.
    if (platform::RegularFile::problem(file)) return std::nullopt;
    QImageReader reader(QString::fromStdString(file.string()));
    // The stored size and the EXIF orientation come from the header; nothing is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return std::nullopt;
    const double width = size.width();
    const double height = size.height();
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) return height / width;
    return width / height;
}

}  // namespace tavlen
