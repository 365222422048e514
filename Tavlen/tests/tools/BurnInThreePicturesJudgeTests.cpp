// The three pictures of a burn-in agree: for twenty cues in Latin and CJK text, with outline,
// shadow and box styles at three positions, the exact-frame preview (ffmpeg and libass over our
// work folder), the live overlay drawn by our code over the same frame, and a frame of the
// burned video show the same lines, and the overlay's ink lies within 3 px of libass's at 1080p.
// Each picture is measured on its difference from the source frame. The figures are printed and
// kept in /tmp/orvik-three-pictures with the pictures.
#include "EncodeQueueTestSupport.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/subtitles/BurnInSubtitleOverlay.h"
#include "Tavlen/tools/burnin/BurnInPreviewRenderer.h"
#include "Tavlen/tests/media/InParallel.h"

#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

constexpr int kW = 1920, kH = 1080;
const char* kKept = "/tmp/orvik-three-pictures";

// The pixels that differ from the source frame, and the rows of fill-coloured ink (one band
// per drawn line).
struct Measure {
    QRect ink;
    int lines = 0;
};

// The channels of a pixel and their largest difference in plain arithmetic: test code is built
// without optimisation, and through QColor and std::max the 60 pictures of 2 megapixels each
// took seconds.
int red(QRgb c) { return static_cast<int>((c >> 16) & 0xff); }
int green(QRgb c) { return static_cast<int>((c >> 8) & 0xff); }
int blue(QRgb c) { return static_cast<int>(c & 0xff); }

Measure measure(const QImage& picture, const QImage& source, bool (*isFill)(QRgb)) {
    Measure m;
    int minX = kW, minY = kH, maxX = -1, maxY = -1;
    bool previous = false;
    const int width = picture.width(), height = picture.height();
    for (int y = 0; y < height; ++y) {
        bool fillRow = false;
        const QRgb* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        const QRgb* s = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb a = p[x], b = s[x];
            int d = red(a) - red(b);
            if (d < 0) d = -d;
            int g = green(a) - green(b);
            if (g < 0) g = -g;
            if (g > d) d = g;
            int k = blue(a) - blue(b);
            if (k < 0) k = -k;
            if (k > d) d = k;
            if (d > 48) {
                if (x < minX) minX = x;
                if (x > maxX) maxX = x;
                if (y < minY) minY = y;
                if (y > maxY) maxY = y;
            }
            if (!fillRow && isFill(a)) fillRow = true;
        }
        if (fillRow && !previous) ++m.lines;
        previous = fillRow;
    }
    if (maxX >= 0) m.ink = QRect(QPoint(minX, minY), QPoint(maxX, maxY));
    return m;
}

bool white(QRgb c) { return red(c) > 225 && green(c) > 225 && blue(c) > 225; }
bool yellow(QRgb c) { return red(c) > 215 && green(c) > 185 && blue(c) < 80; }

int worstEdge(const QRect& a, const QRect& b) {
    return std::max({std::abs(a.left() - b.left()), std::abs(a.right() - b.right()), std::abs(a.top() - b.top()),
                     std::abs(a.bottom() - b.bottom())});
}

QImage load(const fs::path& p) { return QImage(QString::fromStdString(p.string())).convertToFormat(QImage::Format_RGB32); }

struct Look {
    const char* name;
    BurnInStyle style;
    bool (*fill)(QRgb);
};

// An exact frame as the renderer answered it: nothing when it did not answer in time.
struct ExactFrame {
    bool answered = false;
    std::optional<std::string> error;
    QImage image;
};

// The exact frames of `requests` through the preview renderer, `width` renderers at a time,
// each rendering one request after another as the tool's own renderer does. The renderers'
// signals end the wait; a request that has no answer `seconds` after it was scheduled is left
// unanswered and its renderer goes on with the next.
std::vector<ExactFrame> exactFrames(const std::vector<BurnInPreviewRenderer::Request>& requests,
                                    const BurnInPreviewRenderer::Services& services, std::size_t width, int seconds) {
    std::vector<ExactFrame> frames(requests.size());
    width = std::max<std::size_t>(1, std::min(width, requests.size()));
    struct Lane {
        std::unique_ptr<BurnInPreviewRenderer> renderer;
        QTimer deadline;
        std::optional<std::size_t> request;
    };
    std::vector<std::unique_ptr<Lane>> lanes;
    QEventLoop loop;
    std::size_t next = 0, unanswered = requests.size();
    std::function<void(Lane&)> start;
    const auto finish = [&](Lane& lane) {
        lane.deadline.stop();
        lane.request.reset();
        if (--unanswered == 0) {
            loop.quit();
            return;
        }
        // Left to the event loop: the renderer may still be inside the call that reported.
        QTimer::singleShot(0, &loop, [&start, &lane] { start(lane); });
    };
    start = [&](Lane& lane) {
        if (next == requests.size()) return;
        lane.renderer->cancel();
        lane.request = next++;
        lane.renderer->schedule(requests[*lane.request]);
        lane.deadline.start(std::chrono::seconds(seconds));
    };
    for (std::size_t k = 0; k < width; ++k) {
        auto lane = std::make_unique<Lane>();
        lane->renderer = std::make_unique<BurnInPreviewRenderer>(services);
        lane->deadline.setSingleShot(true);
        Lane& l = *lane;
        const auto answered = [&finish, &frames, &l] {
            if (!l.request || (l.renderer->image().isNull() && !l.renderer->errorMessage())) return;
            frames[*l.request] = {true, l.renderer->errorMessage(), l.renderer->image().convertToFormat(QImage::Format_RGB32)};
            finish(l);
        };
        QObject::connect(l.renderer.get(), &BurnInPreviewRenderer::imageChanged, &loop, answered);
        QObject::connect(l.renderer.get(), &BurnInPreviewRenderer::errorMessageChanged, &loop, answered);
        QObject::connect(&l.deadline, &QTimer::timeout, &loop, [&finish, &l] {
            if (l.request) finish(l);
        });
        lanes.push_back(std::move(lane));
    }
    for (auto& lane : lanes) start(*lane);
    if (unanswered > 0) loop.exec();
    return frames;
}

// The burned video's frame at the cue, and what the encode and the frame's extraction said.
struct BurnedFrame {
    std::optional<std::string> error;  // the encode's exception
    int extracted = -1;                // the extracting ffmpeg's exit status
    QImage image;
};

TEST(BurnInThreePictures, ExactFrameOverlayAndBurnedVideoAgree) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    mediatest::app();
    const fs::path folder = enctest::scratch("orvik-three-pictures");
    fs::create_directories(kKept);

    BurnInStyle outline = BurnInStyle::defaultStyle();
    outline.borderStyle = SubtitleBorderStyle::outline;
    outline.outlineWidth = 3;
    outline.shadowOffset = 0;
    BurnInStyle shadow = outline;
    shadow.shadowOffset = 5;
    shadow.shadowColor = SubtitleColor::black;
    BurnInStyle box = outline;
    box.borderStyle = SubtitleBorderStyle::box;
    box.fillColor = SubtitleColor::yellow;
    box.outlineColor = SubtitleColor::black;
    box.outlineWidth = 8;
    const Look looks[] = {{"outline", outline, white}, {"shadow", shadow, white}, {"box", box, yellow}};
    const SubtitlePosition positions[] = {SubtitlePosition::bottomCenter, SubtitlePosition::middleLeft,
                                          SubtitlePosition::topRight};
    const std::vector<std::string> texts = {
        "Good evening, and welcome back.",
        "今晚的节目马上开始。",
        "This line is long enough that the frame cannot hold it on one row at this size, so it breaks in two.",
        "我们今天要讨论的话题非常有意思，涉及电影字幕的排版、断行以及在不同屏幕上的显示效果，请大家耐心听完。",
        "Short one.",
        "字幕烧录预览",
        "Two paragraphs:\nthe second starts here.",
        "第一段。\n第二段。",
        "A medium sentence about the weather tomorrow.",
        "明天的天气预报：晴转多云。",
        "Subtitles burned into the picture never leave it again.",
        "谢谢观看，我们下期再见！",
        "Wrapping, outlines, shadows and boxes all have to agree between the three pictures of one cue.",
        "中文和English混排的一行字幕",
        "The end.",
        "最后一句。",
        "Numbers 0123456789 and punctuation: yes!",
        "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。",
        "Another reasonably long line of Latin text to be wrapped by our measure before libass sees it.",
        "字幕",
    };

    const fs::path source = folder / "grey.mp4";
    enctest::make(source, {"-f", "lavfi", "-i", "color=c=0x506070:s=1920x1080:r=10:d=2.5", "-c:v", "libx264",
                           "-preset", "ultrafast", "-crf", "4", "-pix_fmt", "yuv420p"});
    const fs::path sourcePng = folder / "source.png";
    ASSERT_EQ(mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-ss", "1.5", "-i", source.string(), "-frames:v", "1",
                                  sourcePng.string()},
                                 true)
                  .exitCode,
              0);
    const QImage sourceFrame = load(sourcePng);
    ASSERT_EQ(sourceFrame.size(), QSize(kW, kH));

    FFmpegRuntime rt = enctest::systemRuntime();
    rt.architecture = FFmpegRuntime::hostArchitecture();
    MediaToolchain toolchain([rt] { return FFmpegRuntime::Lookup(FFmpegRuntime::Found{rt}); });
    BurnInPreviewRenderer::Services services;
    services.toolchain = &toolchain;

    MediaInfo info;
    info.displaySize = {double(kW), double(kH)};
    info.duration = 2.5;

    // Every cue's requests first: the exact frames, the overlays and the burns are independent
    // of each other, so the burns run on worker threads while the renderers answer here, and
    // the pictures are measured and kept a few at a time before the checks read them in order.
    struct Cue {
        const Look* look = nullptr;
        BurnInStyle style;
        std::string name;
        SubtitleCue cue;
        QImage overlay;
        PreparedBurnIn work;
        std::vector<std::string> burnArguments;
        fs::path burned, burnedPng;
    };
    std::vector<Cue> cues(texts.size());
    std::vector<BurnInPreviewRenderer::Request> requests(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Cue& c = cues[i];
        c.look = &looks[i % 3];
        c.style = c.look->style;
        c.style.position = positions[(i / 3) % 3];
        c.name = "cue" + std::to_string(i + 1);
        c.cue.start = 1;
        c.cue.end = 2;
        c.cue.text = texts[i];

        // The exact frame, through the renderer.
        BurnInPreviewRenderer::Request& q = requests[i];
        q.video = source;
        q.info = info;
        q.cues = {c.cue};
        q.style = c.style;
        q.timeSeconds = 1.5;

        // The live overlay over the same frame.
        c.overlay = sourceFrame.copy();
        {
            QPainter p(&c.overlay);
            BurnInSubtitleOverlay{texts[i], {}, std::nullopt, c.style, 1.0, QSizeF(kW, kH), std::nullopt}.paint(p);
        }

        // The burned video, by the queue's own work folder and command, then its frame at the cue.
        EncodeItem item;
        item.inputURL = source;
        item.outputURL = folder / (c.name + "-burned.mp4");
        item.info = info;
        BurnInRequest request;
        request.document = SubtitleDocumentModel({c.cue}, {SubtitleStyle{}}, SubtitleFormat::srt, c.name);
        item.burnIn = request;
        c.work = prepareBurnIn(request, info, BurnInDefaults{c.style, std::nullopt, false});
        FFmpegCommand command;
        command.inputPath = source.string();
        command.outputPath = item.outputURL.string();
        command.settings.preset = EncodePreset::veryfast;
        command.settings.crf = 16;
        command.mode = FFmpegCommand::Encode{};
        command.burnIn = c.work.paths;
        command.sourceWidth = kW;
        command.sourceHeight = kH;
        command.sourceFrameRate = 10;
        c.burnArguments = FFmpegArgumentBuilder::arguments(command);
        c.burned = item.outputURL;
        c.burnedPng = folder / (c.name + "-burned.png");
    }

    auto burning = std::async(std::launch::async, [&] {
        return mediatest::inParallel(cues.size(), [&](std::size_t i) {
            const Cue& c = cues[i];
            BurnedFrame b;
            try {
                FFmpegProcess process;
                process.run(rt.url, c.burnArguments, c.work.directory, nullptr);
            } catch (const FFmpegProcessError& error) {
                b.error = error.errorDescription();
            } catch (const std::exception& error) {
                b.error = error.what();
            }
            fs::remove_all(c.work.directory);
            if (b.error) return b;
            b.extracted = mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-ss", "1.5", "-i", c.burned.string(),
                                              "-frames:v", "1", c.burnedPng.string()},
                                             true)
                              .exitCode;
            if (b.extracted == 0) b.image = load(c.burnedPng);
            return b;
        });
    });
    const auto exact = exactFrames(requests, services, static_cast<std::size_t>(mediatest::usableCores()), 60);
    const auto burned = burning.get();

    // What the checks below let through, measured and kept.
    const auto reached = [&](std::size_t i) {
        return exact[i].answered && !exact[i].error && exact[i].image.size() == QSize(kW, kH) && !burned[i].error &&
               burned[i].extracted == 0;
    };
    struct Measures {
        Measure e, o, b;
    };
    const auto measures = mediatest::inParallel(cues.size(), [&](std::size_t i) {
        Measures m;
        if (!reached(i)) return m;
        const Cue& c = cues[i];
        m = {measure(exact[i].image, sourceFrame, c.look->fill), measure(c.overlay, sourceFrame, c.look->fill),
             measure(burned[i].image, sourceFrame, c.look->fill)};
        // Kept for a person to look at: zlib's quickest level (quality 80 in Qt's terms) is as
        // exact as its default and much cheaper on 1080p pictures.
        exact[i].image.save(QString("%1/%2-exact.png").arg(kKept, QString::fromStdString(c.name)), "PNG", 80);
        c.overlay.save(QString("%1/%2-overlay.png").arg(kKept, QString::fromStdString(c.name)), "PNG", 80);
        burned[i].image.save(QString("%1/%2-burned.png").arg(kKept, QString::fromStdString(c.name)), "PNG", 80);
        return m;
    });

    std::string figures = "cue  look     position      lines(exact/overlay/burned)  overlay-vs-exact px  burned-vs-exact px\n";
    int worstOverlay = 0, worstBurned = 0;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const Cue& c = cues[i];
        SCOPED_TRACE(c.name + " " + c.look->name + ": " + texts[i]);
        ASSERT_TRUE(exact[i].answered);
        ASSERT_FALSE(exact[i].error) << *exact[i].error;
        ASSERT_EQ(exact[i].image.size(), QSize(kW, kH));
        ASSERT_FALSE(burned[i].error) << *burned[i].error;
        ASSERT_EQ(burned[i].extracted, 0);

        const Measure& e = measures[i].e;
        const Measure& o = measures[i].o;
        const Measure& b = measures[i].b;
        ASSERT_FALSE(e.ink.isEmpty());
        EXPECT_GT(e.lines, 0);
        EXPECT_EQ(o.lines, e.lines) << "the overlay breaks the lines where libass does";
        EXPECT_EQ(b.lines, e.lines) << "the burned video breaks them there too";
        const int overlayOff = worstEdge(o.ink, e.ink), burnedOff = worstEdge(b.ink, e.ink);
        EXPECT_LE(overlayOff, 3) << "overlay ink " << o.ink.x() << "," << o.ink.y() << " " << o.ink.width() << "x"
                                 << o.ink.height() << " vs libass " << e.ink.x() << "," << e.ink.y() << " "
                                 << e.ink.width() << "x" << e.ink.height();
        EXPECT_LE(burnedOff, 3);
        worstOverlay = std::max(worstOverlay, overlayOff);
        worstBurned = std::max(worstBurned, burnedOff);
        char row[200];
        std::snprintf(row, sizeof row, "%-4zu %-8s %-13s %d/%d/%d %28d %19d\n", i + 1, c.look->name,
                      std::string(rawValue(c.style.position) == 2   ? "bottomCenter"
                                  : rawValue(c.style.position) == 4 ? "middleLeft"
                                                                    : "topRight")
                          .c_str(),
                      e.lines, o.lines, b.lines, overlayOff, burnedOff);
        figures += row;
    }
    char tail[120];
    std::snprintf(tail, sizeof tail, "worst: overlay %d px, burned %d px (1080p)\n", worstOverlay, worstBurned);
    figures += tail;
    std::printf("%s", figures.c_str());
    std::ofstream(fs::path(kKept) / "figures.txt") << figures;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
