#pragma once
// The channel through which a scripted test run opens and closes the editor's sheets without
// aiming clicks at them. The driver sends a word; every editor on screen applies it to its own
// switches through its `SmokeUIRequestsModifier`. A word sent while no editor listens is lost.
#include <QObject>
#include <QString>

#include <functional>

namespace tavlen {

class SmokeUIRequests : public QObject {
    Q_OBJECT
public:
    // Made on first use, kept for the rest of the process.
    static SmokeUIRequests& shared();
    // Hands `word` at once to every current listener; later listeners never see it.
    void send(const QString& word) { emit panel(word); }

signals:
    void panel(const QString& word);
};

// One editor's listener: "export" opens its export sheet, "subtitles" its subtitle-generation
// panel, "dismiss" closes both (export first); any other word changes nothing. It lives as long
// as the object that owns it.
class SmokeUIRequestsModifier : public QObject {
    Q_OBJECT
public:
    SmokeUIRequestsModifier(std::function<void(bool)> setExport, std::function<void(bool)> setSubtitles,
                            QObject* owner);
    void handle(const QString& word);

private:
    std::function<void(bool)> setExport_;
    std::function<void(bool)> setSubtitles_;
};

}  // namespace tavlen
