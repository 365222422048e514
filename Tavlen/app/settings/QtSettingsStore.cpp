/*
 * Keeps settings as INI text and gives them back by type, so a value that is absent or does not
 * fit the requested type comes back as nullopt and the caller picks the default. The scalar
 * getters go through raw(), which turns the stored variant into text, and then parse that text
 * strictly. The number setters write locale-free text that those parsers accept in full. String
 * lists bypass raw(), because a list can come back from the file in two shapes.
 */
#include "Tavlen/app/settings/QtSettingsStore.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <charconv>
#include <cstring>

namespace tavlen {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

// INI files hold text, so a value's type is recovered from its text. Numbers
// are written and read without the locale.
std::optional<QString> raw(const QSettings& s, const std::string& key) {
    const QVariant v = s.value(q(key));
    if (!v.isValid()) return std::nullopt;
    // A bool set in this session is still a bool variant, while one read from the file is text.
    // Both take the same form here, so boolValue() has one case to handle.
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.typeId() != QMetaType::QString) return std::nullopt;  // lists, maps: not a scalar
    return v.toString();
}
}  // namespace

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik")) {}

QtSettingsStore::QtSettingsStore(const std::string& iniPath)
    : settings_(std::make_unique<QSettings>(q(iniPath), QSettings::IniFormat)) {}

// Defined here because unique_ptr needs the complete QSettings type to delete it, and the header
// only forward-declares it.
QtSettingsStore::~QtSettingsStore() = default;

std::optional<bool> QtSettingsStore::boolValue(const std::string& key) const {
    auto v = raw(*settings_, key);
    if (!v) return std::nullopt;
    if (*v == "true") return true;
    if (*v == "false") return false;
    return std::nullopt;
}

std::optional<double> QtSettingsStore::doubleValue(const std::string& key) const {
    auto v = raw(*settings_, key);
    if (!v) return std::nullopt;
    const std::string s = v->toStdString();
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    // The whole text must be consumed: "1.5" passes, while "1,5" stops at the comma and gives
    // nullopt, as empty text does.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return d;
}

std::optional<int> QtSettingsStore::intValue(const std::string& key) const {
    auto v = raw(*settings_, key);
    if (!v) return std::nullopt;
    const std::string s = v->toStdString();
    int i = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), i);
    // "3.0" stops at the dot and "99999999999" overflows a 32-bit int, so both give nullopt, not a
    // cut or clipped number.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return i;
}

std::optional<std::string> QtSettingsStore::stringValue(const std::string& key) const {
    auto v = raw(*settings_, key);
    if (!v) return std::nullopt;
    return v->toStdString();
}

std::optional<std::vector<std::string>> QtSettingsStore::stringListValue(const std::string& key) const {
    const QVariant v = settings_->value(q(key));
    if (!v.isValid()) return std::nullopt;
    std::vector<std::string> out;
    if (v.typeId() == QMetaType::QStringList) {
        for (const QString& item : v.toStringList()) out.push_back(item.toStdString());
        return out;
    }
    if (v.typeId() == QMetaType::QString) {
        out.push_back(v.toString().toStdString());
        return out;
    }
    return std::nullopt;
}

void QtSettingsStore::setBool(const std::string& key, bool value) { settings_->setValue(q(key), value); }

void QtSettingsStore::setDouble(const std::string& key, double value) {
    char buf[64];
    // With no precision given, to_chars writes the shortest text that reads back as the same
    // double, such as "0.1". It adds no terminator, so the length comes from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    settings_->setValue(q(key), QString::fromLatin1(buf, static_cast<int>(r.ptr - buf)));
}

void QtSettingsStore::setInt(const std::string& key, int value) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    settings_->setValue(q(key), QString::fromLatin1(buf, static_cast<int>(r.ptr - buf)));
}

void QtSettingsStore::setString(const std::string& key, const std::string& value) {
    settings_->setValue(q(key), q(value));
}

void QtSettingsStore::setStringList(const std::string& key, const std::vector<std::string>& value) {
    QStringList list;
    for (const std::string& item : value) list.push_back(q(item));
    settings_->setValue(q(key), list);
}

void QtSettingsStore::remove(const std::string& key) { settings_->remove(q(key)); }

}  // namespace tavlen
