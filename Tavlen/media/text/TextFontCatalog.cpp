/*
 * Builds the sorted list of installed font families, each marked by whether it covers a sample of
 * Chinese characters. Loading runs on a worker thread, which posts its result to the main thread,
 * where finish stores it and emits the signals. The list and the loading flag are therefore
 * changed there and not on the worker; the mutex guards the worker threads' list.
 */
#include "Tavlen/media/text/TextFontCatalog.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/subtitles/SubtitleFontFile.h"

#include <QCollator>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace tavlen {

TextFontCatalogStore& TextFontCatalogStore::shared() {
    // Destroyed at exit, which joins any build still running.
    static TextFontCatalogStore store;
    return store;
}

TextFontCatalogStore::~TextFontCatalogStore() {
    // Joining while holding the lock works because a build never takes this mutex; one that did
    // would deadlock here.
    std::lock_guard lock(mutex_);
    for (auto& w : workers_)
        if (w.joinable()) w.join();
}

std::vector<TextFontFamily> TextFontCatalogStore::chineseFamilies() const {
    std::vector<TextFontFamily> out;
    std::copy_if(families_.begin(), families_.end(), std::back_inserter(out), [](const auto& f) { return f.supportsChinese; });
    return out;
}

std::vector<TextFontFamily> TextFontCatalogStore::otherFamilies() const {
    std::vector<TextFontFamily> out;
    std::copy_if(families_.begin(), families_.end(), std::back_inserter(out), [](const auto& f) { return !f.supportsChinese; });
    return out;
}

QString TextFontCatalogStore::drawnFamily(const QString& family) {
    // The burn-in's choice of face, so the inspector, the preview and the export name one face.
    const std::optional<SubtitleFontFile::Face> face = SubtitleFontFile::styleFace(family.toStdString(), false, false);
    // Falls back to the requested name when no face is found or the face has no family name.
    return face && !face->family.empty() ? QString::fromStdString(face->family) : family;
}

// True when a single face of the family holds every sample character; coverage split between faces
// doesn't count. A family with no listed faces gives false.
bool TextFontCatalogStore::familySupportsChinese(const QString& family) {
    // The test set, made once.
    static FcCharSet* const sample = [] {
        FcCharSet* set = FcCharSetCreate();
        for (char32_t c : std::u32string(U"中文字幕测试的一二三")) FcCharSetAddChar(set, static_cast<FcChar32>(c));
        return set;
    }();
    const QByteArray name = family.toUtf8();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
    FcFontSet* faces = FcFontList(nullptr, pattern, objects);
    bool covers = false;
    for (int i = 0; faces && i < faces->nfont && !covers; ++i) {
        // Points into the pattern's own data, so it isn't freed here and must not be used once the
        // font set is destroyed.
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(faces->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch && charset)
            covers = FcCharSetIsSubset(sample, charset);
    }
    if (faces) FcFontSetDestroy(faces);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return covers;
}

// The coverage test is passed in, so filtering and sorting don't depend on fontconfig.
std::vector<TextFontFamily> TextFontCatalogStore::catalog(const QStringList& names,
                                                          const std::function<bool(const QString&)>& supportsChinese) {
    std::vector<TextFontFamily> out;
    for (const QString& name : names) {
        // Skipped before the coverage test, which would otherwise query fontconfig for names that
        // are never listed.
        if (name.isEmpty() || name.startsWith(u'.')) continue;
        out.push_back({name, supportsChinese(name)});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal, such as those differing only in case, keep their incoming order.
    std::stable_sort(out.begin(), out.end(),
                     [&](const TextFontFamily& a, const TextFontFamily& b) { return collator.compare(a.name, b.name) < 0; });
    return out;
}

std::vector<TextFontFamily> TextFontCatalogStore::buildFamilies() {
    return catalog(QFontDatabase::families(), familySupportsChinese);
}

// Matches the query anywhere in the name, ignoring case, and keeps the order of the input; an
// empty query returns everything.
std::vector<TextFontFamily> TextFontCatalogStore::filtered(const std::vector<TextFontFamily>& families,
                                                           const QString& query) {
    if (query.isEmpty()) return families;
    std::vector<TextFontFamily> out;
    std::copy_if(families.begin(), families.end(), std::back_inserter(out),
                 [&](const TextFontFamily& f) { return f.name.contains(query, Qt::CaseInsensitive); });
    return out;
}

void TextFontCatalogStore::load() {
    std::lock_guard lock(mutex_);
    // The store outlives the build (its destructor joins), and the result is dropped if
    // the store is gone by the time the main thread gets to it.
    workers_.emplace_back([this] {
        auto families = buildFamilies();
        // The lambda is mutable so that the captured list can be moved on into finish instead of
        // copied.
        MainThread::post(this, [this, families = std::move(families)]() mutable { finish(std::move(families)); });
    });
}

// The list is stored before either signal goes out, so whoever reacts to the end of loading
// already finds the new families. An unchanged list emits no familiesChanged, but loading still
// ends.
void TextFontCatalogStore::finish(std::vector<TextFontFamily> families) {
    if (families != families_) {
        families_ = std::move(families);
        emit familiesChanged();
    }
    if (isLoading_) {
        isLoading_ = false;
        emit isLoadingChanged();
    }
}

}  // namespace tavlen
