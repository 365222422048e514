// The subtitle line measurement judged by the burn-in renderer itself. Two hundred generated
// lines (Latin, accented, Chinese, Japanese and mixed; three sizes; two box widths; two faces)
// are wrapped and measured by our code, written as the prewrapped subtitle file the burn-in
// writes, and rendered by libass at 1080p. Every rendered line's ink must be as wide as we
// measured it (within 2 px) and no wider than its box, and every block as high (within 2 px,
// measured on the opaque box libass draws behind the lines).
#include "Tavlen/media/subtitles/BurnInSubtitleOverlay.h"
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"
#include "Tavlen/media/subtitles/SubtitleLineWrap.h"
#include "Tavlen/media/subtitles/SubtitlePrewrap.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "core/subtitles/SubtitleLineMeasure.h"
#include "platform/text/Utf16.h"

#include <QImage>
#include <QPainter>

#include <ass/ass.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace tavlen {
namespace {

constexpr int kW = 1920, kH = 1080;

// What libass drew of one image type: coverage of every pixel of the frame.
struct Canvas {
    std::vector<std::uint8_t> alpha = std::vector<std::uint8_t>(std::size_t(kW) * kH, 0);
    std::uint8_t at(int x, int y) const { return alpha[std::size_t(y) * kW + std::size_t(x)]; }
};

// An edge of ink, to a fraction of a pixel: the coverage of the outermost lit pixel says how
// far into it the edge lies.
struct Extent {
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    bool empty() const { return right < left; }
};

Extent extentOfRows(const Canvas& c, int fromRow, int toRow) {
    Extent e;
    for (int y = fromRow; y < toRow; ++y) {
        int first = -1, last = -1;
        std::uint8_t rowMax = 0;
        for (int x = 0; x < kW; ++x)
            if (const std::uint8_t a = c.at(x, y)) {
                if (first < 0) first = x;
                last = x;
                rowMax = std::max(rowMax, a);
            }
        if (first < 0) continue;
        e.left = std::min(e.left, first + 1 - c.at(first, y) / 255.0);
        e.right = std::max(e.right, last + c.at(last, y) / 255.0);
        e.top = std::min(e.top, y + 1 - rowMax / 255.0);
        e.bottom = std::max(e.bottom, y + rowMax / 255.0);
    }
    return e;
}

// Bands of rows that hold ink: one per drawn line.
std::vector<std::pair<int, int>> bands(const Canvas& c) {
    std::vector<std::pair<int, int>> out;
    int start = -1;
    for (int y = 0; y <= kH; ++y) {
        bool any = false;
        for (int x = 0; y < kH && x < kW && !any; ++x) any = c.at(x, y) != 0;
        if (any && start < 0) start = y;
        if (!any && start >= 0) {
            out.emplace_back(start, y);
            start = -1;
        }
    }
    return out;
}

class Libass {
public:
    Libass() {
        library_ = ass_library_init();
        ass_set_message_cb(library_, [](int, const char*, va_list, void*) {}, nullptr);
        renderer_ = ass_renderer_init(library_);
        ass_set_frame_size(renderer_, kW, kH);
        // As ffmpeg's subtitles filter sets the renderer up for the burn-in.
        ass_set_fonts(renderer_, nullptr, nullptr, ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    }
    ~Libass() {
        ass_renderer_done(renderer_);
        ass_library_done(library_);
    }
    // Renders the document at 0.5 s; one canvas per image type (glyphs, borders).
    std::pair<Canvas, Canvas> render(std::string document) {
        ASS_Track* track = ass_read_memory(library_, document.data(), document.size(), nullptr);
        std::pair<Canvas, Canvas> out;
        if (!track) return out;
        int changed = 0;
        for (ASS_Image* image = ass_render_frame(renderer_, track, 500, &changed); image; image = image->next) {
            Canvas& c = image->type == ASS_Image::IMAGE_TYPE_CHARACTER ? out.first : out.second;
            const std::uint8_t opacity = 255 - (image->color & 0xFF);
            for (int y = 0; y < image->h; ++y)
                for (int x = 0; x < image->w; ++x) {
                    const int fx = image->dst_x + x, fy = image->dst_y + y;
                    if (fx < 0 || fy < 0 || fx >= kW || fy >= kH) continue;
                    const auto a = static_cast<std::uint8_t>(image->bitmap[y * image->stride + x] * opacity / 255);
                    auto& dst = c.alpha[std::size_t(fy) * kW + std::size_t(fx)];
                    dst = std::max(dst, a);
                }
        }
        ass_free_track(track);
        return out;
    }

private:
    ASS_Library* library_ = nullptr;
    ASS_Renderer* renderer_ = nullptr;
};

const std::vector<std::string> kLatin = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "while",
                                         "band", "plays", "on", "river", "morning", "light", "city", "station",
                                         "window", "garden", "coffee", "friends", "tonight", "remember", "always",
                                         "never", "maybe", "together", "Wednesday", "AVATAR", "office"};
const std::vector<std::string> kAccented = {"café", "naïve", "façade", "crème", "brûlée", "São", "Paulo", "Zürich",
                                            "Kraków", "Ångström", "smörgåsbord", "jalapeño", "piñata", "Dvořák",
                                            "Łódź", "Ærøskøbing", "Björk", "déjà", "vu", "über", "Straße",
                                            "Ελλάδα", "Москва", "Việt", "Nam", "Øresund", "Çelik", "Šťastný"};
const std::vector<std::string> kChinese = {"今天天气很好", "我们一起去公园", "晚上看电影", "这是一个测试", "字幕的宽度",
                                           "必须和渲染一致", "谢谢大家", "明天见", "，", "。", "湖边的风很大",
                                           "你好世界"};
const std::vector<std::string> kJapanese = {"今日はいい天気ですね", "駅で友達を待っています", "カタカナとひらがな",
                                            "映画を見に行きましょう", "ありがとうございます", "、", "。",
                                            "東京タワーが見える"};
const std::vector<std::string> kMixed = {"Hello", "世界", "OK", "我们走吧", "iPhone", "15", "发布会", "Orvik",
                                         "字幕", "test", "東京", "Tokyo", "会议", "meeting", "3D"};

// A text about `lines` box widths long, from the words of one kind.
std::string generate(int kind, double boxWidth, double fontSize, std::mt19937& rng) {
    const std::vector<std::string>* words[] = {&kLatin, &kAccented, &kChinese, &kJapanese, &kMixed};
    const auto& list = *words[kind];
    const bool joined = kind == 2 || kind == 3;
    std::uniform_real_distribution<double> length(0.4, 2.6);
    const double target = length(rng) * boxWidth;
    std::string text;
    while (SubtitleLineMeasure::ems(text) * fontSize < target) {
        const std::string& w = list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng)];
        if (!text.empty() && !joined) text += ' ';
        text += w;
    }
    return text;
}

struct Agreement {
    double maxError = 0, sumError = 0;
    int count = 0, over = 0;
    void add(double error) {
        maxError = std::max(maxError, error);
        sumError += error;
        ++count;
        if (error > 2) ++over;
    }
    double mean() const { return count ? sumError / count : 0; }
};

TEST(SubtitleLibassJudge, MeasuredLinesAgreeWithTheRenderedOnes) {
    mediatest::app();
    Libass libass;
    std::mt19937 rng(31);
    const double sizes[] = {40, 56, 72};
    const int sideMargins[] = {60, 360};  // boxes 1800 and 1200 wide
    const char* faces[] = {"Helvetica", "DejaVu Sans"};
    Agreement ink, height, boxWidth;
    int lineCountMismatches = 0, widerThanBox = 0, lines = 0;
    for (int i = 0; i < 200; ++i) {
        const int kind = i % 5;
        BurnInStyle style = BurnInStyle::defaultStyle();
        style.fontName = faces[(i / 30) % 2];
        style.bold = (i / 30) % 2 == 0;
        style.fontSize = sizes[(i / 5) % 3];
        style.marginHorizontal = sideMargins[(i / 15) % 2];
        style.marginVertical = 60;
        style.position = SubtitlePosition::bottomCenter;
        style.outlineWidth = 0;
        style.shadowOffset = 0;
        style.lineSpacing = 1;
        style.borderStyle = SubtitleBorderStyle::outline;
        const double box = kW - 2.0 * style.marginHorizontal;
        const std::string text = generate(kind, box, style.fontSize, rng);
        SCOPED_TRACE(std::to_string(i) + ": " + style.fontName + " " + std::to_string(int(style.fontSize)) + " in " +
                     std::to_string(int(box)) + ": " + text);

        // Our lines and the ink of each.
        const auto ours = SubtitleLineWrap::burnInLines(text, style, std::nullopt, {}, 1, kW);
        ASSERT_FALSE(ours.empty());
        const auto runs = SubtitleFontScale::runs(text, style);
        std::vector<double> ourInk;
        for (const auto& line : ours) {
            const auto p = SubtitleLineWrap::paragraph(text, line.range, runs, style, {}, style.fontSize,
                                                       style.letterSpacing, 1);
            double left = 1e9, right = -1e9;
            for (const auto& g : SubtitleLineWrap::glyphs(p))
                if (g.inkRight > g.inkLeft) left = std::min(left, g.inkLeft), right = std::max(right, g.inkRight);
            ourInk.push_back(right - left);
        }

        SubtitleCue cue;
        cue.start = 0;
        cue.end = 5;
        cue.text = text;
        const double aspect = double(kW) / kH;
        auto document = [&](const BurnInStyle& s) {
            return s.assDocument(SubtitlePrewrap::blocks({SubtitleRenderBlock({cue})}, s, aspect), aspect, "Judge",
                                 nullptr, true);
        };
        // The whole block: libass must draw no more lines than we measured (it does not wrap
        // again). Lines whose ink rows touch merge into one band, so fewer bands can be.
        const Canvas glyphs = libass.render(document(style)).first;
        const auto drawn = bands(glyphs);
        lines += static_cast<int>(ours.size());
        if (drawn.size() > ours.size()) {
            ++lineCountMismatches;
            ADD_FAILURE() << "libass drew " << drawn.size() << " lines, we measured " << ours.size();
        }
        // Each line's ink, drawn on its own as the renderer lays out every line of the block.
        for (std::size_t k = 0; k < ours.size(); ++k) {
            cue.text = platform::text::utf16Substring(text, ours[k].range.location, ours[k].range.length).value_or("");
            const Canvas one = libass.render(document(style)).first;
            const Extent e = extentOfRows(one, 0, kH);
            ASSERT_FALSE(e.empty()) << "line " << k << " drew nothing";
            const double theirs = e.right - e.left;
            ink.add(std::abs(theirs - ourInk[k]));
            if (std::getenv("ORVIK_JUDGE_DETAIL"))
                std::printf("detail %s %d %d kind %d: ours %.2f theirs %.2f diff %.3f rel %.5f\n", style.fontName.c_str(),
                            int(style.fontSize), int(style.bold), kind, ourInk[k], theirs, theirs - ourInk[k],
                            (theirs - ourInk[k]) / ourInk[k]);
            EXPECT_NEAR(theirs, ourInk[k], 2.0) << "line " << k;
            if (theirs > box) {
                ++widerThanBox;
                ADD_FAILURE() << "line " << k << " is " << theirs << " wide in a box of " << box;
            }
        }
        cue.text = text;

        // The block: libass draws an opaque box behind the lines, padded by the outline width.
        BurnInStyle boxed = style;
        boxed.borderStyle = SubtitleBorderStyle::box;
        boxed.outlineWidth = 4;
        const auto measured = SubtitleLineBox::measure(text, boxed, std::nullopt, kW, kH);
        ASSERT_TRUE(measured);
        const Canvas boxes = libass.render(document(boxed)).second;
        const Extent b = extentOfRows(boxes, 0, kH);
        ASSERT_FALSE(b.empty());
        const double ourHeight = measured->rect.height() * kH;
        height.add(std::abs((b.bottom - b.top) - ourHeight));
        EXPECT_NEAR(b.bottom - b.top, ourHeight, 2.0) << "block height";
        boxWidth.add(std::abs((b.right - b.left) - measured->rect.width() * kW));
    }
    std::printf("libass agreement over 200 cues, %d lines at 1080p:\n"
                "  line ink width: max error %.2f px, mean %.2f px, %d over 2 px\n"
                "  block height:   max error %.2f px, mean %.2f px, %d over 2 px\n"
                "  box width:      max error %.2f px, mean %.2f px\n"
                "  line counts differing: %d; lines wider than their box: %d\n",
                lines, ink.maxError, ink.mean(), ink.over, height.maxError, height.mean(), height.over,
                boxWidth.maxError, boxWidth.mean(), lineCountMismatches, widerThanBox);
    EXPECT_EQ(lineCountMismatches, 0);
    EXPECT_EQ(widerThanBox, 0);
    EXPECT_LE(ink.maxError, 2.0);
    EXPECT_EQ(ink.over, 0);
    EXPECT_LE(height.maxError, 2.0);
}


// A saved shadow offset or letter spacing far past what the editor offers, either way, is drawn
// as stored: libass burns the text (a shadow or letters that far off fall outside the frame),
// and the preview draws it too, in one frame's time.
TEST(SubtitleLibassJudge, ShadowAndSpacingAtAnyDistanceAreDrawn) {
    mediatest::app();
    Libass libass;
    SubtitleCue cue;
    cue.start = 0;
    cue.end = 5;
    cue.text = "Hello world";
    const double aspect = double(kW) / kH;
    for (const bool spacing : {false, true}) {
        for (const double distance : {20000.0, -20000.0, 1e300, -1e300, 1.7e308, -1.7e308}) {
            BurnInStyle style = BurnInStyle::defaultStyle();
            style.shadowColor = SubtitleColor::black;
            (spacing ? style.letterSpacing : style.shadowOffset) = distance;
            SCOPED_TRACE(std::string(spacing ? "letter spacing " : "shadow offset ") + std::to_string(distance));
            const std::string document =
                style.assDocument(SubtitlePrewrap::blocks({SubtitleRenderBlock({cue})}, style, aspect), aspect,
                                  "Judge", nullptr, true);
            const Canvas burned = libass.render(document).first;
            const Extent burnedInk = extentOfRows(burned, 0, kH);
            if (!spacing) EXPECT_GT(burnedInk.right - burnedInk.left, 100);

            QImage preview(kW, kH, QImage::Format_ARGB32_Premultiplied);
            preview.fill(Qt::transparent);
            QPainter painter(&preview);
            BurnInSubtitleOverlay{cue.text, {}, std::nullopt, style, 1.0, QSizeF(kW, kH), std::nullopt}.paint(painter);
            painter.end();
            int inked = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) inked += qAlpha(preview.pixel(x, y)) > 128;
            if (!spacing) EXPECT_GT(inked, 500);
        }
    }
}

}  // namespace
}  // namespace tavlen
