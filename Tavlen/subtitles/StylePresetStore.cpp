/*
 * Keeps the user's presets in memory and writes them to the settings as one JSON array. load()
 * sorts the stored elements into presets and unreadable text; save() and deletePreset() change a
 * copy of the list, hand it to setCustomPresets, which announces it, and then call persist().
 * Listeners therefore run before the change is written. The free functions at the end match styles
 * by look, with identity and font left out.
 */
#include "Tavlen/subtitles/StylePresetStore.h"

#include "model/project/Localized.h"
#include "platform/text/CanonicalEquivalence.h"
#include "platform/text/Spaces.h"

#include <nlohmann/json.hpp>

#include <QSettings>

#include <algorithm>

namespace tavlen {

namespace {

std::unique_ptr<QSettings> openPresetSettings(const QString& iniPath) {
    if (iniPath.isEmpty())
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik");
    return std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

// The part of a style that makes its look.
BurnInStyle lookOf(BurnInStyle style) {
    // Blanking these fields lets the plain == compare all the others. The font is among them
    // because applying a built-in preset keeps the style's own font, and the style must still
    // match that preset afterwards.
    style.id = platform::Uuid();
    style.name.clear();
    style.isBuiltIn = false;
    style.fontName.clear();
    return style;
}

}  // namespace

StylePresetStore& StylePresetStore::shared() {
    // Allocated and never deleted, so it stays usable while other static objects are destroyed at
    // exit.
    static StylePresetStore* store = new StylePresetStore(QString());
    return *store;
}

StylePresetStore::StylePresetStore(const QString& iniPath, QObject* parent)
    : QObject(parent), settings_(openPresetSettings(iniPath)) {
    load();
}

StylePresetStore::~StylePresetStore() = default;

void StylePresetStore::setCustomPresets(std::vector<BurnInStyle> presets) {
    customPresets_ = std::move(presets);
    emit customPresetsChanged();
}

void StylePresetStore::load() {
    const QVariant stored = settings_->value(QString::fromStdString(storageKey_));
    if (!stored.isValid()) return;
    const QByteArray data = stored.toByteArray();
    // The last argument turns exceptions off: broken text gives a discarded value, which fails the
    // array test below.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(data.begin(), data.end(), nullptr, false);
    if (!json.is_array()) {
        unreadableData_ = data;
        return;
    }
    // One bad element must not cost the others: each is read on its own.
    std::vector<BurnInStyle> presets;
    std::vector<std::string> unreadable;
    for (std::size_t i = 0; i < json.size(); ++i) {
        try {
            presets.push_back(BurnInStyle::fromJson(json[i], "[" + std::to_string(i) + "]"));
        } catch (const std::exception&) {
            unreadable.push_back(json[i].dump());
        }
    }
    unreadable_ = std::move(unreadable);
    setCustomPresets(std::move(presets));
}

void StylePresetStore::save(const BurnInStyle& style, const std::string& name) {
    BurnInStyle copy = style;
    copy.name = name;
    copy.isBuiltIn = false;
    std::vector<BurnInStyle> presets = customPresets_;
    // Names match by canonical equivalence, so an accented letter stored as one code point equals
    // the same letter stored as base plus combining accent.
    const auto same = std::find_if(presets.begin(), presets.end(), [&](const BurnInStyle& p) {
        return platform::text::canonicallyEquivalent(p.name, name);
    });
    if (same != presets.end()) {
        // The id is taken over before the old preset is overwritten by the move.
        copy.id = same->id;
        *same = std::move(copy);
    } else {
        copy.id = platform::Uuid::random();
        presets.push_back(std::move(copy));
    }
    setCustomPresets(std::move(presets));
    persist();
}

void StylePresetStore::deletePreset(const BurnInStyle& preset) {
    std::vector<BurnInStyle> presets = customPresets_;
    std::erase_if(presets, [&](const BurnInStyle& p) { return p.id == preset.id; });
    setCustomPresets(std::move(presets));
    persist();
}

// The whole array is built before the settings are touched, so a preset that fails to convert
// leaves the stored list as it was.
void StylePresetStore::persist() {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    try {
        // Taken by value, so the repair changes what is written and not the preset in memory.
        for (BurnInStyle preset : customPresets_) {
            repairNonFinite(preset);  // a file never holds a number JSON cannot carry
            array.push_back(preset.toJson());
        }
        // Unreadable elements go behind the presets: a stored A, bad, B is written back as A, B,
        // bad.
        for (const std::string& kept : unreadable_) array.push_back(nlohmann::ordered_json::parse(kept));
    } catch (const std::exception&) {
        return;  // nothing is written; the list in memory keeps the change
    }
    if (unreadableData_) {
        // Must come before the list is written, which replaces these bytes. The reset makes the
        // copy happen once, not at each later write.
        settings_->setValue(QString::fromStdString(storageKey_ + "Unreadable"), *unreadableData_);
        unreadableData_.reset();
    }
    const std::string text = array.dump();
    settings_->setValue(QString::fromStdString(storageKey_), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    settings_->sync();
}

bool looksEqual(const BurnInStyle& a, const BurnInStyle& b) { return lookOf(a) == lookOf(b); }

std::optional<BurnInStyle> presetToDelete(const BurnInStyle& style, const std::vector<BurnInStyle>& customPresets) {
    for (const BurnInStyle& preset : customPresets)
        if (looksEqual(preset, style)) return preset;
    return std::nullopt;
}

std::string currentPresetName(const BurnInStyle& style, const std::vector<BurnInStyle>& customPresets) {
    // Built-in presets are tried first, so a custom preset that looks like one of them is shown
    // under the built-in name.
    for (const BurnInStyle& preset : BurnInStyle::builtInPresets())
        if (looksEqual(preset, style)) return localized(preset.name);
    if (const std::optional<BurnInStyle> custom = presetToDelete(style, customPresets)) return custom->name;
    return localized("Custom");
}

BurnInStyle appliedPreset(const BurnInStyle& style, const BurnInStyle& preset) {
    BurnInStyle applied = preset;
    if (preset.isBuiltIn) applied.fontName = style.fontName;
    return applied;
}

std::string trimmedPresetName(const std::string& typed) {
    // A name typed as spaces alone comes back empty, and save() expects a name that is not, so
    // check before saving.
    return std::string(platform::text::trimHorizontalSpace(typed));
}

}  // namespace tavlen
