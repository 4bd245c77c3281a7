// The main window's smallest size on the real window system: the window asks the window
// manager for no less, and at that size the tool bar's buttons lie side by side and the tool
// bar, the picture strip and the inspector one above the other.

#include "app/MainForm.h"

#include "graphics/Geometry.h"
#include "graphics/TwzBitmap.h"
#include "scene3d/ThvVisualObject.h"
#include "tests/app/gui/MainWindowFixture.h"
#include "tests/platform/ui/gui/GtkFixture.h"
#include "ui2d/TwzVisualObject.h"

#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ui::RawButtonEvent;
namespace test = platform::ui::test;

namespace {

class MainWindowSize : public apptest::MainWindowTest {
protected:
    /// Resizes the window as a window manager does and waits for a frame of the new size.
    void ResizeTo(int32_t width, int32_t height)
    {
        const int paints = test::PaintCount(Host());
        test::ResizeFromOutside(*form->GetWindow(), width, height);
        ASSERT_TRUE(uitest::RunUntil([&] {
            Settle();
            return form->GetClientWidth() == width && form->GetClientHeight() == height
                && test::PaintCount(Host()) > paints;
        }));
    }
    /// A 2D object's rectangle on the window's client area.
    TwzRect OnScreen(const char* name)
    {
        auto* object = dynamic_cast<TwzVisualObject*>(form->FindComponent(name));
        EXPECT_NE(object, nullptr) << name;
        if (!object)
            return {};
        TwzRect r = object->GetAbsoluteRect();
        const TwzRect layer = form->ToolBar->GetScreenBounds();
        RectOffset(r, layer.Left, layer.Top);
        return r;
    }
};

} // namespace

TEST_F(MainWindowSize, TheWindowAsksForASizeAtWhichItsPanelsAndButtonsDoNotOverlap)
{
    // The tool bar's five buttons and the busy indicator side by side, the tool bar, the
    // picture strip and the inspector one above the other: 6 + 84 + 84 + 28 + 120 + 80 +
    // (28 + 8) + 6 by 40 + 53 + 89.
    const platform::ui::Point minimum = form->MinimumClientSize();
    EXPECT_EQ(minimum.x, 444);
    EXPECT_EQ(minimum.y, 182);
    EXPECT_EQ(test::MinimumSizeHint(*form->GetWindow()), minimum);

    // At that size, with the picture strip out, nothing lies over anything else.
    ResizeTo(minimum.x, minimum.y);
    const TwzRect strip = OnScreen("btnImageList");
    const double x = (strip.Left + strip.Right) / 2;
    const double y = (strip.Top + strip.Bottom) / 2;
    test::SendMotion(Host(), x, y);
    test::SendButton(Host(), RawButtonEvent::Type::Press, 1, x, y);
    test::SendButton(Host(), RawButtonEvent::Type::Release, 1, x, y, { .button1 = true });
    ASSERT_TRUE(uitest::RunUntil([&] {
        Settle();
        return form->ImageLayout->GetVisible() && form->ImageLayout->GetLayerAlign() == hvLayerTop;
    })) << "the picture strip did not come out";
    WaitUntilStill();

    const char* const buttons[] = { "btnLoad", "btnSave", "btnImageList", "btnExport", "btnAbout" };
    float right = 0;
    for (const char* name : buttons) {
        SCOPED_TRACE(name);
        const TwzRect r = OnScreen(name);
        EXPECT_GE(r.Left, right) << "over the button before it";
        EXPECT_LE(r.Right, static_cast<float>(minimum.x));
        right = r.Right;
    }
    const TwzRect toolBar = form->ToolBar->GetScreenBounds();
    const TwzRect pictures = form->ImageLayout->GetScreenBounds();
    const TwzRect inspector = form->Inspector->GetScreenBounds();
    EXPECT_LE(toolBar.Bottom, pictures.Top + 0.5f);
    EXPECT_LE(pictures.Bottom, inspector.Top + 0.5f);
    EXPECT_LE(inspector.Bottom, static_cast<float>(minimum.y) + 0.5f);
    SaveScreenshot("main-window-smallest.png");
}
