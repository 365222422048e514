#pragma once
// The in-process announcement of a media cache that frames or samples of a file arrived
// ("ThumbnailTileCache.didLoad", "WaveformDetailCache.didLoad"): emitted on the main thread
// with the file's standardized path; views of that file redraw.
#include <QObject>
#include <QString>

namespace tavlen {

class MediaLoadAnnouncer : public QObject {
    Q_OBJECT
public:
    explicit MediaLoadAnnouncer(QString name) : name_(std::move(name)) {}
    const QString& name() const { return name_; }

    // Emits didLoad(file) on the main thread, from any thread.
    void post(const QString& file);

signals:
    void didLoad(const QString& file);

private:
    QString name_;
};

}  // namespace tavlen
