/*
 * Decides whether a text may be used as a link, and builds the address of the service's page for
 * this application.
 */
#include "Tavlen/cloud/account/PellamLinks.h"

#include "Tavlen/cloud/api/PellamOrigin.h"
#include "platform/net/HttpsClient.h"

#include <QString>
#include <QUrl>

namespace tavlen {
namespace {

constexpr std::size_t kMostURLBytes = 8192;

}  // namespace

std::optional<std::string> rechargeURL(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > kMostURLBytes) return std::nullopt;
    // Strict mode refuses a malformed address where the tolerant one would repair it.
    const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // QUrl gives the host in lower case, an IPv6 address without its brackets.
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty()) return std::nullopt;
    if (scheme == QLatin1String("https")) return text;
    if (scheme == QLatin1String("http") && platform::net::HttpsClient::isLoopbackHost(host.toStdString())) return text;
    return std::nullopt;
}

const std::string& pellamAppPageURL() {
    // Built once, at the first call; an origin ending in "/" would otherwise give "//app".
    static const std::string page = [] {
        std::string origin(pellamBuiltInOrigin());
        while (!origin.empty() && origin.back() == '/') origin.pop_back();
        return origin + "/app?orvik=1";
    }();
    return page;
}

}  // namespace tavlen
