/*
 * Builds a catalogue of font families on a worker thread and hands it to readers on the main
 * thread. loadIfNeeded starts the worker; the default scan goes from fontFolders through
 * scanFolders and facesOfFile to catalogue, static functions that touch no member of the store.
 * The result travels by MainThread::post to publish, the one place that changes fonts_ and
 * isLoading_. Those two have no lock and belong to the main thread, while mutex_ guards only
 * workers_. Callers that need the finished list use loadedFonts, which checks isLoading_ on a
 * timer.
 */
#include "Tavlen/media/subtitles/FontCatalogStore.h"

#include "Tavlen/media/read/MainThread.h"
#include "core/subtitles/SubtitleFontTables.h"

#include <QCollator>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <map>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlen {

namespace tables = SubtitleFontTables;

namespace {

// A font file mapped read-only for as long as its tables are read.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        // mmap refuses a length of zero, so an empty file stays unmapped. After a failure here or
        // above, data_ is null and size_ is 0, and bytes() gives an empty view.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* at = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                // The mapping outlives the descriptor, which is closed below on success and
                // failure alike.
                data_ = static_cast<const char*>(at);
                size_ = static_cast<std::size_t>(st.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_) ::munmap(const_cast<char*>(data_), size_);
    }
    // A copy would unmap the same range a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::string_view bytes() const { return {data_, size_}; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// One collator per thread: catalogue sorts on a scan's worker thread, and a QCollator must not be
// used by two threads at once.
QCollator& collator() {
    thread_local QCollator c = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return c;
}

// A literal, never destroyed: the scan may still run while the process ends.
constexpr std::u32string_view kChineseSample = U"中文字幕测试的一二三";

// The file manager's order: letters ignoring case, runs of digits by their value.
int naturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Digit runs are compared as numbers only when both names have one here. Otherwise the
        // text branch below compares a possibly empty run with a non-empty one, so each round
        // moves at least one index forward.
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit()) ++ei;
            while (ej < b.size() && b.at(ej).isDigit()) ++ej;
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == u'0') da = da.mid(1);
            while (db.size() > 1 && db.front() == u'0') db = db.mid(1);
            // With leading zeros gone, the longer run is the larger number, so nothing is
            // converted and long runs cannot overflow: "2" comes before "10" by length, 1 against
            // 2. Runs of equal length compare digit by digit.
            if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0) return c;
            i = ei, j = ej;
            continue;
        }
        qsizetype ei = i, ej = j;
        while (ei < a.size() && !a.at(ei).isDigit()) ++ei;
        while (ej < b.size() && !b.at(ej).isDigit()) ++ej;
        if (const int c = collator().compare(QStringView(a).mid(i, ei - i), QStringView(b).mid(j, ej - j)); c != 0)
            return c;
        i = ei, j = ej;
    }
    // One name has run out. The one with characters left sorts after the other; 0 means that both
    // ended together.
    return (i < a.size()) - (j < b.size());
}

bool isCandidate(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    if (ext.empty()) return false;
    ext.erase(0, 1);
    // tolower is undefined for negative values, which a plain char can hold in a non-ASCII name,
    // hence the unsigned char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == "ttf" || ext == "ttc" || ext == "otf" || ext == "otc";
}

}  // namespace

FontCatalogStore& FontCatalogStore::shared() {
    // Destroyed at exit, which joins any scan still running.
    static FontCatalogStore store;
    return store;
}

FontCatalogStore::FontCatalogStore(Scan scan, QObject* parent) : QObject(parent), scan_(std::move(scan)) {}

FontCatalogStore::~FontCatalogStore() {
    std::lock_guard lock(mutex_);
    // Destroying a thread that is still joinable ends the process, and the workers use this
    // object, so they must finish before its members go.
    for (auto& w : workers_)
        if (w.joinable()) w.join();
}

void FontCatalogStore::loadIfNeeded() {
    // A scan that published no fonts has still cleared isLoading_, so an empty result is not
    // scanned for again.
    if (!isLoading_ || !fonts_.empty()) return;
    std::lock_guard lock(mutex_);
    // The store outlives the scan (its destructor joins); the result is dropped when the store
    // is gone by the time the main thread gets to it.
    workers_.emplace_back([this, scan = scan_] {
        // Calling an empty std::function would throw out of the thread and end the process; an
        // empty scan_ gives an empty list instead.
        auto fonts = scan ? scan() : std::vector<SubtitleFont>{};
        MainThread::post(this, [this, fonts = std::move(fonts)]() mutable { publish(std::move(fonts)); });
    });
}

// An empty first result emits only isLoadingChanged, since fonts_ was empty already. A later
// result equal to the held one emits nothing.
void FontCatalogStore::publish(std::vector<SubtitleFont> fonts) {
    // The list first, so an observer that sees loading end also sees the fonts.
    if (fonts != fonts_) {
        fonts_ = std::move(fonts);
        emit fontsChanged();
    }
    if (isLoading_) {
        isLoading_ = false;
        emit isLoadingChanged();
    }
}

// When the catalogue is already loaded, `done` runs inside this call, before it returns.
void FontCatalogStore::loadedFonts(QObject* context, std::function<void(std::vector<SubtitleFont>)> done) {
    loadIfNeeded();
    poll(context, std::move(done), 50);
}

// Each round waits 100 ms and passes on one look fewer, so 50 looks end after about five seconds
// with whatever fonts_ holds then.
void FontCatalogStore::poll(QObject* context, std::function<void(std::vector<SubtitleFont>)> done, int looksLeft) {
    if (!isLoading_ || looksLeft <= 0) {
        if (context) done(fonts_);
        return;
    }
    // The context may be destroyed during the wait; QPointer then turns null, where a raw pointer
    // would dangle. The timer is bound to the store and goes with it.
    QPointer<QObject> alive(context);
    QTimer::singleShot(100, this, [this, alive, done = std::move(done), looksLeft]() mutable {
        if (alive) poll(alive, std::move(done), looksLeft - 1);
    });
}

std::optional<SubtitleFont> FontCatalogStore::font(const std::string& name) const {
    for (const SubtitleFont& f : fonts_)
        if (f.familyName == name) return f;
    return std::nullopt;
}

const std::vector<std::string>& FontCatalogStore::preferredFamilies() {
    // The Chinese families a Linux desktop installs, then the Latin ones styles name.
    static const std::vector<std::string> names{
        "Noto Sans CJK SC", "WenQuanYi Zen Hei", "Source Han Sans SC", "Source Han Sans CN", "Noto Sans SC",
        "Microsoft YaHei", "Noto Serif CJK SC",  "Helvetica Neue",     "Helvetica",          "Arial"};
    return names;
}

std::optional<SubtitleFont> FontCatalogStore::preferredDefault(const std::vector<SubtitleFont>& fonts) {
    // The names form the outer loop, so their order decides and not the catalogue's: if the fifth
    // and the last name are both present, the fifth is returned.
    for (const std::string& name : preferredFamilies())
        for (const SubtitleFont& f : fonts)
            if (f.familyName == name) return f;
    for (const SubtitleFont& f : fonts)
        if (f.supportsChinese) return f;
    if (!fonts.empty()) return fonts.front();
    return std::nullopt;
}

bool FontCatalogStore::cmapsAgree(std::string_view cmap) { return tables::cmapsAgree(cmap); }

std::vector<std::string> FontCatalogStore::familyNames(std::string_view nameTable) {
    return tables::familyNames(nameTable);
}

std::vector<std::filesystem::path> FontCatalogStore::fontFolders() {
    std::vector<std::filesystem::path> out;
    // This loads a configuration of its own, which must be destroyed here, apart from fontconfig's
    // current one. The folder names are copied into paths before the list that holds them is
    // released.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return out;
    if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
        for (FcChar8* dir = FcStrListNext(dirs); dir; dir = FcStrListNext(dirs))
            out.emplace_back(reinterpret_cast<const char*>(dir));
        FcStrListDone(dirs);
    }
    FcConfigDestroy(config);
    return out;
}

std::vector<SubtitleFont> FontCatalogStore::facesOfFile(const std::filesystem::path& file) {
    const MappedFile mapped(file);
    // This view points into the mapping, so `mapped` has to live until the last table has been
    // read.
    const std::string_view bytes = mapped.bytes();
    const auto faces = tables::faces(bytes);
    // The whole file goes when one face lacks a character map or its Unicode maps disagree.
    std::vector<std::string_view> cmaps;
    for (const auto& face : faces) {
        const auto cmap = tables::table(bytes, face, tables::tag("cmap"));
        if (!cmap || !tables::cmapsAgree(*cmap)) return {};
        cmaps.push_back(*cmap);
    }
    std::vector<SubtitleFont> out;
    // Names are read only after every face has passed the check above. Each passing face added one
    // entry, so cmaps[k] belongs to faces[k].
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const auto name = tables::table(bytes, faces[k], tables::tag("name"));
        const auto family = name ? tables::familyName(*name) : std::nullopt;
        // A face without a usable family name, or with one that starts with a dot, is left out
        // alone; the file's other faces stay.
        if (!family || family->empty() || family->front() == '.') continue;
        SubtitleFont font;
        font.familyName = *family;
        font.fileURL = file;
        font.supportsChinese = tables::covers(cmaps[k], kChineseSample);
        if (name)
            for (std::string& alias : tables::familyNames(*name))
                if (alias != *family) font.aliases.push_back(std::move(alias));
        out.push_back(std::move(font));
    }
    return out;
}

std::vector<SubtitleFont> FontCatalogStore::catalogue(const std::vector<SubtitleFont>& found) {
    std::map<std::string, SubtitleFont> byFamily;
    for (const SubtitleFont& f : found) {
        auto [it, added] = byFamily.emplace(f.familyName, f);
        // For faces of one family found as not Chinese, Chinese, Chinese, the second is kept: it
        // replaces the first, and the third changes nothing.
        if (!added && f.supportsChinese && !it->second.supportsChinese) it->second = f;
    }
    std::vector<SubtitleFont> out;
    for (auto& [name, f] : byFamily) out.push_back(std::move(f));
    // The map delivers the families in byte order, and the stable sort keeps that order for names
    // that compare equal: "Font 07" stays before "Font 7".
    std::stable_sort(out.begin(), out.end(), [&](const SubtitleFont& a, const SubtitleFont& b) {
        if (a.supportsChinese != b.supportsChinese) return a.supportsChinese;
        return naturalCompare(QString::fromStdString(a.familyName), QString::fromStdString(b.familyName)) < 0;
    });
    return out;
}

std::vector<SubtitleFont> FontCatalogStore::scanFolders(const std::vector<std::filesystem::path>& folders) {
    std::vector<SubtitleFont> found;
    // Folder order matters: when two folders hold equally capable faces of one family, catalogue
    // keeps the one from the earlier folder.
    for (const std::filesystem::path& folder : folders) {
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        // With the error code nothing is thrown: a folder that cannot be read ends its own
        // listing, and the other folders are still scanned.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            files.push_back(it->path());
        // The file system's order is arbitrary; by name, the same family comes from the same file
        // on every run.
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files) {
            if (!isCandidate(file) || ::access(file.c_str(), R_OK) != 0) continue;
            for (SubtitleFont& f : facesOfFile(file)) found.push_back(std::move(f));
        }
    }
    return catalogue(found);
}

std::vector<SubtitleFont> FontCatalogStore::scanFontFolders() { return scanFolders(fontFolders()); }

}  // namespace tavlen
