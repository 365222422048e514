/*
 * Stores the cache capacity in the user's settings, shrinks or empties the cache folder and keeps
 * the measured size, announcing results through signals. Folder work goes through runThen: a first
 * function runs on the proxy queue, and a second one then updates the object. Both setCapacity and
 * clear end in measureUsedBytes, so the reported size follows the folder. A clear resets the
 * coordinators of the open projects before and after the removal, so that their chunk lists do not
 * outlast the files they name.
 */
#include "Tavlen/editor/workspace/OptimizedMediaCacheSettings.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/OptimizedMediaCoordinator.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/optimized/OptimizedMediaStore.h"

#include <QPointer>
#include <QSettings>

#include <algorithm>

namespace tavlen {

namespace {

// Reading and writing must go through the same format, scope and names, or a stored capacity would
// not be found again.
QSettings userSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik"); }

// Only an exact integer counts: a text, a fraction or "5e+09" reads as nothing.
std::optional<std::int64_t> storedInteger() {
    const QVariant value = userSettings().value(QString::fromLatin1(OptimizedMediaStore::capacitySettingKey));
    if (!value.isValid()) return std::nullopt;
    // A value read back from an INI file arrives as text, while one set earlier in this process
    // can still have its integer type, so both forms are handled.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) return value.toLongLong();
    bool ok = false;
    // " 5000000000 " gives 5000000000 after trimming; "5.5", an empty text and a number beyond 64
    // bits leave `ok` false.
    const qlonglong integer = value.toString().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return integer;
}

}  // namespace

OptimizedMediaCacheSettings& OptimizedMediaCacheSettings::shared() {
    // Held by pointer, so no destructor runs at process exit.
    static auto* instance = new OptimizedMediaCacheSettings;
    return *instance;
}

const std::vector<std::int64_t>& OptimizedMediaCacheSettings::capacityPresets() {
    static const std::vector<std::int64_t> presets{2'000'000'000, 5'000'000'000, 10'000'000'000, 20'000'000'000,
                                                   50'000'000'000};
    return presets;
}

std::int64_t OptimizedMediaCacheSettings::storedCapacityBytes() {
    // A missing or malformed entry goes to the store as nothing, and the store still answers with
    // a capacity.
    return OptimizedMediaStore::capacityBytes(storedInteger());
}

OptimizedMediaCacheSettings::OptimizedMediaCacheSettings() : capacityBytes_(storedCapacityBytes()) {}

void OptimizedMediaCacheSettings::setCapacity(std::int64_t bytes) {
    {
        QSettings settings = userSettings();
        // Written as plain digits, the form storedInteger parses back. A request below the store's
        // minimum is raised to it first.
        settings.setValue(QString::fromLatin1(OptimizedMediaStore::capacitySettingKey),
                          QString::number(std::max(bytes, OptimizedMediaStore::minimumCapacityBytes)));
        settings.sync();
    }
    // Read back instead of copied from `bytes`, so the member equals what the coordinator reads
    // before it makes its next chunk.
    capacityBytes_ = storedCapacityBytes();
    emit capacityBytesChanged();
    QPointer<OptimizedMediaCacheSettings> self(this);
    // The capacity is copied into the queued function, which therefore touches no member from the
    // queue's thread.
    runThen(
        MediaRead::proxy(),
        [capacity = capacityBytes_] {
            try {
                OptimizedMediaStore::enforceCapacity(capacity);
            } catch (...) {
                // A folder that cannot be read keeps its chunks; the next eviction tries again.
            }
        },
        [self] {
            if (self) self->measureUsedBytes();
        });
}

void OptimizedMediaCacheSettings::clear() {
    if (isClearing_) return;
    isClearing_ = true;
    emit isClearingChanged();
    // Projects opened from here on are not part of this clear.
    std::vector<QPointer<VideoEditProject>> projects;
    for (VideoEditProject* project : OpenProjects::shared().allProjects()) {
        // Their running chunk stops at its next frame, before the folder goes.
        project->optimizedMedia().reset();
        // Guarded pointers, because a project may be closed while the removal waits on the queue.
        projects.emplace_back(project);
    }
    QPointer<OptimizedMediaCacheSettings> self(this);
    runThen(
        MediaRead::proxy(),
        [] {
            try {
                OptimizedMediaStore::clearAll();
            } catch (...) {
                // What could not be removed is measured below; the clear still ends.
            }
        },
        [self, projects] {
            for (const QPointer<VideoEditProject>& project : projects) {
                if (!project) continue;
                // Reset a second time: a refresh during the removal may have listed chunks that
                // are gone now. The rebuild comes after it, so it does not start from that list.
                project->optimizedMedia().reset();
                project->scheduleRebuild();
            }
            // Checked after the loop, so the projects recover even when the settings object is
            // gone.
            if (!self) return;
            // Lowered before the signal, so a slot that reads isClearing or calls clear again sees
            // the finished state.
            self->isClearing_ = false;
            emit self->isClearingChanged();
            self->message_ = localized(
                "Cleared. The preview uses the original files and prepares optimized media again in the background.");
            emit self->messageChanged();
            self->measureUsedBytes();
        });
}

void OptimizedMediaCacheSettings::measureUsedBytes(std::function<void()> done) {
    QPointer<OptimizedMediaCacheSettings> self(this);
    runThen(
        MediaRead::proxy(), [] { return OptimizedMediaCacheSettings::measure(); },
        [self, done = std::move(done)](std::optional<std::int64_t> bytes) {
            // A failed measurement leaves the last known size in place, yet `done` still runs, so
            // a waiting caller is not left hanging.
            if (self && bytes) self->takeMeasurement(*bytes);
            if (done) done();
        });
}

std::optional<std::int64_t> OptimizedMediaCacheSettings::measure() {
    try {
        return OptimizedMediaStore::usedBytes();
    } catch (...) {
        return std::nullopt;  // a folder that vanished while it was read; the next measurement counts again
    }
}

void OptimizedMediaCacheSettings::takeMeasurement(std::int64_t bytes) {
    // The first measurement is assigned even when it is 0 bytes, since an empty optional differs
    // from 0.
    if (usedBytes_ == bytes) return;
    usedBytes_ = bytes;
    emit usedBytesChanged();
}

}  // namespace tavlen
