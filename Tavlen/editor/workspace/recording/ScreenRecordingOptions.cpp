/*
 * Supplies the services around a recording's setup: the remembered folder, the list of
 * microphones, and the checks that a microphone or folder can be used. The folder is kept in the
 * user's settings and checked again on each read, falling back to a default when it no longer
 * holds. Microphones come from the sound server and are given distinct names before they are
 * offered. Failures here become an empty list, a false or a default folder, so setup can go on
 * without them.
 */
#include "Tavlen/editor/workspace/recording/ScreenRecordingOptions.h"

#include "platform/system/Places.h"

#include "platform/capture/PulseAudioCapture.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// Each call opens the same user-level INI store, so the reading and writing overloads without a
// settings argument meet at one place.
QSettings userSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik"); }

// A stored folder is believed only when it is an absolute path of sane length naming a folder.
constexpr std::size_t kMaxStoredPathBytes = 4096;

bool isExistingFolder(const std::string& path) {
    if (path.empty() || path.size() > kMaxStoredPathBytes || path.front() != '/') return false;
    // The system calls stop at a NUL byte, so a path containing one would be tested as a shorter
    // path than the one stored.
    if (path.find('\0') != std::string::npos) return false;
    std::error_code ec;
    // With the error code, an unreadable or missing path gives false instead of an exception.
    return fs::is_directory(fs::path(path), ec);
}

// "44.1 kHz", "48 kHz", "22.05 kHz", without the process locale.
std::string rateText(int hertz) {
    std::string text = std::to_string(hertz / 1000);
    // Adding 1000 keeps the leading zeros of the remainder. For 22050 it is 50, which becomes
    // "1050", then "050", and "05" once the trailing zero goes: "22.05 kHz". For 48000 nothing is
    // left and the point is omitted.
    std::string fraction = std::to_string(hertz % 1000 + 1000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text + " kHz";
}

}  // namespace

std::string_view ScreenRecordingOptions::rawValue(SourceKind kind) {
    switch (kind) {
        case SourceKind::display: return "display";
        case SourceKind::window: return "window";
        case SourceKind::region: return "region";
    }
    // Only a value outside the enum gets here; it reads as a display, the default source.
    return "display";
}

std::optional<ScreenRecordingOptions::SourceKind> ScreenRecordingOptions::sourceKindFromRaw(std::string_view raw) {
    for (SourceKind kind : allSourceKinds)
        if (rawValue(kind) == raw) return kind;
    // The match is exact, case included, so unknown text gives none and the caller picks the
    // fallback.
    return std::nullopt;
}

std::string ScreenRecordingOptions::lastDirectory() { return lastDirectory(userSettings()); }

std::string ScreenRecordingOptions::lastDirectory(const QSettings& settings) {
    const QVariant stored = settings.value(QString::fromLatin1(lastDirectoryKey));
    // A value never stored and one that fails the folder check both end at the default folder.
    if (stored.isValid()) {
        const std::string path = stored.toString().toStdString();
        if (isExistingFolder(path)) return fs::path(path).lexically_normal().string();
    }
    return defaultDirectory();
}

void ScreenRecordingOptions::rememberDirectory(const std::string& folder) {
    QSettings settings = userSettings();
    rememberDirectory(settings, folder);
}

void ScreenRecordingOptions::rememberDirectory(QSettings& settings, const std::string& folder) {
    settings.setValue(QString::fromLatin1(lastDirectoryKey), QString::fromStdString(folder));
    // Writes the change out now instead of leaving it to a later automatic save.
    settings.sync();
}

std::string ScreenRecordingOptions::defaultDirectory() {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && isExistingFolder(downloads.toStdString())) return downloads.toStdString();
    // The home folder is the last resort and is returned without the folder check.
    return platform::Places::home().string();
}

std::vector<ScreenRecordingMicrophoneDevice> ScreenRecordingOptions::microphoneDevices() {
    try {
        return microphoneDevices(platform::capture::PulseAudioCapture::microphones());
    } catch (const std::exception&) {
        return {};  // no sound server answers: no microphone to offer
    }
}

std::vector<ScreenRecordingMicrophoneDevice> ScreenRecordingOptions::microphoneDevices(
    const std::vector<platform::capture::AudioSourceInfo>& sources) {
    std::vector<ScreenRecordingMicrophoneDevice> devices;
    // A source without a description is shown under its source name, so no entry is blank unless
    // both are.
    for (const auto& source : sources)
        devices.push_back({source.name, source.description.empty() ? source.name : source.description});
    // The list includes `i` itself, so a single entry means the name is unique.
    const auto alike = [&devices](std::size_t i) {
        std::vector<std::size_t> same;
        for (std::size_t j = 0; j < devices.size(); ++j)
            if (devices[j].name == devices[i].name) same.push_back(j);
        return same;
    };
    // New names are collected apart because `alike` compares the current ones. Renaming the first
    // of two twins in place would leave the second looking unique and without its suffix.
    std::vector<std::string> named(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const auto same = alike(i);
        if (same.size() < 2) {
            named[i] = devices[i].name;
            continue;
        }
        // The rate tells them apart when each has its own; the source name always does.
        bool ratesDiffer = true;
        // One unknown or shared rate rules rates out for the whole group: 44100, 48000 and 48000
        // all get their source names, while 44100 and 48000 alone get "(44.1 kHz)" and "(48 kHz)".
        for (const std::size_t j : same)
            for (const std::size_t k : same)
                if (j != k && (sources[j].sampleRate <= 0 || sources[j].sampleRate == sources[k].sampleRate))
                    ratesDiffer = false;
        named[i] = devices[i].name + " (" + (ratesDiffer ? rateText(sources[i].sampleRate) : sources[i].name) + ")";
    }
    for (std::size_t i = 0; i < devices.size(); ++i) devices[i].name = named[i];
    return devices;
}

bool ScreenRecordingOptions::requestMicrophoneAccess(const std::string& deviceID) {
    if (deviceID.empty()) return false;
    try {
        // Opening the source for recording is the one answer the server gives: a refused
        // client or a source it won't hand out fails here, as the recording itself would.
        platform::capture::PulseAudioCapture probe(platform::capture::PulseAudioCapture::Source::microphone, deviceID);
        // The samples and any later error text are thrown away; only whether start and stop get
        // through without an exception counts.
        probe.start([](platform::capture::CaptureSample) {}, [](const std::string&) {});
        probe.stop();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ScreenRecordingOptions::isWritableFolder(const std::string& folder) {
    struct stat info {};
    // Creating a file in a folder takes both write and search permission, hence the two flags.
    // stat follows links, so a link to a folder is accepted.
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace tavlen
