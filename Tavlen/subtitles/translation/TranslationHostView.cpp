/*
 * Opens a session for a job the coordinator publishes and hands both back to the coordinator's
 * run(). The change signal leads to a queued call, so the session is made in a later turn of the
 * event loop.
 */
#include "Tavlen/subtitles/translation/TranslationHostView.h"

#include "Tavlen/subtitles/translation/ApertiumTranslationSession.h"
#include "Tavlen/subtitles/translation/TranslationJobCoordinator.h"

#include <QPointer>
#include <QTimer>

namespace tavlen {

TranslationHostView::TranslationHostView(TranslationJobCoordinator& coordinator, QWidget* parent,
                                         TranslationSessionFactory sessions)
    : QWidget(parent), coordinator_(coordinator), sessions_(std::move(sessions)) {
    if (!sessions_)
        sessions_ = [](const TranslationConfiguration& configuration) {
            return std::make_shared<ApertiumTranslationSession>(configuration);
        };
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(&coordinator_, &TranslationJobCoordinator::pendingJobChanged, this, &TranslationHostView::pendingJobChanged);
    // A job published before this view existed signalled nobody here, so look once for one already
    // waiting.
    pendingJobChanged();
}

void TranslationHostView::pendingJobChanged() {
    const auto job = coordinator_.pendingJob();
    if (!job) return;
    // The action runs after the change has been published, as a view update would.
    QPointer<TranslationHostView> self(this);
    // The job is copied because the coordinator may have dropped or replaced it by then; run()
    // turns away an outdated id.
    QTimer::singleShot(0, this, [self, job = *job] {
        if (!self) return;
        self->coordinator_.run(job, self->sessions_(job.configuration));
    });
}

}  // namespace tavlen
