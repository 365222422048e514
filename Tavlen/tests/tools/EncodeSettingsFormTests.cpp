// The encode settings form: what each pipeline shows, how the controls write the host's
// settings, and that values not on show stay as they were.
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/editor/widgets/EncodeSettingsSections.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavlen;
using Pipeline = EncodeSettingsSections::Pipeline;

namespace {

// Finds a descendant of the form by object name and type. A wrong name or a wrong type both come
// back as null. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value, so the test runs on: shown and text guard against the null, while callers
// that dereference the result at once rely on the name being there.
template <typename W = QWidget>
W* part(const QWidget& form, const char* name) {
    W* w = form.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// isVisibleTo asks whether the part would be seen if the form were, so a part inside a hidden
// section counts as hidden, and the answer does not depend on the window being on screen. A
// missing part reads as hidden, with the failure already recorded by part.
bool shown(const QWidget& form, const char* name) {
    QWidget* w = part(form, name);
    return w && w->isVisibleTo(&form);
}

QString text(const QWidget& form, const char* name) {
    auto* l = part<QLabel>(form, name);
    return l ? l->text() : QString();
}

// The form with `settings`, kept in step as a host does: every edit becomes the host's value.
struct Host {
    explicit Host(Pipeline pipeline, VideoEncodeSettings start = {}) : form(pipeline), value(start) {
        // The first fill comes before the connection, so the starting settings cannot be counted
        // as an edit.
        form.setSettings(value);
        // The lambda holds this, so a Host must stay where it was built. With the form as context
        // the connection ends when the form does.
        QObject::connect(&form, &EncodeSettingsSections::edited, &form, [this](const VideoEncodeSettings& s) {
            value = s;
            // Runs while the form is still emitting edited. This relies on setSettings not
            // emitting edited itself, or the two would call each other without end;
            // EachEditIsHandedToTheHostOnce checks that.
            form.setSettings(s);
        });
        form.show();
    }
    // The application comes before the form: a test run on its own has no other to lean on.
    QApplication& application = mediatest::app();
    EncodeSettingsSections form;
    VideoEncodeSettings value;
};

}  // namespace

TEST(EncodeSettingsForm, EachPipelineShowsItsParts) {
    struct Case {
        Pipeline pipeline;
        bool video, caps, audioMode, bitrate, output;
        const char* bitrateTitle;
        const char* audioNote;
    };
    const Case cases[] = {
        {Pipeline::sourceFile, true, true, true, false, true, "Bitrate",
         "Audio is copied untouched, so nothing is lost. Sources that mp4 cannot carry (PCM, AC-3) fall back to AAC "
         "automatically."},
        {Pipeline::timeline, true, false, false, true, true, "AAC bitrate",
         "The timeline’s sound is mixed, so it is always encoded as AAC."},
        {Pipeline::timelineAudioOnly, false, false, false, true, false, "AAC bitrate",
         "The timeline’s sound is mixed, so it is always encoded as AAC."},
    };
    for (const Case& c : cases) {
        Host host(c.pipeline);
        const QWidget& f = host.form;
        // Failures inside the loop would all name the same lines, so the pipeline's enum number is
        // added to their messages.
        SCOPED_TRACE(static_cast<int>(c.pipeline));
        EXPECT_EQ(shown(f, "videoSection"), c.video);
        EXPECT_EQ(shown(f, "resolutionRow"), c.caps);
        EXPECT_EQ(shown(f, "frameRateRow"), c.caps);
        EXPECT_EQ(shown(f, "capsNote"), c.caps);
        EXPECT_TRUE(shown(f, "audioSection"));
        EXPECT_EQ(shown(f, "audioModeRow"), c.audioMode);
        EXPECT_EQ(shown(f, "bitrateRow"), c.bitrate);
        // The row's title label is looked up by type alone, without a name. Its text is checked
        // even where the row is hidden, as for sourceFile, whose audio is copied by default.
        EXPECT_EQ(part<QWidget>(f, "bitrateRow")->findChild<QLabel*>()->text(), c.bitrateTitle);
        EXPECT_EQ(text(f, "audioNote"), c.audioNote);
        EXPECT_EQ(shown(f, "outputSection"), c.output);
        // A timeline export never changes the audio mode or the caps.
        EXPECT_EQ(host.value, VideoEncodeSettings{});
    }
}

TEST(EncodeSettingsForm, DefaultSettingsAsTheFormShowsThem) {
    Host host(Pipeline::sourceFile);
    const QWidget& f = host.form;
    EXPECT_TRUE(part<QRadioButton>(f, "encoderCRF")->isChecked());
    EXPECT_EQ(part<QRadioButton>(f, "encoderCRF")->text(), "H.264 CRF — best size");
    EXPECT_EQ(part<QRadioButton>(f, "encoderHardware")->text(), "Hardware — fastest");
    EXPECT_EQ(text(f, "qualityTitle"), "Quality (CRF)");
    EXPECT_EQ(text(f, "qualityValue"), "23");
    EXPECT_EQ(text(f, "qualityNote"), "Visually lossless (recommended)");
    EXPECT_EQ(text(f, "qualityMinLabel"), "Better quality");
    EXPECT_EQ(text(f, "qualityMaxLabel"), "Smaller file");
    EXPECT_EQ(part<QComboBox>(f, "presetPicker")->currentText(), "slow");
    EXPECT_EQ(part<QComboBox>(f, "presetPicker")->count(), 7);
    EXPECT_EQ(part<QComboBox>(f, "resolutionPicker")->currentText(), "Original");
    EXPECT_EQ(part<QComboBox>(f, "frameRatePicker")->currentText(), "Original");
    EXPECT_EQ(part<QComboBox>(f, "audioModePicker")->currentText(), "Copy (original quality)");
    // With audio copied there is no bitrate to choose, so the explanatory note stands in place of
    // the row.
    EXPECT_FALSE(shown(f, "bitrateRow"));
    EXPECT_TRUE(shown(f, "audioNote"));
    EXPECT_TRUE(part<QCheckBox>(f, "fastStart")->isChecked());
    EXPECT_FALSE(part<QCheckBox>(f, "stripMetadata")->isChecked());
    // The captions under the switches are always there; the tooltips' texts are not.
    EXPECT_TRUE(shown(f, "fastStartNote"));
    EXPECT_TRUE(shown(f, "stripMetadataNote"));
    EXPECT_EQ(part<QCheckBox>(f, "fastStart")->toolTip(), QString());
}

TEST(EncodeSettingsForm, SwitchingTheEncoderKeepsTheOtherEncodersValues) {
    VideoEncodeSettings start;
    // Both values differ from the defaults, 23 and slow, so a form that fell back to defaults on
    // the way would be caught at the end.
    start.crf = 20;
    start.preset = EncodePreset::veryslow;
    Host host(Pipeline::sourceFile, start);
    const QWidget& f = host.form;
    part<QRadioButton>(f, "encoderHardware")->click();
    EXPECT_EQ(host.value.encoder, VideoEncoder::hardware);
    EXPECT_EQ(text(f, "qualityTitle"), "Quality");
    // The hardware quality has a field of its own: 60 is its untouched default, not something
    // worked out from the CRF of 20.
    EXPECT_EQ(text(f, "qualityValue"), "60");
    // The end labels swap because the scales run opposite ways: a higher CRF means a smaller file,
    // a higher hardware quality a better picture.
    EXPECT_EQ(text(f, "qualityMinLabel"), "Smaller file");
    EXPECT_EQ(text(f, "qualityMaxLabel"), "Better quality");
    EXPECT_FALSE(shown(f, "presetRow"));
    EXPECT_FALSE(shown(f, "presetNote"));
    auto* slider = part<QSlider>(f, "qualitySlider");
    EXPECT_EQ(slider->minimum(), 30);
    EXPECT_EQ(slider->maximum(), 90);
    // Moves the slider one step as a key press would, from 60 to 61. The next two checks show that
    // the step lands in hardwareQuality and leaves crf alone.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(host.value.hardwareQuality, 61);
    EXPECT_EQ(host.value.crf, 20);
    part<QRadioButton>(f, "encoderCRF")->click();
    EXPECT_EQ(text(f, "qualityValue"), "20");
    EXPECT_EQ(part<QComboBox>(f, "presetPicker")->currentText(), "veryslow");
    EXPECT_EQ(host.value.hardwareQuality, 61);
}

TEST(EncodeSettingsForm, TheHardwareExplanationNamesTheEncoderThatRuns) {
    VideoEncodeSettings start;
    start.encoder = VideoEncoder::hardware;
    Host host(Pipeline::sourceFile, start);
    EXPECT_NE(text(host.form, "qualityNote").indexOf("x264"), -1);
    // The encoder's name is not part of the settings, so the note has to change on this call
    // alone, with no new setSettings.
    host.form.setHardwareEncoder("h264_vaapi");
    EXPECT_NE(text(host.form, "qualityNote").indexOf("VAAPI"), -1);
}

TEST(EncodeSettingsForm, AStoredQualityOutsideTheRangeShowsUntilTheSliderMoves) {
    VideoEncodeSettings start;
    // A QSlider clamps its value to its range and cannot stand at 35, so the label and the note
    // have to come from the setting and not from the slider's position.
    start.crf = 35;
    Host host(Pipeline::sourceFile, start);
    const QWidget& f = host.form;
    EXPECT_EQ(text(f, "qualityValue"), "35");
    EXPECT_EQ(text(f, "qualityNote"), "Smallest file, visible quality loss");
    EXPECT_EQ(host.value.crf, 35);
    part<QSlider>(f, "qualitySlider")->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // The exact value after the step is left open. What must hold is that the first real move
    // brings the setting into the range and that the label follows it.
    EXPECT_GE(host.value.crf, VideoEncodeSettings::crfRangeMin);
    EXPECT_LE(host.value.crf, VideoEncodeSettings::crfRangeMax);
    EXPECT_EQ(text(f, "qualityValue"), QString::number(host.value.crf));
}

TEST(EncodeSettingsForm, PressingTheHandleWithoutMovingItStoresNothing) {
    VideoEncodeSettings start;
    start.crf = 35;
    Host host(Pipeline::sourceFile, start);
    auto* slider = part<QSlider>(host.form, "qualitySlider");
    // The handle's place depends on the style, so the style is asked for it. QSlider's own
    // initStyleOption is protected, hence the option filled in by hand.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    const QPoint handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    // A press on the groove could move the slider and store a value, which would be a different
    // case from the one tested here.
    EXPECT_TRUE(slider->isSliderDown()) << "the press lands on the handle";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle);
    // The slider stands at a clamped value, so writing its position back on press or release would
    // replace the 35.
    EXPECT_EQ(host.value.crf, 35);
    EXPECT_EQ(text(host.form, "qualityValue"), "35");
}

TEST(EncodeSettingsForm, AudioAndOutputControlsWriteTheirFields) {
    Host host(Pipeline::sourceFile);
    const QWidget& f = host.form;
    auto* mode = part<QComboBox>(f, "audioModePicker");
    EXPECT_EQ(mode->itemText(1), "Re-encode AAC");
    // Emits the signal a user's choice would send, without changing the box's own index. The form
    // passes the edit to the host, whose setSettings then brings the rows into step.
    mode->activated(1);
    EXPECT_EQ(host.value.audio.mode, AudioHandling::Mode::aac);
    EXPECT_TRUE(shown(f, "bitrateRow"));
    EXPECT_FALSE(shown(f, "audioNote"));
    auto* bitrate = part<QComboBox>(f, "bitratePicker");
    EXPECT_EQ(bitrate->currentText(), "192 kbps");
    QStringList rows;
    for (int i = 0; i < bitrate->count(); ++i) rows << bitrate->itemText(i);
    EXPECT_EQ(rows, QStringList({"96 kbps", "128 kbps", "192 kbps", "256 kbps", "320 kbps"}));
    // Rows count from 0, so 4 is the last of the five, 320 kbps.
    bitrate->activated(4);
    EXPECT_EQ(host.value.audio.kbps, 320);
    mode->activated(0);
    EXPECT_EQ(host.value.audio.kbps, 320);  // kept while audio is copied
    EXPECT_FALSE(shown(f, "bitrateRow"));

    part<QComboBox>(f, "resolutionPicker")->activated(4);
    part<QComboBox>(f, "frameRatePicker")->activated(2);
    // Each click flips the default: fastStart goes from on to off, stripMetadata from off to on.
    part<QCheckBox>(f, "fastStart")->click();
    part<QCheckBox>(f, "stripMetadata")->click();
    EXPECT_EQ(host.value.resolution, ResolutionLimit::hd720);
    EXPECT_EQ(host.value.frameRate, FrameRateLimit::fps30);
    EXPECT_FALSE(host.value.fastStart);
    EXPECT_TRUE(host.value.stripMetadata);
}

TEST(EncodeSettingsForm, EachEditIsHandedToTheHostOnce) {
    Host host(Pipeline::sourceFile);
    int edits = 0;
    // A second listener beside the Host's own. The Host calls setSettings during the same edit, so
    // a count of 1 also shows that this call sends nothing back.
    QObject::connect(&host.form, &EncodeSettingsSections::edited, &host.form, [&] { ++edits; });
    part<QComboBox>(host.form, "presetPicker")->activated(0);
    EXPECT_EQ(edits, 1);
    // The host's own change is shown, not handed back.
    VideoEncodeSettings other = host.value;
    other.crf = 18;
    // Goes straight to the form, past host.value, as when a host loads other settings. The label
    // and note must follow while the count stays at 1.
    host.form.setSettings(other);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(text(host.form, "qualityValue"), "18");
    EXPECT_EQ(text(host.form, "qualityNote"), "Near-lossless, larger file");
}

TEST(EncodeSettingsForm, AHostThatSwitchesThePipelineSeesTheNewParts) {
    Host host(Pipeline::timeline);
    const QWidget& f = host.form;
    host.form.setPipeline(Pipeline::timelineAudioOnly);
    EXPECT_FALSE(shown(f, "videoSection"));
    EXPECT_FALSE(shown(f, "outputSection"));
    // The audio mode is still copy here, yet the bitrate shows, because a timeline's sound is
    // encoded whatever the mode says. Under sourceFile the same setting hides the row again.
    EXPECT_TRUE(shown(f, "bitrateRow"));
    host.form.setPipeline(Pipeline::sourceFile);
    EXPECT_TRUE(shown(f, "videoSection"));
    EXPECT_TRUE(shown(f, "resolutionRow"));
    EXPECT_TRUE(shown(f, "audioModeRow"));
    EXPECT_FALSE(shown(f, "bitrateRow")) << "audio is copied by default";
    // The title has to be rewritten on a switch too: this form began as a timeline, where it reads
    // AAC bitrate.
    EXPECT_EQ(part<QWidget>(f, "bitrateRow")->findChild<QLabel*>()->text(), "Bitrate");
    EXPECT_EQ(host.value, VideoEncodeSettings{}) << "switching edits nothing";
}
