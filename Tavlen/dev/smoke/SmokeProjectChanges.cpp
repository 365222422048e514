/*
 * Counts changes of a project's observable properties by listening to its Qt signals. install
 * first compares the hand-kept list with the signals found through the meta-object and throws when
 * they differ; only then does track give each listed property its own SmokeChangeTap. A tap's
 * signal ends in record, which raises that name's entry in counts_.
 */
#include "Tavlen/dev/smoke/SmokeProjectChanges.h"

#include "Tavlen/dev/smoke/SmokeReport.h"
#include "Tavlen/dev/smoke/SmokeStep.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

#include <QMetaMethod>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace tavlen {

namespace {

// Change signals of the project that belong to other objects: the undo history's stack and the
// trim guides' own observable state.
const std::set<std::string> kNotProjectProperties = {"undoStack", "trimGuides"};

// Receives one property's change signal.
class SmokeChangeTap : public QObject {
    Q_OBJECT
public:
    // As a child of the project the tap is deleted with it, which also ends the connection.
    SmokeChangeTap(QObject* project, std::function<void()> fired) : QObject(project), fired_(std::move(fired)) {}
public slots:
    void fire() { fired_(); }
private:
    std::function<void()> fired_;
};

}  // namespace

const std::vector<std::string>& SmokeProjectChanges::watched() {
    // Each name must appear once: mismatch compares sets and would not notice a repeat, but track
    // would then arm two taps and count double.
    static const std::vector<std::string> list = {
        "state", "selection", "documentURL", "hasUnsavedChanges", "missingMedia", "textEditingRequest",
        "activeTool", "showsSubtitleList", "subtitleDraft", "magnetEnabled", "snappingEnabled",
        "linkageEnabled", "timelineFollowsPlayhead", "pixelsPerSecond", "rowHeights", "importingCount",
        "isFreezing", "renderSize", "notice", "canvasEditGeneration"};
    return list;
}

std::set<std::string> SmokeProjectChanges::observableProperties(const QObject& project) {
    std::set<std::string> names;
    const QMetaObject* meta = project.metaObject();
    static const std::string suffix = "Changed";
    // Starting past QObject's own methods leaves out objectNameChanged, which would otherwise come
    // out as a property called objectName.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal) continue;
        const std::string name = method.name().toStdString();
        // The size test also drops a signal named just "Changed" and keeps the subtraction from
        // wrapping; "stateChanged" passes and gives "state".
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        std::string property = name.substr(0, name.size() - suffix.size());
        if (!kNotProjectProperties.contains(property)) names.insert(std::move(property));
    }
    return names;
}

std::optional<std::string> SmokeProjectChanges::mismatch(const std::set<std::string>& observed,
                                                         const std::vector<std::string>& list) {
    // With {a, b} observed and [b, c] listed, a is reported as missing and c as extra.
    const std::set<std::string> listed(list.begin(), list.end());
    std::vector<std::string> missing, extra;
    for (const std::string& n : observed)
        if (!listed.contains(n)) missing.push_back(n);
    for (const std::string& n : listed)
        if (!observed.contains(n)) extra.push_back(n);
    if (missing.empty() && extra.empty()) return std::nullopt;
    return "SmokeProjectChanges.watched 和工程被观察的属性对不上：漏了 " + SmokeText::list(missing) + "，多了 " +
           SmokeText::list(extra);
}

void SmokeProjectChanges::install(VideoEditProject& project) {
    if (auto message = mismatch(observableProperties(project), watched())) throw SmokeScriptError(*message);
    for (const std::string& name : watched()) track(name, project);
}

void SmokeProjectChanges::track(const std::string& name, QObject& project) {
    const QMetaObject* meta = project.metaObject();
    const QByteArray signalName = QByteArray::fromStdString(name + "Changed");
    QMetaMethod signal;
    for (int i = 0; i < meta->methodCount(); ++i)
        if (meta->method(i).methodType() == QMetaMethod::Signal && meta->method(i).name() == signalName) signal = meta->method(i);
    if (!signal.isValid()) return;
    // Shared by the tap and the timer callback below, so that the timer re-arms the same flag the
    // tap tests.
    auto armed = std::make_shared<bool>(true);
    QPointer<SmokeProjectChanges> self(this);
    auto* tap = new SmokeChangeTap(&project, [self, armed, name, projectObject = &project] {
        // self turns null when the recorder is destroyed before the project; the tap then does
        // nothing.
        if (!*armed || !self) return;
        self->record(name);
        *armed = false;
        // Three changes before control returns to the event loop give one count. With the project
        // as context, the timer is dropped if the project is destroyed first.
        QTimer::singleShot(0, projectObject, [armed] { *armed = true; });
    });
    // The slot is looked up by its signature text, so renaming fire means changing this string
    // too; the compiler does not check it.
    QObject::connect(&project, signal, tap, tap->metaObject()->method(tap->metaObject()->indexOfSlot("fire()")));
}

}  // namespace tavlen

#include "SmokeProjectChanges.moc"
