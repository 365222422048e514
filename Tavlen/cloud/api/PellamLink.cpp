/*
 * Sorts a link by length, strict parsing, scheme and host, without fetching it.
 */
#include "Tavlen/cloud/api/PellamLink.h"

#include <QString>
#include <QUrl>

namespace tavlen {

PellamLink::Reading PellamLink::read(std::string_view text) {
    if (text.empty() || text.size() > kMaxBytes) return Reading::none;
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return Reading::none;
    // An ftp address is refused here; text without a scheme has already left as none.
    if (url.scheme().toLower() != "https" || url.host().isEmpty()) return Reading::refused;
    return Reading::https;
}

}  // namespace tavlen
