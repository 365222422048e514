#include "Tavlen/media/perception/AIVision.h"

#include "platform/text/Spaces.h"

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include <dlfcn.h>

namespace tavlen {

namespace {

namespace fs = std::filesystem;

// Where Debian's opencv-data and tesseract-ocr-* put their files; OPENCV_DATA and TESSDATA_PREFIX
// point elsewhere for a private install.
std::string firstExisting(std::initializer_list<fs::path> candidates) {
    std::error_code ec;
    for (const fs::path& p : candidates)
        if (!p.empty() && fs::exists(p, ec)) return p.string();
    return {};
}

std::string envPath(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string tessdataFolder() {
    const std::string env = envPath("TESSDATA_PREFIX");
    return firstExisting({env.empty() ? fs::path() : fs::path(env),
                          "/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                          "/usr/share/tessdata"});
}

bool hasTrainedData(const std::string& folder, const char* language) {
    std::error_code ec;
    return !folder.empty() && fs::exists(fs::path(folder) / (std::string(language) + ".traineddata"), ec);
}

TimelineRect fraction(const cv::Rect& r, int width, int height) {
    return {double(r.x) / width, double(r.y) / height, double(r.width) / width, double(r.height) / height};
}

// Detectors cost more to load than to run (the accurate text recogniser of English and Chinese
// holds some 50 MB, a face cascade keeps scratch pictures of the largest frame it saw), and none
// may be used by two threads at once: each call borrows one from its shelf and puts it back, so
// there are as many as calls ran at once, and what no call holds can be let go of.
template <class Detector>
class Shelf {
public:
    std::unique_ptr<Detector> take() {
        std::lock_guard lock(mutex_);
        if (kept_.empty()) return nullptr;
        std::unique_ptr<Detector> d = std::move(kept_.back());
        kept_.pop_back();
        return d;
    }
    void put(std::unique_ptr<Detector> d) {
        if (!d) return;
        std::lock_guard lock(mutex_);
        kept_.push_back(std::move(d));
    }
    void clear() {
        std::vector<std::unique_ptr<Detector>> gone;
        std::lock_guard lock(mutex_);
        gone.swap(kept_);
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Detector>> kept_;
};

// A detector borrowed for one call, back on its shelf at the end of the call.
template <class Detector>
class Borrowed {
public:
    Borrowed(Shelf<Detector>& shelf, std::unique_ptr<Detector> d) : shelf_(shelf), d_(std::move(d)) {}
    ~Borrowed() { shelf_.put(std::move(d_)); }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    Detector* get() const { return d_.get(); }
    Detector* operator->() const { return d_.get(); }
    explicit operator bool() const { return d_ != nullptr; }

private:
    Shelf<Detector>& shelf_;
    std::unique_ptr<Detector> d_;
};

Shelf<cv::CascadeClassifier>& cascades() {
    static auto* shelf = new Shelf<cv::CascadeClassifier>;
    return *shelf;
}

// Empty when opencv-data is missing or its cascade does not load; a cascade that failed once is
// not tried again.
Borrowed<cv::CascadeClassifier> faceCascade() {
    static std::atomic<bool> refused = false;
    std::unique_ptr<cv::CascadeClassifier> cascade = cascades().take();
    if (!cascade && !refused) {
        const std::string path = AIVision::faceCascadePath();
        auto c = std::make_unique<cv::CascadeClassifier>();
        try {
            if (!path.empty() && c->load(path)) cascade = std::move(c);
        } catch (const cv::Exception&) {
        }
        if (!cascade) refused = true;
    }
    return {cascades(), std::move(cascade)};
}

Shelf<cv::HOGDescriptor>& peopleDetectors() {
    static auto* shelf = new Shelf<cv::HOGDescriptor>;
    return *shelf;
}

std::vector<TimelineRect> detectFaces(const cv::Mat& grey) {
    std::vector<TimelineRect> out;
    const Borrowed<cv::CascadeClassifier> cascade = faceCascade();
    if (!cascade) return out;
    cv::Mat equalized;
    cv::equalizeHist(grey, equalized);
    const int side = std::max(20, int(std::lround(std::min(grey.cols, grey.rows) * AIVision::faceMinSideFraction)));
    std::vector<cv::Rect> faces;
    cascade->detectMultiScale(equalized, faces, AIVision::faceScaleFactor, AIVision::faceMinNeighbors, 0,
                              cv::Size(side, side));
    for (const cv::Rect& r : faces) out.push_back(fraction(r, grey.cols, grey.rows));
    return out;
}

std::vector<TimelineRect> detectPeople(const cv::Mat& grey) {
    std::vector<TimelineRect> out;
    std::unique_ptr<cv::HOGDescriptor> taken = peopleDetectors().take();
    if (!taken) {
        taken = std::make_unique<cv::HOGDescriptor>();
        taken->setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    }
    const Borrowed<cv::HOGDescriptor> hog(peopleDetectors(), std::move(taken));
    if (grey.cols < hog->winSize.width || grey.rows < hog->winSize.height) return out;
    std::vector<cv::Rect> found;
    std::vector<double> weights;
    hog->detectMultiScale(grey, found, weights, 0, cv::Size(8, 8), cv::Size(), 1.1, 2);
    for (std::size_t i = 0; i < found.size(); ++i) {
        // Weak windows are mostly textured background.
        if (i < weights.size() && weights[i] < 0.5) continue;
        const cv::Rect r = found[i] & cv::Rect(0, 0, grey.cols, grey.rows);
        if (r.area() > 0) out.push_back(fraction(r, grey.cols, grey.rows));
    }
    return out;
}

// The salient regions by edge energy: gradient magnitude on a small copy, blurred so that a
// textured object becomes one blob, then the blobs above half the strongest value, strongest first.
std::vector<TimelineRect> detectSalient(const cv::Mat& grey) {
    std::vector<TimelineRect> out;
    if (grey.empty()) return out;
    const double scale = 160.0 / std::max(grey.cols, grey.rows);
    cv::Mat small;
    if (scale < 1)
        cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
    else
        small = grey;
    cv::Mat gx, gy, magnitude;
    cv::Sobel(small, gx, CV_32F, 1, 0);
    cv::Sobel(small, gy, CV_32F, 0, 1);
    cv::magnitude(gx, gy, magnitude);
    const double sigma = std::max(small.cols, small.rows) / 40.0 + 1;
    cv::GaussianBlur(magnitude, magnitude, cv::Size(), sigma);
    double lowest = 0, highest = 0;
    cv::minMaxLoc(magnitude, &lowest, &highest);
    // A flat picture (a black frame, a plain colour) has nothing that stands out.
    if (highest < 8) return out;
    cv::Mat mask = magnitude >= highest * 0.5;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    struct Blob {
        cv::Rect rect;
        double energy;
    };
    std::vector<Blob> blobs;
    const double minArea = 0.002 * small.cols * small.rows;
    for (int i = 1; i < n; ++i) {
        if (stats.at<int>(i, cv::CC_STAT_AREA) < minArea) continue;
        const cv::Rect r(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                         stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        const cv::Mat inBlob = labels(r) == i;
        blobs.push_back({r, cv::mean(magnitude(r), inBlob)[0] * stats.at<int>(i, cv::CC_STAT_AREA)});
    }
    std::stable_sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.energy > b.energy; });
    for (std::size_t i = 0; i < blobs.size() && i < 3; ++i) out.push_back(fraction(blobs[i].rect, small.cols, small.rows));
    return out;
}

struct Recogniser {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    bool ready = false;
};

// Tesseract parallelises with OpenMP, whose idle threads spin: on a busy machine a frame then
// takes many times its own work. Recognitions already run two at a time on their queue, so each
// recognises on its own thread alone. Tesseract asks for fixed team sizes in places, which only
// the dynamic adjustment caps (by the machine's load), so that is switched on too.
void recogniseOnThisThreadAlone() {
    using SetInt = void (*)(int);
    thread_local bool done = false;
    if (done) return;
    done = true;
    if (auto set = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
    if (auto set = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_dynamic"))) set(1);
}

// The fast recognisers (framing only needs to know where text is) and the accurate ones.
Shelf<Recogniser>& recognisers(bool accurate) {
    static auto* shelves = new Shelf<Recogniser>[2];
    return shelves[accurate ? 1 : 0];
}

// A recogniser that is not ready (no trained data) stays on the shelf as such, so that it is
// not set up again for every picture.
Borrowed<Recogniser> recogniser(bool accurate) {
    recogniseOnThisThreadAlone();
    std::unique_ptr<Recogniser> r = recognisers(accurate).take();
    if (!r) {
        r = std::make_unique<Recogniser>();
        r->api = std::make_unique<tesseract::TessBaseAPI>();
        const std::string folder = tessdataFolder();
        // The accurate level reads Simplified Chinese too where its data is installed.
        std::string languages = "eng";
        if (accurate && hasTrainedData(folder, "chi_sim")) languages += "+chi_sim";
        if (hasTrainedData(folder, "eng") &&
            r->api->Init(folder.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) == 0) {
            r->api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
            r->api->SetVariable("debug_file", "/dev/null");
            r->ready = true;
        }
    }
    return {recognisers(accurate), std::move(r)};
}

std::vector<AIVision::TextCandidate> recogniseText(const cv::Mat& grey, bool accurate) {
    std::vector<AIVision::TextCandidate> out;
    const Borrowed<Recogniser> lent = recogniser(accurate);
    tesseract::TessBaseAPI* api = lent->ready ? lent->api.get() : nullptr;
    if (!api || grey.empty()) return out;
    // Small lettering (a subtitle on a frame shrunk to 768 pixels) reads far better enlarged.
    cv::Mat page = grey;
    double factor = 1;
    if (accurate && std::max(grey.cols, grey.rows) < 1000) {
        factor = 2;
        cv::resize(grey, page, cv::Size(), factor, factor, cv::INTER_CUBIC);
    }
    api->SetImage(page.data, page.cols, page.rows, 1, int(page.step));
    api->SetSourceResolution(300);
    if (api->Recognize(nullptr) != 0) {
        api->Clear();
        return out;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text) continue;
            std::string s(text.get());
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
            const double w = page.cols, h = page.rows;
            out.push_back({s, it->Confidence(tesseract::RIL_TEXTLINE) / 100.0,
                           {left / w, top / h, (right - left) / w, (bottom - top) / h}});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api->Clear();
    return out;
}

}  // namespace

std::string AIVision::faceCascadePath() {
    const std::string env = envPath("OPENCV_DATA");
    return firstExisting({env.empty() ? fs::path() : fs::path(env) / "haarcascades/haarcascade_frontalface_default.xml",
                          "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml",
                          "/usr/share/opencv/haarcascades/haarcascade_frontalface_default.xml"});
}

void AIVision::releaseIdleDetectors() {
    cascades().clear();
    peopleDetectors().clear();
    recognisers(false).clear();
    recognisers(true).clear();
}

bool AIVision::textRecognitionAvailable() { return hasTrainedData(tessdataFolder(), "eng"); }

TimelineRect AIVision::fromBottomLeft(const TimelineRect& box) {
    return {box.x, 1 - (box.y + box.height), box.width, box.height};
}

std::vector<AIVision::Text> AIVision::keptTexts(const std::vector<TextCandidate>& candidates) {
    std::vector<Text> kept;
    for (const TextCandidate& c : candidates) {
        if (!(c.confidence >= 0.5)) continue;
        // Blank in every script's sense (a no-break or ideographic space too), line breaks aside.
        if (platform::text::trimHorizontalSpace(c.string).empty()) continue;
        kept.push_back({c.string, c.box});
    }
    return kept;
}

std::vector<AIVision::Label> AIVision::keptLabels(const std::vector<LabelCandidate>& candidates) {
    std::vector<Label> kept;
    for (const LabelCandidate& c : candidates) {
        if (!(c.confidence >= 0.3)) continue;
        std::string name = c.identifier;
        std::replace(name.begin(), name.end(), '_', ' ');
        kept.push_back({name, c.confidence});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Label& a, const Label& b) { return a.confidence > b.confidence; });
    if (kept.size() > 6) kept.resize(6);
    return kept;
}

AIVision::Findings AIVision::findings(const QImage& picture, Wants wants) {
    Findings result;
    const bool wantsText = wants.contains(Want::text) || wants.contains(Want::fastText);
    if (!wants.contains(Want::subjects) && !wantsText) return result;  // labels alone: nothing to run
    if (picture.isNull() || picture.width() < 2 || picture.height() < 2) return result;
    const QImage greyImage = picture.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat grey(greyImage.height(), greyImage.width(), CV_8UC1, const_cast<uchar*>(greyImage.constBits()),
                       std::size_t(greyImage.bytesPerLine()));
    if (wants.contains(Want::subjects)) {
        // Each detector that fails leaves only its own list empty.
        auto guarded = [&grey](std::vector<TimelineRect> (*detect)(const cv::Mat&)) {
            try {
                return detect(grey);
            } catch (const cv::Exception&) {
                return std::vector<TimelineRect>();
            }
        };
        result.subject.faces = guarded(detectFaces);
        result.subject.people = guarded(detectPeople);
        result.subject.salient = guarded(detectSalient);
    }
    if (wantsText) {
        try {
            result.texts = keptTexts(recogniseText(grey, wants.contains(Want::text)));
        } catch (const std::exception&) {
            result.texts.clear();
        }
        for (const Text& t : result.texts) result.subject.texts.push_back(t.box);
    }
    return result;
}

}  // namespace tavlen
