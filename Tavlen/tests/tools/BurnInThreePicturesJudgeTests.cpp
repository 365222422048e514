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

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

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

Measure measure(const QImage& picture, const QImage& source, bool (*isFill)(const QColor&)) {
    Measure m;
    int minX = kW, minY = kH, maxX = -1, maxY = -1;
    bool previous = false;
    for (int y = 0; y < picture.height(); ++y) {
        bool fillRow = false;
        const QRgb* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        const QRgb* s = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int d = std::max({std::abs(qRed(p[x]) - qRed(s[x])), std::abs(qGreen(p[x]) - qGreen(s[x])),
                                    std::abs(qBlue(p[x]) - qBlue(s[x]))});
            if (d > 48) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
            if (isFill(QColor(p[x]))) fillRow = true;
        }
        if (fillRow && !previous) ++m.lines;
        previous = fillRow;
    }
    if (maxX >= 0) m.ink = QRect(QPoint(minX, minY), QPoint(maxX, maxY));
    return m;
}

bool white(const QColor& c) { return c.red() > 225 && c.green() > 225 && c.blue() > 225; }
bool yellow(const QColor& c) { return c.red() > 215 && c.green() > 185 && c.blue() < 80; }

int worstEdge(const QRect& a, const QRect& b) {
    return std::max({std::abs(a.left() - b.left()), std::abs(a.right() - b.right()), std::abs(a.top() - b.top()),
                     std::abs(a.bottom() - b.bottom())});
}

QImage load(const fs::path& p) { return QImage(QString::fromStdString(p.string())).convertToFormat(QImage::Format_RGB32); }

struct Look {
    const char* name;
    BurnInStyle style;
    bool (*fill)(const QColor&);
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
    BurnInPreviewRenderer renderer(services);

    MediaInfo info;
    info.displaySize = {double(kW), double(kH)};
    info.duration = 2.5;

    std::string figures = "cue  look     position      lines(exact/overlay/burned)  overlay-vs-exact px  burned-vs-exact px\n";
    int worstOverlay = 0, worstBurned = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Look& look = looks[i % 3];
        BurnInStyle style = look.style;
        style.position = positions[(i / 3) % 3];
        const std::string name = "cue" + std::to_string(i + 1);
        SCOPED_TRACE(name + " " + look.name + ": " + texts[i]);
        SubtitleCue cue;
        cue.start = 1;
        cue.end = 2;
        cue.text = texts[i];

        // The exact frame, through the renderer.
        BurnInPreviewRenderer::Request q;
        q.video = source;
        q.info = info;
        q.cues = {cue};
        q.style = style;
        q.timeSeconds = 1.5;
        renderer.cancel();
        renderer.schedule(q);
        ASSERT_TRUE(enctest::waitFor([&] { return !renderer.image().isNull() || renderer.errorMessage(); }, 60));
        ASSERT_FALSE(renderer.errorMessage()) << *renderer.errorMessage();
        const QImage exact = renderer.image().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(exact.size(), QSize(kW, kH));

        // The live overlay over the same frame.
        QImage overlay = sourceFrame.copy();
        {
            QPainter p(&overlay);
            BurnInSubtitleOverlay{texts[i], {}, std::nullopt, style, 1.0, QSizeF(kW, kH), std::nullopt}.paint(p);
        }

        // The burned video, by the queue's own work folder and command, then its frame at the cue.
        EncodeItem item;
        item.inputURL = source;
        item.outputURL = folder / (name + "-burned.mp4");
        item.info = info;
        BurnInRequest request;
        request.document = SubtitleDocumentModel({cue}, {SubtitleStyle{}}, SubtitleFormat::srt, name);
        item.burnIn = request;
        const PreparedBurnIn work = prepareBurnIn(request, info, BurnInDefaults{style, std::nullopt, false});
        FFmpegCommand c;
        c.inputPath = source.string();
        c.outputPath = item.outputURL.string();
        c.settings.preset = EncodePreset::veryfast;
        c.settings.crf = 16;
        c.mode = FFmpegCommand::Encode{};
        c.burnIn = work.paths;
        c.sourceWidth = kW;
        c.sourceHeight = kH;
        c.sourceFrameRate = 10;
        FFmpegProcess process;
        ASSERT_NO_THROW(process.run(rt.url, FFmpegArgumentBuilder::arguments(c), work.directory, nullptr));
        fs::remove_all(work.directory);
        const fs::path burnedPng = folder / (name + "-burned.png");
        ASSERT_EQ(mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-ss", "1.5", "-i", item.outputURL.string(),
                                      "-frames:v", "1", burnedPng.string()},
                                     true)
                      .exitCode,
                  0);
        const QImage burned = load(burnedPng);

        const Measure e = measure(exact, sourceFrame, look.fill), o = measure(overlay, sourceFrame, look.fill),
                      b = measure(burned, sourceFrame, look.fill);
        exact.save(QString("%1/%2-exact.png").arg(kKept, QString::fromStdString(name)));
        overlay.save(QString("%1/%2-overlay.png").arg(kKept, QString::fromStdString(name)));
        burned.save(QString("%1/%2-burned.png").arg(kKept, QString::fromStdString(name)));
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
        std::snprintf(row, sizeof row, "%-4zu %-8s %-13s %d/%d/%d %28d %19d\n", i + 1, look.name,
                      std::string(rawValue(style.position) == 2   ? "bottomCenter"
                                  : rawValue(style.position) == 4 ? "middleLeft"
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
