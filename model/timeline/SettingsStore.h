/*
 * Defines typed access to settings by string key, and a version that keeps them in a map. A key
 * holds one value of one type at a time: a setter replaces value and type together, and a getter
 * of another type then finds nothing. In the in-memory store all getters go through one template,
 * which makes that type check.
 */
#pragma once
// Key-value settings as the editor reads and writes them. The application backs
// it with QSettings; tests use the in-memory store.

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {

class SettingsStore {
public:
    // Lets a store be destroyed through a pointer to this interface.
    virtual ~SettingsStore() = default;

    // Each getter gives a value only when one of that type is stored under the key.
    virtual std::optional<bool> boolValue(const std::string& key) const = 0;
    virtual std::optional<double> doubleValue(const std::string& key) const = 0;
    // No conversion takes place in the in-memory store: after setDouble with 3.0, intValue is
    // empty and doubleValue gives 3.0.
    virtual std::optional<int> intValue(const std::string& key) const = 0;
    virtual std::optional<std::string> stringValue(const std::string& key) const = 0;
    virtual std::optional<std::vector<std::string>> stringListValue(const std::string& key) const = 0;

    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setDouble(const std::string& key, double value) = 0;
    virtual void setInt(const std::string& key, int value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    // The list is one value, replaced whole and not appended to.
    virtual void setStringList(const std::string& key, const std::vector<std::string>& value) = 0;
    // The entry gone, whatever it held.
    virtual void remove(const std::string& key) = 0;
};

// Contents last only as long as the object, and each new store starts empty.
class InMemorySettingsStore final : public SettingsStore {
public:
    std::optional<bool> boolValue(const std::string& key) const override { return get<bool>(key); }
    std::optional<double> doubleValue(const std::string& key) const override { return get<double>(key); }
    std::optional<int> intValue(const std::string& key) const override { return get<int>(key); }
    std::optional<std::string> stringValue(const std::string& key) const override { return get<std::string>(key); }
    std::optional<std::vector<std::string>> stringListValue(const std::string& key) const override {
        return get<std::vector<std::string>>(key);
    }

    void setBool(const std::string& key, bool value) override { values_[key] = value; }
    void setDouble(const std::string& key, double value) override { values_[key] = value; }
    void setInt(const std::string& key, int value) override { values_[key] = value; }
    void setString(const std::string& key, const std::string& value) override { values_[key] = value; }
    void setStringList(const std::string& key, const std::vector<std::string>& value) override { values_[key] = value; }
    // Erasing a key that isn't there does nothing.
    void remove(const std::string& key) override { values_.erase(key); }

private:
    template <typename T>
    std::optional<T> get(const std::string& key) const {
        // Uses find because indexing would insert an entry for a missing key, and isn't allowed on
        // a const map.
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        // get_if gives null when the variant holds another type, so a mismatch reads like a
        // missing key instead of throwing.
        if (const T* v = std::get_if<T>(&it->second)) return *v;
        return std::nullopt;
    }
    // The argument type of each setter picks the alternative stored, and that alternative is the
    // only record of the entry's type.
    std::map<std::string, std::variant<bool, double, int, std::string, std::vector<std::string>>> values_;
};

}  // namespace tavlen
