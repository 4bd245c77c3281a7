// A control with the built-in button look in a real window under X: the style is applied
// before the first paint, and the mouse drives the copy's state animations from the normal
// look to the hover and pressed looks.

#include "app/Modules.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/gui/GtkFixture.h"
#include "tests/support/Pixels.h"
#include "tests/support/SceneWindow.h"
#include "tests/ui2d/TwzSceneWindowTestSupport.h"
#include "tests/ui2d/gui/StillFrame.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzControl.h"
#include "ui2d/TwzScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ui::RawButtonEvent;
using platform::ui::Rect;
namespace test = platform::ui::test;
using namespace scenewindowtest;
using testsupport::Brightness;

namespace {

/// A minimal press-tracking control with the built-in button look.
class TwzStylePressButton : public TwzControl {
    RTL_CLASS(TwzStylePressButton, TwzControl)
public:
    explicit TwzStylePressButton(rtl::TComponent* owner)
        : TwzControl(owner)
    {
        // The resource name selects the built-in button look; the test expects it to be applied
        // before the first paint, with GetAppliedStyle already set.
        SetResource("buttonstyle");
    }
    // The getter behind the read-only IsPressed property listed in kPressButtonProps, which names
    // the same property StartTriggerAnimation is given.
    [[nodiscard]] bool GetIsPressed() const { return m_pressed; }
    void MouseDown(TMouseButton button, TShiftState shift, float x, float y) override
    {
        TwzControl::MouseDown(button, shift, x, y);
        // The flag changes before the trigger animation starts, so the property the animation is
        // started for already reads the new state.
        m_pressed = true;
        StartTriggerAnimation(this, "IsPressed");
    }
    void MouseUp(TMouseButton button, TShiftState shift, float x, float y) override
    {
        TwzControl::MouseUp(button, shift, x, y);
        m_pressed = false;
        StartTriggerAnimation(this, "IsPressed");
    }

private:
    bool m_pressed = false;
};

// Publishes IsPressed as a read-only Boolean through the class's property table, attached to the
// class by RTL_IMPLEMENT_CLASS below.
constexpr rtl::TPropInfo kPressButtonProps[] = {
    RTL_PROP_RO(TwzStylePressButton, IsPressed, Boolean),
};

RTL_IMPLEMENT_CLASS(TwzStylePressButton, .props = kPressButtonProps)

class ModulesEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The last argument 0 keeps any value already set in the environment, so software GL is
        // forced only when the variable is unset.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        StartModules();
        // The class is registered after StartModules, once for the whole test program.
        rtl::RegisterClass<TwzStylePressButton>();
    }
    void TearDown() override { StopModules(); }
};

[[maybe_unused]] ::testing::Environment* const kModules
    = ::testing::AddGlobalTestEnvironment(new ModulesEnvironment);

class StyledButtonWindow : public testsupport::SceneWindowTest<TwzScene> {
protected:
    void TearDown() override
    {
        SceneWindowTest::TearDown();
        TakeEvents();
    }
    void WaitUntilStill() { uitest::WaitUntilStill(Host()); }
};

} // namespace

TEST_F(StyledButtonWindow, NormalHoverAndPressedLooks)
{
    CreateWindow(160, 80);
    auto* root = new TBox(owner.get());
    // An opaque dark grey, checked below at (20, 10) as brightness 0x2B with a tolerance of 2.
    root->color = 0xFF2B2B2B;
    root->SetHitTest(false);
    scene->AddObject(root);
    auto* button = new TwzStylePressButton(owner.get());
    root->AddObject(button);
    // The button spans x 40 to 113 and y 27 to 53: (44, 30) lies near its top left, (44, 50) near
    // its bottom, (20, 10) outside it, and (60, 40) inside it for the mouse.
    button->SetBounds(40, 27, 73, 26);
    // The wait ends once the root has painted at least once.
    ASSERT_NO_FATAL_FAILURE(ShowWindow([&] { return root->paints > 0; }));
    ASSERT_NO_FATAL_FAILURE(WaitUntilStill());

    ASSERT_NE(button->GetAppliedStyle(), nullptr) << "styled for its first paint";
    // Near the top left inside the frame, away from the centred text: the gradient's top.
    const int32_t x = 44;
    const int32_t y = 30;
    const uint32_t normal = PixelAt(x, y);
    EXPECT_NEAR(Brightness(normal), 0x4C, 8) << std::hex << normal;
    EXPECT_NEAR(Brightness(PixelAt(44, 50)), 0x32, 8) << "the gradient darkens downwards";
    EXPECT_NEAR(Brightness(PixelAt(20, 10)), 0x2B, 2) << "outside the button";

    test::SendMotion(Host(), 60, 40);
    ASSERT_NO_FATAL_FAILURE(WaitUntilStill());
    ASSERT_TRUE(button->GetIsMouseOver());
    const uint32_t hover = PixelAt(x, y);
    // Hover must be more than 20 brightness steps lighter at the same pixel.
    EXPECT_GT(Brightness(hover), Brightness(normal) + 20) << std::hex << hover << " after " << normal;

    test::SendButton(Host(), RawButtonEvent::Type::Press, 1, 60, 40);
    ASSERT_NO_FATAL_FAILURE(WaitUntilStill());
    ASSERT_TRUE(button->GetIsPressed());
    const uint32_t pressed = PixelAt(x, y);
    EXPECT_LT(Brightness(pressed), Brightness(normal)) << std::hex << pressed << " after " << normal;

    test::SendButton(Host(), RawButtonEvent::Type::Release, 1, 60, 40);
    ASSERT_NO_FATAL_FAILURE(WaitUntilStill());
    // The pointer is still at (60, 40) after the release, so the look should return to hover, not
    // to normal, within 6 steps.
    EXPECT_NEAR(Brightness(PixelAt(x, y)), Brightness(hover), 6) << "back to the hover look";
}
