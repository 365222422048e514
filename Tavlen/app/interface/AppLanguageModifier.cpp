/*
 * Sets a widget tree's locale from the store's language and repeats this on each change.
 */
#include "Tavlen/app/interface/AppLanguageModifier.h"

#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QWidget>

namespace tavlen {

void applyAppLanguage(QWidget* root, const AppLanguageStore& store) {
    PerfCounters::countBody("AppLanguageModifier");
    if (const std::optional<QLocale> locale = AppLanguages::locale(store.language())) root->setLocale(*locale);
    else root->unsetLocale();
}

void followAppLanguage(QWidget* root, AppLanguageStore& store) {
    applyAppLanguage(root, store);
    // With root as context, the connection ends when either root or the store is destroyed, so the
    // lambda's captures stay valid.
    QObject::connect(&store, &AppLanguageStore::languageChanged, root, [root, &store] { applyAppLanguage(root, store); });
}

void followAppLanguage(QWidget* root) { followAppLanguage(root, AppLanguageStore::shared()); }

}  // namespace tavlen
