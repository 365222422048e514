#pragma once
// The installed font families that a text overlay can name, each marked by whether it can
// show Chinese. Built once per run, in the background, the first time a picker is shown.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavlen {

struct TextFontFamily {
    QString name;
    bool supportsChinese = false;
    friend bool operator==(const TextFontFamily&, const TextFontFamily&) = default;
};

// Main thread only, except buildFamilies().
class TextFontCatalogStore : public QObject {
    Q_OBJECT
public:
    static TextFontCatalogStore& shared();
    ~TextFontCatalogStore() override;

    const std::vector<TextFontFamily>& families() const { return families_; }
    bool isLoading() const { return isLoading_; }
    std::vector<TextFontFamily> chineseFamilies() const;
    std::vector<TextFontFamily> otherFamilies() const;

    // Builds in the background; on the main thread sets the families, then ends loading.
    void load();

    // The catalogue of the installed families; callable from any thread.
    static std::vector<TextFontFamily> buildFamilies();
    // Drops hidden (".") and empty names, marks each, sorts by name ignoring case.
    static std::vector<TextFontFamily> catalog(const QStringList& names,
                                               const std::function<bool(const QString&)>& supportsChinese);
    // True when a face of the family covers every character of "中文字幕测试的一二三".
    static bool familySupportsChinese(const QString& family);
    // The family that really draws text asked for in `family`: itself when installed, else
    // fontconfig's match for it (a default such as "PingFang SC" is absent on most Linux systems).
    static QString drawnFamily(const QString& family);
    // The families whose name contains `query` ignoring case; all for an empty query.
    static std::vector<TextFontFamily> filtered(const std::vector<TextFontFamily>& families, const QString& query);

signals:
    void familiesChanged();
    void isLoadingChanged();

private:
    explicit TextFontCatalogStore(QObject* parent = nullptr) : QObject(parent) {}
    void finish(std::vector<TextFontFamily> families);

    std::vector<TextFontFamily> families_;
    bool isLoading_ = true;
    std::mutex mutex_;
    std::vector<std::thread> workers_;  // joined on destruction
};

}  // namespace tavlen
