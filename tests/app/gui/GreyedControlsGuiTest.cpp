// The designer's main window on the real window system, driven as a person drives it: with
// Frame unticked the slab's controls are greyed out, and neither Shift+Tab from the view nor
// Tab brings the keyboard to them, so Space and End cannot change a slab nobody can see;
// ticked again, the slab is as it was.

#include "app/MainForm.h"

#include "controls/TwzCheckBoxes.h"
#include "controls/TwzListBox.h"
#include "controls/TwzTracks.h"
#include "graphics/TwzBitmap.h"
#include "layers/ThvObjectLayer.h"
#include "scene3d/ThvRectangle3D.h"
#include "scene3d/ThvScene.h"
#include "tests/app/gui/MainWindowFixture.h"
#include "tests/platform/ui/gui/GtkFixture.h"

#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ui::RawButtonEvent;
namespace test = platform::ui::test;

namespace {

class GreyedControls : public apptest::MainWindowTest {
protected:
    /// Tab until `control` has the focus, which brings it into sight in its scroll box.
    void TabTo(TwzVisualObject& control)
    {
        for (int i = 0; i < 80 && Focused2D() != &control; ++i)
            Type("Tab");
        ASSERT_EQ(Focused2D(), &control);
    }
    static bool Inside(const TwzObject* object, const TwzObject* ancestor)
    {
        for (const TwzObject* up = object; up; up = up->GetParent())
            if (up == ancestor)
                return true;
        return false;
    }

    /// What the slab is and what its controls show.
    struct Slab {
        float radius = 0;
        float sliderRadius = 0;
        TwzCornerType cornerType = wzCornerRound;
        uint32_t corners = 0;
        std::vector<bool> cornerBoxes;
        bool operator==(const Slab&) const = default;
    };
    Slab SlabNow()
    {
        Slab slab;
        slab.radius = form->Frame->GetxRadius();
        slab.sliderRadius = form->trackFrameRadius->GetValue();
        slab.cornerType = form->Frame->GetCornerType();
        for (TwzCorner corner :
            { wzCornerTopLeft, wzCornerTopRight, wzCornerBottomLeft, wzCornerBottomRight })
            slab.corners |= form->Frame->GetCorners().Contains(corner) ? 1u << corner : 0u;
        for (TwzCheckBox* box : { form->checkFrameTopLeft, form->checkFrameTopRight,
                 form->checkFrameBottomLeft, form->checkFrameBottomRight })
            slab.cornerBoxes.push_back(box->GetIsChecked());
        return slab;
    }
};

} // namespace

TEST_F(GreyedControls, ShiftTabFromTheViewNeverReachesTheGreyedSlabControlsAndTheSlabStaysAsItWas)
{
    // The Frame check box lies beyond the inspector's right edge at the start size: Tab
    // brings it into sight.
    const Slab before = SlabNow();
    TabTo(*form->checkFrame);
    ClickOn(*form->checkFrame);
    ASSERT_FALSE(form->checkFrame->GetIsChecked());
    ASSERT_FALSE(form->Frame->GetVisible());
    ASSERT_FALSE(form->layoutFrame->GetAbsoluteEnabled());

    // A click on the empty view takes the keyboard from the inspector; then Shift+Tab walks
    // back through every panel, round more than once. Wherever it stops, the person tries the
    // keys that would change a slab control: Space on a check box, End on a slider or list.
    Click(20, 200);
    const IwzScene* inspector = dynamic_cast<ThvCustomObjectLayer*>(form->Inspector);
    ASSERT_NE(inspector, nullptr);
    std::vector<std::string> walk;
    int inInspector = 0;
    for (int i = 0; i < 80; ++i) {
        Type("Tab", { .shift = true });
        TwzVisualObject* focused = Focused2D();
        if (!focused)
            continue;
        walk.push_back(focused->GetName());
        SCOPED_TRACE(focused->GetName());
        EXPECT_TRUE(focused->GetAbsoluteEnabled());
        EXPECT_FALSE(Inside(focused, form->layoutFrame));
        if (focused->GetScene() == inspector)
            ++inInspector;
        if (Inside(focused, form->layoutFrame)) {
            if (dynamic_cast<TwzCheckBox*>(focused))
                Type("space");
            if (dynamic_cast<TwzCustomTrack*>(focused) || dynamic_cast<TwzListBox*>(focused))
                Type("End");
        }
    }
    std::string walked;
    for (const std::string& name : walk)
        walked += name + " ";
    // The walk went through the inspector's other controls, the Frame check box among them.
    EXPECT_GT(inInspector, 20) << walked;
    EXPECT_NE(walked.find("checkFrame "), std::string::npos) << walked;
    EXPECT_NE(walked.find("trackDepth "), std::string::npos) << walked;
    // Tab the other way skips them too.
    for (int i = 0; i < 80; ++i) {
        Type("Tab");
        if (TwzVisualObject* focused = Focused2D()) {
            SCOPED_TRACE(focused->GetName());
            EXPECT_FALSE(Inside(focused, form->layoutFrame));
        }
    }

    // Ticked again, the slab shows what it showed before.
    TabTo(*form->checkFrame);
    ClickOn(*form->checkFrame);
    ASSERT_TRUE(form->checkFrame->GetIsChecked());
    EXPECT_TRUE(form->Frame->GetVisible());
    EXPECT_TRUE(form->layoutFrame->GetAbsoluteEnabled());
    const Slab after = SlabNow();
    EXPECT_EQ(after.radius, before.radius);
    EXPECT_EQ(after.sliderRadius, before.sliderRadius);
    EXPECT_EQ(after.cornerType, before.cornerType);
    EXPECT_EQ(after.corners, before.corners);
    EXPECT_EQ(after.cornerBoxes, before.cornerBoxes);
}
