#pragma once
// The application's settings store: QSettings in INI format under
// organisation "Tavlen", application "Orvik".

#include "model/timeline/SettingsStore.h"

#include <memory>

class QSettings;

namespace tavlen {

class QtSettingsStore final : public SettingsStore {
public:
    QtSettingsStore();
    // A store on a given INI file (tests, portable setups).
    explicit QtSettingsStore(const std::string& iniPath);
    ~QtSettingsStore() override;

    std::optional<bool> boolValue(const std::string& key) const override;
    std::optional<double> doubleValue(const std::string& key) const override;
    std::optional<int> intValue(const std::string& key) const override;
    std::optional<std::string> stringValue(const std::string& key) const override;
    // A list of one is read back from INI text as a plain text; that counts as the list.
    std::optional<std::vector<std::string>> stringListValue(const std::string& key) const override;

    void setBool(const std::string& key, bool value) override;
    void setDouble(const std::string& key, double value) override;
    void setInt(const std::string& key, int value) override;
    void setString(const std::string& key, const std::string& value) override;
    void setStringList(const std::string& key, const std::vector<std::string>& value) override;
    void remove(const std::string& key) override;

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace tavlen
