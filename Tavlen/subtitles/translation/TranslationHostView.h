#pragma once
// The invisible view behind the main window that opens translation sessions: for every pending
// job the coordinator publishes, it opens a session for the job's configuration and hands it
// back as the job's action. Without it (the main window closed) jobs never start.
#include "Tavlen/subtitles/translation/TranslationSession.h"

#include <QWidget>

namespace tavlen {

class TranslationJobCoordinator;

class TranslationHostView : public QWidget {
    Q_OBJECT

public:
    // Sessions on the installed Apertium pairs unless another factory is given.
    explicit TranslationHostView(TranslationJobCoordinator& coordinator, QWidget* parent = nullptr,
                                 TranslationSessionFactory sessions = {});

private:
    void pendingJobChanged();

    TranslationJobCoordinator& coordinator_;
    TranslationSessionFactory sessions_;
};

}  // namespace tavlen
