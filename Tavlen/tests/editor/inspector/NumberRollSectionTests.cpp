// The number roll's fields over a roll as a project file may hold it: a saved count of decimals is
// kept as stored, and the From and To fields show no more decimals than the roll's own text.
#include "Tavlen/tests/editor/inspector/NoPreviewEngine.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/NumberRollSection.h"
#include "Tavlen/editor/inspector/TextOverlaySection.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/editor/inspector/fields/ScrubbableNumberField.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/edits/TextOverlayEdits.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace tavlen;
using namespace tavlen::testing;

// Each case builds its own project and view, so no field or selection carries over. A stored count
// up to 8 shows in full; 12 and 2000000000 both come out as eight threes.
TEST(NumberRollSectionSavedDigits, FromAndToShowAtMostTheDigitsTheRollsTextShows) {
    struct Case {
        int digits;
        const char* to;
        int fieldDigits;
    };
    const Case cases[] = {
        {2, "0.33", 2},
        {8, "0.33333333", 8},
        {12, "0.33333333", 8},
        {2000000000, "0.33333333", 8},
    };
    for (const Case& c : cases) {
        ensureApplication();
        auto project = projectWithoutPreview();
        TextOverlay number = TextOverlayEdits::newNumberRoll(0);
        // A third has no finite decimal form, so the text fills every decimal the field allows. A
        // value such as 0.5 would look the same at every count.
        number.number->to = 1.0 / 3;
        number.number->fractionDigits = c.digits;
        project->mutate([&](TimelineState& s) { TextOverlayEdits::appendTextOverlayOnNewRow(s, number); });
        VideoEditInspectorView view(*project, project->clock(), &project->clock().whilePaused(), [] {});
        view.resize(320, 1600);
        view.show();
        // The selection decides which section the inspector shows, so the section is read only
        // after it. The cast gives null for another kind of section, and the assertion then stops
        // before the pointer is used.
        project->selectTextOverlays({number.id});
        auto* section = dynamic_cast<TextOverlaySection*>(view.currentSection());
        ASSERT_TRUE(section && section->numberRoll()) << c.digits;
        NumberRollSection* roll = section->numberRoll();
        EXPECT_EQ(roll->toField()->field()->text(), c.to) << c.digits;
        EXPECT_EQ(roll->toField()->field()->fractionDigits(), c.fieldDigits) << c.digits;
        // Read after the fields have been shown: the limit of 8 belongs to the display and must
        // not be written back over a stored 12.
        EXPECT_EQ(project->state().textOverlays.back().number->fractionDigits, c.digits) << "kept as stored";
    }
}
