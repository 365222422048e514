#pragma once
// The user's own burn-in styles beside the built-in ones: one store for the application run,
// saved in the settings after every change, and the rules that decide which preset a style
// "is" (its look, not its font), which one a delete removes and what applying one changes.
#include "core/subtitles/BurnInStyle.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace tavlen {

class StylePresetStore : public QObject {
    Q_OBJECT
public:
    // The one store of the application, on the user's settings; made (and loaded) on first use.
    static StylePresetStore& shared();
    // A store on the settings file `iniPath` (an empty path: the user's settings), loaded.
    explicit StylePresetStore(const QString& iniPath, QObject* parent = nullptr);
    ~StylePresetStore() override;

    const std::vector<BurnInStyle>& customPresets() const { return customPresets_; }
    const std::string& storageKey() const { return storageKey_; }

    // Reads the stored list. An element that does not read as a burn-in style is skipped and
    // kept as it was stored, so the next write puts it back instead of losing it; stored data
    // that is no list at all is copied aside under "<key>Unreadable" before the first write.
    void load();
    // Stores the style under `name` (already trimmed, not empty): a preset of exactly that
    // name is replaced in place, keeping its id; else a new preset with a fresh id is appended.
    void save(const BurnInStyle& style, const std::string& name);
    // Removes every custom preset with the preset's id, then writes the list.
    void deletePreset(const BurnInStyle& preset);
    // Writes the whole list (and the elements that could not be read) under the key.
    void persist();
    // How many stored elements could not be read and are kept aside.
    std::size_t unreadableCount() const { return unreadable_.size(); }

signals:
    void customPresetsChanged();

private:
    void setCustomPresets(std::vector<BurnInStyle> presets);

    std::unique_ptr<QSettings> settings_;
    std::vector<BurnInStyle> customPresets_;
    const std::string storageKey_ = "burnInCustomPresets";
    // Elements of the stored array that are no burn-in style, as compact JSON text.
    std::vector<std::string> unreadable_;
    // Stored bytes that were no JSON array, to be copied aside before they are overwritten.
    std::optional<QByteArray> unreadableData_;
};

// Whether two styles look the same: every field but id, name, isBuiltIn and the font.
bool looksEqual(const BurnInStyle& a, const BurnInStyle& b);
// The first custom preset whose look equals the style: the one a delete removes.
std::optional<BurnInStyle> presetToDelete(const BurnInStyle& style, const std::vector<BurnInStyle>& customPresets);
// The name of the first preset (built-in ones first) whose look equals the style; a built-in
// name in the interface language, a custom one as typed; "Custom" translated when none.
std::string currentPresetName(const BurnInStyle& style, const std::vector<BurnInStyle>& customPresets);
// The style after choosing a preset: the preset whole, except that a built-in preset keeps
// the style's font.
BurnInStyle appliedPreset(const BurnInStyle& style, const BurnInStyle& preset);
// A typed preset name without horizontal white space at either end (line breaks stay).
std::string trimmedPresetName(const std::string& typed);

}  // namespace tavlen
